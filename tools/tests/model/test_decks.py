"""The decks floormodel writes: every one passes its program's --check without a warning,
holds the model in the decks' units (g = 9.8), and agrees with the others of its chain."""

import os
import subprocess
import unittest

from floorsuite.files import chains as files_chains
from floorsuite.files import decks
from floorsuite.files.layout import Records
from floorsuite.model import deckwriter, sources
from floorsuite.model.format import parse_model
from floorsuite.model.plan import make_plan
from tests import command
from tests.model import models

BIN = os.environ.get("FLOORSTUDY_BIN", "")
HAVE_PROGRAMS = all(os.access(os.path.join(BIN, p), os.X_OK)
                    for p in ("platemodes", "platetrans", "roomspl", "panelpwl"))
needs_programs = unittest.skipUnless(HAVE_PROGRAMS, "FLOORSTUDY_BIN names no build's programs")


def write(test, data):
    """Runs floormodel write on the model; returns (output folder, stdout, stderr)."""
    path = models.write(test, data)
    out = os.path.join(os.path.dirname(path), "out")
    result = subprocess.run(command("floormodel", "write", path, out), capture_output=True,
                            text=True, timeout=120)
    test.assertEqual(result.returncode, 0, result.stderr)
    return out, result.stdout, result.stderr


def check(folder, program, precision=64):
    """`PROGRAM --check` in the precision the chain runs in (a model's default, 64 bits)."""
    result = subprocess.run([os.path.join(BIN, program), "--check", "--precision", str(precision)], cwd=folder,
                            capture_output=True, text=True, timeout=120)
    return result.returncode, result.stdout


