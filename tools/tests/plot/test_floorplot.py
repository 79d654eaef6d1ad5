"""The command: pictures of a small study, and one-line messages for what it cannot read."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

from floorsuite.commands import COMMANDS
from tests import DATA, command

STUDY = os.path.join(DATA, "study")

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"

# The pictures each file gives (eigen-mode-NN once per mode).
PICTURES = {
    "eigen-r.txt": ["eigen-mode-01", "eigen-modes"],
    "respn-r.txt": ["respn-max-displacement", "respn-displacement-mode", "respn-rms-displacement",
                    "respn-rms-velocity", "respn-rms-acceleration"],
    "wave0.txt": ["respn-wave"],
    "sound-r.txt": ["sound-spl", "sound-val"],
    "rad-r.txt": ["rad-bands"],
    "radfil.txt": ["rad-efficiency"],
    "roomwave.txt": ["room-wave"],
}


def run(*arguments, cwd=None):
    return subprocess.run(command("floorplot", *arguments), cwd=cwd,
                          capture_output=True, text=True, timeout=300)


def assert_pictures(test, plots, stems, svg=False):
    """Each picture a valid PNG, and with `svg` a valid SVG too (else none)."""
    for stem in stems:
        with open(os.path.join(plots, stem + ".png"), "rb") as handle:
            test.assertEqual(handle.read(8), PNG_SIGNATURE, stem)
        if svg:
            root = ElementTree.parse(os.path.join(plots, stem + ".svg")).getroot()
            test.assertEqual(root.tag, "{http://www.w3.org/2000/svg}svg", stem)
        else:
            test.assertFalse(os.path.exists(os.path.join(plots, stem + ".svg")), stem)


def copy(names, into):
    for name in names:
        shutil.copy(os.path.join(STUDY, name), into)


class Scratch(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="floorplot-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)


class WholeStudy(unittest.TestCase):
    """One run over every file of the small study, with SVG copies; the pictures are checked
    one by one."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="floorplot-")
        for name in os.listdir(STUDY):
            shutil.copy(os.path.join(STUDY, name), cls.dir)
        cls.result = run("--svg", cwd=cls.dir)    # no directory: the current one

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def test_every_picture_is_a_valid_png_and_svg(self):
        self.assertEqual(self.result.returncode, 0, self.result.stderr)
        self.assertEqual(self.result.stderr, "")
        stems = [stem for group in PICTURES.values() for stem in group]
        stems += ["eigen-mode-02", "eigen-mode-03"]
        assert_pictures(self, os.path.join(self.dir, "plots"), stems, svg=True)
        self.assertEqual(len(os.listdir(os.path.join(self.dir, "plots"))), 2 * len(stems))

    def test_the_level_map_marks_the_room_points_and_the_response_maps_the_output_points(self):
        def marked(stem):
            with open(os.path.join(self.dir, "plots", stem + ".svg")) as handle:
                return re.findall(r'id="((?:output|calculation)-point-\d+)"', handle.read())
        # sound-d.txt puts 2 points under the plate; respn-d.txt names output nodes 8 and 5.
        self.assertEqual(sorted(set(marked("sound-val"))),
                         ["calculation-point-1", "calculation-point-2"])
        self.assertEqual(marked("respn-max-displacement"), ["output-point-1", "output-point-2"])

    def test_it_says_which_pictures_it_drew(self):
        lines = self.result.stdout.splitlines()
        self.assertIn("drew plots/eigen-mode-01.png and .svg  (from eigen-r.txt)", lines)
        self.assertIn("drew plots/respn-wave.png and .svg  (from wave0.txt)", lines)
        # every picture of PICTURES once, with eigen-mode-02 and -03
        self.assertEqual(sum(line.startswith("drew ") for line in lines), 15)

    def test_the_svg_text_is_the_same_on_a_second_run(self):
        with open(os.path.join(self.dir, "plots", "rad-bands.svg")) as handle:
            first = handle.read()
        again = tempfile.mkdtemp(prefix="floorplot-")
        try:
            copy(["rad-r.txt"], again)
            self.assertEqual(run("--svg", again).returncode, 0)
            with open(os.path.join(again, "plots", "rad-bands.svg")) as handle:
                self.assertEqual(handle.read(), first)
        finally:
            shutil.rmtree(again, ignore_errors=True)

    def test_one_process_draws_the_same_pngs_and_none_asks_for_svg(self):
        alone = tempfile.mkdtemp(prefix="floorplot-")
        self.addCleanup(shutil.rmtree, alone, True)
        for name in os.listdir(STUDY):
            shutil.copy(os.path.join(STUDY, name), alone)
        result = run("--jobs", "1", alone)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("drew %s.png  (from rad-r.txt)"
                      % os.path.join(os.path.normpath(alone), "plots", "rad-bands"),
                      result.stdout.splitlines())
        stems = sorted(name[:-4] for name in os.listdir(os.path.join(self.dir, "plots"))
                       if name.endswith(".png"))
        assert_pictures(self, os.path.join(alone, "plots"), stems)
        for stem in stems:
            with open(os.path.join(self.dir, "plots", stem + ".png"), "rb") as handle:
                several = handle.read()
            with open(os.path.join(alone, "plots", stem + ".png"), "rb") as handle:
                self.assertEqual(handle.read(), several, stem)


