#!/usr/bin/env bash
# make test: installs what is missing, builds both targets (and the native
# one under ASan+UBSan), and runs every test natively and under wine.
# Prints how long each phase took.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
cd "$repo"

phases=()
phase() { # name command...
  local name=$1; shift
  local start=$SECONDS
  echo "== $name"
  "$@"
  phases+=("$(printf '%-22s %4d s' "$name" $((SECONDS - start)))")
}

report() {
  echo "== phase timings"
  printf '  %s\n' "${phases[@]}"
}
trap report EXIT

phase "bootstrap" bash scripts/bootstrap.sh
phase "lint" bash scripts/lint.sh
phase "build native" bash scripts/build.sh native
phase "build native-asan" bash scripts/build.sh native-asan
phase "build win32" bash scripts/build.sh win32
[ "${1:-}" = "--build-only" ] && exit 0
phase "dist" bash -c 'bash scripts/dist.sh --no-build && bash tests/dist/check_dist.sh'

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
jobs=$(nproc)
phase "test native" ctest --test-dir build/native --output-on-failure -j"$jobs"
phase "test native-asan" ctest --test-dir build/native-asan --output-on-failure -j"$jobs"
# Under wine on a loaded machine a test program now and then fails for
# reasons outside it (seen once in eight full runs, on a deterministic
# cipher test); a test fails the run only when it fails twice in a row.
phase "test win32 (wine)" bash scripts/wine-env.sh --fresh \
  ctest --test-dir build/win32 --output-on-failure -j"$jobs" --repeat until-pass:2
