#!/usr/bin/env bash
# Download engine benchmark on loopback nginx, in one run:
#   1. 2,000 files of 4-64 KB plus three of 20 MB, fetched with
#      lumora-tool download --power 5 (reuseconnections false, then true,
#      then true with verifymd5 against the listed md5s),
#      aria2c -j5 and curl --parallel --parallel-max 5 on the same list, and
#      once with the engine starting transfers on timer ticks only;
#   2. one 500 MB file with lumora-tool download against curl -o.
#   3. the cost of verifymd5 at a player's link speed: the 2,000 small
#      files through link_proxy.py (LINK_RATE bytes/s, default 10 MB/s,
#      shared by the connections), with and without verification.
# Each case runs REPEAT times (default 3); the best time counts. Runs that
# are compared with each other (verification on and off) alternate, so
# noise from other work on the machine falls on both. Every result is
# checked against the served files.
#
#   [ONLY=md5] bench/download/run_download_bench.sh [PATH/TO/lumora-tool]
#
# ONLY=md5 runs only the verification lines (loopback and link speed).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
tool=$(realpath "${1:-$repo/build/native/bin/lumora-tool}")
repeat=${REPEAT:-3}
only=${ONLY:-}
link_rate=${LINK_RATE:-10000000}
case $only in "" | md5) ;; *) echo "ONLY must be md5 or unset" >&2; exit 2 ;; esac
[ -x "$tool" ] || { echo "no lumora-tool at $tool" >&2; exit 2; }
for program in /usr/sbin/nginx curl aria2c python3; do
  command -v "$program" >/dev/null || { echo "missing $program (apt-get install aria2 curl nginx-light)" >&2; exit 2; }
done

