"""floorrate's own filter designs and filters against scipy.signal, whose places they take,
and the ratings the same in every run: with numpy's 512-bit vector loops and without them,
as on a processor that has none."""

import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import numpy as np
from scipy import signal as library

from floorsuite.rate import room, signal, vibration
from tests import TOOLS, command
from tests.rate import fixtures

RNG = np.random.default_rng(11)
NOISE = RNG.standard_normal(700)


def relative(mine, theirs):
    mine, theirs = np.asarray(mine), np.asarray(theirs)
    return float(np.max(np.abs(mine - theirs)) / np.max(np.abs(theirs)))


class AgainstTheLibrary(unittest.TestCase):
    def test_the_recursions_and_the_interpolation_give_its_bits(self):
        sos = library.butter(3, [0.1, 0.3], btype="bandpass", output="sos")
        state = RNG.standard_normal((3, 2))
        taps = library.firwin(2 * 32 * 8 + 1, 1.0 / 8, window=("kaiser", 10.06)) * 8
        cases = {
            "sosfilt": (signal.sosfilt(sos, NOISE), library.sosfilt(sos, NOISE)),
            "sosfilt from a state": (np.concatenate(signal.sosfilt(sos, NOISE, zi=state),
                                                    axis=None),
                                     np.concatenate(library.sosfilt(sos, NOISE, zi=state),
                                                    axis=None)),
            "lfilter, first order": (signal.lfilter([0.2], [1.0, -0.8], NOISE),
                                     library.lfilter([0.2], [1.0, -0.8], NOISE)),
            "lfilter, a0 not 1": (signal.lfilter([0.3, 0.1], [2.0, -0.5, 0.1], NOISE),
                                  library.lfilter([0.3, 0.1], [2.0, -0.5, 0.1], NOISE)),
        }
        for up, down, mode in ((1, 1, "constant"), (3, 1, "line"), (8, 1, "constant"),
                               (8, 1, "line"), (8, 3, "line")):
            cases["upfirdn %d/%d %s" % (up, down, mode)] = (
                signal.upfirdn(taps, NOISE, up, down, mode=mode),
                library.upfirdn(taps, NOISE, up, down, mode=mode))
        for name, (mine, theirs) in cases.items():
            with self.subTest(name):
                np.testing.assert_array_equal(mine, theirs)

    def test_the_designs_and_responses_agree_to_the_last_bits(self):
        poles = [-2.0 * math.pi * f for f in room._A_POLES_HZ]
        frequencies = np.geomspace(10.0, 7000.0, 40)
        cases = {}
        for fs in (2000.0, 8000.0, 16000.0, 48000.0):
            for band in range(len(room.BANDS_HZ)):
                if room.band_formable(band, fs):
                    edges = list(room.band_edges(band))
                    cases["octave band %d at %g Hz" % (band, fs)] = (
                        signal.butter(3, edges, btype="bandpass", fs=fs),
                        library.butter(3, edges, btype="bandpass", fs=fs, output="sos"))
            cases["low pass at %g Hz" % fs] = (
                signal.butter(2, 50.0, btype="lowpass", fs=fs),
                library.butter(2, 50.0, btype="lowpass", fs=fs, output="sos"))
            cases["high pass at %g Hz" % fs] = (
                signal.butter(4, 10.0, btype="highpass", fs=fs),
                library.butter(4, 10.0, btype="highpass", fs=fs, output="sos"))
            a_weighting = signal.zpk2sos(*signal.bilinear_zpk([0.0] * 4, poles, 1.0, fs))
            cases["A weighting at %g Hz" % fs] = (
                a_weighting,
                library.zpk2sos(*library.bilinear_zpk([0.0] * 4, poles, 1.0, fs)))
            inside = frequencies[frequencies < 0.45 * fs]
            cases["its response at %g Hz" % fs] = (
                signal.sosfreqz(a_weighting, worN=inside, fs=fs)[1],
                library.sosfreqz(a_weighting, worN=inside, fs=fs)[1])
        w = 2.0 * math.pi * frequencies
        cases["analogue A weighting"] = (signal.freqs_zpk([0.0] * 4, poles, 1.0, worN=w)[1],
                                         library.freqs_zpk([0.0] * 4, poles, 1.0, worN=w)[1])
        for numtaps, cutoff, beta in ((161, 1.0 / 8, 5.0), (513, 1.0 / 8, 10.06),
                                      (65, 0.5, 3.0)):
            cases["%d taps" % numtaps] = (
                signal.firwin(numtaps, cutoff, window=("kaiser", beta)),
                library.firwin(numtaps, cutoff, window=("kaiser", beta)))
        cases["interpolation by 8"] = (signal.resample_poly(NOISE, 8, 1, padtype="line"),
                                       library.resample_poly(NOISE, 8, 1, padtype="line"))
        for weighting in vibration.WEIGHTINGS:
            for number, (b, a) in enumerate(weighting.stages()):
                cases["%s stage %d" % (weighting.name, number + 1)] = (
                    np.concatenate(signal.bilinear(b, a, 1000.0)),
                    np.concatenate(library.bilinear(b, a, 1000.0)))
                cases["%s stage %d, analogue" % (weighting.name, number + 1)] = (
                    signal.freqs(b, a, worN=w)[1], library.freqs(b, a, worN=w)[1])
        for name, (mine, theirs) in cases.items():
            with self.subTest(name):
                self.assertEqual(np.shape(mine), np.shape(theirs))
                self.assertLess(relative(mine, theirs), 2e-15)


