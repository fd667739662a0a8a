# Sourced by the shell tests: named checks that count failures and let the
# script go on, so one run reports every broken expectation.
#   check DESCRIPTION COMMAND...   runs COMMAND; "ok:" or "FAILED:" with DESCRIPTION
#   contains FILE TEXT             FILE holds TEXT (fixed string)
#   end_checks NAME                prints the count; exit status 1 when any failed
failures=0
check() {
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
contains() { grep -qF -- "$2" "$1"; }
end_checks() {
  echo "$1: $failures failure(s)"
  [ "$failures" -eq 0 ]
}
