"""Room sound: the octave bands, the Fast maximum, L_eq and the A weighting against numbers
formed apart from the code: a tone's level, the attenuation an octave away, the energy of
white noise, and the A weights of the standard's table."""

import math
import os
import sys
import unittest

import numpy as np
from scipy import signal

from floorsuite.rate import room

FS = 8000.0            # every band can be formed: 1413 Hz < 0.45 * 8000 Hz
REFERENCE = 20e-6


def a_closed_form(f):
    """The standard's closed form of the A weighting: A(f) = 20 lg R_A(f) + 2.00 dB."""
    f2 = np.asarray(f, dtype=float) ** 2
    ra = 12194.0 ** 2 * f2 * f2 / ((f2 + 20.6 ** 2) * np.sqrt((f2 + 107.7 ** 2) * (f2 + 737.9 ** 2))
                                   * (f2 + 12194.0 ** 2))
    return 20.0 * np.log10(ra) + 2.0


def tone(frequency, amplitude, seconds, fs=FS):
    t = np.arange(int(round(seconds * fs))) / fs
    return amplitude * np.sin(2.0 * math.pi * frequency * t)


class Tones(unittest.TestCase):
    def test_a_tone_at_each_mid_band_frequency_gives_its_level(self):
        amplitude = 0.2
        expected = 20.0 * math.log10(amplitude / (math.sqrt(2.0) * REFERENCE))
        for band, fm in enumerate(room.MID_HZ):
            with self.subTest(band=room.BANDS_HZ[band]):
                levels = room.rate_point(tone(fm, amplitude, 4.0), 1.0 / FS)
                self.assertAlmostEqual(levels.lfmax[band], expected, delta=0.2)
                self.assertAlmostEqual(levels.leq[band], expected, delta=0.1)
                self.assertAlmostEqual(levels.le[band], expected + 10.0 * math.log10(4.0),
                                       delta=0.1)

    def test_a_tone_begun_off_rest_gives_its_level(self):
        # roomspl's records are one period of a repeating signal and begin off rest.  A tone
        # of 0.01 Pa on a pressure that holds 0.5 Pa reads the tone's level in its band (L_Fmax
        # and L_eq); from rest the band filters would read the step of 0.5 Pa at the start as
        # a click, its L_Fmax 16 dB above the tone at 31.5 Hz and 2 dB above it at 1 kHz.
        amplitude = 0.01
        expected = 20.0 * math.log10(amplitude / (math.sqrt(2.0) * REFERENCE))
        for band, fm in enumerate(room.MID_HZ):
            with self.subTest(band=room.BANDS_HZ[band]):
                levels = room.rate_point(0.5 + tone(fm, amplitude, 4.0), 1.0 / FS)
                self.assertAlmostEqual(levels.lfmax[band], expected, delta=0.2)
                self.assertAlmostEqual(levels.leq[band], expected, delta=0.1)

    def test_tones_an_octave_away_are_attenuated_by_15_dB(self):
        amplitude = 1.0
        level = 20.0 * math.log10(amplitude / (math.sqrt(2.0) * REFERENCE))
        for band, fm in enumerate(room.MID_HZ):
            for factor in (0.5, 2.0):
                with self.subTest(band=room.BANDS_HZ[band], factor=factor):
                    levels = room.rate_point(tone(fm * factor, amplitude, 4.0), 1.0 / FS)
                    self.assertLessEqual(levels.lfmax[band], level - 15.0)
                    self.assertLessEqual(levels.leq[band], level - 15.0)

    def test_white_noise_band_energies_add_up_to_its_total(self):
        # Noise with a flat spectrum from the lower edge of 31.5 Hz to the upper edge of
        # 1000 Hz, made by lines of random phase: its mean square is the sum of its lines.
        n = 2 ** 16
        rng = np.random.default_rng(5)
        f = np.fft.rfftfreq(n, 1.0 / FS)
        inside = (f >= room.band_edges(0)[0]) & (f <= room.band_edges(5)[1])
        lines = np.where(inside, np.exp(2j * math.pi * rng.random(len(f))), 0.0)
        noise = np.fft.irfft(lines, n)
        noise *= 0.1 / math.sqrt(np.mean(noise ** 2))
        total = 10.0 * math.log10(np.mean(noise ** 2) / REFERENCE ** 2)
        levels = room.rate_point(noise, 1.0 / FS)
        summed = 10.0 * math.log10(sum(10.0 ** (v / 10.0) for v in levels.leq))
        self.assertAlmostEqual(summed, total, delta=0.5)


