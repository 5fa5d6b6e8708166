#!/usr/bin/env python3
"""Writes a message catalog file from its readable source.

Source lines hold a message number and its text, separated by white space:

    0x0DF28009  The pen table compiled without errors.

Blank lines and lines starting with '#' are skipped. The text is stored as
written (trailing white space dropped); "$1".."$9", "$*", "$$" and the
backslash forms are filled in when the message is printed.

The catalog, little-endian: "KVT" at 0, the facility at 4, the entry count at
16, then 12-byte entries from 20 (number, offset of the text record, 4 unused
bytes; entry 0 unused, gaps hold number 0), then the text records: a 16-bit
signed length and the text in the ANSI code page, without a NUL.

With --test every text is replaced by "%08X[$1|$2]" of its number, so a
printed message shows exactly which message it was and its arguments.
"""

import argparse
import os
import struct
import sys

MAGIC = b"KVT"
HEADER_SIZE = 20
ENTRY_SIZE = 12
MAX_TEXT_BYTES = 32767
ENCODING = "cp1252"


def facility_of(number):
    return (number >> 16) & 0x7FF


def entry_of(number):
    return (number >> 3) & 0xFFF


class CatalogError(Exception):
    pass


def read_source(path):
    """The (line number, message number, text) rows of a source file."""
    rows = []
    with open(path, encoding="utf-8") as source:
        for line_number, line in enumerate(source, 1):
            line = line.rstrip("\r\n")
            stripped = line.strip()
            if not stripped or stripped.startswith("#"):
                continue
            parts = stripped.split(None, 1)
            try:
                number = int(parts[0], 0)
            except ValueError:
                raise CatalogError(f"{path}:{line_number}: '{parts[0]}' is not a message number")
            if not 0 < number <= 0xFFFFFFFF:
                raise CatalogError(f"{path}:{line_number}: {parts[0]} is not a 32-bit message number")
            text = parts[1].rstrip() if len(parts) > 1 else ""
            rows.append((line_number, number, text))
    return rows


def build_catalog(rows, path, test):
    """The bytes of the catalog holding rows."""
    if not rows:
        raise CatalogError(f"{path}: no messages")
    facility = facility_of(rows[0][1])
    entries = {}
    for line_number, number, text in rows:
        where = f"{path}:{line_number}"
        if facility_of(number) != facility:
            raise CatalogError(
                f"{where}: 0x{number:08X} is of facility 0x{facility_of(number):03X}, "
                f"not 0x{facility:03X} like the first message")
        entry = entry_of(number)
        if entry == 0:
            raise CatalogError(f"{where}: 0x{number:08X} has entry number 0 and could never be found")
        if entry in entries:
            raise CatalogError(
                f"{where}: 0x{number:08X} takes entry {entry}, already held by "
                f"0x{entries[entry][0]:08X}")
        if test:
            text = f"{number:08X}[$1|$2]"
        try:
            encoded = text.encode(ENCODING)
        except UnicodeEncodeError:
            raise CatalogError(f"{where}: the text has characters outside {ENCODING}")
        if len(encoded) > MAX_TEXT_BYTES:
            raise CatalogError(f"{where}: the text is {len(encoded)} bytes, more than {MAX_TEXT_BYTES}")
        entries[entry] = (number, encoded)

    count = max(entries)
    header = MAGIC + b"\0" + struct.pack("<H", facility) + bytes(10) + struct.pack("<I", count)
    table = bytearray(ENTRY_SIZE * (count + 1))
    texts = bytearray()
    text_start = HEADER_SIZE + len(table)
    for entry in range(1, count + 1):
        if entry not in entries:
            continue
        number, encoded = entries[entry]
        offset = text_start + len(texts)
        struct.pack_into("<III", table, ENTRY_SIZE * entry, number, offset, 0)
        texts += struct.pack("<h", len(encoded)) + encoded
    return header + bytes(table) + bytes(texts)


def main(argv):
    parser = argparse.ArgumentParser(description="Write a message catalog file from its source.")
    parser.add_argument("source", help="the readable catalog source")
    parser.add_argument("output", help="the catalog file to write")
    parser.add_argument("--test", action="store_true",
                        help='write "%%08X[$1|$2]" of each number instead of its text')
    args = parser.parse_args(argv)
    try:
        catalog = build_catalog(read_source(args.source), args.source, args.test)
    except (CatalogError, OSError) as error:
        print(f"mkcatalog: {error}", file=sys.stderr)
        return 1
    directory = os.path.dirname(args.output)
    if directory:
        os.makedirs(directory, exist_ok=True)
    temporary = args.output + ".tmp"
    with open(temporary, "wb") as output:
        output.write(catalog)
    os.replace(temporary, args.output)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
