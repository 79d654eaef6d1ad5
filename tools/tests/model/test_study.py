"""floorstudy varying the keys of a model: every deck of a variant written from its own
model, its title naming the variant, its row floormodel's answers."""

import csv
import os
import subprocess
import unittest

from floorsuite.model.tomlwriter import dumps
from tests import command
from tests.model import models
from tests.model.test_decks import BIN, needs_programs


def study(test, entries, head=None):
    """A study of the minimal model with a heel drop; returns the study file's path."""
    data = models.minimal()
    data["title"] = "PLAIN SLAB"
    data["source"] = [{"kind": "heel-drop", "positions": [[1.2, 0.9]]}]
    data["analysis"] = {"modes": 3, "vibration": True}
    path = models.write(test, data, "slab.toml")
    folder = os.path.dirname(path)
    lines = ["[study]", 'model = "slab.toml"', 'output = "out"'] + (head or [])
    with open(os.path.join(folder, "study.toml"), "w") as handle:
        handle.write("\n".join(lines) + "\n\n" + dumps({"vary": entries}))
    return os.path.join(folder, "study.toml")


def floorstudy(path, *arguments):
    return subprocess.run(command("floorstudy", *arguments, path), capture_output=True,
                          text=True, timeout=600, env=dict(os.environ, FLOORSTUDY_BIN=BIN))


class ModelStudy(unittest.TestCase):
    @needs_programs
    def test_each_variant_is_written_from_its_model(self):
        path = study(self, [{"name": "thickness", "key": "slab.thickness",
                             "values": [0.14, 0.18]},
                            {"name": "source", "key": "source[1].kind",
                             "values": ["heel-drop", "rubber-ball"]}])
        result = floorstudy(path, "run", "--jobs", "2")
        self.assertEqual(result.returncode, 0, result.stderr)
        out = os.path.join(os.path.dirname(path), "out")
        with open(os.path.join(out, "results.csv")) as handle:
            rows = list(csv.DictReader(handle))
        self.assertEqual([(r["thickness"], r["source"], r["status"]) for r in rows],
                         [("0.14", "heel-drop", "ok"), ("0.14", "rubber-ball", "ok"),
                          ("0.18", "heel-drop", "ok"), ("0.18", "rubber-ball", "ok")])
        # a slab's frequencies grow with its thickness: sqrt(D / m'') is proportional to t
        self.assertAlmostEqual(float(rows[2]["f1_Hz"]) / float(rows[0]["f1_Hz"]), 0.18 / 0.14,
                               delta=0.005)
        self.assertGreater(float(rows[0]["sources[0].R_max"]),
                           float(rows[2]["sources[0].R_max"]))
        variant = os.path.join(out, "thickness=0.18,source=rubber-ball")
        for deck in (os.path.join("modes", "eigen-d.txt"),
                     os.path.join("s1-rubber-ball-p1", "respn-d.txt")):
            with open(os.path.join(variant, deck)) as handle:
                title = handle.readline()
            with self.subTest(deck=deck):
                self.assertIn("thickness=0.18, source=rubber-ball PLAIN SLAB", title)
        with open(os.path.join(variant, "s1-rubber-ball-p1", "respn-d.txt")) as handle:
            self.assertEqual(handle.read().splitlines()[2][30:40].strip(), "180.0")

    def test_what_no_variant_can_take_is_refused_before_anything_runs(self):
        cases = (  # entries, [study] lines, the line's text after the study file
            ([{"name": "t", "key": "slab.thickness", "values": [0.15, -0.1]}], [],
             "variant slab.thickness = -0.1: slab.thickness: -0.1 must be above 0"),
            ([{"name": "s", "key": "screed.thickness", "values": [0.05]}], [],
             "vary entry 1 (s): the model has no screed.thickness to set"),
            ([{"name": "k", "key": "source[2].kind", "values": ["heel-drop"]}], [],
             "vary entry 1 (k): the model has no source[2].kind to set"),
            ([{"name": "t", "key": "slab.thickness", "values": [0.2], "line": 3}], [],
             "vary entry 1 (t): unknown key line"),
            ([{"name": "t", "key": "slab..thickness", "values": [0.2]}], [],
             "vary entry 1 (t): key slab..thickness is no key of a model"),
            ([], ['chain = ["platemodes"]'], "[study] with a model takes no chain"),
        )
        for entries, head, text in cases:
            path = study(self, entries, head)
            with self.subTest(text=text):
                result = floorstudy(path, "run")
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertTrue(result.stderr.startswith("floorstudy: %s: %s" % (path, text)),
                                result.stderr)
                self.assertFalse(os.path.exists(os.path.join(os.path.dirname(path), "out")))


if __name__ == "__main__":
    unittest.main()
