"""The layout reader against the suite's shared test vectors of the record notation."""

import json
import os
import unittest

from floorsuite.files.layout import (EndOfRecords, FieldError, Records, _expand, deck_number,
                                     parse_layout, printed_number)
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


if __name__ == "__main__":
    unittest.main()
