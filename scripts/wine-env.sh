#!/usr/bin/env bash
# Runs a command with a private wine prefix that looks like a Chinese Windows
# installation: its own HOME, no menu builder, no crash dialog, code pages
# 936 through a generated zh_CN.UTF-8 locale, a CJK font standing in for
# "微软雅黑"/"Microsoft YaHei", one persistent wineserver, and an Xvfb display
# when there is none. Everything it started is stopped when the command ends.
#
#   scripts/wine-env.sh [--fresh] COMMAND [ARGS...]
#
# LUMORA_WINE_ROOT chooses the folder (default build/wine); --fresh makes a
# new prefix even when a usable one exists.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
fresh=0
if [ "${1:-}" = "--fresh" ]; then fresh=1; shift; fi

root=${LUMORA_WINE_ROOT:-$repo/build/wine}
deps=$(bash "$here/bootstrap.sh" --print-prefix)
harness_hash=$(cat "${BASH_SOURCE[0]}" | sha256sum | cut -c1-16)

export WINEARCH=win32
export WINEPREFIX=$root/prefix
export HOME=$root/home
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
export WINEDEBUG=${WINEDEBUG:--all}
export LOCPATH=$deps/locale
export LANG=zh_CN.UTF-8
export LC_ALL=zh_CN.UTF-8 2>/dev/null
export LUMORA_WINE_ENV=1

say() { printf '[wine-env] %s\n' "$*" >&2; }

make_prefix() {
  say "creating wine prefix in $WINEPREFIX"
  wineserver -k 2>/dev/null || true
  rm -rf "$root"
  mkdir -p "$HOME" "$root"
  wineboot -i >/dev/null 2>&1
  wineserver -w
  local fonts=$WINEPREFIX/drive_c/windows/Fonts
  mkdir -p "$fonts"
  cp /usr/share/wine/fonts/* "$fonts/" 2>/dev/null || true
  cp /usr/share/fonts/truetype/wqy/wqy-microhei.ttc "$fonts/" 2>/dev/null || true
  local reg=$root/setup.reg
  {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\r\n"ShowCrashDialog"=dword:00000000\r\n\r\n'
    printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes]\r\n'
    printf '"微软雅黑"="WenQuanYi Micro Hei"\r\n"Microsoft YaHei"="WenQuanYi Micro Hei"\r\n\r\n'
  } | iconv -f UTF-8 -t UTF-16 >"$reg"
  wine regedit /S "$(winepath -w "$reg")" >/dev/null 2>&1
  wineserver -w
  echo "$harness_hash" >"$root/stamp"
}

if [ $fresh -eq 1 ] || [ ! -f "$root/stamp" ] || [ "$(cat "$root/stamp")" != "$harness_hash" ]; then
  make_prefix
fi

started_server=0
started_xvfb=0
xvfb_pid=
cleanup() {
  if [ $started_server -eq 1 ]; then wineserver -k 2>/dev/null || true; fi
  if [ $started_xvfb -eq 1 ] && [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    if kill -0 "$xvfb_pid" 2>/dev/null; then
      export DISPLAY=":$n"
      started_xvfb=1
      break
    fi
  done
fi

# One persistent server for the whole command: exe starts drop from ~0.6 s to
# a few ms. Exit code 2 means one already runs for this prefix.
if wineserver -p 2>/dev/null; then started_server=1; fi
# Start wine's own services now, detached from the caller's pipes.
wine cmd.exe /c exit 0 </dev/null >/dev/null 2>&1 || true

set +e
"$@"
rc=$?
set -e
exit $rc
