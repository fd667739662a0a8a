#!/usr/bin/env bash
# Packs the launcher package updater.exe carries: config.ini, version.txt
# and launch.exe in the archive's root, one solid block, LZMA2 behind the
# BCJ filter, written by 7-Zip's own 7zz.
#
#   make_updater_package.sh OUT.7z LAUNCH_EXE CONFIG_INI VERSION 7ZZ
#
# OUT.7z appears only when it is whole: it is packed under a temporary
# name first.
set -euo pipefail
out=$1 launcher=$2 config=$3 version=$4 sevenzip=$5
stage=$(mktemp -d)
trap 'rm -rf "$stage" "$out.part.7z"' EXIT
cp "$launcher" "$stage/launch.exe"
cp "$config" "$stage/config.ini"
printf '%s' "$version" >"$stage/version.txt"
rm -f "$out.part.7z"
(cd "$stage" && "$sevenzip" a -t7z -bd -bso0 -bsp0 -ms=on -m0=BCJ -m1=LZMA2 \
  "$out.part.7z" -- config.ini version.txt launch.exe)
mv -f "$out.part.7z" "$out"
