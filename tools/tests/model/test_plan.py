"""The choices floormodel makes once for every deck: damping, walls, positions, time steps,
grid and room modes."""

import itertools
import math
import unittest

from floorsuite.model import plan as plans
from floorsuite.model.format import ModelError, parse_model
from tests.model import models


def make(data):
    return plans.make_plan(parse_model(data, "floor.toml"))


class Damping(unittest.TestCase):
    def test_rayleigh_damping_gives_the_ratio_at_both_frequencies(self):
        for ratio, between in ((0.02, (15.0, 500.0)), (0.05, (4.0, 80.0))):
            data = models.minimal()
            data["damping"] = {"ratio": ratio, "between": list(between)}
            plan = make(data)
            for f in between:
                omega = 2.0 * math.pi * f
                with self.subTest(ratio=ratio, f=f):
                    self.assertAlmostEqual(plan.alpha / (2.0 * omega) + plan.beta * omega / 2.0,
                                           ratio, places=12)


class Walls(unittest.TestCase):
    def test_diffuse_field_absorption_of_a_locally_reacting_wall(self):
        # The statistical absorption of a real impedance peaks at 0.951 for xi = 1.567, and
        # tends to 8 G for small admittances G.
        peak = max(plans.diffuse_absorption(1.0 / (1.0 + k / 1000.0)) for k in range(2000))
        self.assertAlmostEqual(peak, 0.951, places=3)
        self.assertAlmostEqual(plans.diffuse_absorption(1.0 / 1.567), 0.951, places=3)
        self.assertAlmostEqual(plans.diffuse_absorption(1e-4) / 8e-4, 1.0, delta=0.003)

    def test_the_admittance_gives_the_reverberation_time_back(self):
        # Sabine: T = 24 ln 10 V / (c S alpha), alpha the wall's statistical absorption.
        for time in (0.3, 0.8, 2.0):
            alpha, conductance = plans.wall_conductance(6 * 4.8 * 2.7, 115.92, time)
            back = 24.0 * math.log(10.0) * 6 * 4.8 * 2.7 / (
                340.0 * 115.92 * plans.diffuse_absorption(conductance))
            with self.subTest(time=time):
                self.assertAlmostEqual(back, time, places=9)


class Positions(unittest.TestCase):
    def test_standard_room_points_keep_a_field_measurement_s_distances(self):
        for size, origin, slab in (((6.0, 4.8, 2.7), (0.0, 0.0), (6.0, 4.8)),
                                   ((3.0, 2.4, 2.5), (0.0, 0.0), (3.0, 2.4)),
                                   ((12.0, 8.0, 3.5), (-1.0, -0.5), (10.0, 7.0))):
            data = models.minimal()
            data["slab"].update(length_x=slab[0], length_y=slab[1], element_size=0.4)
            data["source"] = [{"kind": "rubber-ball"}]
            data["analysis"] = {"impact": True}
            data["room"] = {"length_x": size[0], "length_y": size[1], "height": size[2],
                            "origin": list(origin), "reverberation_time": 0.6}
            points = make(data).room_points
            low = (origin[0], origin[1], 0.0)
            high = (origin[0] + size[0], origin[1] + size[1], size[2])
            centre = [(a + b) / 2.0 for a, b in zip(low, high)]
            with self.subTest(room=size):
                self.assertEqual(len(points), 5)
                for p in points:
                    self.assertTrue(all(a + 0.5 - 1e-9 <= v <= b - 0.5 + 1e-9
                                        for v, a, b in zip(p, low, high)), p)
                    self.assertLessEqual(p[2], size[2] - 1.0 + 1e-9)
                for p, q in itertools.combinations(points, 2):
                    self.assertGreaterEqual(math.dist(p, q), 0.7)
                    for mask in range(1, 8):
                        image = [2 * c - v if mask >> k & 1 else v
                                 for k, (v, c) in enumerate(zip(p, centre))]
                        self.assertGreater(math.dist(image, q), 0.3, (p, q, mask))

    def test_a_room_too_small_for_the_standard_points(self):
        data = models.small()
        data["room"]["height"] = 1.8
        with self.assertRaises(ModelError) as caught:
            make(data)
        self.assertTrue(str(caught.exception).startswith("room.points: a room of 3 x 2.4 x "
                                                         "1.8 m leaves no space"))

    def test_standard_source_positions_are_off_the_lines_of_symmetry(self):
        for grid in ((4, 4), (10, 8), (28, 24), (7, 5)):
            data = models.small()
            data["slab"].pop("element_size")
            data["slab"]["grid"] = list(grid)
            data["source"] = [{"kind": "rubber-ball"}]
            plan = make(data)
            positions = plan.positions[0]
            lx, ly = data["slab"]["length_x"], data["slab"]["length_y"]
            with self.subTest(grid=grid):
                self.assertEqual(len(positions), 3)
                self.assertEqual(len({p.node for p in positions}), 3)
                for p in positions:
                    x, y = p.xy
                    self.assertTrue(0 < x < lx and 0 < y < ly)
                    self.assertFalse(math.isclose(x, lx / 2) or math.isclose(y, ly / 2))
                for p, q in itertools.permutations(positions, 2):
                    if grid == (4, 4):
                        continue   # four nodes off the lines, each the others' mirror image
                    for image in ((lx - p.xy[0], p.xy[1]), (p.xy[0], ly - p.xy[1]),
                                  (lx - p.xy[0], ly - p.xy[1])):
                        self.assertGreater(math.dist(image, q.xy), 1e-6)

    def test_a_coordinate_off_the_grid_is_moved_to_the_nearest_node_with_a_warning(self):
        data = models.small()
        data["source"][0]["positions"] = [[1.56, 0.95]]
        plan = make(data)
        self.assertEqual(plan.positions[0][0].node, plan.grid.node(6, 4))
        self.assertIn("source[1].positions[1]: (1.56, 0.95) m is off the grid: moved to node "
                      "49 at (1.5, 0.9) m", plan.warnings)


