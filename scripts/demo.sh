#!/usr/bin/env bash
# make demo: the launcher's main job against an embedded default.
#  1. builds what it runs: lumora-tool natively, launch.exe, the demo
#     client, 7zra.dll and the default skin for Windows;
#  2. writes a demo game (the demo client as the game's executable and a few
#     hundred resource files) and publishes it with `lumora-tool publish`;
#  3. serves the published content with nginx on loopback, slowed down
#     (DEMO_RATE per connection, 120k by default) so the download can be seen;
#  4. packs the default skin as the UI package (`lumora-tool uipack build`)
#     and publishes it beside the game;
#  5. installs launch.exe with a demo config.ini naming the UI package
#     (uiversion, uiurl, uisize) but without the UI folder, over an
#     installation of an older game version (DEMO_FIRST_START=1: none), and
#     starts it under wine (Xvfb when there is no display) with login
#     parameters pointing at the content server; the launcher fetches its
#     UI first (the UI update screen), then updates, starts and hosts the
#     client;
#  6. takes three screenshots: the UI update screen, the launcher's own
#     frame while the download runs, and the game frame once the client is
#     embedded; stops everything it started, and prints where the log and
#     the screenshots are;
#  7. checks the installation the launcher made with `lumora-tool verify`,
#     and heals a copy with two files damaged from the content server
#     (`verify --heal --base`).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
cd "$repo"

bash scripts/bootstrap.sh
echo "== building"
bash scripts/build.sh native lumora-tool >/dev/null
bash scripts/build.sh win32 launch democlient lumora_7zra lumora_default_skin >/dev/null

demo=$repo/build/demo
rm -rf "$demo"
mkdir -p "$demo"
version=1.0.0

echo "== writing and publishing the demo game"
bash tools/demogame/make_demo_game.sh build/win32/bin/democlient.exe "$demo"
build/native/bin/lumora-tool publish --version "$version" --out "$demo/cdn" \
  --packs "$demo/packs" --needfirst "$demo/needfirst" --quiet "$demo/game"
# The skin travels as the UI package: the launcher fetches it on its first
# start, when the folder named by uiversion is not beside it yet.
uiversion=$(cat build/win32/bin/skin/version.txt)
build/native/bin/lumora-tool uipack build --version "$uiversion" build/win32/bin/skin \
  "$demo/cdn/$uiversion.res" >/dev/null
uisize=$(stat -c %s "$demo/cdn/$uiversion.res")
echo "== UI package $uiversion.res: $uisize bytes"

. scripts/nginx.sh
trap stop_nginx EXIT
rate=${DEMO_RATE:-120k}
start_nginx "$demo/cdn" "$demo/nginx" "$demo/nginx/access.log" "limit_rate $rate;"
cdn=$nginx_url
echo "== content server: $cdn (nginx, root $demo/cdn, $rate/s per connection)"

install=$demo/install
mkdir -p "$install"
cp build/win32/bin/launch.exe build/win32/bin/7zra.dll "$install/"
printf '%s\r\n' \
  "# Lumora demo installation" \
  "clientname=tovy.exe" \
  "max_update_size=17" \
  "reuseconnections=true" \
  "verifymd5=true" \
  "max_game_error_time=30" \
  "hearttime=20000" \
  "quitdirect=true" \
  "stretch=true" \
  "apppath=TOVY" \
  "uiversion=$uiversion" \
  "uiurl=$cdn$uiversion.res" \
  "uisize=$uisize" >"$install/config.ini"

