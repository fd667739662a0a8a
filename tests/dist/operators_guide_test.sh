#!/usr/bin/env bash
# Runs every `sh` block of docs/operators.md, in order, in a scratch folder
# holding a small game and the default skin, so the guide cannot rot.
#   operators_guide_test.sh LUMORA_TOOL SKIN_DIR
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
tool=$1
skin=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/game/bin" "$work/game/data/ui"
ln -s "$(cd "$(dirname "$tool")" && pwd)/$(basename "$tool")" "$work/bin/lumora-tool"
cp -r "$skin" "$work/skin"
head -c 20000 /dev/urandom >"$work/game/bin/client.exe"
printf 'button\n%.0s' {1..300} >"$work/game/data/ui/panel.txt"
printf 'read me\n' >"$work/game/data/readme.txt"

script=$work/guide.sh
{
  echo 'set -euo pipefail'
  awk '/^```sh$/ {on = 1; next} /^```$/ {on = 0} on' "$repo/docs/operators.md"
} >"$script"
blocks=$(grep -c '^```sh$' "$repo/docs/operators.md")
[ "$blocks" -ge 5 ] || { echo "operators guide: only $blocks sh blocks" >&2; exit 1; }
(cd "$work" && PATH="$work/bin:$PATH" bash "$script") || {
  echo "operators guide: a command of docs/operators.md failed" >&2
  exit 1
}
echo "operators guide: $blocks blocks ran"
