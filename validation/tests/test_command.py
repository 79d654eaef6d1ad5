"""The command's own parts: deck fields, report readers, the gate and the staleness check."""

import os
import tempfile
import unittest

from floorvalidate import cli, decks, readers
from floorvalidate.results import CaseResult, Tolerance


class DeckFields(unittest.TestCase):
    def test_reals_keep_their_point_and_fit_their_field(self):
        cases = [(210000.0, 10, "  210000.0"), (0.2, 10, "       0.2"), (2040816.33, 10, "2040816.33"),
                 (1.0 / 3.0, 10, ".333333333"), (1e-7, 6, " 1.E-7"), (0.0, 5, "   0."), (-75.0, 10, "     -75.0")]
        for value, width, text in cases:
            self.assertEqual(decks.real(value, width), text)
        with self.assertRaises(ValueError):
            decks.real(123456789.0, 5)

    def test_history_fields_print_as_the_programs_do(self):
        self.assertEqual(decks.history_records([[0.1916, -2.5, 0.0, 0.99996]], 12, 4),
                         ["  0.1916E+00", " -0.2500E+01", "  0.0000E+00", "  0.1000E+01"])

    def test_supports_hold_corners_with_both_edges(self):
        lines = decks.support_lists(2, 1, {"x0": "hinged", "y0": "simple"}, decks._respn_point)
        self.assertEqual(lines, ["X0       1    1    2    1", "HASIA    1    2    5   10",
                                 "HASIB    1    1    0    0    0    0   11",
                                 "X0       1    1    2  110", "HASIA    1    2    5  100",
                                 "HASIB    1    1    0    0    0    0  110"])
        clamped = decks.support_lists(1, 1, {"x0": "clamped"}, decks._respn_point)
        self.assertEqual(clamped, ["HASIA    1    1    2   11", "HASIB    0    0    0    0    0    0    0",
                                   "HASIA    1    1    2  111", "HASIB    0    0    0    0    0    0    0"])


class Readers(unittest.TestCase):
    def test_frequencies_from_the_finer_of_table_and_eigenvalues(self):
        dashes = "0" + " " * 17 + "-" * 102
        report = ["0           2COUNT   4 IN SUBSPACE",
                  "0          0.700E+01  0.160E+06",
                  dashes, "0                     1-TH      2-TH", dashes,
                  "0                       0.42     63.66", dashes]
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "eigen-r.txt")
            with open(path, "w") as f:
                f.write("\n".join(report) + "\n")
            low, high = readers.eigen_frequencies(path)
        self.assertAlmostEqual(low, (7.0 ** 0.5) / (2 * 3.141592653589793), places=6)   # λ is finer at 0.42 Hz
        self.assertEqual(high, 63.66)                                                   # the table at 63.66

    def test_in_plane_modes_from_the_console(self):
        console = ("warning: eigen-r.txt: mode 12 (0.190E+03 Hz) is an in-plane mode: 1.000 of ...\n"
                   "warning: eigen-r.txt: mode 3 (0.5E+02 Hz) is not converged: ...\n")
        self.assertEqual(readers.in_plane_modes(console), [12])


class Case:
    name = "c"
    order = 0
    family = "plates"


class Gate(unittest.TestCase):
    def result(self, value32, value64, gated=True):
        r = CaseResult(Case())
        row = r.row("q", 1.0, Tolerance("relative", 0.01), gated=gated)
        row.set(32, value32)
        if value64 is not None:
            row.set(64, value64)
        return r

    def test_the_gate_holds_64_bits_and_only_names_32(self):
        self.assertEqual(cli.gate([self.result(1.5, None)], {32}), 0)
        self.assertEqual(cli.gate([self.result(1.5, 1.001)], {32, 64}), 0)
        self.assertEqual(cli.gate([self.result(1.0, 1.02)], {32, 64}), 1)
        self.assertEqual(cli.gate([self.result(1.0, 1.02, gated=False)], {32, 64}), 0)


class Staleness(unittest.TestCase):
    def test_a_manual_that_differs_is_stale(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "README.md")
            with open(cli.KEPT_MANUAL, encoding="utf-8") as f:
                kept = f.read()
            with open(path, "w", encoding="utf-8") as f:
                f.write(kept)
            self.assertEqual(cli.compare(path), 0)
            with open(path, "w", encoding="utf-8") as f:
                f.write(kept.replace("|", "!", 1))
            self.assertEqual(cli.compare(path), 1)


if __name__ == "__main__":
    unittest.main()
