"""roomwave.txt: read by its layout with the points of sound-d.txt, and drawn."""

import os
import shutil
import tempfile
import unittest

from tests.plot.test_floorplot import assert_pictures, run

DECK = ["ROOM WAVE FIXTURE",
        "    8    4     0.500    0    1",
        "      5.00      4.00      2.70",
        "      5.00      4.00      0.00      0.00    2    2",
        "    2    4    4    4",
        "     1.000     1.000     1.200",
        "     2.500     2.000     0.600",
        " 0.500E-01 0.000E+00 0.200E-01 0.000E+00"]
WAVE = ["  0.1000E+00 -0.2500E-01", "  0.7071E-01  0.0000E+00", "  0.0000E+00  0.2500E-01",
        " -0.7071E-01  0.0000E+00", " -0.1000E+00 -0.2500E-01", " -0.7071E-01  0.0000E+00",
        "  0.0000E+00  0.2500E-01", "  0.7071E-01  0.0000E+00"]


class RoomWave(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="floorplot-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def write(self, name, lines):
        with open(os.path.join(self.dir, name), "w", newline="") as handle:
            handle.write("".join(line + "\r\n" for line in lines))

    def test_histories_are_read_with_the_deck_points_and_drawn(self):
        from floorsuite.files import decks, roomwave
        self.write("sound-d.txt", DECK)
        self.write("roomwave.txt", WAVE)
        deck = decks.read_sound_deck(os.path.join(self.dir, "sound-d.txt")).need("points")
        self.assertEqual((deck.samples, deck.dt_ms, deck.points),
                         (8, 0.5, [(1.0, 1.0, 1.2), (2.5, 2.0, 0.6)]))
        wave = roomwave.read_roomwave(os.path.join(self.dir, "roomwave.txt"), 2, 8)
        self.assertEqual(wave.histories[0][:3], [0.1, 0.07071, 0.0])
        self.assertEqual(wave.histories[1][:3], [-0.025, 0.0, 0.025])
        result = run(self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("drew %s.png  (from roomwave.txt)"
                      % os.path.join(os.path.normpath(self.dir), "plots", "room-wave"),
                      result.stdout.splitlines())
        assert_pictures(self, os.path.join(self.dir, "plots"), ["room-wave"])

    def test_a_file_that_does_not_match_its_deck_is_one_line(self):
        cases = (("short", DECK, WAVE[:5], "roomwave.txt holds 5 records, but sound-d.txt "
                                           "gives N = 8 steps"),
                 ("narrow", DECK, [w[:12] for w in WAVE], "roomwave.txt, line 1: a record of "
                                                          "12 columns, but 2 points take 24"),
                 ("no room part", DECK[:1] + ["    8    4     0.500    0    0"] + DECK[2:4],
                  WAVE, "sound-d.txt has run type 0"))
        for label, deck, wave, text in cases:
            with self.subTest(label):
                self.write("sound-d.txt", deck)
                self.write("roomwave.txt", wave)
                result = run(self.dir)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertIn(text, result.stderr)


if __name__ == "__main__":
    unittest.main()
