#!/usr/bin/env bash
# Makes the launcher packages the installation tests read, with 7zz, in the
# shape updater.exe carries (solid, BCJ + LZMA2):
#
#   make_install_fixtures.sh OUTDIR 7ZZ
#
# package.7z and package2.7z: two releases (config.ini, version.txt,
# launch.exe, lang/zh.txt); their files are kept in OUTDIR/package and
# OUTDIR/package2. damaged.7z: package.7z with one byte of its packed data
# changed. no_launcher.7z: no launch.exe. duplicate.7z: launch.exe and
# LAUNCH.EXE. OUTDIR/stamp marks a finished run.
set -euo pipefail
export LC_ALL=C.UTF-8
out=$1
sevenzip=$2
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)

python3 - "$out" <<'PY'
import os, random, sys
out = sys.argv[1]
for name, seed, version in (('package', 1, '2.2.1.0'), ('package2', 2, '2.2.2.0')):
    rng = random.Random(seed)
    root = os.path.join(out, name)
    os.makedirs(os.path.join(root, 'lang'))
    files = {
        'launch.exe': b'MZ' + rng.randbytes(150_000),
        'config.ini': ('# release %s\r\nclientname=tovy.exe\r\n' % version).encode(),
        'version.txt': version.encode(),
        'lang/zh.txt': '语言 %s\n'.encode() % version.encode(),
    }
    for path, data in files.items():
        with open(os.path.join(root, path), 'wb') as f:
            f.write(data)
PY

pack() {  # pack NAME FOLDER FILES...
  local name=$1 folder=$2
  shift 2
  (cd "$folder" && "$sevenzip" a -t7z -bd -bso0 -bsp0 -ms=on -m0=BCJ -m1=LZMA2 "$out/$name.7z" -- "$@")
}
pack package "$out/package" config.ini version.txt launch.exe lang/zh.txt
pack package2 "$out/package2" config.ini version.txt launch.exe lang/zh.txt
pack no_launcher "$out/package" config.ini version.txt
# Two items that Windows writes to one file.
pack duplicate "$out/package" launch.exe version.txt
"$sevenzip" rn -bso0 -bsp0 "$out/duplicate.7z" version.txt LAUNCH.EXE

python3 - "$out" <<'PY'
import sys
out = sys.argv[1]
data = bytearray(open(f'{out}/package.7z', 'rb').read())
data[32 + 100_000] ^= 0x55  # inside launch.exe's packed bytes; the headers sit at the end
open(f'{out}/damaged.7z', 'wb').write(bytes(data))
PY
touch "$out/stamp"
