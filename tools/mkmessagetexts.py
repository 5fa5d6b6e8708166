#!/usr/bin/env python3
"""Writes the table of message texts that tabkit carries built in.

tabkit prints the texts of the compiler's messages and of the feature-table
reader's and translator's messages without a catalog file. This script reads
the catalog sources (messages/ptmsg.txt, messages/feature_messages.txt: a
message number and its text a line, as tools/mkcatalog.py reads them) and
writes one C++ row per message, by number:

    {0x0DF2806Cu, "line $1: unknown word \\"$2\\": ..."},

The texts keep their "$" and backslash forms; messages/message_texts.cc fills
them in as the message services fill a catalog's template.
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mkcatalog import CatalogError, read_source  # noqa: E402

# The forms a text may hold: "$1".."$9", "$*", "$$"; any other "$" would make
# the message services refuse the whole text.
DOLLAR_FORM = re.compile(r"\$(.?)")


def check_text(where, text):
    """Raises CatalogError when text cannot be built in as it is."""
    for match in DOLLAR_FORM.finditer(text):
        form = match.group(1)
        if not (form in ("*", "$") or (form.isdigit() and form != "0")):
            raise CatalogError(f'{where}: "${form}" is not a form a text may hold ($1..$9, $*, $$)')
    if re.search(r"\$[0-9][0-9]", text.replace("$$", "")):
        raise CatalogError(f"{where}: a position has one digit only ($1..$9)")
    if any(not (" " <= c <= "~") for c in text):
        raise CatalogError(f"{where}: the text has characters outside printable ASCII")


def c_string(text):
    """text as a C string literal."""
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def build_rows(paths):
    """The generated rows of every message of the sources, by number."""
    texts = {}
    for path in paths:
        for line_number, number, text in read_source(path):
            where = f"{path}:{line_number}"
            if number in texts:
                raise CatalogError(f"{where}: 0x{number:08X} already has a text ({texts[number][0]})")
            check_text(where, text)
            texts[number] = (where, text)
    if not texts:
        raise CatalogError("no messages")
    return [f"{{0x{number:08X}u, {c_string(texts[number][1])}}},"
            for number in sorted(texts)]


def main(argv):
    parser = argparse.ArgumentParser(description="Write the built-in table of message texts.")
    parser.add_argument("output", help="the C++ rows to write")
    parser.add_argument("sources", nargs="+", help="catalog sources: a number and a text a line")
    args = parser.parse_args(argv)
    try:
        rows = build_rows(args.sources)
    except (CatalogError, OSError) as error:
        print(f"mkmessagetexts: {error}", file=sys.stderr)
        return 1
    names = ", ".join(os.path.basename(path) for path in args.sources)
    content = (f"// Written by tools/mkmessagetexts.py from {names}; do not edit.\n"
               + "\n".join(rows) + "\n")
    directory = os.path.dirname(args.output)
    if directory:
        os.makedirs(directory, exist_ok=True)
    temporary = args.output + ".tmp"
    with open(temporary, "w", encoding="ascii", newline="\n") as output:
        output.write(content)
    os.replace(temporary, args.output)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
