"""The references against values they must give that do not come from their own formulas:
tables of the literature, limits of the methods, worked examples."""

import math
import unittest

from floorsuite.validate import references as r


class Plates(unittest.TestCase):
    def test_navier_matches_the_coefficients_of_the_plate_tables(self):
        # w = α·P·a²/D under a central force and α·q·a⁴/D under a uniform pressure (the
        # tables' five decimals)
        e, nu, t, a = 2.1e9, 0.2, 0.15, 4.0
        d = r.flexural_rigidity(e, nu, t)
        cases = [(1.0, 0.01160, 0.00406), (2.0, 0.01651, 0.01013)]
        for ratio, point, uniform in cases:
            b = ratio * a
            self.assertAlmostEqual(r.navier_point(a, b, e, nu, t, 1.0, a / 2, b / 2) * d / a ** 2, point, delta=2e-5)
            self.assertAlmostEqual(r.navier_uniform(a, b, e, nu, t, 1.0, a / 2, b / 2) * d / a ** 4, uniform, delta=1e-5)

    def test_a_rib_without_stiffness_or_mass_leaves_the_plate_alone(self):
        plate = [f for f, _, _ in r.kirchhoff_simply_supported(6.0, 4.0, 2.1e9, 0.2, 0.15, 244.9, 4)]
        ribbed = r.ribbed_plate(6.0, 4.0, 2.1e9, 0.2, 0.15, 244.9, {"y": 2.0, "EI": 0.0, "GJ": 0.0, "mu": 0.0}, 20)
        for a, b in zip(plate, ribbed[:4]):
            self.assertAlmostEqual(a, b, places=9)


class WilsonTheta(unittest.TestCase):
    def test_theta_one_is_the_linear_acceleration_method(self):
        # Its period grows by (π²/6)·(Δt/T)² for small steps and no amplitude is lost.
        for ratio in (1e-3, 3e-3):
            elongation, decay, _ = r.wilson_accuracy(ratio, 1.0)
            self.assertAlmostEqual(elongation / ratio ** 2, math.pi ** 2 / 6.0, places=3)
            self.assertLess(abs(decay), 1e-10)

    def test_theta_above_the_stable_limit_damps_and_its_step_for_one_percent(self):
        elongation, decay, _ = r.wilson_accuracy(0.1, 1.4)
        self.assertGreater(decay, 0.0)
        ratio = r.wilson_ratio_for_elongation(0.01, 1.4)
        self.assertAlmostEqual(r.wilson_accuracy(ratio, 1.4)[0], 0.01, places=10)


class Room(unittest.TestCase):
    def test_the_worked_example_of_the_room_model(self):
        # Room 5 x 4 x 2.7 m, β = 0.05 ± 0.02i, mode (1, 0, 0), to three digits.
        for bc, mu_x, omega in ((0.02, 0.988 + 0.0316j, 207.0 + 17.6j), (-0.02, 1.014 + 0.032j, 220.9 + 17.1j)):
            model = r.RoomModel((5.0, 4.0, 2.7), (2, 1, 1), (0.05, 0.0, bc, 0.0), [])
            (mode,) = model.modes
            self.assertAlmostEqual(mode["mu"][0].real, mu_x.real, delta=0.002)
            self.assertAlmostEqual(mode["mu"][0].imag, mu_x.imag, delta=0.001)
            self.assertAlmostEqual(mode["omega"].real, omega.real, delta=0.2)
            self.assertAlmostEqual(mode["omega"].imag, omega.imag, delta=0.2)

    def test_octave_weights(self):
        self.assertEqual(r.octave_weight(125.0, [125.0])[0], 1.0)
        high = math.sqrt(2.0) * 125.0 / 1.06
        self.assertAlmostEqual(r.octave_weight(125.0, [2.0 * high])[0], 10 ** -1.75, places=4)


class Radiation(unittest.TestCase):
    def test_limits_of_the_rayleigh_integral(self):
        k = 0.05
        self.assertAlmostEqual(r.plate_mode_efficiency(1, 1, k, 1.0, 1.0) / (32 * k * k / math.pi ** 5), 1.0, places=3)
        self.assertAlmostEqual(r.plate_mode_efficiency(1, 1, 200.0, 1.0, 1.0), 1.0, delta=0.01)


class Weightings(unittest.TestCase):
    def test_the_one_third_octave_tables(self):
        # ISO 2631-1 Table 3 (factors × 1000) at nominal frequencies.
        table = [("W_k", 1.0, 0.482), ("W_k", 6.3, 1.054), ("W_k", 16.0, 0.768), ("W_k", 0.5, 0.418),
                 ("W_d", 1.0, 1.011), ("W_d", 2.0, 0.890), ("W_d", 16.0, 0.125)]
        for name, f, value in table:
            self.assertAlmostEqual(r.vibration_weight(name, f), value, delta=0.0015, msg="%s %g" % (name, f))

    def test_toneburst_responses(self):
        for ms, db in ((200.0, -1.0), (2.0, -18.0), (0.25, -27.0)):
            self.assertAlmostEqual(r.toneburst_response(ms / 1000.0), db, delta=0.05)

    def test_exact_one_third_octaves(self):
        self.assertAlmostEqual(r.exact_third_octave(16), 15.8489, places=4)
        self.assertAlmostEqual(r.exact_third_octave(1000), 1000.0)


if __name__ == "__main__":
    unittest.main()
