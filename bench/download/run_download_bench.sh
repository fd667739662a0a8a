#!/usr/bin/env bash
# Download engine benchmark on loopback nginx, in one run:
#   1. 2,000 files of 4-64 KB plus three of 20 MB, fetched with
#      lumora-tool download --power 5 (reuseconnections false, then true,
#      then true with verifymd5 against the listed md5s),
#      aria2c -j5 and curl --parallel --parallel-max 5 on the same list, and
#      once with the engine starting transfers on timer ticks only;
#   2. one 500 MB file with lumora-tool download against curl -o.
# Each case runs REPEAT times (default 3); the best time counts. Every
# result is checked against the served files.
#
#   bench/download/run_download_bench.sh [PATH/TO/lumora-tool]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
tool=$(realpath "${1:-$repo/build/native/bin/lumora-tool}")
repeat=${REPEAT:-3}
[ -x "$tool" ] || { echo "no lumora-tool at $tool" >&2; exit 2; }
for program in /usr/sbin/nginx curl aria2c python3; do
  command -v "$program" >/dev/null || { echo "missing $program (apt-get install aria2 curl nginx-light)" >&2; exit 2; }
done

work=$(mktemp -d /tmp/lumora-download-bench.XXXXXX)
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/nginx.sh"
cleanup() {
  stop_nginx
  rm -rf "$work"
}
trap cleanup EXIT

say() { printf '%s\n' "$*" >&2; }

# ---- content -------------------------------------------------------------
say "generating content in $work/www"
python3 - "$work" <<'EOF'
import hashlib, os, random, sys
work = sys.argv[1]
rng = random.Random(2210)
www = os.path.join(work, "www")
small, big = [], []
for i in range(2000):
    rel = "res/d%02d/f%04d.bin" % (i % 40, i)
    size = rng.randint(4 * 1024, 64 * 1024)
    small.append((rel, size))
for i in range(3):
    big.append(("res/big/b%d.bin" % i, 20 * 1024 * 1024))