class AWeighting(unittest.TestCase):
    TABLE = (-39.4, -26.2, -16.1, -8.6, -3.2, 0.0)   # dB at 31.5 ... 1000 Hz

    def test_the_filter_meets_the_table_at_the_mid_bands(self):
        for fs in (16000.0, 32000.0, 48000.0):
            _, h = signal.sosfreqz(room.a_weighting_filter(fs), worN=list(room.MID_HZ), fs=fs)
            for weight, value in zip(self.TABLE, 20.0 * np.log10(np.abs(h))):
                with self.subTest(fs=fs, weight=weight):
                    self.assertAlmostEqual(value, weight, delta=0.1)

    def test_the_filter_follows_the_analogue_curve_up_to_1_kHz(self):
        f = np.geomspace(10.0, 1000.0, 200)
        for fs in (16000.0, 24000.0):
            _, h = signal.sosfreqz(room.a_weighting_filter(fs), worN=f, fs=fs)
            self.assertLess(np.max(np.abs(20.0 * np.log10(np.abs(h)) - a_closed_form(f))), 0.05, fs)

    def test_the_weighting_rate_keeps_to_the_curve_over_the_record(self):
        # 16 kHz or more (a record of 1 or 2 kHz keeps the factor it had), and a rate at which
        # the filter keeps to the closed form up to 0.45 of the record's rate (20 kHz at most):
        # at 40 kHz the filter at the record's own rate reads 10 kHz 1.9 dB low.
        for fs, factor in ((2000.0, 8), (1000.0, 16), (3000.0, 6)):
            self.assertEqual(room.a_weighting_factor(fs), factor)
        for fs in (1000.0, 2000.0, 8000.0, 16000.0, 40000.0, 44100.0, 96000.0):
            rate = fs * room.a_weighting_factor(fs)
            f = np.geomspace(10.0, min(0.45 * fs, 20000.0), 200)
            _, h = signal.sosfreqz(room.a_weighting_filter(rate), worN=f, fs=rate)
            with self.subTest(fs=fs):
                self.assertGreaterEqual(rate, 16000.0)
                self.assertLess(np.max(np.abs(20.0 * np.log10(np.abs(h)) - a_closed_form(f))), 0.06)

    def test_tones_read_the_weights_of_the_table(self):
        # Tones at the exact one-third-octave frequencies, rising over a raised cosine and
        # steady to the end of the record: L_AFmax less the Fast maximum of the unweighted
        # samples is the weight of the standard's table to 0.1 dB.  Below 20 Hz the images
        # of the interpolation, at the end of the record its edge, read too high (-66.7 dB
        # at 10 Hz; 6 dB more when the record ends on the tone); above 5 kHz at 40 kHz a
        # weighting at the record's own rate reads too low.
        cases = ((2000.0, 4.0, 1.0, ((10, -70.4), (12.5, -63.4), (16, -56.7), (20, -50.5),
                                     (250, -8.6), (630, -1.9))),
                 (40000.0, 0.5, 0.02, ((1000, 0.0), (5000, 0.5), (6300, -0.1), (10000, -2.5),
                                       (16000, -6.6))))
        for fs, seconds, rise, tones in cases:
            t = np.arange(int(round(seconds * fs))) / fs
            envelope = np.where(t < rise, 0.5 - 0.5 * np.cos(math.pi * t / rise), 1.0)
            for nominal, weight in tones:
                f = 1000.0 * 10.0 ** (round(10.0 * math.log10(nominal / 1000.0)) / 10.0)
                x = envelope * np.sin(2.0 * math.pi * f * t)
                unweighted = room.level(float(np.max(room.exponential_mean(x ** 2, fs, room.FAST_S))))
                with self.subTest(fs=fs, nominal=nominal):
                    self.assertAlmostEqual(room.a_fast_maximum(x, fs) - unweighted, weight, delta=0.1)

    def test_a_record_that_starts_off_rest_is_no_step(self):
        # roomspl's records are one period of a repeating signal and begin where the tail of
        # the last period ends.  A history that holds 0.5 Pa before a 500 Hz tone of 0.01 Pa
        # reads the tone's A-weighted level; from rest the step at its start would read some
        # 40 dB higher.
        fs = 2000.0
        t = np.arange(int(2.0 * fs)) / fs
        tone_only = np.where(t >= 1.0, 0.01 * np.sin(2.0 * math.pi * 500.0 * t), 0.0)
        self.assertAlmostEqual(room.a_fast_maximum(0.5 + tone_only, fs),
                               room.a_fast_maximum(tone_only, fs), delta=0.01)

    def test_lafmax_of_a_tone_is_its_level_plus_the_weight(self):
        amplitude = 0.5
        level = 20.0 * math.log10(amplitude / (math.sqrt(2.0) * REFERENCE))
        for fs in (2000.0, 8000.0):
            for band, (fm, weight) in enumerate(zip(room.MID_HZ, self.TABLE)):
                if fm > 0.4 * fs:
                    continue
                with self.subTest(fs=fs, band=room.BANDS_HZ[band]):
                    self.assertAlmostEqual(room.a_fast_maximum(tone(fm, amplitude, 2.0, fs), fs),
                                           level + weight, delta=0.2)


class Bands(unittest.TestCase):
    def test_bands_above_0_45_over_dt_are_left_out_with_a_note(self):
        cases = ((0.25e-3, []), (0.5e-3, [1000]), (1.0e-3, [500, 1000]), (2.0e-3, [250, 500, 1000]))
        for dt, missing in cases:
            with self.subTest(dt=dt):
                levels = room.rate_point(tone(63.0, 1.0, 0.5, 1.0 / dt), dt)
                left_out = [f for f, v in zip(room.BANDS_HZ, levels.lfmax) if v is None]
                self.assertEqual(left_out, missing)
                notes = room.band_notes(dt)
                self.assertEqual(len(notes), len(missing))
                for note, f in zip(notes, missing):
                    self.assertTrue(note.startswith("%g Hz band left out" % f), note)
                    self.assertIn("%.3f ms" % (1000.0 * 0.45 / (room.band_edges(
                        room.BANDS_HZ.index(f))[1])), note)

    def test_the_heavy_impact_rating_needs_63_to_500_Hz(self):
        flat = [60.0] * 6
        expected = 10.0 * math.log10(sum(10.0 ** ((60.0 + a) / 10.0)
                                         for a in (-26.2, -16.1, -8.6, -3.2)))
        self.assertAlmostEqual(room.heavy_impact_rating(flat), expected, places=9)
        self.assertAlmostEqual(room.heavy_impact_rating(flat[:5] + [None]), expected, places=9)
        self.assertIsNone(room.heavy_impact_rating(flat[:4] + [None, None]))


if __name__ == "__main__":
    unittest.main()