class SameInEveryRun(unittest.TestCase):
    """A room of three points, one of them starting off rest, and a floor of two, rated in
    fresh processes whose numpy takes its own vector loops, or is kept from the 512-bit ones,
    or from every loop beyond the baseline: ratings.json is the same file."""

    def test_ratings_json_does_not_depend_on_the_processor(self):
        try:
            from numpy.core._multiarray_umath import __cpu_dispatch__ as dispatched
        except ImportError:
            self.skipTest("this numpy names no vector loops of its own")
        directory = tempfile.mkdtemp(prefix="floorrate-")
        self.addCleanup(shutil.rmtree, directory, True)
        dt = 0.5e-3
        t = np.arange(2048) * dt
        decay = np.exp(-4.0 * t)
        fixtures.write_room(directory, dt, [
            list(0.3 * decay * np.sin(2.0 * math.pi * 80.0 * t) + 0.01 * NOISE[:1] * t),
            list(0.1 * decay * np.cos(2.0 * math.pi * 230.0 * t)),
            list(0.02 * np.sin(2.0 * math.pi * 31.0 * t) + 0.05 * decay)])
        fixtures.write_vibration(directory, dt, [list(0.02 * decay * np.sin(2 * math.pi * 8 * t)),
                                                 list(0.01 * np.sin(2 * math.pi * 30 * t))])
        wide = [name for name in dispatched if name.startswith("AVX512")]
        texts = {}
        for label, disabled in (("own loops", []), ("no 512-bit loops", wide),
                                ("baseline loops", list(dispatched))):
            environment = dict(os.environ, NPY_DISABLE_CPU_FEATURES=" ".join(disabled))
            result = subprocess.run(command("floorrate", "--no-plots", directory), cwd=TOOLS,
                                    env=environment, capture_output=True, text=True,
                                    timeout=300)
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(os.path.join(directory, "ratings.json")) as handle:
                texts[label] = handle.read()
        self.assertIsNotNone(json.loads(texts["own loops"])["room"]["LiFmaxAW_dB"])
        for label, text in texts.items():
            with self.subTest(label):
                self.assertEqual(text, texts["own loops"])

    def test_the_numbers_alone_load_no_plotting_or_signal_library(self):
        directory = tempfile.mkdtemp(prefix="floorrate-")
        self.addCleanup(shutil.rmtree, directory, True)
        fixtures.write_vibration(directory, 1e-3, [[0.0, 0.01, 0.0, -0.01] * 64] * 2)
        probe = ("import sys; from floorsuite import commands; "
                 "status = commands.main(['floorrate', '--no-plots', sys.argv[1]]); "
                 "print(sorted(m for m in sys.modules if m.split('.')[0] in "
                 "('scipy', 'matplotlib'))); sys.exit(status)")
        result = subprocess.run([sys.executable, "-c", probe, directory], cwd=TOOLS,
                                capture_output=True, text=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.splitlines()[-1], "[]")


if __name__ == "__main__":
    unittest.main()
