"""Copies a 7z archive with one byte of its packed data changed, so its
headers still read but its contents fail to decode or to check.

    damage_file.py IN.7z OUT.7z
"""
import os
import sys

data = bytearray(open(sys.argv[1], 'rb').read())
# Past the 32-byte signature header, well inside the packed streams (the
# headers sit at the end).
data[32 + (len(data) - 32) // 3] ^= 0x55
part = sys.argv[2] + '.part'
with open(part, 'wb') as f:
    f.write(data)
os.replace(part, sys.argv[2])
