#!/usr/bin/env python3
"""Usage: pe_minimal.py <file>

Writes the smallest Windows program that osslsigncode signs: a 32-bit PE image of headers only
(no sections, no code), 512 bytes. tools/release_signing.sh signs it as a trial before a release
is built, so that a key the signer refuses stops the release before anything is built. It is
never run.
"""
import struct
import sys

FILE_ALIGNMENT = 0x200
SECTION_ALIGNMENT = 0x1000
PE_OFFSET = 64  # the PE header follows the 64-byte DOS header at once
DATA_DIRECTORIES = 16  # Authenticode keeps its certificate table in the fifth


def image() -> bytes:
    dos = bytearray(PE_OFFSET)
    dos[0:2] = b"MZ"
    struct.pack_into("<I", dos, 0x3C, PE_OFFSET)
    optional = struct.pack(
        "<HBBIIIIII I II HHHHHH I III HH IIII II",
        0x10B, 0, 0,          # PE32, linker version
        0, 0, 0,              # sizes of code and data
        0, 0, 0,              # entry point, bases of code and data
        0x400000,             # image base
        SECTION_ALIGNMENT, FILE_ALIGNMENT,
        6, 0, 0, 0, 6, 0,     # operating system, image and subsystem versions
        0,                    # reserved
        SECTION_ALIGNMENT, FILE_ALIGNMENT, 0,  # size of image, size of headers, checksum
        2, 0x8140,            # GUI subsystem; dynamic base, NX compatible, terminal-server aware
        0x100000, 0x1000, 0x100000, 0x1000,    # stack and heap reserve and commit
        0, DATA_DIRECTORIES,
    ) + bytes(8 * DATA_DIRECTORIES)
    coff = struct.pack("<HHIIIHH", 0x14C, 0, 0, 0, 0, len(optional), 0x0102)  # i386 executable
    headers = bytes(dos) + b"PE\0\0" + coff + optional
    return headers + bytes(FILE_ALIGNMENT - len(headers))


def main() -> int:
    if len(sys.argv) != 2:
        print("usage: pe_minimal.py <file>", file=sys.stderr)
        return 2
    try:
        with open(sys.argv[1], "wb") as out:
            out.write(image())
    except OSError as error:
        print(f"pe_minimal.py: cannot write {sys.argv[1]}: {error.strerror}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
