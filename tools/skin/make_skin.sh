#!/usr/bin/env bash
# Draws the default Lumora skin with ImageMagick and writes it, ready to be
# the launcher's UI resource folder:
#   tools/skin/make_skin.sh OUT_DIR UI_VERSION [ICON_FILE]
# OUT_DIR receives uiconfig.xml, version.txt (holding UI_VERSION) and the
# images; ICON_FILE, when given, receives launch.exe's icon (.ico).
# Everything is drawn here from primitives and the system's fonts
# (DejaVu, WenQuanYi Micro Hei); nothing is fetched. The folder is built
# under a temporary name and renamed into place, so a failed run never
# leaves a half-drawn skin under OUT_DIR.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
out=${1:?usage: make_skin.sh OUT_DIR UI_VERSION [ICON_FILE]}
version=${2:?usage: make_skin.sh OUT_DIR UI_VERSION [ICON_FILE]}
icon=${3:-}

command -v convert >/dev/null || { echo "make_skin: ImageMagick's convert is not installed" >&2; exit 1; }
title_font=DejaVu-Serif-Bold
latin_font=DejaVu-Sans
latin_bold=DejaVu-Sans-Bold
cjk_font=$(fc-match -f '%{file}' 'WenQuanYi Micro Hei' 2>/dev/null || true)
[ -f "$cjk_font" ] || { echo "make_skin: font WenQuanYi Micro Hei (fonts-wqy-microhei) is missing" >&2; exit 1; }

