#!/usr/bin/env bash
# make fuzz: builds every libFuzzer target with clang (build/fuzz) and runs
# each for a bounded time, starting from its seed corpus in
# tests/fuzz/corpus/NAME and its kept crash inputs in tests/fuzz/regressions/NAME.
# New corpus entries go to build/fuzz/corpus/NAME, crashes to
# build/fuzz/crashes/NAME; a crash fails the run (turn it into a regression
# input and a test).
#
#   scripts/fuzz.sh [--seconds N] [TARGET...]     default: 60 s each, all targets
#   LUMORA_FUZZ_SECONDS=600 make fuzz
#
# UBSan halts on the first finding, apart from two noted ones in the LZMA
# SDK: its deliberate unaligned reads (left out at compile time,
# tests/fuzz/CMakeLists.txt) and tests/fuzz/ubsan.supp.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
cd "$repo"

seconds=${LUMORA_FUZZ_SECONDS:-60}
targets=()
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
all=(lzari_fuzz archive_fuzz manifest_fuzz params_fuzz command_fuzz profile_fuzz procmsg_codec_fuzz skin_fuzz
     skin_check_fuzz ui_package_fuzz updater_args_fuzz self_update_fuzz)
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# clang 14 and its libFuzzer runtime (libclang_rt.fuzzer is in
# libclang-rt-14-dev), besides what the normal build needs.
bash scripts/bootstrap.sh >/dev/null
missing=()
for p in clang-14 libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "[fuzz] installing: ${missing[*]}" >&2
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

deps=$(bash scripts/bootstrap.sh --print-prefix)
build=$repo/build/fuzz
if [ ! -f "$build/build.ninja" ]; then
  CC=clang-14 CXX=clang++-14 cmake -S "$repo" -B "$build" -G Ninja \
    -DLUMORA_DEPS_PREFIX="$deps" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target "${targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:suppressions=$repo/tests/fuzz/ubsan.supp}
status=0
summary=()
for target in "${targets[@]}"; do
  corpus=$build/corpus/$target
  crashes=$build/crashes/$target
  mkdir -p "$corpus" "$crashes"
  seeds=("$repo/tests/fuzz/corpus/$target")
  [ -d "$repo/tests/fuzz/regressions/$target" ] && seeds+=("$repo/tests/fuzz/regressions/$target")
  log=$build/$target.log
  echo "== $target: ${seconds} s (log $log)"
  if "$build/bin/$target" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$crashes/" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    result=ok
  else
    result="FAILED (crash input in $crashes)"
    status=1
    tail -30 "$log" >&2
  fi
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  summary+=("$(printf '%-20s %s, %s execs' "$target" "$result" "${execs:-?}")")
done
echo "== fuzz summary"
printf '  %s\n' "${summary[@]}"
exit $status
