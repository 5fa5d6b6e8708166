#!/usr/bin/env python3
"""Tests of the round-trip check's normalisation: it must undo exactly what
only the source knows, and let every other difference through."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dis_roundtrip as rt  # noqa: E402

HEADER = "title\t'Maren Resym File'\nstring pool 0, 0 strings\ncode at offset 242, 4 instructions\n"


class Escapes(unittest.TestCase):
    def test_strings_resolve_as_the_compiler_stores_them(self):
        cases = [
            (rb"plain", b"plain"),
            (rb"\\101", rb"\\101"),      # a backslash before a backslash stays with it
            (rb"\1011", b"A1"),          # three octal digits at most
            (rb"x\7y", b"x\x07y"),       # one digit is enough
            (rb"\08", b""),              # a NUL ends the text
            (rb"a\0", b"a"),
            (rb"\377", b"\xff"),
            (rb"\q", rb"\q"),            # a backslash before a non-digit stays
            (b"end\\", b"end\\"),         # and so does a final one
            (rb"\8", rb"\8"),            # 8 is no octal digit
        ]
        for written, stored in cases:
            self.assertEqual(rt.resolve_escapes(written), stored, written)

    def test_bytes_show_decoded_with_controls_and_backslashes_escaped(self):
        cases = [
            (b"caf\xe9", "caf\u00e9"),
            (b"\x80", "\u20ac"),
            (b"\x81", "\u0081"),         # undefined in 1252: the character of its number
            (b"a\tb\x01\x7f", "a\\011b\\001\\177"),
            (b"C:\\dir", "C:\\134dir"),
            (b"it's (x)", "it's (x)"),
        ]
        for data, shown in cases:
            self.assertEqual(rt.shown_text(data), shown, data)


class Labels(unittest.TestCase):
    def test_labels_are_renamed_by_the_instruction_they_stand_at(self):
        listing = ["\tjz\t\tlabel3", "\tjz\t\tlabel1", "\thalt", "label3:", "label1:",
                   "\tjmp\tlabel0", "label0:", "label7:"]
        dis = ["\tjz\t\tlabel0", "\tjz\t\tlabel0", "\thalt", "label0:", "\tjmp\tlabel1", "label1:"]
        self.assertEqual(rt.normalise_labels(listing), dis)
        self.assertEqual(rt.normalise_labels(dis), dis)

    def test_tabs_of_a_jump_and_its_target_still_count(self):
        self.assertNotEqual(rt.normalise_labels(["\tjz\tlabel0", "label0:"]),
                            rt.normalise_labels(["\tjz\t\tlabel0", "label0:"]))
        self.assertNotEqual(rt.normalise_labels(["\tjz\t\tlabel0", "\tpop", "label0:"]),
                            rt.normalise_labels(["\tjz\t\tlabel0", "label0:", "\tpop"]))

    def test_a_jump_to_a_label_never_placed_shows(self):
        self.assertEqual(rt.normalise_labels(["\tjmp\t\tlabel4"]), ["\tjmp\t\tunplaced-label4"])


class Listing(unittest.TestCase):
    def test_constant_names_and_string_escapes_are_undone(self):
        listing = (b"\tpush_i\t\t2\t(mm)\n"
                   b"\tpush_i\t\t-3\n"
                   b"\tpush_s\t\t0 1\t(a\\011\\101 (b) caf\xe9)\n"
                   b"\tpush_v_i\t26\t(level)\n")
        self.assertEqual(rt.normalise_listing(listing),
                         ["\tpush_i\t\t2", "\tpush_i\t\t-3", "\tpush_s\t\t0 1\t(a\\011A (b) caf\u00e9)",
                          "\tpush_v_i\t26\t(level)"])

    def test_dis_loses_its_header_and_final_halt_and_end_marker(self):
        self.assertEqual(rt.normalise_dis(HEADER + "\tpush_i\t\t2\n\tassign_i\t55\t(weight)\n\thalt\n\tend\n"),
                         ["\tpush_i\t\t2", "\tassign_i\t55\t(weight)"])

    def test_dis_without_its_code_line_or_final_lines_is_refused(self):
        for text in ["\tpush_i\t\t2\n\thalt\n\tend\n", HEADER + "\tpush_i\t\t2\n\thalt\n",
                     HEADER + "\thalt\n\tend\n\tpop\n"]:
            with self.assertRaises(ValueError, msg=text):
                rt.normalise_dis(text)


class Difference(unittest.TestCase):
    def test_any_other_difference_is_reported_as_a_diff(self):
        listing = rt.normalise_listing(b"\tpush_i\t\t2\t(mm)\n\tassign_i\t55\t(weight)\n")
        cases = [
            HEADER + "\tpush_i\t\t3\n\tassign_i\t55\t(weight)\n\thalt\n\tend\n",
            HEADER + "\tpush_i\t\t2\n\tassign_i\t55\t(wt)\n\thalt\n\tend\n",
            HEADER + "\tpush_i\t2\n\tassign_i\t55\t(weight)\n\thalt\n\tend\n",
            HEADER + "\tpush_i\t\t2\n\thalt\n\tend\n",
        ]
        for text in cases:
            diff = rt.difference(listing, rt.normalise_dis(text), "t.pt")
            self.assertIsNotNone(diff, text)
            self.assertIn("--- tabvet -a t.pt", diff)
        same = rt.normalise_dis(HEADER + "\tpush_i\t\t2\n\tassign_i\t55\t(weight)\n\thalt\n\tend\n")
        self.assertIsNone(rt.difference(listing, same, "t.pt"))


if __name__ == "__main__":
    unittest.main()
