#!/usr/bin/env python3
"""Prints the reference vectors of symmetry_crypt_test.cpp.

A second implementation of the pipe body cipher, written in another
language from the algorithm's description alone (16-round TEA on big-endian
words, key "KOVELTRANIMPASDU", the chained mode with a flag byte, pad, two
salt bytes and a seven-byte zero trailer), so that the C++ tests compare
against values our own code did not produce. The padding bytes come from
the same counting source the tests install: 0x5A, then +37 per byte.

    python3 tests/procmsg/tea_reference_vectors.py
"""
import struct

MASK = 0xFFFFFFFF
KEY = struct.unpack(">4I", b"KOVELTRANIMPASDUROGE"[:16])


def encipher(block):
    y, z = struct.unpack(">2I", block)
    total = 0
    for _ in range(16):
        total = (total + 0x9E3779B9) & MASK
        y = (y + ((((z << 4) & MASK) + KEY[0]) & MASK ^ (z + total) & MASK
                  ^ ((z >> 5) + KEY[1]) & MASK)) & MASK
        z = (z + ((((y << 4) & MASK) + KEY[2]) & MASK ^ (y + total) & MASK
                  ^ ((y >> 5) + KEY[3]) & MASK)) & MASK
    return struct.pack(">2I", y, z)


def counting_source():
    state = [0x5A]

    def next_byte():
        value = state[0]
        state[0] = (state[0] + 37) & 0xFF
        return value
    return next_byte


def seal(plain, random_byte):
    pad = (len(plain) + 10) % 8
    pad = 0 if pad == 0 else 8 - pad
    stream = bytes([(random_byte() & 0xF8) | pad])
    stream += bytes(random_byte() for _ in range(pad + 2))
    stream += plain + bytes(7)
    previous_plain, previous_cipher, out = bytes(8), bytes(8), b""
    for offset in range(0, len(stream), 8):
        mixed = bytes(a ^ b for a, b in zip(stream[offset:offset + 8], previous_cipher))
        block = bytes(a ^ b for a, b in zip(encipher(mixed), previous_plain))
        out += block
        previous_plain, previous_cipher = mixed, block
    return out


if __name__ == "__main__":
    for hex_block in ("0000000000000000", "0102030405060708", "ffffffffffffffff"):
        print("block", hex_block, encipher(bytes.fromhex(hex_block)).hex())
    for text in (b"", b"abcdef", b"abcdefg", b"HELLO ZAPNET",
                 b"The quick brown fox jumps over 33"):
        print("body ", repr(text.decode()), seal(text, counting_source()).hex())
