#!/usr/bin/env python3
"""Usage: pe_align.py <exe>...

Pads each Windows program with zero bytes to a multiple of 8 bytes and sets its PE checksum
again. Authenticode puts the signature at an 8-byte boundary, padding the file first when it
ends elsewhere, and removing the signature keeps that padding; a launcher that already ends at
a boundary is, without its signature, byte for byte the unsigned one. (The 32-bit launcher ends
with the COFF string table that holds the name ".eh_frame", at any offset.)

A program that is signed already (its certificate table is not empty) is refused, with one line
and exit code 1, and left as it is: padding it would break its signature.
"""
import struct
import sys


CERTIFICATE_TABLE = 4  # the data directory entry that holds the Authenticode signatures


def optional_header(image):
    """The offset of the optional header; ValueError when the file is no PE program."""
    if len(image) < 0x40 or image[:2] != b"MZ":
        raise ValueError("is not a Windows program")
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0" or len(image) < pe + 24 + 128:
        raise ValueError("is not a Windows program")
    return pe + 24


def is_signed(image, optional):
    """Whether the certificate table's entry among the data directories is not empty."""
    magic = struct.unpack_from("<H", image, optional)[0]
    if magic not in (0x10B, 0x20B):
        raise ValueError("is not a Windows program")
    directories = optional + (96 if magic == 0x10B else 112)  # PE32, PE32+
    count = struct.unpack_from("<I", image, directories - 4)[0]
    entry = directories + 8 * CERTIFICATE_TABLE
    if count <= CERTIFICATE_TABLE or len(image) < entry + 8:
        return False
    offset, size = struct.unpack_from("<II", image, entry)
    return offset != 0 or size != 0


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
    optional = optional_header(image)
    if is_signed(image, optional):
        raise ValueError("is signed (it has a certificate table): align it before it is signed")
    skip = optional + 64  # CheckSum, at the same place in PE32 and PE32+
    image += b"\0" * (-len(image) % 8)
    struct.pack_into("<I", image, skip, pe_checksum(image, skip))
    with open(path, "wb") as file:
        file.write(image)


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip().splitlines()[0], file=sys.stderr)
        return 2
    for path in sys.argv[1:]:
        try:
            align(path)
        except ValueError as error:
            print(f"pe_align.py: {path} {error}", file=sys.stderr)
            return 1
        except OSError as error:
            print(f"pe_align.py: {path}: {error.strerror}", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
