#!/usr/bin/env bash
# Checks the launcher package updater.exe carries: exactly config.ini,
# version.txt and launch.exe in the root, one solid block, BCJ + LZMA2.
#   check_package_format.sh PACKAGE.7z 7ZZ
set -euo pipefail
package=$1 sevenzip=$2
listing=$("$sevenzip" l -slt "$package")
fail() { echo "$package: $*" >&2; echo "$listing" >&2; exit 1; }
grep -qx 'Solid = +' <<<"$listing" || fail "not solid"
grep -qx 'Blocks = 1' <<<"$listing" || fail "not one block"
method=$(grep -m1 '^Method = ' <<<"$listing")
[[ $method == *LZMA2* && $method == *BCJ* ]] || fail "method is '$method', not LZMA2 with BCJ"
names=$(grep '^Path = ' <<<"$listing" | tail -n +2 | sed 's/^Path = //' | sort | tr '\n' ' ')
[ "$names" = "config.ini launch.exe version.txt " ] || fail "holds '$names'"
echo "ok: $method, solid, $names"