md5 = {}
for rel, size in small + big:
    path = os.path.join(www, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    data = rng.randbytes(size)
    md5[rel] = hashlib.md5(data).hexdigest()
    with open(path, "wb") as f:
        f.write(data)
with open(os.path.join(work, "list.txt"), "w") as f:
    for rel, size in small + big:
        f.write("%s %d\n" % (rel, size))
with open(os.path.join(work, "list-md5.txt"), "w") as f:
    for rel, size in small + big:
        f.write("%s %d %s\n" % (rel, size, md5[rel]))
EOF
say "generating the 500 MB file"
mkdir -p "$work/www/huge"
head -c $((500 * 1024 * 1024)) /dev/urandom >"$work/www/huge/h.bin"
echo "huge/h.bin $((500 * 1024 * 1024))" >"$work/huge.txt"

# ---- nginx on a free loopback port ----------------------------------------
start_nginx "$work/www" "$work/nginx" || exit 1
base=$nginx_url

# Lists for the other clients.
awk -v base="$base" '{print base $1; print "  out=" $1}' "$work/list.txt" >"$work/aria2.txt"
awk -v base="$base" '{print "url = \"" base $1 "\""; print "output = \"" $1 "\""}' "$work/list.txt" >"$work/curl.txt"

now() { date +%s.%N; }

# Runs "$@" in a fresh output folder REPEAT times; prints the best seconds
# and leaves the least CPU time (user + system seconds) in $work/NAME.cpu.
best_of() {
  local name=$1 out=$2; shift 2
  local best= cpu= t0 t1 elapsed used
  for _ in $(seq "$repeat"); do
    rm -rf "$out"; mkdir -p "$out"
    sync
    t0=$(now)
    # `times` in the subshell: its second line is the command's CPU time.
    (cd "$out" && "$@" >"$work/$name.log" 2>&1 && times >"$work/$name.times") ||
      { say "$name failed:"; tail -5 "$work/$name.log" >&2; exit 1; }
    t1=$(now)
    elapsed=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
    used=$(awk 'NR == 2 { gsub(/s/, ""); split($1, u, "m"); split($2, k, "m");
                          printf "%.3f", u[1] * 60 + u[2] + k[1] * 60 + k[2] }' "$work/$name.times")
    if [ -z "$best" ] || awk -v e="$elapsed" -v b="$best" 'BEGIN { exit !(e < b) }'; then best=$elapsed; fi
    if [ -z "$cpu" ] || awk -v e="$used" -v b="$cpu" 'BEGIN { exit !(e < b) }'; then cpu=$used; fi
  done
  echo "$cpu" >"$work/$name.cpu"
  echo "$best"
}

verify() {  # verify NAME FOLDER LISTFILE
  local bad=0
  while read -r rel size; do
    if ! cmp -s "$work/www/$rel" "$2/$rel"; then bad=$((bad + 1)); fi
  done <"$3"
  if [ "$bad" -ne 0 ]; then say "$1: $bad files differ from the server's"; exit 1; fi
}

bytes_all=$(awk '{ n += $2 } END { print n }' "$work/list.txt")
say "fetching 2,003 files ($(du -sh "$work/www/res" | cut -f1)) with each client, best of $repeat"
t_engine=$(best_of engine "$work/o-engine" "$tool" download --base "$base" --root "$work/o-engine" \
  --power 5 --reuseconnections false "$work/list.txt")
verify engine "$work/o-engine" "$work/list.txt"
t_reuse=$(best_of engine-reuse "$work/o-reuse" "$tool" download --base "$base" --root "$work/o-reuse" \
  --power 5 --reuseconnections true "$work/list.txt")
verify engine-reuse "$work/o-reuse" "$work/list.txt"
t_md5=$(best_of engine-md5 "$work/o-md5" "$tool" download --base "$base" --root "$work/o-md5" \
  --power 5 --reuseconnections true --verifymd5 true "$work/list-md5.txt")
verify engine-md5 "$work/o-md5" "$work/list.txt"
t_aria=$(best_of aria2c "$work/o-aria" aria2c -j5 -q --allow-overwrite=true --auto-file-renaming=false \
  -d "$work/o-aria" -i "$work/aria2.txt")
verify aria2c "$work/o-aria" "$work/list.txt"
t_curl=$(best_of curl "$work/o-curl" curl -s --parallel --parallel-max 5 --create-dirs -K "$work/curl.txt")
verify curl "$work/o-curl" "$work/list.txt"

# The same engine starting transfers on timer ticks only (50 ms), as it would
# without the start step: once, it is slow by design.
say "fetching the same files on timer ticks only (once)"
repeat_saved=$repeat
repeat=1
t_ticks=$(best_of engine-ticks "$work/o-ticks" "$tool" download --base "$base" --root "$work/o-ticks" \
  --power 5 --tick-only "$work/list.txt")
repeat=$repeat_saved
verify engine-ticks "$work/o-ticks" "$work/list.txt"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
printf '\n2,000 files of 4-64 KB + 3 x 20 MB, 5 at a time (seconds, best of %s)\n' "$repeat"
printf '  %-44s %7.3f s\n' "lumora-tool download (fresh connections)" "$t_engine"
printf '  %-44s %7.3f s\n' "lumora-tool download (reuseconnections=true)" "$t_reuse"
printf '  %-44s %7.3f s (%+.1f %% for verification)\n' "lumora-tool download (reuse, verifymd5=true)" \
  "$t_md5" "$(awk -v a="$t_md5" -v b="$t_reuse" 'BEGIN { printf "%.1f", (a / b - 1) * 100 }')"
# The hash itself, in the tool's CPU time: what verification costs where the
# cores have no idle time to hide it in.
cpu_reuse=$(cat "$work/engine-reuse.cpu")
cpu_md5=$(cat "$work/engine-md5.cpu")
printf '  %-44s %7.3f s CPU without, %.3f s with (%+.3f s: %s MB hashed at %s MB/s)\n' \
  "  verification, lumora-tool's CPU time" "$cpu_reuse" "$cpu_md5" \
  "$(awk -v a="$cpu_md5" -v b="$cpu_reuse" 'BEGIN { printf "%.3f", a - b }')" "$((bytes_all / 1000000))" \
  "$(awk -v a="$cpu_md5" -v b="$cpu_reuse" -v n="$bytes_all" 'BEGIN { d = a - b; printf "%.0f", (d > 0 ? n / d / 1e6 : 0) }')"
printf '  %-44s %7.3f s\n' "aria2c -j5" "$t_aria"
printf '  %-44s %7.3f s\n' "curl --parallel --parallel-max 5" "$t_curl"
printf '  %-44s %7.3f s (one run)\n' "lumora-tool download, timer ticks only" "$t_ticks"
printf '  engine/aria2c: fresh %s, reuse %s   engine/curl --parallel: fresh %s, reuse %s\n' \
  "$(ratio "$t_engine" "$t_aria")" "$(ratio "$t_reuse" "$t_aria")" \
  "$(ratio "$t_engine" "$t_curl")" "$(ratio "$t_reuse" "$t_curl")"

say "fetching the 500 MB file"
t_curl1=$(best_of curl-one "$work/o-curl1" curl -s --create-dirs -o huge/h.bin "${base}huge/h.bin")
verify curl-one "$work/o-curl1" "$work/huge.txt"
t_engine1=$(best_of engine-one "$work/o-engine1" "$tool" download --base "$base" --root "$work/o-engine1" \
  --power 5 "$work/huge.txt")
verify engine-one "$work/o-engine1" "$work/huge.txt"
mbps() { awk -v t="$1" 'BEGIN { printf "%.1f", 500 / t }'; }
printf '\none 500 MB file (MiB/s, best of %s)\n' "$repeat"
printf '  %-44s %7s MiB/s (%.3f s)\n' "curl -o" "$(mbps "$t_curl1")" "$t_curl1"
printf '  %-44s %7s MiB/s (%.3f s)\n' "lumora-tool download" "$(mbps "$t_engine1")" "$t_engine1"
printf '  engine/curl throughput: %s\n' "$(ratio "$t_curl1" "$t_engine1")"
