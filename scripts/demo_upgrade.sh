#!/usr/bin/env bash
# make demo UPGRADE=1: the launcher upgrades itself, then hosts the game.
#  1. builds what it runs: lumora-tool natively; launch.exe, updater_next.exe
#     (the real updater carrying launch_next.exe, this launcher one revision
#     later), the demo platform host, the demo client, 7zra.dll, the helper
#     library and the default skin for Windows;
#  2. publishes the demo game as `make demo` does and, beside it, the updater
#     (stripped, as players download it) and the version service's reply: the
#     next version with the updater's size, address and SHA-256;
#  3. installs launch.exe of this version with the skin; its settings go to
#     qdconfig.ini as well, since the upgrade replaces config.ini with the
#     shipped one;
#  4. starts it under the demo platform host (demohost) with login
#     parameters. The launcher finds the newer version, downloads and checks
#     the updater, gets a new connection from the host and starts the updater
#     with it; the updater connects, asks for another connection, closes the
#     old launcher, installs the next one and starts it with the third
#     connection and the old command line; the new launcher logs in, updates
#     the game and hosts the client;
#  5. prints the host's three connections, the updater's log, what was
#     installed and the launchers' milestones, and takes a screenshot of the
#     game frame. DEMO_RATE (default 1m) limits each download connection.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
cd "$repo"

bash scripts/bootstrap.sh
echo "== building"
bash scripts/build.sh native lumora-tool >/dev/null
bash scripts/build.sh win32 launch updater_next demohost democlient lumora_7zra \
  lumora_default_skin ZapnetProcMsgHelper >/dev/null
bin=$repo/build/win32/bin
this_version=$(tr -d '\r\n' <VERSION)
next_version=$(sed -n 's/^LUMORA_NEXT_VERSION:INTERNAL=//p' build/win32/CMakeCache.txt)
IFS=. read -r major minor build revision <<<"$next_version"
next_number=$((major * 1000 + minor * 100 + build * 10 + revision))

demo=$repo/build/demo-upgrade
rm -rf "$demo"
mkdir -p "$demo/host"
version=1.0.0

echo "== writing and publishing the demo game"
bash tools/demogame/make_demo_game.sh "$bin/democlient.exe" "$demo"
build/native/bin/lumora-tool publish --version "$version" --out "$demo/cdn" \
  --packs "$demo/packs" --needfirst "$demo/needfirst" --quiet "$demo/game"

i686-w64-mingw32-strip --strip-all -o "$demo/cdn/updater.exe" "$bin/updater_next.exe"
updater_size=$(stat -c %s "$demo/cdn/updater.exe")
updater_sha=$(sha256sum "$demo/cdn/updater.exe" | cut -c1-64)
echo "== launcher $this_version installed; $next_version ($next_number) published: updater.exe, $updater_size bytes"

. scripts/nginx.sh
trap stop_nginx EXIT
rate=${DEMO_RATE:-1m}
start_nginx "$demo/cdn" "$demo/nginx" "$demo/nginx/access.log" "limit_rate $rate;"
cdn=$nginx_url
echo "== content and version service: $cdn (nginx, root $demo/cdn, $rate/s per connection)"
# The version service: one static reply (nginx ignores the query string).
printf 'version=%s,size=%s,url=%supdater.exe,sha256=%s\r\n' \
  "$next_number" "$updater_size" "$cdn" "$updater_sha" >"$demo/cdn/launcherver.txt"

install=$demo/install
mkdir -p "$install"
cp "$bin/launch.exe" "$bin/7zra.dll" "$bin/ZapnetProcMsgHelper.dll" "$install/"
uiversion=$(cat "$bin/skin/version.txt")
cp -r "$bin/skin" "$install/$uiversion"
cp "$bin/demohost.exe" "$bin/ZapnetProcMsgHelper.dll" "$demo/host/"
settings=(
  "clientname=tovy.exe"
  "max_update_size=17"
  "reuseconnections=true"
  "verifymd5=true"
  "max_game_error_time=30"
  "hearttime=20000"
  "quitdirect=true"
  "stretch=true"
  "apppath=TOVY"
  "uiversion=$uiversion"
  "gtnv=${cdn}launcherver.txt"
)
printf '%s\r\n' "# Lumora demo installation" "${settings[@]}" >"$install/config.ini"
printf '%s\r\n' "# Settings the upgrade keeps" "${settings[@]}" >"$install/qdconfig.ini"

params="ip=127.0.0.1,port=8001,key=demo-player,pwd=demo,cdnurl=$cdn,version=$version,servername=演示服,pf=pavex,isNewAccount=1"
echo "== starting launch.exe under demohost: $params"
export DEMO_INSTALL=$install DEMO_OUT=$demo DEMO_PARAMS=$params DEMO_HOST=$demo/host/demohost.exe
status=0
bash scripts/wine-env.sh bash -c '
  cd "$DEMO_INSTALL"
  rm -rf "$WINEPREFIX"/drive_c/TOVY "$DEMO_INSTALL"/TOVY
  # An existing data directory beside the launcher (see scripts/demo.sh),
  # from an older game version.
  mkdir -p "$DEMO_INSTALL"/TOVY/15151
  printf "file=data/system/config01.ini,ctime=0,md5=%032d\r\n" 0 >"$DEMO_INSTALL"/TOVY/15151/oldver.t
  wine "$DEMO_HOST" --log demohost.log --newconn answer --max-time 600000 \
    --params "$DEMO_PARAMS," --do "wait 590000" -- "$(winepath -w "$DEMO_INSTALL/launch.exe")" \
    >/dev/null 2>&1 &
  shot() { xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$1" 2>/dev/null; }
  hosted=
  for _ in $(seq 1200); do
    if grep -aqs "conn 3 connected" demohost.log && grep -aqs "onsize," TOVY/15151/log/*; then
      hosted=1
      break
    fi
    sleep 0.25
  done
  [ -n "$hosted" ] && sleep 3  # let the client draw a few frames
  shot "$DEMO_OUT/gaming-frame.png"
  wineserver -k
  wait 2>/dev/null || true
  [ -n "$hosted" ]
' || status=$?

data=$install/TOVY/15151
echo "== platform host, the three connections ($install/demohost.log):"
grep -E "connected|CS_REQUEST_NEWCONN|broken" "$install/demohost.log" | sed 's/^ */  /' || true
echo "== updater log ($install/updater.log):"
tr -d '\r' <"$install/updater.log" 2>/dev/null | sed 's/^/  /' || true
echo "== installed:"
echo "  version.txt: $(cat "$install/version.txt" 2>/dev/null || echo missing)"
if cmp -s "$install/launch.exe" build/win32/updater/shipped/launch_next.exe; then
  echo "  launch.exe is launch_next.exe ($next_version); the old one is kept as launch.exe.rn"
else
  echo "  launch.exe is NOT the next version"
  status=1
fi
echo "-- launchers' milestones:"
cat "$data"/log/* 2>/dev/null | tr -d '\r' |
  grep -aE '请求最新版本信息|微端|更新程序|启动更新包|新连接参数|游戏状态切换到|onsize' | head -n 40 || true
echo "== demo client log: $data/democlient.log"
tail -n 3 "$data/democlient.log" 2>/dev/null | tr -d '\r' || true
echo "== screenshot, the new launcher's game frame around the client: $demo/gaming-frame.png"
if [ "$status" -ne 0 ]; then
  echo "demo: the upgraded launcher did not reach the hosted client in time" >&2
  exit 1
fi