work=$(mktemp -d /tmp/lumora-download-bench.XXXXXX)
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/nginx.sh"
link_pid=
cleanup() {
  if [ -n "$link_pid" ]; then kill "$link_pid" 2>/dev/null || true; fi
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
with open(os.path.join(work, "small-md5.txt"), "w") as f:
    for rel, size in small:
        f.write("%s %d %s\n" % (rel, size, md5[rel]))
EOF
if [ -z "$only" ]; then
  say "generating the 500 MB file"
  mkdir -p "$work/www/huge"
  head -c $((500 * 1024 * 1024)) /dev/urandom >"$work/www/huge/h.bin"
  echo "huge/h.bin $((500 * 1024 * 1024))" >"$work/huge.txt"
fi

# ---- nginx on a free loopback port ----------------------------------------
start_nginx "$work/www" "$work/nginx" || exit 1
base=$nginx_url

# Lists for the other clients.
awk -v base="$base" '{print base $1; print "  out=" $1}' "$work/list.txt" >"$work/aria2.txt"
awk -v base="$base" '{print "url = \"" base $1 "\""; print "output = \"" $1 "\""}' "$work/list.txt" >"$work/curl.txt"

now() { date +%s.%N; }

# Runs "$@" once in a fresh output folder; keeps the least seconds in
# $work/NAME.best and the least CPU time (user + system seconds) in
# $work/NAME.cpu over all runs of NAME.
run_once() {
  local name=$1 out=$2; shift 2
  local t0 t1 elapsed used best cpu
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
  best=$(cat "$work/$name.best" 2>/dev/null || true)
  cpu=$(cat "$work/$name.cpu" 2>/dev/null || true)
  if [ -z "$best" ] || awk -v e="$elapsed" -v b="$best" 'BEGIN { exit !(e < b) }'; then best=$elapsed; fi
  if [ -z "$cpu" ] || awk -v e="$used" -v b="$cpu" 'BEGIN { exit !(e < b) }'; then cpu=$used; fi
  echo "$best" >"$work/$name.best"
  echo "$cpu" >"$work/$name.cpu"
}

# run_once REPEAT times; prints the best seconds.
best_of() {
  local _
  for _ in $(seq "$repeat"); do run_once "$@"; done
  cat "$work/$1.best"
}

verify() {  # verify NAME FOLDER LISTFILE
  local bad=0
  while read -r rel size; do
    if ! cmp -s "$work/www/$rel" "$2/$rel"; then bad=$((bad + 1)); fi
  done <"$3"
  if [ "$bad" -ne 0 ]; then say "$1: $bad files differ from the server's"; exit 1; fi
}

percent() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%+.1f", (a / b - 1) * 100 }'; }

# Verification off and on for the same list (with its md5 column), the runs
# alternating: compare_md5 LIST URL PREFIX leaves PREFIX-plain and
# PREFIX-md5 in $work/*.best and *.cpu.
compare_md5() {
  local list=$1 url=$2 prefix=$3 _
  for _ in $(seq "$repeat"); do
    run_once "$prefix-plain" "$work/o-$prefix-plain" "$tool" download --base "$url" \
      --root "$work/o-$prefix-plain" --power 5 --reuseconnections true "$list"
    run_once "$prefix-md5" "$work/o-$prefix-md5" "$tool" download --base "$url" \
      --root "$work/o-$prefix-md5" --power 5 --reuseconnections true --verifymd5 true "$list"
  done
  verify "$prefix-plain" "$work/o-$prefix-plain" "$list"
  verify "$prefix-md5" "$work/o-$prefix-md5" "$list"
}

bytes_all=$(awk '{ n += $2 } END { print n }' "$work/list.txt")
bytes_small=$(awk '{ n += $2 } END { print n }' "$work/small-md5.txt")
if [ -z "$only" ]; then
  say "fetching 2,003 files ($(du -sh "$work/www/res" | cut -f1)) with each client, best of $repeat"
  t_engine=$(best_of engine "$work/o-engine" "$tool" download --base "$base" --root "$work/o-engine" \
    --power 5 --reuseconnections false "$work/list.txt")
  verify engine "$work/o-engine" "$work/list.txt"
fi
say "fetching 2,003 files with and without verifymd5 (alternating), best of $repeat"
compare_md5 "$work/list-md5.txt" "$base" loop
t_reuse=$(cat "$work/loop-plain.best")
t_md5=$(cat "$work/loop-md5.best")
if [ -z "$only" ]; then
  t_aria=$(best_of aria2c "$work/o-aria" aria2c -j5 -q --allow-overwrite=true --auto-file-renaming=false \
    -d "$work/o-aria" -i "$work/aria2.txt")
  verify aria2c "$work/o-aria" "$work/list.txt"
  t_curl=$(best_of curl "$work/o-curl" curl -s --parallel --parallel-max 5 --create-dirs -K "$work/curl.txt")
  verify curl "$work/o-curl" "$work/list.txt"

  # The same engine starting transfers on timer ticks only (50 ms), as it
  # would without the start step: once, it is slow by design.
  say "fetching the same files on timer ticks only (once)"
  run_once engine-ticks "$work/o-ticks" "$tool" download --base "$base" --root "$work/o-ticks" \
    --power 5 --tick-only "$work/list.txt"
  t_ticks=$(cat "$work/engine-ticks.best")
  verify engine-ticks "$work/o-ticks" "$work/list.txt"
fi

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
printf '\n2,000 files of 4-64 KB + 3 x 20 MB, 5 at a time, loopback (seconds, best of %s)\n' "$repeat"
if [ -z "$only" ]; then
  printf '  %-44s %7.3f s\n' "lumora-tool download (fresh connections)" "$t_engine"
fi
printf '  %-44s %7.3f s\n' "lumora-tool download (reuseconnections=true)" "$t_reuse"
printf '  %-44s %7.3f s (%s %% for verification)\n' "lumora-tool download (reuse, verifymd5=true)" \
  "$t_md5" "$(percent "$t_md5" "$t_reuse")"
# The hash itself, in the tool's CPU time: what verification costs where the
# cores have no idle time to hide it in.
cpu_reuse=$(cat "$work/loop-plain.cpu")
cpu_md5=$(cat "$work/loop-md5.cpu")
printf '  %-44s %7.3f s CPU without, %.3f s with (%+.3f s: %s MB hashed at %s MB/s)\n' \
  "  verification, lumora-tool's CPU time" "$cpu_reuse" "$cpu_md5" \
  "$(awk -v a="$cpu_md5" -v b="$cpu_reuse" 'BEGIN { printf "%.3f", a - b }')" "$((bytes_all / 1000000))" \
  "$(awk -v a="$cpu_md5" -v b="$cpu_reuse" -v n="$bytes_all" 'BEGIN { d = a - b; printf "%.0f", (d > 0 ? n / d / 1e6 : 0) }')"
printf '  %s\n' "(both lines read the same list; on loopback the tool is CPU-bound, so the" \
  " difference is the hash's CPU cost, not what a player waits for: see the link line)"
if [ -z "$only" ]; then
  printf '  %-44s %7.3f s\n' "aria2c -j5" "$t_aria"
  printf '  %-44s %7.3f s\n' "curl --parallel --parallel-max 5" "$t_curl"
  printf '  %-44s %7.3f s (one run)\n' "lumora-tool download, timer ticks only" "$t_ticks"
  printf '  engine/aria2c: fresh %s, reuse %s   engine/curl --parallel: fresh %s, reuse %s\n' \
    "$(ratio "$t_engine" "$t_aria")" "$(ratio "$t_reuse" "$t_aria")" \
    "$(ratio "$t_engine" "$t_curl")" "$(ratio "$t_reuse" "$t_curl")"
fi

# ---- a player's link ---------------------------------------------------------
link_mb=$(awk -v r="$link_rate" 'BEGIN { printf "%g", r / 1e6 }')
say "fetching the 2,000 small files at $link_mb MB/s with and without verifymd5, best of $repeat"
rm -f "$work/link.port"
python3 "$here/link_proxy.py" "$nginx_port" "$link_rate" "$work/link.port" &
link_pid=$!
for _ in $(seq 100); do [ -s "$work/link.port" ] && break; sleep 0.05; done
[ -s "$work/link.port" ] || { say "the link proxy did not start"; kill "$link_pid"; exit 1; }
link_url="http://127.0.0.1:$(cat "$work/link.port")/"
compare_md5 "$work/small-md5.txt" "$link_url" link
kill "$link_pid" 2>/dev/null || true
wait "$link_pid" 2>/dev/null || true
link_pid=
t_link=$(cat "$work/link-plain.best")
t_link_md5=$(cat "$work/link-md5.best")
printf '\n2,000 files of 4-64 KB (%s MB), a %s MB/s link shared by 5 connections (seconds, best of %s)\n' \
  "$((bytes_small / 1000000))" "$link_mb" "$repeat"
printf '  %-44s %7.3f s\n' "lumora-tool download (reuseconnections=true)" "$t_link"
printf '  %-44s %7.3f s (%s %% for verification: goal < 5 %%)\n' \
  "lumora-tool download (reuse, verifymd5=true)" "$t_link_md5" "$(percent "$t_link_md5" "$t_link")"
printf '  %s\n' "The verification goal is judged on this line: a player's download is bound by" \
  "the link, and the hash (hundreds of MB/s) keeps pace with the bytes as they arrive."
if [ -n "$only" ]; then exit 0; fi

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
