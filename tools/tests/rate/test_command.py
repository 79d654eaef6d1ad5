"""The command on small directories: the files it writes and the one line it prints for a
file it cannot read."""

import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

import numpy as np

from tests import TOOLS, command
from tests.rate import fixtures

REFERENCE = 20e-6


def run(*arguments):
    return subprocess.run(command("floorrate", *arguments), capture_output=True,
                          text=True, timeout=300)


def tone(frequency, amplitude, samples, dt):
    return list(amplitude * np.sin(2.0 * math.pi * frequency * np.arange(samples) * dt))


class Ratings(unittest.TestCase):
    """A room of two points, a 63 Hz tone at the first and a 250 Hz tone at the second, and a
    floor whose first output point swings at 7.8 Hz (8 cycles in the record), all at
    dt = 0.5 ms."""

    DT = 0.5e-3

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="floorrate-")
        fixtures.write_room(cls.dir, cls.DT, [tone(10 ** 1.8, 0.1, 2048, cls.DT),
                                              tone(10 ** 2.4, 0.05, 2048, cls.DT)])
        fixtures.write_vibration(cls.dir, cls.DT, [tone(7.8125, 0.01, 2048, cls.DT),
                                                   [0.0] * 2048])
        cls.result = run(cls.dir)
        with open(os.path.join(cls.dir, "ratings.json")) as handle:
            cls.json = json.load(handle)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def test_it_runs_and_says_what_it_wrote(self):
        self.assertEqual(self.result.returncode, 0, self.result.stderr)
        self.assertEqual(self.result.stderr, "")
        lines = self.result.stdout.splitlines()
        self.assertEqual(lines[0], "%s: wrote ratings.txt, ratings.json, plots/ratings.png and "
                                   ".svg" % os.path.normpath(self.dir))
        self.assertTrue(any("1000 Hz band left out" in line for line in lines), lines)

    def test_the_json_keys(self):
        r = self.json["room"]
        self.assertEqual(r["bands_Hz"], [31.5, 63, 125, 250, 500, 1000])
        self.assertEqual(len(r["points"]), 2)
        for p in r["points"]:
            self.assertLessEqual({"x_m", "y_m", "z_m", "LFmax_dB", "Leq_dB", "LE_dB",
                                  "LAFmax_dB"}, set(p))
            for key in ("LFmax_dB", "Leq_dB", "LE_dB"):
                self.assertEqual(len(p[key]), 6)
                self.assertIsNone(p[key][5])     # 1413 Hz lies above 0.45/dt = 900 Hz
        self.assertEqual((r["points"][1]["x_m"], r["points"][1]["y_m"], r["points"][1]["z_m"]),
                         (2.0, 1.0, 1.2))
        self.assertEqual(len(r["LFmax_mean_dB"]), 6)
        self.assertTrue(any("1000 Hz band left out" in note for note in r["notes"]))
        v = self.json["vibration"]
        self.assertEqual([p["node"] for p in v["points"]], [8, 5])
        for p in v["points"]:
            self.assertLessEqual({"node", "peak_ms2", "rms_ms2", "rms_Wb_ms2", "MTVV_Wb_ms2",
                                  "VDV_Wb_ms175", "R", "rms_Wk_ms2", "MTVV_Wk_ms2"}, set(p))
            self.assertNotIn("rms_Wd_ms2", p)      # the horizontal weighting is asked for

    def test_room_levels_and_the_single_number(self):
        r = self.json["room"]
        l63 = 20.0 * math.log10(0.1 / (math.sqrt(2.0) * REFERENCE))
        l250 = 20.0 * math.log10(0.05 / (math.sqrt(2.0) * REFERENCE))
        first, second = r["points"]
        self.assertAlmostEqual(first["LFmax_dB"][1], l63, delta=0.2)
        self.assertAlmostEqual(first["Leq_dB"][1], l63, delta=0.15)
        self.assertAlmostEqual(first["LE_dB"][1], l63 + 10.0 * math.log10(1.024), delta=0.15)
        self.assertAlmostEqual(second["LFmax_dB"][3], l250, delta=0.2)
        self.assertAlmostEqual(first["LAFmax_dB"], l63 - 26.2, delta=0.3)
        self.assertAlmostEqual(second["LAFmax_dB"], l250 - 8.6, delta=0.3)
        # Energy mean of two points of which one holds the band: 3 dB below it.
        self.assertAlmostEqual(r["LFmax_mean_dB"][1], l63 - 10.0 * math.log10(2.0), delta=0.25)
        for band in range(5):
            mean = 10.0 * math.log10((10.0 ** (first["LFmax_dB"][band] / 10.0)
                                      + 10.0 ** (second["LFmax_dB"][band] / 10.0)) / 2.0)
            self.assertAlmostEqual(r["LFmax_mean_dB"][band], mean, places=6)
        # The single number from the mean bands 63 to 500 Hz and their A weights; the tones'
        # neighbour bands add their share, so it lies at or a little above the tones' part.
        expected = 10.0 * math.log10(sum(10.0 ** ((r["LFmax_mean_dB"][b] + a) / 10.0) for b, a in
                                         zip((1, 2, 3, 4), (-26.2, -16.1, -8.6, -3.2))))
        self.assertAlmostEqual(r["LiFmaxAW_dB"], expected, places=6)
        tones = 10.0 * math.log10(10.0 ** ((l63 - 3.0103 - 26.2) / 10.0)
                                  + 10.0 ** ((l250 - 3.0103 - 8.6) / 10.0))
        self.assertGreaterEqual(r["LiFmaxAW_dB"], tones - 0.2)
        self.assertLessEqual(r["LiFmaxAW_dB"], tones + 1.0)

    def test_vibration_values(self):
        first, second = self.json["vibration"]["points"]
        self.assertAlmostEqual(first["peak_ms2"], 0.01, delta=1e-6)
        self.assertAlmostEqual(first["rms_ms2"], 0.01 / math.sqrt(2.0), delta=5e-6)
        self.assertAlmostEqual(first["R"], first["MTVV_Wb_ms2"] / 0.005, places=9)
        self.assertEqual((second["peak_ms2"], second["rms_Wb_ms2"], second["R"]), (0.0, 0.0, 0.0))

    def test_the_table_and_the_pictures(self):
        with open(os.path.join(self.dir, "ratings.txt")) as handle:
            text = handle.read()
        for words in ("ROOM SOUND", "ISO 717-2", "L_i,Fmax,AW = %.1f dB"
                      % self.json["room"]["LiFmaxAW_dB"], "FLOOR VIBRATION", "ISO 8041",
                      "ISO 10137", "m/s2"):
            self.assertIn(words, text)
        with open(os.path.join(self.dir, "plots", "ratings.png"), "rb") as handle:
            self.assertEqual(handle.read(8), b"\x89PNG\r\n\x1a\n")
        ElementTree.parse(os.path.join(self.dir, "plots", "ratings.svg"))


