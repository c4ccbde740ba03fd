#!/usr/bin/env python3
"""Usage: pe_align.py <exe>...

Pads each Windows program with zero bytes to a multiple of 8 bytes and sets its PE checksum
again. Authenticode puts the signature at an 8-byte boundary, padding the file first when it
ends elsewhere, and removing the signature keeps that padding; a launcher that already ends at
a boundary is, without its signature, byte for byte the unsigned one. (The 32-bit launcher ends
with the COFF string table that holds the name ".eh_frame", at any offset.)
"""
import struct
import sys


def checksum_offset(image):
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    return pe + 24 + 64  # CheckSum in the optional header, the same place in PE32 and PE32+


def pe_checksum(image, skip):
    """The checksum the PE format defines: 16-bit words summed with end-around carry, the
    CheckSum field left out, plus the file's length."""
    data = bytes(image) + (b"\0" if len(image) % 2 else b"")
    total = 0
    for (word,) in struct.iter_unpack("<H", data):
        total += word
    total -= struct.unpack_from("<H", data, skip)[0] + struct.unpack_from("<H", data, skip + 2)[0]
    while total > 0xFFFF:
        total = (total & 0xFFFF) + (total >> 16)
    return total + len(image)


def align(path):
    with open(path, "rb") as file:
        image = bytearray(file.read())
    skip = checksum_offset(image)
    image += b"\0" * (-len(image) % 8)
    struct.pack_into("<I", image, skip, pe_checksum(image, skip))
    with open(path, "wb") as file:
        file.write(image)


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip().splitlines()[0], file=sys.stderr)
        return 2
    for path in sys.argv[1:]:
        align(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
