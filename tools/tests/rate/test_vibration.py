"""Floor vibration: the W_b, W_k and W_d weightings against their analogue formulas and the
standard's tables, and the weighted RMS, R and VDV of sines whose values follow from the
formulas alone."""

import math
import os
import sys
import unittest

import numpy as np
from scipy import signal

from floorsuite.rate import vibration

# The weightings as the standard writes them: (f3, f4, Q4, f5, Q5, f6, Q6, K); f1 = 0.4 Hz,
# f2 = 100 Hz, Q1 = 1/sqrt(2); W_d has no upward step.
ANALOGUE = {"W_b": (16.0, 16.0, 0.55, 2.5, 0.9, 4.0, 0.95, 1.024),
            "W_k": (12.5, 12.5, 0.63, 2.37, 0.91, 3.35, 0.91, 1.0),
            "W_d": (2.0, 2.0, 0.63, None, None, None, None, 1.0)}


def analogue_magnitude(name, f):
    f3, f4, q4, f5, q5, f6, q6, k = ANALOGUE[name]
    w1, w2, w3, w4 = (2.0 * math.pi * v for v in (0.4, 100.0, f3, f4))
    q1 = 1.0 / math.sqrt(2.0)
    s = 2j * math.pi * f
    hh = s * s / (s * s + w1 * s / q1 + w1 * w1)
    hl = w2 * w2 / (s * s + w2 * s / q1 + w2 * w2)
    ht = (1.0 + s / w3) / (1.0 + s / (q4 * w4) + (s / w4) ** 2)
    hs = 1.0
    if f5 is not None:
        w5, w6 = 2.0 * math.pi * f5, 2.0 * math.pi * f6
        hs = (s * s + w5 * s / q5 + w5 * w5) / (s * s + w6 * s / q6 + w6 * w6)
    return abs(k * hh * hl * ht * hs)


def sine(frequency, amplitude, seconds, dt):
    t = np.arange(int(round(seconds / dt))) * dt
    return amplitude * np.sin(2.0 * math.pi * frequency * t)


class Weightings(unittest.TestCase):
    def test_digital_weightings_follow_the_analogue_formulas(self):
        for weighting in vibration.WEIGHTINGS + vibration.HORIZONTAL:
            for dt in (0.5e-3, 0.25e-3):
                fs = 1.0 / dt
                frequencies = [1.0, 4.0, 8.0, 16.0, 63.0]
                _, h = signal.sosfreqz(weighting.sos(fs), worN=frequencies, fs=fs)
                for f, value in zip(frequencies, np.abs(h)):
                    with self.subTest(weighting=weighting.name, dt=dt, f=f):
                        self.assertAlmostEqual(20.0 * math.log10(value),
                                               20.0 * math.log10(analogue_magnitude(
                                                   weighting.name, f)), delta=0.1)

    def test_w_k_and_w_d_meet_the_tabulated_weightings(self):
        # The standard's tables of W_k and W_d (factors times 1000) at one-third-octave
        # frequencies, to 1 %.
        tables = {vibration.W_K: ((1.0, 482), (2.0, 531), (4.0, 967), (5.0, 1039), (6.3, 1054),
                                  (8.0, 1036), (10.0, 988), (16.0, 768), (31.5, 405), (63.0, 186),
                                  (80.0, 132)),
                  vibration.W_D: ((0.5, 853), (1.0, 1011), (1.25, 1008), (2.0, 890), (4.0, 512),
                                  (8.0, 253), (16.0, 125), (31.5, 63.2), (63.0, 29.5), (80.0, 21.1))}
        fs = 4000.0
        for weighting, table in tables.items():
            frequencies = [f for f, _ in table]
            _, h = signal.sosfreqz(weighting.sos(fs), worN=frequencies, fs=fs)
            for (f, value), got in zip(table, np.abs(h)):
                with self.subTest(weighting=weighting.name, f=f):
                    self.assertAlmostEqual(got / (value / 1000.0), 1.0, delta=0.01)

    def test_a_coarse_record_is_told_about_100_Hz(self):
        self.assertEqual(vibration.vibration_notes(0.5e-3), [])
        near = vibration.vibration_notes(1.0e-3)
        self.assertEqual(len(near), 1)
        self.assertIn("100 Hz lies close to the Nyquist frequency 500 Hz", near[0])
        beyond = vibration.vibration_notes(5.0e-3)
        self.assertIn("not formed", beyond[0])
        values = vibration.rate_point(sine(5.0, 0.01, 2.0, 5.0e-3), 5.0e-3)
        self.assertIsNone(values["rms_Wb_ms2"])
        self.assertIsNone(values["R"])
        self.assertAlmostEqual(values["rms_ms2"], 0.01 / math.sqrt(2.0), delta=1e-5)


class Values(unittest.TestCase):
    DT = 0.5e-3

    def test_weighted_rms_and_response_factor_of_a_5_Hz_sine(self):
        values = vibration.rate_point(sine(5.0, 0.01, 30.0, self.DT), self.DT)
        self.assertNotIn("rms_Wd_ms2", values)
        horizontal = vibration.rate_point(sine(5.0, 0.01, 30.0, self.DT), self.DT, horizontal=True)
        self.assertEqual({k: horizontal[k] for k in values if k != "running_rms_Wb_ms2"},
                         {k: v for k, v in values.items() if k != "running_rms_Wb_ms2"})
        values = horizontal
        for key, name in (("rms_Wb_ms2", "W_b"), ("rms_Wk_ms2", "W_k"), ("rms_Wd_ms2", "W_d")):
            expected = 0.01 / math.sqrt(2.0) * analogue_magnitude(name, 5.0)
            self.assertAlmostEqual(values[key] / expected, 1.0, delta=0.01, msg=key)
        steady = 0.01 / math.sqrt(2.0) * analogue_magnitude("W_b", 5.0)
        # The running RMS of a steady sine settles at its RMS, with a ripple at 10 Hz of
        # 1/(2*pi*10 Hz*1 s) of the mean square.
        self.assertAlmostEqual(values["MTVV_Wb_ms2"] / steady, 1.0, delta=0.015)
        self.assertAlmostEqual(values["R"] / (steady / 0.005), 1.0, delta=0.015)
        self.assertAlmostEqual(values["peak_ms2"], 0.01, delta=1e-6)
        self.assertAlmostEqual(values["rms_ms2"], 0.01 / math.sqrt(2.0), delta=1e-6)

    def test_vibration_dose_value_of_a_sine_of_known_duration(self):
        # The integral of (A sin)^4 over whole cycles is 3 A^4 T / 8.
        for seconds in (2.0, 8.0, 20.0):
            a = sine(8.0, 0.02, seconds, self.DT)
            with self.subTest(seconds=seconds):
                self.assertAlmostEqual(vibration.vdv(a, self.DT),
                                       0.02 * (3.0 * seconds / 8.0) ** 0.25, delta=1e-9)
                weighted = vibration.rate_point(a, self.DT)["VDV_Wb_ms175"]
                expected = 0.02 * analogue_magnitude("W_b", 8.0) * (3.0 * seconds / 8.0) ** 0.25
                self.assertAlmostEqual(weighted / expected, 1.0, delta=0.02)


if __name__ == "__main__":
    unittest.main()
