#!/usr/bin/env bash
# Makes the 7z archives the archive tests read, with 7-Zip's own 7zz, from
# generated files:
#
#   make_archive_fixtures.sh OUTDIR [7ZZ]
#
# OUTDIR/tree holds the packed files (the expected result of extracting the
# archives built from it), OUTDIR/*.7z the archives, OUTDIR/stamp marks a
# finished run. Data comes from a fixed seed, so runs are reproducible.
set -euo pipefail
# 7zz reads and stores non-ASCII names right only in a UTF-8 locale.
export LC_ALL=C.UTF-8

out=$1
sevenzip=${2:-7zz}
rm -rf "$out"
mkdir -p "$out/tree" "$out/work"
out=$(cd "$out" && pwd)
tree=$out/tree
work=$out/work

python3 - "$tree" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(20240607)

def put(path, data):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, 'wb') as f:
        f.write(data)

words = [b'lumora', b'resource', b'pack', b'version', b'client', b'\xe8\xb5\x84\xe6\xba\x90',
         b'texture', b'sound', b'map', b'quest']
text = b' '.join(rng.choice(words) for _ in range(6000)) + b'\n'
put('readme.txt', text)

# Machine-code-like bytes: CALL/JMP opcodes with small relative targets are
# what the x86 filters rewrite.
code = bytearray()
while len(code) < 400_000:
    r = rng.random()
    if r < 0.12:
        code += bytes([0xE8]) + rng.randrange(-4096, 4096).to_bytes(4, 'little', signed=True)
    elif r < 0.16:
        code += bytes([0xE9]) + rng.randrange(-65536, 65536).to_bytes(4, 'little', signed=True)
    else:
        code += bytes([rng.choice([0x55, 0x8B, 0x89, 0xEC, 0x5D, 0xC3, 0x90, 0x83, 0x48])])
put('bin/game.exe', bytes(code))
# Nothing but CALLs: wherever a filter's buffer ends, it cuts one in two.
put('bin/calls.bin', b''.join(
    b'\xe8' + rng.randrange(-65536, 65536).to_bytes(4, 'little', signed=True)
    for _ in range(500_000)))
put('bin/noise.bin', rng.randbytes(300_000))
# Larger than the small dictionaries below, so their windows wrap.
row = bytes(rng.randrange(256) for _ in range(997))
put('data/levels/level1.dat', b''.join(row[i % 997:] + row[:i % 997] for i in range(1600)))
put('data/empty.txt', b'')
put('资源/图片说明.txt', text[:5000])
put('readonly.txt', b'read only\n')
os.makedirs(os.path.join(root, 'data', '空目录'), exist_ok=True)
PY

chmod 0444 "$tree/readonly.txt"
find "$tree" -exec touch -h -d '2021-03-04 05:06:07 UTC' {} +

pack() {  # pack NAME SWITCHES...
  local name=$1
  shift
  (cd "$tree" && "$sevenzip" a -bd -bso0 -bsp0 "$@" "$out/$name.7z" -- *)
}

pack solid_bcj_lzma2 -ms=on -m0=BCJ -m1=LZMA2
pack lzma -ms=on -m0=LZMA
pack lzma_small_window -ms=on -m0=LZMA:d=64k
pack bcj_lzma2_small_window -ms=on -m0=BCJ -m1=LZMA2:d=64k
pack lzma2_blocks -ms=on -mmt=2 -m0=LZMA2:d=256k:c=256k
pack bcj2 -ms=on -m0=BCJ2 -m1=LZMA -m2=LZMA -m3=LZMA -mb0s0:1 -mb0s1:2 -mb0s2:3
pack ppmd -ms=on -m0=PPMd
pack delta -ms=on -m0=Delta:4 -m1=LZMA2
pack arm64 -ms=on -m0=ARM64 -m1=LZMA2
pack copy -mx=0
pack nonsolid -ms=off -m0=LZMA2
pack password -ms=on -m0=LZMA2 -pSecret -mhe=off
pack password_headers -ms=on -m0=LZMA2 -pSecret -mhe=on

"$sevenzip" a -bd -bso0 -bsp0 -si "$out/nameless.7z" <"$tree/readme.txt"
(cd "$tree/data" && "$sevenzip" a -bd -bso0 -bsp0 "$out/empty_items.7z" -- empty.txt '空目录')

# Paths that would leave the output folder. -spf keeps names as given.
mkdir -p "$work/trav/inner"
printf 'good\n' >"$work/trav/inner/good.txt"
printf 'evil\n' >"$work/trav/evil.txt"
(cd "$work/trav/inner" && "$sevenzip" a -bd -bso0 -bsp0 -spf "$out/dotdot.7z" -- good.txt ../evil.txt)
(cd "$work/trav/inner" &&
  "$sevenzip" a -bd -bso0 -bsp0 -spf "$out/absolute.7z" -- good.txt "$work/trav/evil.txt")
# Linux file names holding what Windows reads as a climb or a drive.
mkdir -p "$work/names"
printf 'evil\n' >"$work/names/..\\evil.txt"
printf 'evil\n' >"$work/names/C:evil.txt"
printf 'good\n' >"$work/names/good.txt"
(cd "$work/names" && "$sevenzip" a -bd -bso0 -bsp0 "$out/backslash.7z" -- good.txt '..\evil.txt')
(cd "$work/names" && "$sevenzip" a -bd -bso0 -bsp0 "$out/drive.7z" -- good.txt 'C:evil.txt')
# Names Windows would map to a device, trim into another name, or that hold
# a control character.
printf 'evil\n' >"$work/names/CON"
printf 'evil\n' >"$work/names/good.txt."
printf 'evil\n' >"$work/names/$(printf 'a\001b.txt')"
(cd "$work/names" && "$sevenzip" a -bd -bso0 -bsp0 "$out/device.7z" -- good.txt CON)
(cd "$work/names" && "$sevenzip" a -bd -bso0 -bsp0 "$out/trailing_dot.7z" -- good.txt good.txt.)
(cd "$work/names" && "$sevenzip" a -bd -bso0 -bsp0 "$out/control.7z" -- good.txt a?b.txt)

# Damage. Stored data with one byte changed decodes but fails its CRC;
# changed LZMA data fails to decode or to check; a cut file loses the
# headers that sit at its end.
python3 - "$out" <<'PY'
import sys
out = sys.argv[1]
def damage(src, dst, offset):
    data = bytearray(open(f'{out}/{src}.7z', 'rb').read())
    data[offset] ^= 0x55
    open(f'{out}/{dst}.7z', 'wb').write(bytes(data))
damage('copy', 'copy_damaged', 32 + 100)
damage('lzma', 'lzma_damaged', 32 + 50000)
data = open(f'{out}/lzma.7z', 'rb').read()
open(f'{out}/truncated.7z', 'wb').write(data[:len(data) // 2])
open(f'{out}/not_archive.7z', 'wb').write(b'this is not a 7z archive\n' * 10)
PY

rm -rf "$work"
touch "$out/stamp"