mkdir -p "$(dirname "$out")"
work=$(mktemp -d "$(dirname "$out")/.skin.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/skin/btn" "$work/skin/bar" "$work/tmp"
skin=$work/skin
tmp=$work/tmp
# 8-bit RGBA PNGs without time stamps: one format every image decoder
# takes, and the same script draws the same bytes.
png=(-depth 8 -define png:exclude-chunks=date,time -strip)

# ---- pieces shared by the backgrounds --------------------------------------

# stars W H SEED DENSITY: sparse soft points of light on transparency.
stars() {
  convert -size "$1x$2" xc:black -seed "$3" +noise Random -channel G -separate +channel \
    -threshold "$4%" -morphology Dilate Disk:0.5 -blur 0x0.6 \
    -background white -alpha shape -channel A -evaluate multiply 0.55 +channel "$tmp/stars.png"
}

# glints W H SIZE X,Y...: a few brighter stars, each with four tapering rays.
glints() {
  local w=$1 h=$2 size=$3 draw="" point x y
  shift 3
  for point in "$@"; do
    x=${point%,*} y=${point#*,}
    draw+=" polygon $((x - size)),$y $x,$((y - 1)) $((x + size)),$y $x,$((y + 1))"
    draw+=" polygon $x,$((y - size)) $((x + 1)),$y $x,$((y + size)) $((x - 1)),$y"
    draw+=" circle $x,$y $((x + 1)),$y"
  done
  convert -size "${w}x${h}" xc:none -fill '#fff4dc' -draw "$draw" -channel A -blur 0x0.5 +channel \
    "$tmp/glints.png"
}

# halo W H CX CY RX RY STRENGTH OUT: a warm glow fading out from (CX, CY).
halo() {
  convert -size "$1x$2" -define gradient:center="$3,$4" -define gradient:radii="$5,$6" \
    radial-gradient:white-black -evaluate pow 2.2 -evaluate multiply "$7" "$tmp/halo-mask.png"
  convert -size "$1x$2" xc:'#ffcf86' "$tmp/halo-mask.png" -alpha off -compose CopyOpacity \
    -composite "$8"
}

# title W H POINTSIZE OUT: "LUMORA" in warm gold with a glow and a shadow,
# on a transparent canvas of W x H.
title() {
  local w=$1 h=$2 size=$3 dest=$4
  convert -size "${w}x${h}" xc:none -font "$title_font" -pointsize "$size" -kerning $((size / 7)) \
    -gravity center -fill white -annotate +0+0 'LUMORA' "$tmp/title-mask.png"
  # Gold from light (top) to amber (bottom), cut by the letters.
  convert -size "${w}x${h}" gradient:'#fff6d8'-'#c98a2c' "$tmp/title-mask.png" \
    -compose CopyOpacity -composite "$tmp/title-fill.png"
  # A thin dark edge keeps the letters sharp on the glow.
  convert "$tmp/title-mask.png" -morphology EdgeOut Disk:1.5 -fill '#2a1605' -colorize 100 \
    "$tmp/title-edge.png"
  convert "$tmp/title-mask.png" -fill '#ffb648' -colorize 100 -channel A -blur 0x$((size / 5)) \
    -evaluate multiply 0.8 +channel "$tmp/title-glow.png"
  convert "$tmp/title-mask.png" -fill black -colorize 100 -channel A -blur 0x4 \
    -evaluate multiply 0.9 +channel "$tmp/title-shadow.png"
  convert "$tmp/title-glow.png" \( "$tmp/title-shadow.png" -geometry +0+5 \) -composite \
    "$tmp/title-edge.png" -composite "$tmp/title-fill.png" -composite "$dest"
}

# text FONT SIZE COLOUR TEXT OUT [KERNING]: a line of text, trimmed.
text() {
  convert -background none -font "$1" -pointsize "$2" -kerning "${6:-0}" -fill "$3" \
    label:"$4" "$5"
}

# ridge W H BASE HIGH FREQ PHASE: the points of a hill line closed along
# the bottom edge; BASE and HIGH are fractions of H.
ridge() {
  awk -v w="$1" -v h="$2" -v base="$3" -v high="$4" -v freq="$5" -v phase="$6" 'BEGIN {
    line = "0," h
    for (i = 0; i <= 96; i++) {
      x = w * i / 96
      y = h * base - h * high * sin(x / w * freq + phase) - h * high * 0.4 * sin(x / w * freq * 2.7 + 1)
      line = line " " int(x) "," int(y)
    }
    print line " " w "," h
  }'
}

# mountains W H OUT: two ridges of hills along the bottom, far and near.
mountains() {
  convert -size "$1x$2" xc:none \
    -fill '#221b4bd0' -draw "polygon $(ridge "$1" "$2" 0.42 0.16 8.1 0.6)" \
    -fill '#0a0817f2' -draw "polygon $(ridge "$1" "$2" 0.70 0.11 5.3 2.2)" "$3"
}

# ---- the launcher's own frame: 980 x 650 -----------------------------------

normal_background() {
  local w=980 h=650
  convert -size ${w}x${h} -define gradient:center=490,250 -define gradient:radii=760,520 \
    radial-gradient:'#3d2e74'-'#05040b' "$tmp/n-base.png"
  stars $w 420 7 99.82
  glints $w $h 10 96,120 60,210 318,88 702,96 846,214 905,150 620,60 40,290
  cp "$tmp/glints.png" "$tmp/n-glints.png"
  # A soft column of light behind the title.
  halo $w $h 490 240 420 260 0.45 "$tmp/n-halo.png"
  mountains $w 300 "$tmp/n-hills.png"
  title 900 190 118 "$tmp/n-title.png"
  text "$cjk_font" 26 '#f3dfb2' '光 之 纪 元' "$tmp/n-sub.png" 10
  text "$latin_font" 12 '#b8a98acc' 'A  WORLD  OF  LIGHT  AND  LEGEND' "$tmp/n-tag.png" 3
  text "$latin_bold" 15 '#e9dcc0' 'LUMORA' "$tmp/n-logo1.png" 3
  text "$cjk_font" 13 '#a99bc8' '微端' "$tmp/n-logo2.png"
  convert "$tmp/n-logo1.png" -size 8x1 xc:none "$tmp/n-logo2.png" -background none -gravity center \
    +append "$tmp/n-logo.png"
  # The top band (buttons and dragging) and the panel holding the bar.
  convert -size ${w}x${h} xc:none \
    -fill '#00000073' -draw "rectangle 0,0 $w,43" \
    -fill '#ffffff14' -draw "line 0,44 $w,44" \
    \( -size ${w}x$((h - 516)) gradient:'#0d0a1ce6'-'#040308f2' -geometry +0+516 \) -composite \
    -fill '#e6b45a40' -draw "line 0,516 $w,516" "$tmp/n-bands.png"
  # A small diamond in gold before the logo text.
  convert -size 20x20 xc:none -fill '#e7b563' -draw 'polygon 10,2 18,10 10,18 2,10' \
    -fill '#fff2cf' -draw 'polygon 10,6 14,10 10,14 6,10' "$tmp/n-mark.png"
  convert "$tmp/n-base.png" \
    \( "$tmp/stars.png" \) -composite \
    "$tmp/n-halo.png" -composite \
    "$tmp/n-glints.png" -composite \
    \( "$tmp/n-hills.png" -geometry +0+260 \) -composite \
    "$tmp/n-bands.png" -composite \
    \( "$tmp/n-title.png" -gravity north -geometry +0+128 \) -composite \
    \( "$tmp/n-sub.png" -gravity north -geometry +0+312 \) -composite \
    \( "$tmp/n-tag.png" -gravity north -geometry +0+356 \) -composite \
    -gravity northwest \
    \( "$tmp/n-mark.png" -geometry +16+12 \) -composite \
    \( "$tmp/n-logo.png" -geometry +42+12 \) -composite \
    "$tmp/n-flat.png"
  # Rounded corners (transparent outside) and a faint rim.
  convert -size ${w}x${h} xc:black -fill white -draw "roundrectangle 0,0 $((w - 1)),$((h - 1)) 10,10" \
    "$tmp/n-corners.png"
  convert "$tmp/n-flat.png" "$tmp/n-corners.png" -alpha off -compose CopyOpacity -composite \
    -fill none -stroke '#8f7bd055' -strokewidth 1 \
    -draw "roundrectangle 0,0 $((w - 1)),$((h - 1)) 10,10" "${png[@]}" "PNG32:$skin/bg_normal.png"
}

# ---- the loading screen around the game: scaled from 1920 wide -------------

# Tall enough that a 4:3 window is covered when the frame scales the image
# to the window's width; the art sits in the middle third.
stretch_background() {
  local w=1920 h=1600
  convert -size ${w}x${h} -define gradient:center=960,720 -define gradient:radii=1300,900 \
    radial-gradient:'#3a2b70'-'#040309' "$tmp/s-base.png"
  stars $w 1000 11 99.88
  glints $w $h 14 210,420 430,330 1500,360 1710,480 1320,270 640,250 1800,300 120,560
  halo $w $h 960 690 820 480 0.42 "$tmp/s-halo.png"
  mountains $w 560 "$tmp/s-hills.png"
  title 1600 330 210 "$tmp/s-title.png"
  text "$cjk_font" 46 '#f3dfb2' '光 之 纪 元' "$tmp/s-sub.png" 18
  convert "$tmp/s-base.png" \
    \( "$tmp/stars.png" -geometry +0+160 \) -composite \
    "$tmp/s-halo.png" -composite \
    "$tmp/glints.png" -composite \
    \( "$tmp/s-hills.png" -geometry +0+780 \) -composite \
    \( -size ${w}x$((h - 1340)) gradient:'#0a0817'-'#040309' -geometry +0+1340 \) -composite \
    \( "$tmp/s-title.png" -gravity north -geometry +0+520 \) -composite \
    \( "$tmp/s-sub.png" -gravity north -geometry +0+850 \) -composite \
    "${png[@]}" "PNG32:$skin/bg_stretch.png"
}

# The band along the top of the resizable frames, 1920 wide (the frame
# stretches it to the window's width).
top_band() {
  convert -size 1920x44 gradient:'#1f1a3c'-'#0c0a18' \
    -fill '#e6b45a55' -draw 'line 0,43 1920,43' "${png[@]}" "PNG32:$skin/band_top.png"
  convert -size 140x44 xc:none -fill '#e7b563' -draw 'polygon 22,12 32,22 22,32 12,22' \
    -fill '#fff2cf' -draw 'polygon 22,17 27,22 22,27 17,22' \
    -font "$latin_bold" -pointsize 15 -kerning 3 -fill '#e9dcc0' -annotate +42+28 'LUMORA' \
    "${png[@]}" "PNG32:$skin/logo_small.png"
}

# ---- window buttons --------------------------------------------------------

# Each glyph is drawn four times larger and scaled down, for smooth edges.
# glyph NAME COLOUR OUT
glyph() {
  local name=$1 colour=$2 dest=$3 draw
  case $name in
    min) draw="line 44,58 100,58" ;;
    max) draw="fill none rectangle 46,34 98,82" ;;
    restore) draw="fill none rectangle 44,46 88,86 polyline 58,46 58,32 102,32 102,72 88,72" ;;
    close) draw="line 48,34 96,82 line 96,34 48,82" ;;
    refresh) draw="fill none arc 44,34 100,90 -60,250 stroke none fill $colour polygon 86,26 106,40 84,50" ;;
    boss) draw="fill none ellipse 72,58 30,17 0,360 fill $colour circle 72,58 72,66 stroke $colour line 44,86 100,30" ;;
  esac
  convert -size 144x112 xc:none -stroke "$colour" -strokewidth 7 -fill none -draw "$draw" \
    -resize 25% "$dest"
}