params="ip=127.0.0.1,port=8001,key=demo-player,pwd=demo,cdnurl=$cdn,version=$version,servername=演示服,pf=pavex,isNewAccount=1"
echo "== starting launch.exe $params"
export DEMO_INSTALL=$install DEMO_OUT=$demo DEMO_PARAMS=$params
status=0
bash scripts/wine-env.sh bash -c '
  cd "$DEMO_INSTALL"
  # A fresh installation every time: no data directory from an earlier run.
  rm -rf "$WINEPREFIX"/drive_c/TOVY "$DEMO_INSTALL"/TOVY
  # The launcher takes an existing data directory beside it before it picks
  # the drive with the most free space; under wine that could be Z:, the
  # machine'"'"'s root. An empty one is still a first run (no oldver.t in it).
  mkdir -p "$DEMO_INSTALL"/TOVY/15151
  if [ "${DEMO_FIRST_START:-0}" != 1 ]; then
    # A returning player whose installation is from an older version: the
    # launcher compares, fetches the files the client needs first one by one
    # (its own frame shows the bar) and starts the client. DEMO_FIRST_START=1
    # starts from nothing instead: the first pack, unpacked through 7zra.dll.
    printf "file=data/system/config01.ini,ctime=0,md5=%032d\r\n" 0 >"$DEMO_INSTALL"/TOVY/15151/oldver.t
  fi
  wine launch.exe "$DEMO_PARAMS" >/dev/null 2>&1 &
  # What a player sees: the screen as X has it.
  shot() { xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$1" 2>/dev/null; }
  data=
  downloading=
  ui_update=
  for _ in $(seq 800); do
    log=$(ls -t "$WINEPREFIX"/drive_c/TOVY/15151/log/*.log.0 "$DEMO_INSTALL"/TOVY/15151/log/*.log.0 2>/dev/null | head -n1 || true)
    if [ -n "$log" ] && [ -z "$ui_update" ] && grep -aqE "游戏状态切换到.*UI更新阶段" "$log"; then
      ui_update=1
      sleep 2  # into the package download: the bar part-way
      shot "$DEMO_OUT/ui-update.png"
    fi
    if [ -n "$log" ] && [ -z "$downloading" ] && grep -aqE "文件校验结束|游戏状态切换到.*下载首包阶段" "$log"; then
      downloading=1
      sleep "${DEMO_BAR_WAIT:-3}"  # into the download: the bar part-way
      shot "$DEMO_OUT/normal-frame.png"
    fi
    if [ -n "$log" ] && grep -aq "onsize," "$log" 2>/dev/null; then data=$(dirname "$(dirname "$log")"); break; fi
    sleep 0.25
  done
  echo "$data" >"$DEMO_OUT/data-dir"
  [ -n "$data" ] && sleep 3  # let the client draw a few frames
  shot "$DEMO_OUT/gaming-frame.png"
  wineserver -k
  wait 2>/dev/null || true
  [ -n "$data" ]
' || status=$?
data=$(cat "$demo/data-dir" 2>/dev/null || true)
if [ -z "$data" ]; then
  data=$(ls -d "$repo"/build/wine/prefix/drive_c/TOVY/15151 "$install"/TOVY/15151 2>/dev/null | head -n1 || true)
fi
log=$(ls -t "$data"/log/*.log.0 2>/dev/null | head -n1 || true)
echo "== launcher log: $log"
echo "-- stages and milestones:"
[ -n "$log" ] && grep -E '游戏状态切换到|资源包|首包|ui版本|ui资源|切换窗体|启动客户端|ShowGame|onsize' "$log" | tr -d '\r' | head -n 40
echo "-- last lines:"
[ -n "$log" ] && tail -n 6 "$log" | tr -d '\r'
echo "== demo client log: $data/democlient.log"
tail -n 5 "$data/democlient.log" 2>/dev/null | tr -d '\r' || true
echo "== content requests served: $(wc -l <"$demo/nginx/access.log") (log $demo/nginx/access.log)"
[ -f "$demo/ui-update.png" ] && echo "== screenshot, UI update screen: $demo/ui-update.png"
[ -f "$demo/normal-frame.png" ] && echo "== screenshot, launcher frame while downloading: $demo/normal-frame.png"
echo "== screenshot, game frame around the client: $demo/gaming-frame.png"
if [ "$status" -ne 0 ]; then
  echo "demo: the launcher did not reach the hosted client in time" >&2
  exit 1
fi

# What support staff would run on this player's folder: the installation
# the launcher made checks clean; a damaged copy of it is healed from the
# content server.
# The demo stops the launcher in the middle of its idle downloads, so their
# partial files (".tmp", resumed at the next start) are reported as strays.
echo "== the launcher's installation checked (lumora-tool verify)"
build/native/bin/lumora-tool verify --root "$data" --manifest "$data/newver_t" |
  sed -n '/^checked/,$p' || true
damaged=$demo/damaged
rm -rf "$damaged"
cp -r "$data" "$damaged"
installed=$(sed -n 's/^file=\([^,]*\),.*/\1/p' "$damaged/oldver.t" | tr -d '\r' | grep -v config01 | head -n 2)
for rel in $installed; do
  [ -f "$damaged/$rel" ] && echo "damaged" >"$damaged/$rel"
done
echo "== a copy with $(echo "$installed" | wc -w) files damaged, healed (lumora-tool verify --heal --base)"
build/native/bin/lumora-tool verify --root "$damaged" --manifest "$damaged/newver_t" --heal --base "$cdn" |
  grep -E '^(md5 differs|healed|fetched|checked)'
