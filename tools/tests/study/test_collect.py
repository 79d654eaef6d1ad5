"""The headline numbers of a variant's folder: which modes count as bending modes."""

import os
import shutil
import tempfile
import unittest

from floorsuite.study.chain import LOG
from floorsuite.study.collect import collect
from tests import DATA


class InPlaneModes(unittest.TestCase):
    def test_the_modes_platemodes_names_in_plane_are_kept_apart(self):
        # platemodes tells an in-plane mode by its kinetic energy, which only its mass matrix
        # gives, and names it on the console: the chain's log decides, not the report's nodal
        # tables (in which the fixture's modes move in w alone).
        directory = tempfile.mkdtemp(prefix="floorstudy-")
        self.addCleanup(shutil.rmtree, directory, True)
        shutil.copy(os.path.join(DATA, "study", "eigen-r.txt"), directory)
        chain = [("platemodes", [])]
        row, notes = collect(directory, chain)
        self.assertEqual((row["f1_Hz"], row["f2_Hz"], row["f3_Hz"], row["inplane_Hz"]),
                         ("12.35", "20.50", "31.25", None))
        with open(os.path.join(directory, LOG), "w", encoding="utf-8") as handle:
            handle.write("== platemodes\nwarning: eigen-r.txt: mode 2 (0.205E+02 Hz) is an "
                         "in-plane mode: 0.900 of its kinetic energy lies in the in-plane "
                         "displacements u, v; the slab is held in-plane along its supported "
                         "edges, so this is a stretching mode of the slab itself, not a bending "
                         "mode\n")
        row, notes = collect(directory, chain)
        self.assertEqual((row["f1_Hz"], row["f2_Hz"], row["f3_Hz"], row["inplane_Hz"]),
                         ("12.35", "31.25", None, "20.50"))
        self.assertEqual(notes, [])


if __name__ == "__main__":
    unittest.main()
