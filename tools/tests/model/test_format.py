"""The model file: each fault one line that names its key, before any deck is written."""

import contextlib
import io
import os
import subprocess
import tomllib
import unittest

from floorsuite.model import cli
from floorsuite.model.tomlwriter import dumps
from tests import command
from tests.model import models


def _set(data, path, value):
    """data with the value at a dotted path (list entries by index); None removes it."""
    keys = path.split(".")
    table = data
    for key in keys[:-1]:
        table = table[int(key)] if isinstance(table, list) else table[key]
    if value is None:
        del table[keys[-1]]
    else:
        table[keys[-1]] = value
    return data


class ModelErrors(unittest.TestCase):
    def write_and_fail(self, data):
        path = models.write(self, data)
        out = os.path.join(os.path.dirname(path), "out")
        errors = io.StringIO()
        with contextlib.redirect_stderr(errors), contextlib.redirect_stdout(io.StringIO()):
            status = cli.main(["write", path, out])
        self.assertFalse(os.path.exists(out), "a deck was written")
        return status, errors.getvalue(), path

    def test_each_fault_is_one_line_naming_its_key(self):
        cases = (  # (path, value) set in the small model; the line's text after the file
            ("title", "Decke 6\u00d74,8 m", 'title: "Decke 6\\u00d74,8 m" holds characters other '
                                           "than printable ASCII"),
            ("slab.thickness", None, "slab.thickness: missing"),
            ("slab.thikness", 0.2, "slab.thikness: unknown key (slab takes length_x, "),
            ("slab.poisson", 0.5, "slab.poisson: 0.5 must be below 0.5"),
            ("slab.supports", "pinned", 'slab.supports: "pinned" is none of "simple", '),
            ("slab.supports", {"x0": "free", "x1": "free", "y0": "free", "y1": "free"},
             "slab.supports: every edge is free"),
            ([("slab.springs", None),
              ("slab.supports", {"x0": "simple", "x1": "free", "y0": "free", "y1": "free"})],
             None, "slab.supports: only edge x0 holds the slab, simply"),
            ("slab.grid", [10, 8], "slab.grid: give element_size or grid, not both"),
            ("slab.ribs.0.along", "z", 'slab.ribs[1].along: "z" is none of "x", "y"'),
            ("slab.masses.0.at", [4.0, 1.0], "slab.masses[1].at: x = 4 lies outside the slab"),
            ("screed.area", [0.6, 0.0, 0.5, 2.4], "screed.area: [0.6, 0, 0.5, 2.4] is no "
                                                   "rectangle"),
            ("damping.between", [500, 15], "damping.between: [500, 15] is not two "),
            ("room.reverberation_time", 0.05, "room.reverberation_time: 0.05 s asks for a "
                                              "mean absorption coefficient of "),
            ("room.points", [[1.0, 1.0, 3.0]], "room.points[1]: z = 3 lies outside the room"),
            ("room", None, "room: the impact analysis needs the [room] below the slab"),
            ("source.0.kind", "hammer", 'source[1].kind: "hammer" is none of '),
            ("source.0.peak", 1000, 'source[1].peak: a source of kind "rubber-ball" takes '
                                    "no peak"),
            ("source.3.peak", None, "source[4].peak: missing"),
            ("source.4.times", [0, 0.02, 0.01], "source[5].times: the times must start "),
            ([("source.4.times", [0.0, 0.3]), ("source.4.forces", [1.0, 0.0])], None,
             "source[5].times: a table of 0.3 s takes 3002 values at a time step of 0.1 ms, "
             "more than the 2048 of a force table"),
            ("slab.masses", [{"at": [1.0, 1.0], "mass": 1.0}] * 101,
             "slab.masses: 101 entries, more than the 100 a model may have"),
            ("source.1.positions", [[0.0, 1.2]], "source[2].positions[1]: node 5 at (0, 1.2) "
                                                 "m lies on the supported edge x0"),
            ("analysis.vibration", [[1.5, 0.0]], "analysis.vibration[1]: node 46 at (1.5, 0) m "
                                                 "lies on the supported edge y0"),
            ("analysis.top_band", 400, "analysis.top_band: 400 is none of the octave bands"),
            ("analysis.precision", 48, "analysis.precision: 48 is neither 32 nor 64"),
            ("analysis.modes", 93, "analysis.modes: 93 is out of range, 0 to 92"),
            ("slab.element_size", 0.02, "slab.element_size: a grid of 150 x 120 elements has "),
        )
        for path, value, text in cases:
            data = models.small()
            for key, item in path if isinstance(path, list) else [(path, value)]:
                _set(data, key, item)
            with self.subTest(key=path):
                status, errors, model = self.write_and_fail(data)
                self.assertEqual(status, 2)
                self.assertEqual(len(errors.splitlines()), 1, errors)
                self.assertTrue(errors.startswith("floormodel: %s: %s" % (model, text)), errors)

    def test_a_file_that_is_no_model_ends_in_one_line_not_a_traceback(self):
        path = models.write(self, models.minimal())
        with open(path, "a") as handle:
            handle.write("[slab\n")
        result = subprocess.run(command("floormodel", "write", path, "out"),
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 2)
        self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
        self.assertIn(": not a TOML file: ", result.stderr)

    def test_the_toml_writer_reads_back(self):
        data = models.small()
        self.assertEqual(tomllib.loads(dumps(data)), data)


if __name__ == "__main__":
    unittest.main()
