#!/usr/bin/env python3
"""Usage: pe_stack_protector.py <objdump> <exe>

Tells whether a Windows program, stripped or not, was built with MinGW's stack protector: it
holds libssp's __stack_chk_fail (the routine that reports "*** stack smashing detected ***") and
code calls it, as each protected function's epilogue does when its canary was overwritten. The
routine is found without symbols: it is the function that loads the address of that message.
Prints the number of calls; exits 1 when there are none, 2 when the file cannot be read.
"""
import re
import struct
import subprocess
import sys

MESSAGE = b"*** stack smashing detected ***"


def virtual_address(image, offset):
    """The address the byte at file offset `offset` is loaded at, or None."""
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        return None
    sections, optional_size = struct.unpack_from("<H12xH", image, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", image, optional)[0]
    base = (struct.unpack_from("<Q", image, optional + 24)[0] if magic == 0x20B
            else struct.unpack_from("<I", image, optional + 28)[0])
    table = optional + optional_size
    for index in range(sections):
        address, raw_size, raw_offset = struct.unpack_from("<12xIII", image, table + 40 * index)
        if raw_offset <= offset < raw_offset + raw_size:
            return base + address + offset - raw_offset
    return None


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[0], file=sys.stderr)
        return 2
    objdump, exe = sys.argv[1:]
    with open(exe, "rb") as file:
        image = file.read()
    offset = image.find(MESSAGE)
    message = virtual_address(image, offset) if offset >= 0 else None
    if message is None:
        print(f"{exe}: no stack protector runtime (libssp) in it")
        return 1
    lines = subprocess.run([objdump, "-d", "--no-show-raw-insn", exe], check=True,
                           capture_output=True, text=True).stdout.splitlines()
    instruction = re.compile(r"^\s*([0-9a-f]+):\s*(.*)$")
    code = [(int(m.group(1), 16), m.group(2)) for m in map(instruction.match, lines) if m]
    calls = [int(m.group(1), 16) for _, text in code
             for m in [re.match(r"call\w*\s+(?:0x)?([0-9a-f]+)\b", text)] if m]
    # Where the message's address is loaded (lea ...(%rip) with "# [0x]<address>", or $0x<address>),
    # the routine began at most a few instructions before, at an address that code calls.
    loads = [address for address, text in code
             if re.search(rf"(# (0x)?|\$0x){message:x}\b", text)]
    targets = set(calls)
    for load in loads:
        starts = [t for t in targets if load - 32 <= t <= load]
        if starts:
            count = calls.count(max(starts))
            print(f"{exe}: {count} calls of the stack protector's failure routine")
            return 0 if count > 0 else 1
    print(f"{exe}: libssp is linked in, but no code calls __stack_chk_fail")
    return 1


if __name__ == "__main__":
    sys.exit(main())
