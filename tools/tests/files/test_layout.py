"""The layout reader against the suite's shared test vectors of the record notation."""

import json
import os
import unittest

from floorsuite.files.layout import (DeckWriter, EndOfRecords, FieldError, Records, _expand,
                                     deck_number, float32, float32_of_text, format_record,
                                     parse_layout, printed_number, real_text)
from tests import TOP

CASES = os.path.join(TOP, "records", "cases")


def _float32(value):
    import struct
    return struct.unpack("f", struct.pack("f", value))[0]


def _table(name):
    path = os.path.join(CASES, name)
    if not os.path.isfile(path):
        raise unittest.SkipTest("no %s beside the record component" % name)
    with open(path, encoding="ascii") as handle:
        rows = handle.read().splitlines()[1:]
    return [row.split("\t") for row in rows if row]


def _tabs_backwards(layout):
    """True when a T item moves left of a column already written (the record is overwritten)."""
    column = 1
    for item in _expand(parse_layout(layout).items):
        if item.kind == "T":
            if item.width < column:
                return True
            column = item.width
        elif item.kind == "TR":
            column += item.width
        elif item.kind == "lit":
            column += len(item.text)
        elif item.is_data:
            column += item.width
        elif item.kind == "/":
            column = 1
    return False


class DeckReading(unittest.TestCase):
    def test_every_input_vector_reads_as_the_record_component_reads_it(self):
        for layout, records, targets, values, consumed in _table("input.tsv"):
            with self.subTest(layout=layout, records=records):
                targets = json.loads(targets)
                deck = Records(json.loads(records), "case", mode="deck")
                try:
                    got = deck.read(layout, len(targets))
                except FieldError:
                    self.assertEqual(values, "conversion-error")
                    continue
                except EndOfRecords:
                    self.assertEqual(values, "end-of-file")
                    continue
                self.assertNotIn(values, ("conversion-error", "end-of-file"))
                for target, value, expected in zip(targets, got, json.loads(values)):
                    if target == "i":
                        self.assertEqual(value, expected["i"])
                    elif target == "f":
                        self.assertEqual(_float32(value), _float32(float(expected["f"])))
                    else:
                        length = int(target[1:])
                        text = value[-length:] if len(value) >= length else value.ljust(length)
                        self.assertEqual(text, expected["a"])
                self.assertEqual(deck.next, int(consumed))


class ReportReading(unittest.TestCase):
    def test_written_records_read_back_to_their_values_and_record_count(self):
        checked = 0
        for layout, values, records in _table("output.tsv"):
            if _tabs_backwards(layout):
                continue
            values, records = json.loads(values), json.loads(records)
            with self.subTest(layout=layout, records=records):
                report = Records(records, "case", mode="report")
                got = report.read(layout, len(values))
                self.assertEqual(report.next, len(records))
                for value, expected, text in zip(got, values, report.texts):
                    if value is None:        # a field of asterisks: too wide to print
                        self.assertTrue(text and set(text) == {"*"})
                    elif "i" in expected:
                        self.assertEqual(value, expected["i"])
                    elif "f" in expected:
                        exact = float(expected["f"])
                        self.assertEqual(value, float(text))
                        mantissa, _, exponent = text.partition("E")
                        digits = len(mantissa.partition(".")[2])
                        scale = 10.0 ** (int(exponent) - digits) if exponent else 10.0 ** -digits
                        self.assertLessEqual(abs(value - exact), 0.5 * scale + 1e-7 * abs(exact))
                    else:
                        text, width = expected["a"], len(value)
                        self.assertEqual(value, text.rjust(width) if len(text) < width
                                         else text[:width])
                checked += 1
        self.assertGreater(checked, 200)

    def test_printed_fields(self):
        cases = [
            ("F", "   12.34", 12.34),
            ("F", "-.50", -0.5),
            ("F", " 0.00", 0.0),
            ("F", "999.", 999.0),
            ("F", "********", None),
            ("E", " 0.123E+02", 12.3),
            ("E", "-0.105E-02", -0.00105),
            ("E", "  -0.1545E+00", -0.1545),
            ("I", "  -12", -12),
            ("I", "***", None),
        ]
        for kind, field, expected in cases:
            with self.subTest(field=field):
                self.assertEqual(printed_number(kind, field), expected)
        for kind, field in [("F", "     "), ("F", " 1.2x"), ("F", "1.5E3"), ("E", "  12.5"),
                            ("I", " 12.5"), ("F", "  -  "), ("F", "1*.00")]:
            with self.subTest(field=field), self.assertRaises(ValueError):
                printed_number(kind, field)

    def test_deck_fields_keep_their_decimal_text(self):
        # The value is the decimal as written, not one rounded to a shorter form.
        self.assertEqual(deck_number("F", "  16777.217", 3), 16777.217)
        self.assertEqual(deck_number("F", "    750000", 3), 750.0)
        self.assertEqual(deck_number("E", "   12-3", 3), 1.2e-05)

    def test_a_misplaced_caption_is_named_by_line_and_columns(self):
        report = Records(["0        1 JX          12.3 (HZ)"], "eigen-r.txt")
        with self.assertRaises(FieldError) as caught:
            report.read("('0',T10,I2,T13,'JI',T16,F13.1,TR1,'(HZ)')")
        self.assertIn("eigen-r.txt, line 1, columns 13-14", str(caught.exception))

    def test_continuation_records_of_a_map_row(self):
        # 31 values: a full record, the empty record of the slash, then one value.
        row = "0   " + "".join("  0.%02d" % k for k in range(30))
        report = Records([row, "", "  0.30", "0     1.00"], "map")
        values = report.read("('0',T5,30(TR1,F5.2),/)", 31)
        self.assertEqual(values, [k / 100 for k in range(31)])
        self.assertEqual(report.next, 3)
        self.assertEqual(report.read("('0',T5,30(TR1,F5.2),/)", 1), [1.0])