class Steps(unittest.TestCase):
    def test_time_step_and_record_length_follow_the_analyses(self):
        cases = (  # analysis, (dt ms, samples, steps) of the transient chain, power dt
            ({"impact": True}, (0.5, 2048, 2048), None),
            ({"impact": True, "vibration": True}, (0.5, 2048, 4000), None),
            ({"impact": True, "top_band": 1000.0}, (0.25, 2048, 2048), None),
            ({"vibration": True}, (0.5, None, 4000), None),
            ({"power": True}, (None, None, None), 0.1),
        )
        for analysis, sound, power in cases:
            data = models.small()
            data["analysis"] = analysis
            plan = make(data)
            with self.subTest(analysis=analysis):
                self.assertEqual((plan.sound_dt_ms, plan.samples, plan.sound_steps), sound)
                self.assertEqual(plan.power_dt_ms, power)
                short = [w for w in plan.warnings if w.startswith("analysis.top_band")]
                self.assertEqual(len(short), 1 if analysis.get("top_band") == 1000.0 else 0)


class Grid(unittest.TestCase):
    def example(self, **slab):
        data = models.small()
        data["slab"].update(length_x=6.0, length_y=4.8, thickness=0.18)
        data["slab"].pop("element_size")
        data["slab"].update(slab)
        data["screed"]["area"] = [0.0, 0.0, 6.0, 4.8]
        data["room"] = {"height": 2.7, "reverberation_time": 0.8}
        return data

    def test_the_grid_follows_the_bending_wavelength_at_the_top_band(self):
        plan = make(self.example())
        # concrete of 180 mm: 1.29 m at 708 Hz, a sixth of it 0.215 m
        self.assertAlmostEqual(plan.wavelength, 1.29, delta=0.005)
        self.assertEqual((plan.grid.nx, plan.grid.ny), (28, 24))
        self.assertFalse([w for w in plan.warnings if w.startswith("slab.element_size")])
        coarse = make(self.example(element_size=0.4))
        self.assertEqual((coarse.grid.nx, coarse.grid.ny), (16, 12))
        self.assertTrue([w for w in coarse.warnings if w.startswith(
            "slab.element_size: elements of 0.4 m are more than 1/6 of the slab's bending "
            "wavelength 1.29 m at 708 Hz")])

    def test_a_grid_beyond_the_capacity_is_the_finest_that_fits(self):
        plan = make(self.example(length_x=16.0, length_y=12.0))
        nodes = (plan.grid.nx + 1) * (plan.grid.ny + 1)
        self.assertLessEqual(nodes, 2400)
        self.assertLessEqual(10 * plan.grid.ny + 30, 700)
        self.assertTrue([w for w in plan.warnings if w.startswith(
            "slab.element_size: 1/6 of the bending wavelength 1.29 m at 708 Hz would need "
            "76 x 56 elements, beyond the programs' capacity")], plan.warnings)

    def test_room_modes_reach_the_top_band_within_the_capacity(self):
        plan = make(self.example())
        self.assertEqual(plan.room_modes, [25, 20, 12])
        for count, length in zip(plan.room_modes, (6.0, 4.8, 2.7)):
            self.assertGreaterEqual((count - 1) * 340.0 / (2.0 * length), 667.0)
        self.assertFalse([w for w in plan.warnings if w.startswith("room")])
        data = self.example()
        data["room"]["height"] = 3.2
        plan = make(data)
        nmx, nmy, nmz = plan.room_modes
        self.assertLessEqual(nmx * nmy * nmz, 6000)
        self.assertTrue([w for w in plan.warnings if w.startswith(
            "room: the room program's 6000 modes reach ")])


if __name__ == "__main__":
    unittest.main()
