#!/usr/bin/env bash
# Checks what make dist made: the zip unpacks to the release folder, every
# file matches SHA256SUMS and none is missing from it, the config.ini reads
# back clean, the UI package decodes, and launch.exe carries the version of
# the VERSION file.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$repo"
version=$(tr -d ' \r\n' <VERSION)
zip=build/dist/lumora-$version.zip
tool=build/native/bin/lumora-tool
fail() {
  echo "check_dist: $*" >&2
  exit 1
}

[ -f "$zip" ] || fail "$zip is missing"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
7zz x -y -o"$work" "$zip" >/dev/null || fail "$zip does not unpack"
dir=$work/lumora-$version
[ -d "$dir" ] || fail "the zip holds no lumora-$version folder"
(cd "$dir" && sha256sum --quiet -c SHA256SUMS) || fail "a file does not match SHA256SUMS"
for f in launch.exe updater.exe ZapnetProcMsgHelper.dll 7zra.dll config.ini; do
  grep -q "  $f\$" "$dir/SHA256SUMS" || fail "$f is not in SHA256SUMS"
done
listed=$(wc -l <"$dir/SHA256SUMS")
present=$(find "$dir" -type f ! -name SHA256SUMS | wc -l)
[ "$listed" -eq "$present" ] || fail "SHA256SUMS lists $listed files, the folder holds $present"
"$tool" config check "$dir/config.ini" >/dev/null || fail "config.ini has warnings"
res=$(ls "$dir"/*.res)
"$tool" uipack list "$res" >/dev/null || fail "$(basename "$res") is not a UI package"
for f in launch.exe updater.exe; do
  [ "$(head -c 2 "$dir/$f")" = MZ ] || fail "$f is not a Windows program"
done
# The launcher's version resource holds the version as UTF-16 text.
python3 - "$dir/launch.exe" "$version" <<'PY' || fail "launch.exe carries no version $version"
import sys
data = open(sys.argv[1], "rb").read()
sys.exit(0 if sys.argv[2].encode("utf-16-le") in data else 1)
PY
echo "check_dist: $zip is complete and sound"