class DeckWriting(unittest.TestCase):
    def test_written_records_read_back_as_the_nearest_32_bit_reals(self):
        # Reals over the whole range a deck meets, of one to nine digits, through fields of
        # every width the decks use; read back by the deck rules they must be float32(value).
        import random
        draw = random.Random(26)
        values = [float("%.*e" % (draw.randint(0, 8), draw.uniform(-10, 10)))
                  * 10.0 ** draw.randint(-12, 12) for _ in range(3000)]
        values += [0.0, -0.0, 1.0, 0.1, 0.2, 2.4, 150.0, 9.8, 1.0e6, 16777217.0, 3.0e-39]
        for layout, width in (("(7F10.2)", 10), ("(E10.3)", 10), ("(4F5.2)", 5),
                              ("(F8.1)", 8), ("(F3.1)", 3)):
            written = [v for v in values if real_text(v, width, readable=True) is not None]
            lines = format_record(layout, written)
            deck = Records(lines, "deck", mode="deck")
            back = deck.read(layout, len(written))
            with self.subTest(layout=layout):
                self.assertGreater(len(written), 20)
                self.assertEqual(deck.next, len(lines))
                self.assertEqual([float32(v) for v in back], [float32(v) for v in written])
                self.assertTrue(all("." in text for text in deck.texts), deck.texts[:5])

    def test_the_texts_of_a_record(self):
        cases = (  # layout, values, records
            ("(E10.3,3F10.2)", [30.0e9 / 98000.0, 0.2, 2.4, 180.0],
             [" 306122.44       0.2       2.4     180.0"]),
            ("(5F10.3)", [1.5, 5.0e-5, None, -2.0e-12, 0.0],
             ["       1.5   0.00005            -2.0E-12       0.0"]),
            ("(A5,4I5)", ["HASIA", 1, 4, 5, 100], ["HASIA    1    4    5  100"]),
            ("(14I5)", list(range(1, 17)),
             ["".join("%5d" % n for n in range(1, 15)), "   15   16"]),
            ("(I5,TR5,3(F8.1,4F3.1))", [2, 180.0, 1.0, 1.0, 1.0, 1.0, 50.0, 0.0, 0.0, 0.0,
                                        0.0],
             ["    2        180.01.01.01.01.0    50.00.00.00.00.0"]),
            ("(30I2)", [2, 3, 4], [" 2 3 4"]),
            # a blank column before a number where an exact text leaves one
            ("(2F10.2)", [4.8332195, 121.728676], [" 4.8332195121.728676"]),
            ("(F10.2)", [-0.0], ["       0.0"]),
        )
        for layout, values, records in cases:
            with self.subTest(layout=layout):
                self.assertEqual(format_record(layout, values), records)

    def test_a_value_its_field_cannot_hold(self):
        rounded = []
        self.assertEqual(format_record("(F5.2)", [2.3456789], rounded), ["2.346"])
        self.assertEqual(rounded, [(2.3456789, "2.346")])
        for layout, value in (("(I5)", 123456), ("(I5)", 1.5), ("(A5)", "OWARI+"),
                              ("(F3.1)", 12345.0)):
            with self.subTest(layout=layout, value=value), self.assertRaises(ValueError):
                format_record(layout, [value])

    def test_decimal_texts_round_once_to_32_bits(self):
        # 16777217 lies halfway between two 32-bit reals: ties go to the even one; a text a
        # hair above the half rounds up, which a detour through 64 bits would miss.
        self.assertEqual(float32_of_text("16777217"), 16777216.0)
        self.assertEqual(float32_of_text("16777219"), 16777220.0)
        self.assertEqual(float32_of_text("1.00000005960464477539062500000001"),
                         1.0000001192092896)
        self.assertEqual(float32_of_text("2.5E-1"), 0.25)

    def test_a_deck_writer_numbers_its_records(self):
        deck = DeckWriter("eigen-d.txt")
        self.assertEqual(deck.write("(12A5)", "TITLE"), 1)
        self.assertEqual(deck.write("(14I5)", *range(15)), 2)
        self.assertEqual(deck.write("(F5.2)", 1.23456), 4)
        self.assertEqual(deck.rounded, [(4, 1.23456, "1.235")])
        self.assertEqual(deck.text().count("\n"), 4)


if __name__ == "__main__":
    unittest.main()
