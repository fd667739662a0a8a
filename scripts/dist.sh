#!/usr/bin/env bash
# make dist: the files an operator ships, in build/dist/lumora-VERSION/ and
# zipped beside it as build/dist/lumora-VERSION.zip:
#   launch.exe, updater.exe, ZapnetProcMsgHelper.dll, 7zra.dll   stripped
#   config.ini          every key, commented, with its shipped value
#   UIVERSION.res       the default skin as a UI package
#   SHA256SUMS          of all of the above
# The version is the one in the top-level VERSION file, as the build's.
# Prints the sizes; fails when launch.exe is over its 3 MB budget.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
cd "$repo"

if [ "${1:-}" != "--no-build" ]; then
  bash scripts/bootstrap.sh >/dev/null
  bash scripts/build.sh native >/dev/null
  bash scripts/build.sh win32 >/dev/null
fi

version=$(tr -d ' \r\n' <VERSION)
win=build/win32/bin
tool=build/native/bin/lumora-tool
out=build/dist
name=lumora-$version
dir=$out/$name
rm -rf "$out"
mkdir -p "$dir"

# Stripped copies; the build's own files keep their symbols for debugging.
for f in launch.exe updater.exe ZapnetProcMsgHelper.dll 7zra.dll; do
  i686-w64-mingw32-strip --strip-all -o "$dir/$f" "$win/$f"
done
"$tool" config sample >"$dir/config.ini"
uiversion=$(tr -d ' \r\n' <"$win/skin/version.txt")
"$tool" uipack build --version "$uiversion" "$win/skin" "$dir/$uiversion.res" >/dev/null
(cd "$dir" && sha256sum -- *.exe *.dll config.ini ./*.res | sed 's| \./| |' >SHA256SUMS)
(cd "$out" && 7zz a -tzip -mx=9 "$name.zip" "$name" >/dev/null)

echo "== $dir ($name.zip beside it)"
(cd "$dir" && for f in *; do printf '  %-28s %9d bytes\n' "$f" "$(stat -c %s "$f")"; done)
printf '  %-28s %9d bytes\n' "$name.zip" "$(stat -c %s "$out/$name.zip")"
limit=$((3 * 1024 * 1024))
size=$(stat -c %s "$dir/launch.exe")
if [ "$size" -gt "$limit" ]; then
  echo "dist: launch.exe is $size bytes, over its budget of $limit" >&2
  exit 1
fi