class Faults(Scratch):
    def damage(self, name, old, new):
        with open(os.path.join(STUDY, name), "rb") as handle:
            data = handle.read()
        self.assertIn(old.encode(), data)
        with open(os.path.join(self.dir, name), "wb") as handle:
            handle.write(data.replace(old.encode(), new.encode(), 1))

    def test_an_unparsable_report_gives_one_line_and_fails_when_nothing_is_drawn(self):
        self.damage("sound-r.txt", "    63.5", "    6E.5")
        result = run(self.dir)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, "")
        lines = result.stderr.splitlines()
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertRegex(lines[0], r"^floorplot: .*: sound-r.txt, line 10, columns 37-44: "
                                   r"'    6E.5': not a number in F form$")
        self.assertFalse(os.path.exists(os.path.join(self.dir, "plots")))

    def test_the_other_files_are_still_drawn(self):
        self.damage("eigen-r.txt", "X-DIVISION  ------------    4", "X-DIVISION  ------------   4.")
        copy(["rad-r.txt", "radfil.txt"], self.dir)
        result = run(self.dir)
        self.assertEqual(result.returncode, 0)
        self.assertNotIn("Traceback", result.stderr)
        self.assertEqual(len(result.stderr.splitlines()), 1)
        self.assertIn("eigen-r.txt, line 12, columns 45-48", result.stderr)
        assert_pictures(self, os.path.join(self.dir, "plots"),
                        PICTURES["rad-r.txt"] + PICTURES["radfil.txt"])

    def test_a_truncated_wave_record(self):
        with open(os.path.join(STUDY, "wave0.txt"), "rb") as handle:
            data = handle.read()
        with open(os.path.join(self.dir, "wave0.txt"), "wb") as handle:
            handle.write(data[:-30])    # the last record loses its last fields
        result = run(self.dir)
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stderr, r"^floorplot: .*: wave0.txt, line 8, columns \d+-\d+: ")

    def test_a_deck_that_does_not_match_its_report(self):
        copy(["eigen-r.txt"], self.dir)
        with open(os.path.join(self.dir, "eigen-d.txt"), "w") as handle:
            handle.write("UNIFORM 5 BY 2\n"
                         "  2.10E+05     0.200     2.400   150.000    3    1    0    0    0    0\n"
                         "  4000.000  2000.000    5    2     0.001    1\n")
        result = run(self.dir)
        self.assertEqual(result.returncode, 0)
        self.assertIn("eigen-d.txt: grid of 5 by 2 elements, but eigen-r.txt has 4 by 2",
                      result.stderr)
        self.assertIn("uniform grid", result.stdout)
        assert_pictures(self, os.path.join(self.dir, "plots"), PICTURES["eigen-r.txt"])

    def test_a_directory_without_reports_and_one_that_does_not_exist(self):
        result = run(self.dir)
        self.assertEqual(result.returncode, 0)
        self.assertIn("no reports to draw", result.stdout)
        result = run(os.path.join(self.dir, "missing\x1b]0;title\x07"))
        self.assertEqual(result.returncode, 1)
        self.assertIn("missing\\x1b]0;title\\x07: no such directory", result.stderr)

    def test_outputs_that_are_links_are_replaced_and_a_linked_plots_folder_refused(self):
        copy(["rad-r.txt"], self.dir)
        outside = os.path.join(self.dir, "outside")
        os.makedirs(outside)
        victim = os.path.join(outside, "victim.txt")
        with open(victim, "w") as handle:
            handle.write("a file of the user's\n")
        plots = os.path.join(self.dir, "plots")
        os.makedirs(plots)
        for name in ("report.html", os.path.join("plots", "rad-bands.png")):
            os.symlink(victim, os.path.join(self.dir, name))
        result = run("--html", self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(victim) as handle:
            self.assertEqual(handle.read(), "a file of the user's\n")
        assert_pictures(self, plots, PICTURES["rad-r.txt"])
        self.assertFalse(os.path.islink(os.path.join(self.dir, "report.html")))
        shutil.rmtree(plots)
        os.symlink(outside, plots)
        result = run(self.dir)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, "floorplot: %s: plots is a symbolic link, and no output "
                                        "is written through one (remove the link)\n" % self.dir)
        self.assertEqual(os.listdir(outside), ["victim.txt"])