class Horizontal(unittest.TestCase):
    def test_the_horizontal_weighting_when_asked_for(self):
        # A 2 Hz sine: W_d weighs it 0.890 (ISO 2631-1), W_b 0.417.
        directory = tempfile.mkdtemp(prefix="floorrate-")
        self.addCleanup(shutil.rmtree, directory, True)
        dt = 1.0e-3
        fixtures.write_vibration(directory, dt, [tone(2.0, 0.01, 20000, dt), [0.0] * 20000])
        result = run("--no-plots", "--horizontal", directory)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(directory, "ratings.json")) as handle:
            first = json.load(handle)["vibration"]["points"][0]
        self.assertAlmostEqual(first["rms_Wd_ms2"] / first["rms_ms2"], 0.890, delta=0.009)
        self.assertAlmostEqual(first["rms_Wb_ms2"] / first["rms_ms2"], 0.417, delta=0.005)
        self.assertLessEqual({"MTVV_Wd_ms2", "VDV_Wd_ms175"}, set(first))
        with open(os.path.join(directory, "ratings.txt")) as handle:
            text = handle.read()
        self.assertIn("W_d of ISO 2631-1", text)
        self.assertIn("    RMS(W_d)   MTVV(W_d)    VDV(W_d)", text)


class ChainDecks(unittest.TestCase):
    """sound-d.txt against the respn-d.txt beside it: each disagreement one warning naming both
    files, the fields and the values, and the ratings as they are without respn-d.txt."""

    def rate(self, sound_dt, edits=()):
        directory = tempfile.mkdtemp(prefix="floorrate-")
        self.addCleanup(shutil.rmtree, directory, True)
        fixtures.write_room(directory, sound_dt, [tone(63.0, 0.1, 64, sound_dt)])
        fixtures.write_vibration(directory, 1e-3, [tone(5.0, 0.01, 64, 1e-3), [0.0] * 64])
        for name, index, text in edits:
            path = os.path.join(directory, name)
            if index is None:
                os.remove(path)
                continue
            with open(path, newline="") as handle:
                lines = handle.read().split("\r\n")[:-1]
            if text is None:
                del lines[index]
            else:
                lines[index] = text
            fixtures.write_lines(path, lines)
        result = run("--no-plots", directory)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(directory, "ratings.json")) as handle:
            room = json.load(handle)["room"]
        for name in ("respn-d.txt", "wave0.txt"):
            if os.path.exists(os.path.join(directory, name)):
                os.remove(os.path.join(directory, name))
        alone = run("--no-plots", directory)
        self.assertEqual(alone.stderr, "")
        with open(os.path.join(directory, "ratings.json")) as handle:
            self.assertEqual(json.load(handle)["room"], room)
        prefix = "floorrate: %s: warning: " % os.path.normpath(directory)
        self.assertTrue(all(line.startswith(prefix) for line in result.stderr.splitlines()),
                        result.stderr)
        return [line[len(prefix):] for line in result.stderr.splitlines()]

    def test_agreeing_decks_give_no_warning(self):
        self.assertEqual(self.rate(1e-3), [])

    def test_each_disagreement_is_one_warning(self):
        uniform = "%5d%5d%10.3f%5d%5d" % (64, 32, 1.0, 0, 1)
        cases = (
            ("dt 0.5 ms beside a time pitch of 1 ms", 0.5e-3, (),
             ["sound-d.txt: dt 0.5 ms disagrees with the time pitch 1 ms of respn-d.txt, which "
              "writes accwork0: every frequency roomspl gives lies at 2 times the true one"]),
            ("NX and NY swapped", 1e-3,
             (("sound-d.txt", 1, uniform),
              ("sound-d.txt", 3, "%10.2f%10.2f%10.2f%10.2f%5d%5d" % (2.0, 4.0, 0.0, 0.0, 2, 4)),
              ("sound-d.txt", 4, None), ("sound-d.txt", 4, None), ("sound-d.txt", 4, None),
              ("sound-d.txt", 4, None)),
             ["sound-d.txt: NX 2, NY 4 disagree with the output region of respn-d.txt, 4 x 2 "
              "elements (the output region record: first node 1, 4 x 2 divisions): NX and NY "
              "are swapped"]),
            ("a uniform grid over graded columns, and velocities", 1e-3,
             (("sound-d.txt", 1, uniform), ("sound-d.txt", 4, None), ("sound-d.txt", 4, None),
              ("sound-d.txt", 4, None), ("sound-d.txt", 4, None),
              ("respn-d.txt", 1, "    2    1    1    1    1    2    1    0    0    0    1    0"
                                 "    0    0")),
             ["respn-d.txt: work-file mode 2 writes velocities (m/s) to accwork0, but roomspl "
              "reads accelerations (m/s2) for sound-d.txt (work-file mode 1)",
              "sound-d.txt: the element widths disagree with the output region of respn-d.txt "
              "in 4 of 4 element columns, first column 1: 1 m in sound-d.txt against 0.75 m in "
              "respn-d.txt"]),
            ("a respn-d.txt that does not read (the room rated alone)", 1e-3,
             (("respn-d.txt", 4, "    4000.0"), ("wave0.txt", None, None)),
             ["respn-d.txt beside sound-d.txt does not read, so the two decks are not "
              "compared: respn-d.txt, line 5: grid of 0 by 0 elements has no area"]),
        )
        for name, dt, edits, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.rate(dt, edits), expected)


