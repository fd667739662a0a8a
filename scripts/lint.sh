#!/usr/bin/env bash
# Checks what a reviewer would otherwise have to: every C++ file we track is
# formatted by .clang-format, and none calls an API we never want (threads
# killed or created raw, unbounded string copies).
#   scripts/lint.sh          check
#   scripts/lint.sh --fix    reformat in place
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
status=0
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
elif ! clang-format --dry-run --Werror "${files[@]}" 2>/tmp/lumora-format.$$; then
  grep -m 20 'error:' /tmp/lumora-format.$$ >&2 || true
  echo "lint: files are not formatted: run scripts/lint.sh --fix" >&2
  status=1
fi
rm -f /tmp/lumora-format.$$
banned='\bTerminateThread\s*\(|\bCreateThread\s*\(|\b(strcpy|strcat|wcscpy|wcscat|lstrcpyW?|lstrcatW?|sprintf|vsprintf|gets)\s*\('
if git grep -n -P "$banned" -- '*.cpp' '*.h'; then
  echo "lint: banned API above (stop threads cooperatively; use std::thread; bounded copies)" >&2
  status=1
fi
exit $status
