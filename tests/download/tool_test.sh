#!/usr/bin/env bash
# lumora-tool's download and manifest subcommands as an operator runs them:
# real files, nginx on loopback (started around this script by
# run_with_nginx.sh), exit codes and printed summaries.
#
#   run_with_nginx.sh tests/download/tool_test.sh WORKDIR TOOL-COMMAND...
# TOOL-COMMAND is lumora-tool itself, or the emulator and lumora-tool.exe.
set -uo pipefail

work=$1
shift
tool=("$@")
rm -rf "$work"
mkdir -p "$work"
# shellcheck source=../checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"

# ---- manifest diff -----------------------------------------------------
m=$work/manifest
mkdir -p "$m/root/data"
printf '%s\n' 'file=Data\A.txt,md5=1,size=10,idx=1' \
  'file=data/b.txt,md5=2,size=20,idx=2' \
  'file=data/c.txt,md5=3,size=30,needfirst=1,idx=3' \
  'file=data/d.txt,md5=4,size=40,needfirst=1,idx=4' \
  'file=data/e.txt,md5=5,size=50,idx=5' \
  'file=data/e.txt,md5=other,size=99,idx=6' >"$m/newver_t"
printf '%s\n' 'file=data/b.txt,ctime=1,md5=2' 'file=data/c.txt,ctime=1,md5=3' \
  'file=data/d.txt,ctime=1,md5=4' 'file=data/e.txt,ctime=1,md5=x' >"$m/root/oldver.t"
echo present >"$m/root/data/d.txt"
"${tool[@]}" manifest diff "$m/newver_t" "$m/root/oldver.t" >"$m/out" 2>&1
check "manifest diff exits 0" test $? -eq 0
check "a missing file is listed" contains "$m/out" "data/a.txt  (missing)"
check "an absent needfirst file is listed" contains "$m/out" "data/c.txt  (needfirst file absent)"
check "a changed md5 is listed (first record wins)" contains "$m/out" "50  data/e.txt  (md5 differs)"
check "needed-first total" contains "$m/out" "needed first (before the client starts): 1 files, 30 bytes"
check "idle total" contains "$m/out" "idle-time downloads: 2 files, 60 bytes"
check "up-to-date total" contains "$m/out" "up to date: 2 files, 60 bytes"
# Totals past the int64 range stay at its maximum; a negative size is left
# out with a warning instead of lowering the totals.
printf '%s\n' 'file=big1,md5=1,size=9223372036854775807' 'file=big2,md5=2,size=9223372036854775807' \
  'file=neg,md5=3,size=-5' 'file=ok.txt.,md5=4,size=1' >"$m/huge"
"${tool[@]}" manifest diff "$m/huge" "$m/root/oldver.t" >"$m/huge.out" 2>&1
check "manifest diff of huge sizes exits 0" test $? -eq 0
check "the total saturates" contains "$m/huge.out" "idle-time downloads: 2 files, 9223372036854775807 bytes"
check "a negative size is warned about" contains "$m/huge.out" "record left out: neg (negative size -5)"
check "a name Windows trims is warned about" contains "$m/huge.out" "record left out: ok.txt. (name ends in a dot"
"${tool[@]}" manifest diff "$m/newver_t" >"$m/usage" 2>&1
check "manifest diff without OLDVER fails" test $? -ne 0
"${tool[@]}" manifest diff "$m/none" "$m/root/oldver.t" >"$m/none.out" 2>&1
check "manifest diff of a missing NEWVER fails" test $? -ne 0

# ---- download ----------------------------------------------------------
served=${LUMORA_TEST_NGINX_DIR:?run through run_with_nginx.sh}/tool
base=${LUMORA_TEST_NGINX_URL}tool/
mkdir -p "$served/sub"
head -c 70000 /dev/urandom >"$served/sub/one.bin"
head -c 5000 /dev/urandom >"$served/two.bin"
head -c 1 /dev/urandom >"$served/three.bin"
d=$work/download
mkdir -p "$d"
printf '%s\n' 'sub/one.bin 70000' 'two.bin' '# a comment' '' 'three.bin 1' >"$d/list"
"${tool[@]}" download --base "$base" --root "$d/root" --power 3 "$d/list" >"$d/out" 2>&1
check "download exits 0" test $? -eq 0
check "download summary" contains "$d/out" "downloaded 3 of 3 files"
for f in sub/one.bin two.bin three.bin; do
  check "$f arrived intact" cmp -s "$served/$f" "$d/root/$f"
done
"${tool[@]}" download --base "$base" --root "$d/root" "$d/list" >"$d/again" 2>&1
check "a second run finds everything present" contains "$d/again" "3 already present; 0 failed"

printf '%s\n' 'two.bin 4999' 'missing.bin' >"$d/bad"
"${tool[@]}" download --base "$base" --root "$d/bad-root" "$d/bad" >"$d/bad.out" 2>&1
check "failed files give a non-zero exit" test $? -ne 0
check "a wrong size is reported" contains "$d/bad.out" "failed: two.bin"
check "a missing file is reported" contains "$d/bad.out" "failed: missing.bin"
check "the 404 marker is left for the client" test -f "$d/bad-root/missing.bin.temp"