# button NAME: normal, hover and press images, 36 x 28.
button() {
  local name=$1 hover_fill='#ffffff26' press_fill='#ffffff1a'
  if [ "$name" = close ]; then hover_fill='#d8453acc'; press_fill='#b8352cdd'; fi
  glyph "$name" '#cfc6e6' "$tmp/g-$name.png"
  glyph "$name" '#ffffff' "$tmp/g-$name-on.png"
  convert -size 36x28 xc:none "$tmp/g-$name.png" -composite "${png[@]}" "PNG32:$skin/btn/${name}_normal.png"
  convert -size 36x28 xc:none -fill "$hover_fill" -draw 'roundrectangle 0,0 35,27 5,5' \
    "$tmp/g-$name-on.png" -composite "${png[@]}" "PNG32:$skin/btn/${name}_hover.png"
  convert -size 36x28 xc:none -fill "$press_fill" -draw 'roundrectangle 0,0 35,27 5,5' \
    \( "$tmp/g-$name-on.png" -geometry +0+1 \) -composite "${png[@]}" "PNG32:$skin/btn/${name}_press.png"
}

# ---- progress bars ---------------------------------------------------------

# bar PREFIX WIDTH HEIGHT: PREFIX_back.png (the track), PREFIX_fill.png (the
# part done, squeezed to the fraction) and PREFIX_spark.png (the glow at the
# head of the fill).
bar() {
  local prefix=$1 w=$2 h=$3 r=$(($3 / 2))
  convert -size "${w}x${h}" xc:none -fill '#0000008c' -draw "roundrectangle 0,0 $((w - 1)),$((h - 1)) $r,$r" \
    -fill none -stroke '#ffffff24' -draw "roundrectangle 0,0 $((w - 1)),$((h - 1)) $r,$r" \
    "${png[@]}" "PNG32:$skin/bar/${prefix}_back.png"
  convert -size "${h}x${w}" gradient:'#ffe7a8'-'#e08a2a' -rotate -90 \
    \( -size "${w}x${h}" gradient:'#ffffff'-'#9a9a9a' \) -compose Multiply -composite \
    \( -size "${w}x${h}" xc:black -fill white -draw "roundrectangle 0,0 $((w - 1)),$((h - 1)) $r,$r" \) \
    -alpha off -compose CopyOpacity -composite "${png[@]}" "PNG32:$skin/bar/${prefix}_fill.png"
  local s=$((h * 3 + 8))
  convert -size "${s}x${s}" radial-gradient:'#fff6dcff'-'#ffb64800' \
    -channel A -evaluate pow 1.6 +channel "${png[@]}" "PNG32:$skin/bar/${prefix}_spark.png"
}

