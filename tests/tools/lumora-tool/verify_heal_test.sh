#!/usr/bin/env bash
# verify --heal --base on an installation fetched by the launcher's engine
# from nginx (started around this script by run_with_nginx.sh), then
# damaged on purpose: every kind of damage reported, healed from the
# server, whole again on the next check; a server without the objects
# leaves it reported as damaged.
#
#   run_with_nginx.sh verify_heal_test.sh WORKDIR LUMORA-TOOL
set -uo pipefail

work=$1
tool=$2
rm -rf "$work"
mkdir -p "$work"
# shellcheck source=../../checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../checks.sh"
same_as_game() {  # every game file equals the installed one
  local rel
  while read -r rel; do cmp -s "$work/game/$rel" "$work/player/$rel" || return 1; done \
    < <(cd "$work/game" && find . -type f | sed 's|^\./||')
}

# A game: a needed-first program, text the publisher stores LZARI-coded, a
# plain small file, a name with a space.
g=$work/game
mkdir -p "$g/bin" "$g/data/sub"
head -c 30000 /dev/urandom >"$g/bin/client.exe"
printf 'hello world\n%.0s' {1..300} >"$g/data/text.txt"
echo b >"$g/data/sub/b.txt"
printf 'map data\n%.0s' {1..50} >"$g/data/sub/map one.txt"
printf 'bin/**\n' >"$work/needfirst.txt"
served=${LUMORA_TEST_NGINX_DIR:?run through run_with_nginx.sh}/heal
base=${LUMORA_TEST_NGINX_URL}heal/
"$tool" publish --version 5 --out "$served" --needfirst "$work/needfirst.txt" "$g" >"$work/publish.out" 2>&1
check "the game is published" test $? -eq 0
"$tool" lzari decode "$served/5_t.qz" "$work/newver_t" >/dev/null
check "the manifest holds an LZARI-coded entry" grep -q "unziptype=1" "$work/newver_t"

# The installation: a table that records every file as installed, and no
# files yet, so the first heal fetches all of them.
p=$work/player
mkdir -p "$p"
sed 's/^\(file=[^,]*\),ctime=\([0-9]*\),md5=\([0-9a-f]*\),.*/\1,ctime=\2,md5=\3/' "$work/newver_t" >"$p/oldver.t"
"$tool" verify --root "$p" --manifest "$work/newver_t" --heal --base "$base" >"$work/install.out" 2>&1
check "the first heal installs every file (exit 0)" test $? -eq 0
check "every file equals the game's" same_as_game
check "it says so" contains "$work/install.out" "fetched 4 of 4 file(s)"

# Damage of every kind.
echo "other bytes" >"$p/data/text.txt"
rm "$p/bin/client.exe"
head -c 100 "$g/data/sub/map one.txt" >"$p/data/sub/map one.txt"
echo partial >"$p/data/sub/b.txt.tmp"
echo aside >"$p/data/x.RenameByOccupy.1"
sed -i 's/^\(file=data\/sub\/b.txt,ctime=[0-9]*,md5=\).*/\1ffffffffffffffffffffffffffffffff/' "$p/oldver.t"
"$tool" verify --root "$p" --manifest "$work/newver_t" >"$work/damaged.out" 2>&1
check "verify of the damaged folder exits 1" test $? -eq 1
check "a changed file is reported" contains "$work/damaged.out" "md5 differs  data/text.txt"
check "a cut file is reported" contains "$work/damaged.out" "md5 differs  data/sub/map one.txt"
check "a missing file is reported" contains "$work/damaged.out" "missing  bin/client.exe"
check "a partial download is reported" contains "$work/damaged.out" "stray file  data/sub/b.txt.tmp"
check "a renamed-aside file is reported" contains "$work/damaged.out" "stray file  data/x.RenameByOccupy.1"
check "a wrong record is reported" contains "$work/damaged.out" "oldver.t disagrees  data/sub/b.txt"
check "with totals" contains "$work/damaged.out" "6 problem(s)"


"$tool" verify --root "$p" --manifest "$work/newver_t" --heal --base "$base" >"$work/heal.out" 2>&1
check "heal exits 0" test $? -eq 0
check "heal fetched exactly the three bad files" contains "$work/heal.out" "fetched 3 of 3 file(s)"
check "every file equals the game's again" same_as_game
check "no stray left" test ! -e "$p/data/sub/b.txt.tmp" -a ! -e "$p/data/x.RenameByOccupy.1"
for rel in bin/client.exe data/text.txt data/sub/b.txt "data/sub/map one.txt"; do
  md5=$(sed -n "s|^file=$rel,.*md5=\([0-9a-f]*\),.*|\1|p" "$work/newver_t")
  check "oldver.t records $rel once, with its md5" test "$(grep -c "^file=$rel,ctime=[0-9]*,md5=$md5\$" "$p/oldver.t")" -eq 1
done
"$tool" verify --root "$p" --manifest "$work/newver_t" >"$work/after.out" 2>&1
check "the next check finds it whole (exit 0)" test $? -eq 0
"$tool" verify --root "$p" --manifest "$work/newver_t" --heal --base "$base" >"$work/again.out" 2>&1
check "a second heal has nothing to do (exit 0)" test $? -eq 0
check "and fetches nothing" test "$(grep -c "^fetched" "$work/again.out")" -eq 0

# A server without the objects: the file is reported with the cause, the
# folder stays reported as damaged, nothing partial and no marker is left.
echo "other bytes" >"$p/data/text.txt"
"$tool" verify --root "$p" --manifest "$work/newver_t" --heal --base "${LUMORA_TEST_NGINX_URL}nothere/" >"$work/404.out" 2>&1
check "heal against a server without the files exits 1" test $? -eq 1
check "the file and the cause are named" contains "$work/404.out" "failed: data/text.txt: HTTP 404"
check "nothing is left under the file's name" test -z "$(ls "$p/data" | grep '^text\.txt')"

# Usage errors exit 2.
"$tool" verify --root "$p" --manifest "$work/newver_t" --base "$base" >"$work/usage.out" 2>&1
check "--base without --heal is a usage error" test $? -eq 2
"$tool" verify --root "$p" --manifest "$work/newver_t" --heal --base "ftp://x/" >"$work/usage2.out" 2>&1
check "a base that is no http address is a usage error" test $? -eq 2

# Progress lines: drawn on a terminal (script(1) gives the tool one), never
# in a pipe, where only the results go.
esc=$(printf '\033')
on_terminal() {  # on_terminal OUTFILE COMMAND...: runs it on a pseudo-terminal
  local out=$1
  shift
  script -qec "$(printf '%q ' "$@")" /dev/null >"$out" 2>&1
}
on_terminal "$work/tty-verify.out" "$tool" verify --root "$p" --manifest "$work/newver_t"
check "verify draws its progress on a terminal" grep -q "${esc}\[Kchecking [0-9]* of 4 entries" "$work/tty-verify.out"
on_terminal "$work/tty-publish.out" "$tool" publish --force --version 5 --out "$work/cdn2" "$g"
check "publish draws its progress on a terminal" grep -q "${esc}\[Kencoding [0-9]* of 4 files" "$work/tty-publish.out"
for out in "$work"/*.out; do
  case $out in */tty-*) continue ;; esac
  check "no progress line in the pipe output $(basename "$out")" test "$(grep -c "$esc" "$out")" -eq 0
done

end_checks "verify heal"