class TablesWithoutValues(Scratch):
    """Fields printed as asterisks are left out; a table of nothing else still gives a map."""

    def test_maps_of_asterisks_only(self):
        from floorsuite.files import decks, reports
        from floorsuite.plot import draw
        nan = float("nan")
        grid = decks.PlateGrid.uniform(2.0, 1.0, 1, 1, "test")
        respn = reports.RespnReport()
        respn.grids = {"max-displacement": [[nan, nan], [nan, nan]],
                       "rms-velocity": [[0.0, nan], [0.0, 1.0]]}
        mode = reports.Mode(1, nan, "*************", [[nan, nan], [nan, nan]])
        eigen = reports.EigenReport("", 1, 1, 2.0, 1.0, [mode], True)
        sound = reports.SoundReport()
        sound.elements, sound.element_total = [[nan] * 6], [nan] * 6
        from floorsuite.outputs import save_figure
        pictures = (draw.respn_maps(respn, grid) + draw.eigen_modes(eigen, grid)
                    + draw.sound_val_maps(sound, grid))
        stems = [save_figure(picture(), self.dir, stem, "floorplot", svg=True)
                 for stem, picture in pictures]
        self.assertEqual(stems, ["respn-max-displacement", "respn-rms-velocity",
                                 "eigen-mode-01", "eigen-modes", "sound-val"])
        assert_pictures(self, self.dir, stems, svg=True)


def run_examples(examples, bin_dir, into):
    """Runs every example folder with a file 'programs' as the study script does."""
    for name in sorted(os.listdir(examples)):
        source = os.path.join(examples, name)
        if not os.path.isfile(os.path.join(source, "programs")):
            continue
        work = os.path.join(into, name)
        os.makedirs(work)
        for deck in os.listdir(source):
            if deck.endswith(".txt"):
                shutil.copy(os.path.join(source, deck), work)
        with open(os.path.join(source, "programs")) as handle:
            for line in handle.read().splitlines():
                if not line.split():
                    continue
                program, *arguments = line.split()
                argv = [os.path.join(bin_dir, program)] + arguments
                if not os.path.exists(argv[0]) and program in COMMANDS:
                    argv = command(program, *arguments)   # a companion command
                subprocess.run(argv, cwd=work, check=True, stdout=subprocess.DEVNULL,
                               timeout=600)


@unittest.skipUnless(os.environ.get("FLOORPLOT_STUDY_DIR") or os.environ.get("FLOORPLOT_BIN_DIR"),
                     "set FLOORPLOT_STUDY_DIR to the scratch directory of a study run, or "
                     "FLOORPLOT_BIN_DIR and FLOORPLOT_EXAMPLES to run the examples first")
class ExampleStudy(unittest.TestCase):
    """Every example folder of a study run: each of its reports gives its pictures."""

    def setUp(self):
        self.scratch = None
        self.top = os.environ.get("FLOORPLOT_STUDY_DIR")
        if not self.top:
            self.scratch = tempfile.mkdtemp(prefix="floorplot-study-")
            run_examples(os.environ["FLOORPLOT_EXAMPLES"], os.environ["FLOORPLOT_BIN_DIR"],
                         self.scratch)
            self.top = self.scratch

    def tearDown(self):
        if self.scratch:
            shutil.rmtree(self.scratch, ignore_errors=True)

    def test_every_expected_picture_exists_and_is_valid(self):
        folders = sorted(os.path.join(self.top, name) for name in os.listdir(self.top)
                         if os.path.isdir(os.path.join(self.top, name)))
        self.assertTrue(folders, "no example folders in " + self.top)
        drawn_anything = False
        for folder in folders:
            present = [name for name in PICTURES if os.path.isfile(os.path.join(folder, name))]
            if not present:
                continue
            with self.subTest(folder=os.path.basename(folder)):
                result = run(folder)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, "")
                drawn = [line.split()[1][:-len(".png")] for line in result.stdout.splitlines()
                         if line.startswith("drew ")]
                plots = os.path.join(folder, "plots")
                stems = {os.path.basename(path) for path in drawn}
                assert_pictures(self, plots, sorted(stems))
                for name in present:
                    expected = PICTURES[name]
                    if name == "sound-r.txt":   # vibration levels, room levels or both
                        expected = [stem for stem in expected if stem in stems] or expected
                    for stem in expected:
                        self.assertIn(stem, stems, "%s gives no %s" % (name, stem))
                drawn_anything = True
        self.assertTrue(drawn_anything, "no reports in any example folder of " + self.top)


if __name__ == "__main__":
    unittest.main()
