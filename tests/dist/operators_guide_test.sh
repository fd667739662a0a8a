#!/usr/bin/env bash
# Runs every `sh` block of docs/operators.md, in order, in a scratch folder
# holding a small game and the default skin, with the guide's nginx block
# serving cdn/ (its address in $CDN), so the guide cannot rot.
#   operators_guide_test.sh LUMORA_TOOL SKIN_DIR
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
tool=$1
skin=$2
work=$(mktemp -d)
# shellcheck source=../../scripts/nginx.sh
. "$repo/scripts/nginx.sh"
trap 'stop_nginx; rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/game/bin" "$work/game/data/ui"
ln -s "$(cd "$(dirname "$tool")" && pwd)/$(basename "$tool")" "$work/bin/lumora-tool"
cp -r "$skin" "$work/skin"
head -c 20000 /dev/urandom >"$work/game/bin/client.exe"
printf 'button\n%.0s' {1..300} >"$work/game/data/ui/panel.txt"
printf 'read me\n' >"$work/game/data/readme.txt"

# The guide's server block, on a free loopback port and serving cdn/.
server=$(awk '/^```nginx$/ {on = 1; next} /^```$/ {on = 0} on' "$repo/docs/operators.md")
[ -n "$server" ] || { echo "operators guide: no nginx block" >&2; exit 1; }
server=$(printf '%s\n' "$server" | sed -e 's/listen 80;/listen 127.0.0.1:@PORT@;/' \
  -e 's|root /srv/lumora/cdn;|root @ROOT@;|')
mkdir -p "$work/cdn"
start_nginx "$work/cdn" "$work/nginx" off "" "$server"

script=$work/guide.sh
{
  echo 'set -euo pipefail'
  awk '/^```sh$/ {on = 1; next} /^```$/ {on = 0} on' "$repo/docs/operators.md"
} >"$script"
blocks=$(grep -c '^```sh$' "$repo/docs/operators.md")
[ "$blocks" -ge 5 ] || { echo "operators guide: only $blocks sh blocks" >&2; exit 1; }
(cd "$work" && PATH="$work/bin:$PATH" CDN=$nginx_url bash "$script") || {
  echo "operators guide: a command of docs/operators.md failed" >&2
  exit 1
}
# The cache headers the guide promises.
object=$(cd "$work/cdn" && ls ./*.my | head -1)
echo "stand-in" >"$work/cdn/updater.exe"
curl -sfI "$nginx_url${object#./}" | grep -qi '^cache-control: public, max-age=31536000, immutable' ||
  { echo "operators guide: $object is not served as immutable" >&2; exit 1; }
curl -sfI "${nginx_url}updater.exe" | grep -qi '^cache-control: no-cache' ||
  { echo "operators guide: updater.exe is not served with no-cache" >&2; exit 1; }
echo "operators guide: $blocks blocks ran, served by the guide's nginx block"