# Names that need escapes in a URL: each must fetch its own bytes.
mkdir -p "$served/esc"
printf 'plain A' >"$served/esc/aA.bin"
printf 'percent' >"$served/esc/a%41.bin"
printf 'spaced' >"$served/esc/sp ace.bin"
printf 'hashed' >"$served/esc/h#x.bin"
printf 'plussed' >"$served/esc/p+x.bin"
printf '%s\n' 'esc/aA.bin' 'esc/a%41.bin' 'esc/sp ace.bin' 'esc/h#x.bin' 'esc/p+x.bin' >"$d/esc"
"${tool[@]}" download --base "$base" --root "$d/esc-root" "$d/esc" >"$d/esc.out" 2>&1
check "names needing escapes download" test $? -eq 0
check "esc/aA.bin is its own file" cmp -s "$served/esc/aA.bin" "$d/esc-root/esc/aa.bin"
for f in 'a%41.bin' 'sp ace.bin' 'h#x.bin' 'p+x.bin'; do
  check "esc/$f is its own file" cmp -s "$served/esc/$f" "$d/esc-root/esc/$f"
done

# Five and more files that keep failing: the run still ends, names each
# file with its reason, and fails.
printf '%s\n' 'gone1.bin' 'gone2.bin' 'gone3.bin' 'gone4.bin' 'gone5.bin' 'gone6.bin' \
  'two.bin' >"$d/gone"
# With a fallback each file gets two rounds of five tries, and the run used
# to go on for ever.
timeout 120 "${tool[@]}" download --base "$base" --fallback "$base" --root "$d/gone-root" "$d/gone" \
  >"$d/gone.out" 2>&1
status=$?
check "a run of failing files ends by itself" test $status -ne 124
check "and exits non-zero" test $status -ne 0
for n in 1 2 3 4 5 6; do
  check "gone$n.bin is reported with its status" contains "$d/gone.out" "failed: gone$n.bin: HTTP 404"
done
check "the good file still arrives" cmp -s "$served/two.bin" "$d/gone-root/two.bin"
refused=http://127.0.0.1:9/
timeout 120 "${tool[@]}" download --base "$refused" --root "$d/refused-root" "$d/gone" \
  >"$d/refused.out" 2>&1
status=$?
check "a refused server ends the run too" test $status -ne 124 -a $status -ne 0
check "with the transfer error named" contains "$d/refused.out" "failed: two.bin: transfer error 7"

# --verifymd5: a file whose bytes are not the listed ones is never installed.
good=$(md5sum "$served/two.bin" | cut -d' ' -f1)
printf '%s\n' "two.bin 5000 $good" 'three.bin 1 00000000000000000000000000000000' >"$d/md5"
"${tool[@]}" download --base "$base" --root "$d/md5-root" --verifymd5 true "$d/md5" >"$d/md5.out" 2>&1
check "a wrong md5 fails the run" test $? -ne 0
check "the matching file is installed" cmp -s "$served/two.bin" "$d/md5-root/two.bin"
check "the other is not" test ! -e "$d/md5-root/three.bin"
check "and is reported with its cause" contains "$d/md5.out" "failed: three.bin: md5 differs from the listed"
"${tool[@]}" download --base "$base" --root "$d/md5-off" "$d/md5" >"$d/md5-off.out" 2>&1
check "without --verifymd5 the md5 is not checked" test $? -eq 0

# A file larger than any disk: refused before a byte is written, and the
# run ends naming the cause instead of waiting for room.
printf '%s\n' 'two.bin 1152921504606846976' >"$d/huge"
timeout 60 "${tool[@]}" download --base "$base" --root "$d/huge-root" "$d/huge" >"$d/huge.out" 2>&1
status=$?
check "a file that cannot fit ends the run" test $status -ne 124 -a $status -ne 0
check "with the full disk named" contains "$d/huge.out" "failed: two.bin: disk full"
check "and nothing written for it" test ! -e "$d/huge-root/two.bin.tmp"

# A partial file left by an earlier run (killed) is resumed, not restarted.
head -c 300000 /dev/urandom >"$served/big.bin"
mkdir -p "$d/resume-root"
head -c 100000 "$served/big.bin" >"$d/resume-root/big.bin.tmp"
printf '%s\n' 'big.bin 300000' >"$d/resume"
"${tool[@]}" download --base "$base" --root "$d/resume-root" --log "$d/resume-log" "$d/resume" \
  >"$d/resume.out" 2>&1
check "a resumed download exits 0" test $? -eq 0
check "big.bin arrived intact" cmp -s "$served/big.bin" "$d/resume-root/big.bin"
check "from where the earlier run stopped" grep -rqF "localPath=big.bin,已下载大小=100000" "$d/resume-log"

"${tool[@]}" download --root "$d/root" "$d/list" >"$d/usage" 2>&1
check "download without --base fails" test $? -ne 0
"${tool[@]}" download --base "$base" --root "$d/root" --power many "$d/list" >"$d/power" 2>&1
check "a power that is not a number fails" test $? -ne 0
check "with a clear message" contains "$d/power" "--power needs a number"
"${tool[@]}" download --base "$base" --root "$d/root" "$d/no-such-list" >"$d/nolist" 2>&1
check "download of a missing LIST fails" test $? -ne 0
printf '%s\n' '../escape.bin' >"$d/escape"
"${tool[@]}" download --base "$base" --root "$d/root" "$d/escape" >"$d/escape.out" 2>&1
check "a path leaving the root is refused" test $? -ne 0
# "ok.txt<NUL>junk" once reached the file system as "ok.txt": the list is
# refused whole and nothing is created or fetched.
printf 'two.bin\nok.txt\0junk\n' >"$d/list-with-nul"
"${tool[@]}" download --base "$base" --root "$d/nul-root" "$d/list-with-nul" >"$d/nul.out" 2>&1
check "a path holding a NUL is refused" test $? -ne 0
check "with its cause" contains "$d/nul.out" 'ok.txt\x00junk (control character in the path)'
check "before anything is created" test ! -e "$d/nul-root"

end_checks "lumora-tool download and manifest"