class Faults(unittest.TestCase):
    """Missing, short and malformed files: one line on standard error, no traceback."""

    def make(self, change):
        directory = tempfile.mkdtemp(prefix="floorrate-")
        self.addCleanup(shutil.rmtree, directory, True)
        fixtures.write_room(directory, 1e-3, [tone(63.0, 0.1, 64, 1e-3)])
        fixtures.write_vibration(directory, 1e-3, [tone(5.0, 0.01, 64, 1e-3), [0.0] * 64])
        change(directory)
        return directory

    @staticmethod
    def edit(name, edit):
        def change(directory):
            path = os.path.join(directory, name)
            with open(path, newline="") as handle:
                lines = handle.read().split("\r\n")[:-1]
            fixtures.write_lines(path, edit(lines))
        return change

    @staticmethod
    def remove(*names):
        def change(directory):
            for name in names:
                os.remove(os.path.join(directory, name))
        return change

    def test_each_fault_gives_one_line(self):
        def replace(index, text):
            return lambda lines: lines[:index] + [text] + lines[index + 1:]
        cases = (
            ("no sound-d.txt", self.remove("sound-d.txt"),
             "sound-d.txt is missing: roomwave.txt needs it"),
            ("short roomwave.txt", self.edit("roomwave.txt", lambda lines: lines[:40]),
             "roomwave.txt holds 40 records, but sound-d.txt gives N = 64 steps"),
            ("empty roomwave.txt", self.edit("roomwave.txt", lambda lines: []),
             "roomwave.txt holds no records"),
            ("malformed roomwave.txt", self.edit("roomwave.txt", replace(3, "  0.12x4E+00")),
             "roomwave.txt, line 4, columns 1-12"),
            ("narrow roomwave.txt", self.edit("roomwave.txt", replace(5, "  0.1234E+0")),
             "roomwave.txt, line 6: a record of 11 columns, but 1 points take 12"),
            ("malformed sound-d.txt", self.edit("sound-d.txt", replace(1, "  6x4   32     1.000")),
             "sound-d.txt, line 2, columns 1-5"),
            ("short sound-d.txt", self.edit("sound-d.txt", lambda lines: lines[:5]),
             "sound-d.txt ends at line 5"),
            ("no respn-d.txt", self.remove("respn-d.txt"),
             "respn-d.txt is missing: wave0.txt needs it"),
            ("short wave0.txt", self.edit("wave0.txt", lambda lines: lines[:10]),
             "wave0.txt holds 10 records, but respn-d.txt gives 64 steps"),
            ("malformed wave0.txt", self.edit("wave0.txt", replace(0, "abc")),
             "wave0.txt, line 1"),
            # Values no 32-bit real can hold: their squares were infinite, their levels inf dB.
            ("a pressure beyond the reals", self.edit("roomwave.txt", replace(3, " 0.1000E+200")),
             "roomwave.txt, line 4, columns 1-12: ' 0.1000E+200' is beyond the range of 32-bit "
             "reals"),
            ("an acceleration beyond the reals",
             self.edit("wave0.txt", replace(2, "  0.1000E+99" + "  0.0000E+00" * 5)),
             "wave0.txt, line 3, columns 1-12: ' 0.1000E+99' is beyond the range of 32-bit "
             "reals"),
            ("an acceleration printed as asterisks",
             self.edit("wave0.txt", replace(4, "  0.0000E+00" * 3 + "*" * 12 + "  0.0000E+00" * 2)),
             "wave0.txt, line 5: the acceleration of point 2 is printed as asterisks"),
            ("nothing to rate", self.remove("roomwave.txt", "wave0.txt"),
             "nothing to rate (looked for roomwave.txt with sound-d.txt and wave0.txt with "
             "respn-d.txt)"),
        )
        for label, change, text in cases:
            with self.subTest(label):
                directory = self.make(change)
                result = run(directory)
                self.assertEqual(result.returncode, 1, result.stdout)
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertTrue(lines[0].startswith("floorrate: %s: " % os.path.normpath(directory)),
                                lines[0])
                self.assertIn(text, lines[0])
                self.assertNotIn("Traceback", result.stderr)

    def test_a_directory_that_is_not_there(self):
        result = run("/nonexistent/study\x1b[2J")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr,
                         "floorrate: /nonexistent/study\\x1b[2J: no such directory\n")

    def test_outputs_that_are_links_are_replaced_and_a_linked_plots_folder_refused(self):
        directory = self.make(lambda directory: None)
        outside = tempfile.mkdtemp(prefix="floorrate-outside-")
        self.addCleanup(shutil.rmtree, outside, True)
        victim = os.path.join(outside, "victim.txt")
        with open(victim, "w") as handle:
            handle.write("a file of the user's\n")
        for name in ("ratings.txt", "ratings.json"):
            os.symlink(victim, os.path.join(directory, name))
        result = run("--no-plots", directory)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(victim) as handle:
            self.assertEqual(handle.read(), "a file of the user's\n")
        for name in ("ratings.txt", "ratings.json"):
            self.assertFalse(os.path.islink(os.path.join(directory, name)), name)
        with open(os.path.join(directory, "ratings.txt")) as handle:
            self.assertTrue(handle.read().startswith("ROOM SOUND"))
        os.symlink(outside, os.path.join(directory, "plots"))
        result = run(directory)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, "floorrate: %s: cannot write the ratings: plots: is a "
                                        "symbolic link, and no output is written through one "
                                        "(remove the link)\n" % directory)
        self.assertEqual(os.listdir(outside), ["victim.txt"])

    def test_the_readable_part_is_still_rated(self):
        directory = self.make(self.remove("sound-d.txt"))
        result = run(directory)
        self.assertEqual(result.returncode, 1)
        with open(os.path.join(directory, "ratings.json")) as handle:
            ratings = json.load(handle)
        self.assertIsNone(ratings["room"])
        self.assertEqual(len(ratings["vibration"]["points"]), 2)

    def test_help_and_unknown_options(self):
        self.assertEqual(run("--help").returncode, 0)
        self.assertIn("usage: floorrate [--no-plots] [--horizontal] [DIR ...]", run("--help").stdout)
        result = run("--fast")
        self.assertEqual(result.returncode, 2)
        self.assertTrue(result.stderr.startswith("floorrate: unknown option --fast\n"))



