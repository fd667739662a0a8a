#!/usr/bin/env bash
# CTest's cross-compiling emulator: runs a Windows executable under wine in
# the test prefix. Outside scripts/wine-env.sh it sets that up first.
#
# Output goes through files: wine's helper processes (services, explorer)
# outlive the program and would hold a captured pipe open, so CTest would
# wait for them until its time-out.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [ -z "${LUMORA_WINE_ENV:-}" ]; then
  exec bash "$here/wine-env.sh" "$0" "$@"
fi
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
wine "$@" >"$out" 2>"$err" </dev/null
rc=$?
cat "$out"
cat "$err" >&2
exit $rc
