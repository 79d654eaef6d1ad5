"""The command's own parts: deck fields, the gate and the staleness check."""

import os
import shutil
import subprocess
import tempfile
import unittest

from floorsuite.validate import cli, decks
from floorsuite.validate.cases import MANUAL
from floorsuite.validate.results import CaseResult, Tolerance
from tests import TOP, command

KEPT_MANUAL = os.path.join(TOP, MANUAL)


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
            with open(KEPT_MANUAL, encoding="utf-8") as f:
                kept = f.read()
            with open(path, "w", encoding="utf-8") as f:
                f.write(kept)
            self.assertEqual(cli.compare(path, KEPT_MANUAL), 0)
            with open(path, "w", encoding="utf-8") as f:
                f.write(kept.replace("|", "!", 1))
            self.assertEqual(cli.compare(path, KEPT_MANUAL), 1)


class UserErrors(unittest.TestCase):
    """A case, a tree or a program the command cannot use: one line, exit status 1."""

    def tree(self, cases):
        """A source tree whose validation/cases holds the given case.toml texts (or, for
        None, a copy of the kept case of that name)."""
        root = tempfile.mkdtemp(prefix="floorvalidate-")
        self.addCleanup(shutil.rmtree, root, True)
        for name, text in cases.items():
            folder = os.path.join(root, "validation", "cases", name)
            if text is None:
                shutil.copytree(os.path.join(TOP, "validation", "cases", name), folder)
                continue
            os.makedirs(folder)
            with open(os.path.join(folder, "case.toml"), "w", encoding="utf-8") as f:
                f.write(text)
        return root

    def test_each_fault_is_one_line(self):
        kept = self.tree({"rating-heavy-impact": None})
        faults = (
            (["--cases", "nope"], "floorvalidate: no case nope"),
            (["--source", os.path.join(kept, "validation")], "holds no validation/cases"),
            (["--source", self.tree({"bad": 'title = "t"\nfamily = "static"\n'})],
             "bad/case.toml: no model"),
            (["--source", self.tree({"bad": 'title = "t"\nfamily = "walls"\n'})],
             "floorvalidate: no family 'walls'"),
            (["--source", self.tree({"bad": 'title = "t\n'})], "bad/case.toml: "),
            (["--source", kept, "--bin", os.path.join(kept, "nowhere")],
             "floorvalidate: platemodes is not in %s" % os.path.join(kept, "nowhere")),
            (["--compare", os.path.join(kept, "README.md")], "README.md: No such file"),
        )
        for arguments, text in faults:
            with self.subTest(arguments=arguments):
                done = subprocess.run(command("floorvalidate", *arguments), capture_output=True,
                                      text=True, timeout=120)
                self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
                lines = done.stderr.splitlines()
                self.assertEqual(len(lines), 1, done.stderr)
                self.assertIn(text, lines[0])


if __name__ == "__main__":
    unittest.main()