class WrittenDecks(unittest.TestCase):
    @needs_programs
    def test_every_plate_deck_passes_its_check_without_a_warning(self):
        out, _, _ = write(self, models.small())
        folders = sorted(os.listdir(out))
        self.assertIn("modes", folders)
        self.assertEqual(len(folders), 1 + 5 * 4)    # 5 sources: sound and power, each bare too
        for folder in folders:
            for program in ("platemodes", "platetrans"):
                if os.path.isfile(os.path.join(out, folder, "eigen-d.txt" if program ==
                                               "platemodes" else "respn-d.txt")):
                    with self.subTest(folder=folder, program=program):
                        status, listing = check(os.path.join(out, folder), program)
                        self.assertEqual(status, 0, listing)
                        self.assertIn("\nwarnings: 0\n", listing)

    @needs_programs
    def test_the_check_gives_back_the_moduli_of_the_model(self):
        # The model's 30 and 20 GPa, written in kg/cm2 with the decks' g, come back from the
        # listing as 30 and 20 GPa, and the listing says which g it takes.
        out, _, _ = write(self, models.small())
        for precision, digits in ((64, 1e-7), (32, 1e-6)):
            with self.subTest(precision=precision):
                status, listing = check(os.path.join(out, "s1-rubber-ball-p1"), "platetrans",
                                        precision)
                self.assertEqual(status, 0, listing)
                lines = listing.splitlines()
                self.assertEqual(lines[2], "  units: 1 kgf = 9.8 N, the deck's g")
                for slab, modulus in (("lower", 30e9), ("upper", 20e9)):
                    line = next(x for x in lines if x.startswith("  %s slab: E " % slab))
                    pascal = float(line.split(" kg/cm2 = ")[1].split(" Pa")[0])
                    self.assertAlmostEqual(pascal / modulus, 1.0, delta=digits)

    @needs_programs
    def test_supports_hold_w_the_rotations_of_a_clamped_edge_and_the_face_in_plane(self):
        data = models.minimal()
        data["slab"].update(length_x=2.0, length_y=1.0, grid=[4, 2],
                            supports={"x0": "clamped", "x1": "simple", "y0": "simple",
                                      "y1": "free"})
        data["slab"].pop("element_size")
        data["analysis"]["modes"] = 2
        out, _, _ = write(self, data)
        status, listing = check(os.path.join(out, "modes"), "platemodes")
        self.assertEqual(status, 0, listing)
        lines = listing.splitlines()
        start = lines.index("supports per node")
        self.assertEqual(lines[start + 1:start + 10], [
            "  node 1: codes 11 111: u, v, w, theta1, theta2 held",    # x0 meets y0
            "  node 2: codes 1 111: v, w, theta1, theta2 held",        # along the clamped x0
            "  node 3: codes 11 111: u, v, w, theta1, theta2 held",    # x0's end at free y1
            "  node 4: codes 10 100: u, w held",                        # along simple y0
            "  node 7: codes 10 100: u, w held",
            "  node 10: codes 10 100: u, w held",
            "  node 13: codes 11 100: u, v, w held",                    # x1 meets y0
            "  node 14: codes 1 100: v, w held",                        # along simple x1
            "  node 15: codes 11 100: u, v, w held"])                  # x1's end at free y1

    def test_the_decks_hold_the_model_in_their_units(self):
        data = models.small()
        plan = make_plan(parse_model(data, "floor.toml"))
        chains = {chain.folder: chain for chain in deckwriter.chains(plan)}
        chain = chains["s1-rubber-ball-p1"]
        respn = Records(chain.decks["respn-d.txt"].lines, "respn-d.txt", mode="deck")
        respn.read("(12A5)")
        control = respn.read("(14I5)")
        self.assertEqual(control[2], 1)                                   # the screed
        lower, upper = respn.read("(E10.3,3F10.2)"), respn.read("(E10.3,3F10.2)")
        # 1 kg/cm2 = 98000 Pa; 1 t/m3 = 1000 kg/m3; mm
        self.assertAlmostEqual(lower[0] * 98000.0 / 30e9, 1.0, delta=1e-7)
        self.assertEqual(lower[1:], [0.2, 2.4, 150.0])
        self.assertAlmostEqual(upper[0] * 98000.0 / 20e9, 1.0, delta=1e-7)
        self.assertEqual(upper[1:], [0.2, 2.0, 40.0])
        # the screed's springs over elements of columns 3 to 10 (x from 0.6 m), kgf/m3
        self.assertEqual(respn.read("(2F10.1,2I5)"), [3000.0, 2400.0, 10, 8])
        respn.read("(5F10.3)")
        self.assertEqual(respn.read("(7I5)"), [19, 27, 91, 99, 8, 8, 0])
        cover = respn.read("(A5,3I5,E10.3)")
        self.assertEqual(cover[1:4], [17, 7, 24])
        self.assertAlmostEqual(cover[4] * 9.8, 15e6, delta=1.0)
        # the rubber ball's force, kgf, at its position
        lines = chain.decks["respn-d.txt"].lines
        at = next(k for k, line in enumerate(lines) if line.startswith("    0    0    1    0"))
        force = Records(lines[at + 1:], "respn-d.txt", mode="deck")
        peak, flag, segments = force.read("(F10.2,I5,I5)")
        first, last, node = force.read("(2I5,I5)")
        values = force.read("(7F10.2)", last - first)
        expected = sources.tabulate(sources.RUBBER_BALL, 0.0005)
        self.assertEqual((flag, segments, first, last, node), (0, 1, 0, len(expected),
                                                              plan.positions[0][0].node))
        self.assertAlmostEqual(peak * 9.8, max(expected), delta=1e-3)
        for value, newton in zip(values, expected):
            self.assertAlmostEqual(value * 9.8, newton, delta=1e-5 * max(expected))

    def test_the_decks_of_a_chain_agree(self):
        plan = make_plan(parse_model(models.small(), "floor.toml"))
        folder = models.write(self, {})
        for chain in deckwriter.chains(plan):
            if chain.kind == "modes":
                continue
            paths = {}
            for name, deck in chain.decks.items():
                paths[name] = os.path.join(os.path.dirname(folder), chain.folder + "-" + name)
                with open(paths[name], "w") as handle:
                    handle.write(deck.text())
            respn = decks.read_respn_deck(paths["respn-d.txt"]).need("structure")
            reader = decks.read_sound_deck if chain.kind == "sound" else decks.read_rad_deck
            name = "sound-d.txt" if chain.kind == "sound" else "rad-d.txt"
            other = reader(paths[name]).need("grid")
            with self.subTest(chain=chain.folder):
                self.assertEqual((other.grid.x, other.grid.y), (respn.grid.x, respn.grid.y))
                if chain.kind == "sound":
                    self.assertEqual(other.dt_ms, respn.time_pitch_ms)
                    self.assertLessEqual(other.samples, respn.steps)
                    self.assertEqual(len(other.points), 5)
                    self.assertEqual(files_chains.disagreements(other.need("points"), respn), [])

    def test_a_folder_floormodel_did_not_write_is_left_alone(self):
        path = models.write(self, models.minimal())
        out = os.path.join(os.path.dirname(path), "out")
        os.makedirs(os.path.join(out, "modes"))
        with open(os.path.join(out, "modes", "mine.txt"), "w") as handle:
            handle.write("keep me\n")
        result = subprocess.run(command("floormodel", "write", path, out), capture_output=True,
                                text=True, timeout=120)
        self.assertEqual(result.returncode, 1)
        self.assertEqual([line for line in result.stderr.splitlines()
                          if not line.startswith("floormodel: warning: ")], [
            "floormodel: %s exists and was not written by floormodel: write into another "
            "folder" % os.path.join(out, "modes")])
        self.assertEqual(os.listdir(os.path.join(out, "modes")), ["mine.txt"])


if __name__ == "__main__":
    unittest.main()
