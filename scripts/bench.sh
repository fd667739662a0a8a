#!/usr/bin/env bash
# make bench: builds the native target and runs every benchmark (each one is
# a `bench_*` target of bench/), or only those named: scripts/bench.sh lzari
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
bash "$here/bootstrap.sh" >/dev/null
bash "$here/build.sh" native >/dev/null
dir=$repo/build/native
if [ $# -gt 0 ]; then
  targets=("${@/#/bench_}")
else
  mapfile -t targets < <(ninja -C "$dir" -t targets all | sed -n 's/^\(bench_[a-z_0-9]*\): .*/\1/p' | sort -u)
fi
for t in "${targets[@]}"; do
  echo "== $t"
  ninja -C "$dir" "$t"
done
