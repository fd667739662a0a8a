#!/usr/bin/env bash
# Draws the three images of the UI update screen that launch.exe embeds:
# the panel, the bar's track and its fill.
#   scripts/make_ui_update_images.sh OUTDIR
# Written under temporary names and renamed, so a failed run leaves no
# half-written image for the resource compiler.
set -euo pipefail
out=${1:?usage: make_ui_update_images.sh OUTDIR}
mkdir -p "$out"
tmp=$(mktemp -d "$out/.images.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# A dark rounded panel, 560 x 150, with a faint top highlight and edge.
convert \( -size 560x150 gradient:'#262d3b'-'#141923' -alpha set \) \
  \( -size 560x150 xc:none -fill white -draw 'roundrectangle 0,0 559,149 14,14' \) \
  -compose DstIn -composite -compose Over \
  -fill none -stroke 'rgba(255,255,255,0.10)' -strokewidth 1 \
  -draw 'roundrectangle 0.5,0.5 558.5,148.5 14,14' \
  PNG32:"$tmp/ui_update_background.png"

# The track: a subtle dark groove, 8 px high.
convert -size 520x8 xc:none -fill '#0b0e14' -draw 'roundrectangle 0,0 519,7 4,4' \
  -fill none -stroke 'rgba(255,255,255,0.08)' -draw 'roundrectangle 0.5,0.5 518.5,6.5 4,4' \
  PNG32:"$tmp/ui_update_track.png"

# The fill: a bright blue to green gradient with rounded ends.
convert \( -size 8x520 gradient:'#6ef0c8'-'#35a8ff' -rotate -90 -alpha set \) \
  \( -size 520x8 xc:none -fill white -draw 'roundrectangle 0,0 519,7 4,4' \) \
  -compose DstIn -composite PNG32:"$tmp/ui_update_fill.png"

for name in ui_update_background ui_update_track ui_update_fill; do
  mv -f "$tmp/$name.png" "$out/$name.png"
done
