"""The structure read from the example decks, counted from the decks by hand."""

import os
import unittest

from floorsuite.files.decks import read_eigen_deck, read_respn_deck, span_nodes
from tests import TOP

EXAMPLES = os.path.join(TOP, "examples")


def read_eigen_structure(path):
    return read_eigen_deck(path).need("structure")


def read_respn_structure(path):
    return read_respn_deck(path).need("structure")


def deck(example, name):
    return os.path.join(EXAMPLES, example, name)


class Structure(unittest.TestCase):
    def test_range_records_name_every_step(self):
        for first, steps, last, nodes in ((10, 3, 20, [10, 13, 16, 19]), (7, 0, 9, [7]),
                                          (1, 24, 457, list(range(1, 458, 19)))):
            self.assertEqual(span_nodes(first, steps, last), nodes)

    def test_the_example_decks(self):
        cases = (
            # deck, reader, supports, beams, masses, springs, upper corners, forces, outputs
            (deck("platemodes-slab", "eigen-d.txt"), read_eigen_structure,
             2 * (25 + 19) - 4, [(7, 463, False), (13, 469, False)], [], [], [], [], []),
            # Edges of a 7 by 5 node grid less the four corners counted twice, and node 18
            # fixed by the removal data.
            (deck("platemodes-small", "eigen-d.txt"), read_eigen_structure,
             5 + 5 + 7 + 7 - 4 + 1, [(16, 20, False)], [13], [13], [], [], []),
            (deck("transient-room", "respn-d.txt"), read_respn_structure,
             2 * (19 + 15) - 4, [], [], [], [48, 58, 228, 238], [143], [143, 64]),
            (deck("study-thickness", os.path.join("base", "respn-bare.txt")),
             read_respn_structure, 2 * (19 + 15) - 4, [], [], [], [], [143], [143, 64]),
        )
        for path, reader, supports, beams, masses, springs, corners, forces, outputs in cases:
            with self.subTest(deck=os.path.relpath(path, EXAMPLES)):
                found = reader(path)
                self.assertEqual(len(found.supports), supports)
                self.assertEqual(found.beams, beams)
                self.assertEqual(found.masses, masses)
                self.assertEqual(found.springs, springs)
                self.assertEqual(found.upper_corners, corners)
                self.assertEqual(found.forces, forces)
                self.assertEqual(found.outputs, outputs)
        small = read_eigen_structure(deck("platemodes-small", "eigen-d.txt"))
        self.assertIn(18, small.supports)
        self.assertFalse(small.plain)


if __name__ == "__main__":
    unittest.main()