class WithoutPictures(unittest.TestCase):
    def test_no_plots_writes_the_same_numbers_and_loads_no_plotting_library(self):
        with_plots, without = tempfile.mkdtemp(prefix="floorrate-"), tempfile.mkdtemp(
            prefix="floorrate-")
        for directory in (with_plots, without):
            self.addCleanup(shutil.rmtree, directory, True)
            fixtures.write_room(directory, 0.5e-3, [tone(100.0, 0.1, 1024, 0.5e-3)])
            fixtures.write_vibration(directory, 0.5e-3, [tone(5.0, 0.01, 1024, 0.5e-3)] * 2)
        self.assertEqual(run(with_plots).returncode, 0)
        code = ("import sys\nfrom floorsuite.commands import run\n"
                "status = run('floorrate', ['--no-plots', sys.argv[1]])\n"
                "print(sorted(m for m in sys.modules if m.split('.')[0] == 'matplotlib'))\n"
                "sys.exit(status)")
        result = subprocess.run([sys.executable, "-c", code, without], cwd=TOOLS,
                                capture_output=True, text=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.splitlines()
        self.assertEqual(lines[0], "%s: wrote ratings.txt and ratings.json" % without)
        self.assertEqual(lines[-1], "[]")
        self.assertFalse(os.path.exists(os.path.join(without, "plots")))
        for name in ("ratings.txt", "ratings.json"):
            with open(os.path.join(with_plots, name)) as first, \
                    open(os.path.join(without, name)) as second:
                self.assertEqual(first.read().replace(with_plots, without), second.read())


if __name__ == "__main__":
    unittest.main()
