#!/usr/bin/env bash
# Unpack speed of our 7z reader (lumora-tool unpack, native build) against
# 7-Zip's own 7zz, on a ~50 MB solid LZMA2 archive of mixed generated data
# (text, machine code, records, noise). Best of N runs each, warm cache.
#
#   bench/unpack/run_unpack_bench.sh [PATH/TO/lumora-tool]
#
# RUNS (default 3) runs per case; the best time counts. The goal is a
# speed ratio (7zz time / our time) of at least 0.7.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
tool=$(realpath "${1:-$repo/build/native/bin/lumora-tool}")
runs=${RUNS:-3}
sevenzip=${SEVENZIP:-7zz}
export LC_ALL=C.UTF-8

[ -x "$tool" ] || { echo "no $tool: build the native tree first" >&2; exit 1; }
command -v "$sevenzip" >/dev/null || { echo "no 7zz (package 7zip)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work/src" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(7)
words = [w.encode() for w in
         'the of and to in resource texture model sound effect quest npc item skill map'.split()]
words += ['资源'.encode(), '任务'.encode(), '地图'.encode()]
total = 0
def put(path, data):
    global total
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, 'wb') as f:
        f.write(data)
    total += len(data)
n = 0
while total < 50_000_000:
    kind = n % 4
    size = rng.randrange(20_000, 1_500_000)
    if kind == 0:      # text
        data = b' '.join(rng.choice(words) for _ in range(size // 6))
        put(f'text/{n // 40}/doc{n}.txt', data)
    elif kind == 1:    # machine code
        out = bytearray()
        while len(out) < size:
            r = rng.random()
            if r < 0.1:
                out += b'\xe8' + rng.randrange(-8192, 8192).to_bytes(4, 'little', signed=True)
            else:
                out.append(rng.choice(b'\x55\x8b\x89\xec\x5d\xc3\x90\x83\x48\x0f\x85'))
        put(f'bin/{n // 40}/mod{n}.dll', bytes(out))
    elif kind == 2:    # records
        rec = [rng.randrange(1000) for _ in range(8)]
        data = b''.join(b'%d,%d,%d,%d,%d,%d,%d,%d\n' % tuple(v + i % 97 for v in rec)
                        for i in range(size // 30))
        put(f'data/{n // 40}/table{n}.csv', data)
    else:              # already compressed
        put(f'media/{n // 40}/clip{n}.ogg', rng.randbytes(size // 3))
    n += 1
print(f'{n} files, {total / 1e6:.1f} MB', file=sys.stderr)
PY

(cd "$work/src" && "$sevenzip" a -bd -bso0 -bsp0 -ms=on -m0=LZMA2 "$work/bench.7z" -- *)
echo "archive: $(stat -c %s "$work/bench.7z") bytes, $("$sevenzip" l -slt "$work/bench.7z" | grep -m1 '^Method' ) solid"

# best COMMAND...: prints "WALL CPU", the least elapsed and the least
# user+system seconds of $runs runs. On a shared machine the CPU time is
# the steadier figure; the elapsed time is what a player waits.
best() {
  local best_wall= best_cpu=
  for _ in $(seq "$runs"); do
    rm -rf "$work/out"
    local TIMEFORMAT='%R %U %S' wall user system cpu
    read -r wall user system < <({ time "$@" >/dev/null; } 2>&1)
    cpu=$(echo "$user + $system" | bc)
    if [ -z "$best_wall" ] || [ "$(echo "$wall < $best_wall" | bc)" = 1 ]; then best_wall=$wall; fi
    if [ -z "$best_cpu" ] || [ "$(echo "$cpu < $best_cpu" | bc)" = 1 ]; then best_cpu=$cpu; fi
  done
  echo "$best_wall $best_cpu"
}

read -r ours ours_cpu < <(best "$tool" unpack -q "$work/bench.7z" "$work/out")
diff -r "$work/src" "$work/out" >/dev/null || { echo "our output differs from the source" >&2; exit 1; }
read -r theirs theirs_cpu < <(best "$sevenzip" x -y -bso0 -bsp0 "-o$work/out" "$work/bench.7z")
read -r one one_cpu < <(best "$sevenzip" x -y -bso0 -bsp0 -mmt=1 "-o$work/out" "$work/bench.7z")

printf '                     elapsed    cpu (user+sys)\n'
printf 'lumora-tool unpack : %6.3f s  %6.3f s\n' "$ours" "$ours_cpu"
printf '7zz x              : %6.3f s  %6.3f s\n' "$theirs" "$theirs_cpu"
printf '7zz x -mmt=1       : %6.3f s  %6.3f s\n' "$one" "$one_cpu"
printf 'speed ratio (7zz time / ours), elapsed: %.2f (7zz -mmt=1: %.2f); cpu: %.2f (%.2f); goal >= 0.70\n' \
  "$(echo "$theirs / $ours" | bc -l)" "$(echo "$one / $ours" | bc -l)" \
  "$(echo "$theirs_cpu / $ours_cpu" | bc -l)" "$(echo "$one_cpu / $ours_cpu" | bc -l)"
