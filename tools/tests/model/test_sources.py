"""The standard sources: their tables' octave-band force exposure levels, formed here from the
Fourier transform of the force as the decks carry it, against the standard's tolerances."""

import math
import unittest

import numpy as np

from floorsuite.model import sources

BANDS = [10.0 ** (n / 10.0) for n in (15, 18, 21, 24, 27)]     # 31.5 ... 500 Hz, exact
NODES, WEIGHTS = np.polynomial.legendre.leggauss(400)

# nominal level (dB re 1 N2 s) and tolerance per band, 31.5 to 500 Hz
STANDARD = {
    "rubber-ball": ((39.0, 1.0), (31.0, 1.5), (23.0, 1.5), (17.0, 2.0), (12.5, 2.0)),
    "bang-machine": ((47.0, 1.0), (40.0, 1.5), (22.0, 1.5), (11.5, 2.0), (5.5, 2.0)),
}


def exposure_levels(values, dt):
    """Octave-band force exposure levels of the force that linear interpolation between the
    values g(k) at k dt makes: its transform is dt sinc^2(f dt) sum_k g(k) e^(-2 pi i f k dt),
    and the band's exposure the integral of 2 |F(f)|^2 over the band's exact limits."""
    times = np.arange(len(values)) * dt
    levels = []
    for centre in BANDS:
        low, high = centre / 10.0 ** 0.15, centre * 10.0 ** 0.15
        f = (high - low) / 2.0 * NODES + (high + low) / 2.0
        spectrum = (np.exp(-2j * np.pi * f[:, None] * times) @ np.asarray(values)
                    * dt * np.sinc(f * dt) ** 2)
        energy = np.sum(2.0 * np.abs(spectrum) ** 2 * WEIGHTS) * (high - low) / 2.0
        levels.append(10.0 * math.log10(energy))
    return levels


class StandardSources(unittest.TestCase):
    def test_band_levels_lie_within_the_tolerances(self):
        # At the time steps floormodel writes (0.5 ms and finer) within the tolerance; the
        # pulse itself (a table of 10 us) within half of it, the margin of its design.
        for kind, bands in STANDARD.items():
            pulse = sources.standard_pulse(kind)
            for dt, share in ((1.0e-5, 0.5), (1.0e-4, 1.0), (2.5e-4, 1.0), (5.0e-4, 1.0)):
                levels = exposure_levels(sources.tabulate(pulse, dt), dt)
                for centre, level, (nominal, tolerance) in zip(BANDS, levels, bands):
                    with self.subTest(kind=kind, dt=dt, band=round(centre, 1)):
                        self.assertLessEqual(abs(level - nominal), share * tolerance,
                                             "%.2f dB" % level)

    def test_one_pulse_of_20_ms(self):
        dt = 1.0e-5
        for kind in STANDARD:
            values = sources.tabulate(sources.standard_pulse(kind), dt)
            nonzero = [k for k, v in enumerate(values) if v > 0.0]
            with self.subTest(kind=kind):
                self.assertLessEqual(abs((nonzero[-1] - nonzero[0] + 1) * dt - 0.020), 0.002)
                self.assertTrue(all(v >= 0.0 for v in values))
                peak = values.index(max(values))
                rising, falling = np.diff(values[:peak + 1]), np.diff(values[peak:])
                self.assertTrue(np.all(rising >= 0.0) and np.all(falling <= 0.0))

    def test_heel_drop(self):
        dt = 5.0e-4
        values = sources.tabulate(sources.HEEL_DROP, dt)
        self.assertEqual(values[0], 2670.0)                        # at the instant of impact
        self.assertAlmostEqual(values[50], 1335.0, places=9)       # half of it at 25 ms
        self.assertEqual(values[-2:], [0.0, 0.0])                 # zero from 50 ms on
        self.assertAlmostEqual(values.index(0.0) * dt, 0.050, places=12)
        self.assertAlmostEqual(sum(values) * dt, 2670.0 * 0.050 / 2.0, delta=2670.0 * dt)

    def test_a_table_of_forces(self):
        force = sources.table_force([0.0, 0.01, 0.03], [0.0, 100.0, 0.0])
        pulse = sources.Pulse("table", 0.03, force, "")
        np.testing.assert_allclose(sources.tabulate(pulse, 0.005),
                                   [0.0, 50.0, 100.0, 75.0, 50.0, 25.0, 0.0, 0.0], atol=1e-9)


if __name__ == "__main__":
    unittest.main()
