"""floormodel run on small models with the programs of the build: the answers, the closed-form
frequencies of a simply supported slab, and every deck's check after the run."""

import json
import math
import os
import subprocess
import unittest

from tests import command
from tests.model import models
from tests.model.test_decks import BIN, check, needs_programs


def run(test, data, *options):
    path = models.write(test, data)
    out = os.path.join(os.path.dirname(path), "out")
    result = subprocess.run(command("floormodel", "run", path, out, *options),
                            capture_output=True, text=True, timeout=600,
                            env=dict(os.environ, FLOORSTUDY_BIN=BIN))
    return result, out


def navier(data, count):
    """The lowest bending frequencies (Hz) of a simply supported plate, with a mass per area
    added: pi/2 sqrt(D / m'') ((m/a)^2 + (n/b)^2)."""
    slab = data["slab"]
    stiffness = slab["youngs_modulus"] * slab["thickness"] ** 3 / (
        12.0 * (1.0 - slab["poisson"] ** 2))
    mass = slab["density"] * slab["thickness"]
    if "screed" in data:
        mass += data["screed"]["density"] * data["screed"]["thickness"]
    a, b = slab["length_x"], slab["length_y"]
    return sorted(math.pi / 2.0 * math.sqrt(stiffness / mass) * ((m / a) ** 2 + (n / b) ** 2)
                  for m in range(1, 8) for n in range(1, 8))[:count]


@needs_programs
class Run(unittest.TestCase):
    def test_frequencies_of_a_simply_supported_slab_bare_and_with_its_screed(self):
        data = models.minimal()
        for screed in (False, True):
            if screed:
                data["screed"] = {"thickness": 0.05, "density": 2000, "youngs_modulus": 20e9,
                                  "poisson": 0.2, "dynamic_stiffness": 10e6}
            result, out = run(self, data)
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(os.path.join(out, "answers.json")) as handle:
                answers = json.load(handle)
            found = answers["frequencies_Hz"]
            self.assertEqual(len(found), 6)
            # within 3 %: elements of a tenth of the span, the screed lumped at the nodes
            for got, expected in zip(found, navier(data, 6)):
                with self.subTest(screed=screed, expected=expected):
                    self.assertAlmostEqual(got / expected, 1.0, delta=0.03)
            self.assertIn("  bending frequencies (Hz): " + " ".join("%.2f" % f for f in found),
                          result.stdout.splitlines())

    def test_precision_64_runs_the_programs_64_bit_mode_or_says_there_is_none(self):
        data = models.minimal()
        data["analysis"]["precision"] = 64
        usage = subprocess.run([os.path.join(BIN, "platemodes"), "--help"],
                               capture_output=True, text=True, timeout=30)
        result, out = run(self, data)
        if "--precision" in usage.stdout + usage.stderr:
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(os.path.join(out, "modes", "programs")) as handle:
                self.assertEqual(handle.read(), "platemodes --precision 64\n")
        else:
            self.assertEqual(result.returncode, 2)
            self.assertEqual(result.stderr.splitlines()[-1],
                             "floormodel: %s: analysis.precision: 64: platemodes of this build "
                             "has no 64-bit mode (it takes no --precision)"
                             % os.path.join(os.path.dirname(out), "floor.toml"))
            self.assertFalse(os.path.exists(out))

    def test_the_answers_of_every_analysis_and_every_deck_checked_after_the_run(self):
        data = models.small()
        result, out = run(self, data, "--jobs", "4")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn("Traceback", result.stderr)
        with open(os.path.join(out, "answers.json")) as handle:
            answers = json.load(handle)
        self.assertEqual(answers["g_m_s2"], 9.8)
        self.assertEqual(answers["failed"], [])
        self.assertEqual([s["kind"] for s in answers["sources"]],
                         ["rubber-ball", "bang-machine", "heel-drop", "half-sine", "table"])
        for source in answers["sources"]:
            for entry in (source, source["without_screed"]):
                with self.subTest(source=source["name"], bare=entry is not source):
                    self.assertEqual(len(entry["LFmax_mean_dB"]), 6)
                    self.assertGreater(entry["L_iFmaxAW_dB"], 20.0)
                    self.assertGreater(entry["R_max"], 0.0)
                    self.assertEqual([p["node"] for p in entry["vibration_points"]],
                                     [50, 79])
                    self.assertEqual(entry["power_bands_Hz"][0], 25.0)
                    self.assertEqual(entry["power_bands_Hz"][-1], 630.0)
                    self.assertGreater(entry["PWL_overall_dB"], 40.0)
                    # the mean of the positions and points is no louder than its loudest
                    loudest = [max(row[b] for p in entry["positions"] for row in p["LFmax_dB"])
                               for b in range(5)]
                    self.assertTrue(all(m <= l + 1e-9 for m, l in
                                        zip(entry["LFmax_mean_dB"], loudest)))
        for folder in sorted(os.listdir(out)):
            path = os.path.join(out, folder)
            if not os.path.isdir(path):
                continue
            with open(os.path.join(path, "programs")) as handle:
                programs = [line.split()[0] for line in handle if line.strip()]
            for program in programs:
                if program == "floorrate":
                    continue
                with self.subTest(folder=folder, program=program):
                    status, listing = check(path, program)
                    self.assertEqual(status, 0, listing)
                    self.assertIn("\nwarnings: 0\n", listing)


if __name__ == "__main__":
    unittest.main()