# ---- the icon --------------------------------------------------------------

launcher_icon() {
  local dest=$1
  convert -size 256x256 -define gradient:center=128,96 -define gradient:radii=220,220 \
    radial-gradient:'#4b3a8c'-'#0b0919' \
    \( -size 256x256 xc:black -fill white -draw 'roundrectangle 8,8 247,247 44,44' \) \
    -alpha off -compose CopyOpacity -composite -compose over \
    -fill '#e7b563' -draw 'polygon 128,36 214,128 128,220 42,128' \
    -fill '#1a1433' -draw 'polygon 128,60 190,128 128,196 66,128' \
    -font "$title_font" -pointsize 92 -gravity center -fill '#ffe9b0' -annotate +0+2 'L' -depth 8 \
    "$tmp/icon-256.png"
  convert "$tmp/icon-256.png" -define icon:auto-resize=256,48,32,16 "$dest"
}

normal_background
stretch_background
top_band
for name in min close max restore refresh boss; do button "$name"; done
bar loading 760 12
bar loadingup 900 4
bar loadingdown 900 12
bar loadingmini 360 6
cp "$here/uiconfig.xml" "$skin/uiconfig.xml"
printf '%s' "$version" >"$skin/version.txt"

[ -z "$icon" ] || launcher_icon "$work/launch.ico"

rm -rf "$tmp"
if [ -e "$out" ]; then rm -rf "$out.old" && mv "$out" "$out.old"; fi
mv "$skin" "$out"
rm -rf "$out.old"
if [ -n "$icon" ]; then
  mkdir -p "$(dirname "$icon")"
  mv -f "$work/launch.ico" "$icon"
fi
