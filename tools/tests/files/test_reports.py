"""Report and deck parsers against small reports laid out exactly as the programs write them.

Every number is compared with the text printed in the fixture: the parsers must give back
what the report says, digit for digit.
"""

import math
import os
import shutil
import tempfile
import unittest

from floorsuite.files import accwork, decks, diagnostics, reports
from floorsuite.files.layout import EndOfRecords, FieldError
from tests import DATA

STUDY = os.path.join(DATA, "study")
WIDE = os.path.join(DATA, "wide")


def study(name):
    return os.path.join(STUDY, name)


class Scratch(unittest.TestCase):
    """A temporary directory with edited copies of the fixtures."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="floorplot-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def edited(self, name, line, old, new, source=STUDY):
        """A copy of a fixture with one text replaced on one line (from 1)."""
        with open(os.path.join(source, name), "rb") as handle:
            lines = handle.read().split(b"\r\n")
        self.assertIn(old.encode(), lines[line - 1])
        lines[line - 1] = lines[line - 1].replace(old.encode(), new.encode(), 1)
        path = os.path.join(self.dir, name)
        with open(path, "wb") as handle:
            handle.write(b"\r\n".join(lines))
        return path


class EigenReport(Scratch):
    def test_modes_frequencies_and_maps(self):
        report = reports.read_eigen_report(study("eigen-r.txt"))
        self.assertEqual(report.title, "FIXTURE SLAB 4 BY 2, GRADED X")
        self.assertEqual((report.nx, report.ny), (4, 2))
        self.assertEqual((report.x_length, report.y_length), (4.0, 2.0))
        self.assertTrue(report.converged)
        # Frequencies from the table (two decimals), not the map headings (one).
        self.assertEqual([m.frequency_text for m in report.modes], ["12.35", "20.50", "31.25"])
        self.assertEqual([m.frequency for m in report.modes], [12.35, 20.5, 31.25])
        # Rows as printed, top row (largest y) last after turning to y upwards.
        self.assertEqual(report.modes[1].shape, [[0.0, 0.6, 1.0, 0.9, 0.0],
                                                 [0.0, 0.0, 0.0, 0.0, 0.0],
                                                 [0.0, -0.6, -1.0, -0.9, 0.0]])

    def test_rows_beyond_thirty_nodes_and_a_second_frequency_block(self):
        report = reports.read_eigen_report(os.path.join(WIDE, "eigen-r.txt"))
        self.assertEqual((report.nx, report.ny, len(report.modes)), (30, 1, 12))
        self.assertEqual(report.modes[10].frequency_text, "110.12")
        self.assertEqual(report.modes[11].frequency, 120.12)
        first = report.modes[0].shape
        self.assertEqual([len(row) for row in first], [31, 31])
        self.assertEqual(first[0][:4], [0.0, 0.1, 0.21, 0.31])
        self.assertEqual((first[0][15], first[0][30]), (1.0, 0.0))

    def test_each_frequency_from_the_finer_of_table_and_eigenvalue(self):
        # Mode 1 at 0.42 Hz reads better from λ = 0.700E+01 (three digits, of which f keeps
        # half the relative rounding) than from F8.2; mode 3 at 31.25 Hz better from the table.
        path = self.edited("eigen-r.txt", 30, "   12.35", "    0.42")
        with open(path, "rb") as handle:
            lines = handle.read().split(b"\r\n")
        lines[18] = lines[18].replace(b"0.602E+04", b"0.700E+01")
        with open(path, "wb") as handle:
            handle.write(b"\r\n".join(lines))
        first, _, third = reports.read_eigen_report(path).modes
        self.assertEqual((first.eigenvalue, first.eigenvalue_text), (7.0, "0.700E+01"))
        self.assertAlmostEqual(first.finest_frequency, 7.0 ** 0.5 / (2.0 * math.pi), places=12)
        self.assertEqual(third.finest_frequency, 31.25)

    def test_a_report_of_a_run_that_stopped_before_its_results(self):
        with open(study("eigen-r.txt"), "rb") as handle:
            head = handle.read().split(b"\r\n")[:20]
        path = os.path.join(self.dir, "eigen-r.txt")
        with open(path, "wb") as handle:
            handle.write(b"\r\n".join(head) + b"\r\n")
        with self.assertRaisesRegex(reports.ReportError, "no mode maps"):
            reports.read_eigen_report(path)

    def test_a_map_cut_short_names_the_file(self):
        with open(study("eigen-r.txt"), "rb") as handle:
            lines = handle.read().split(b"\r\n")
        path = os.path.join(self.dir, "eigen-r.txt")
        with open(path, "wb") as handle:
            handle.write(b"\r\n".join(lines[:59]) + b"\r\n")
        with self.assertRaisesRegex(EndOfRecords, "eigen-r.txt ends at line 59"):
            reports.read_eigen_report(path)

    def test_a_damaged_map_value_names_line_and_columns(self):
        path = self.edited("eigen-r.txt", 60, "  0.60", "  0.6x")
        with self.assertRaisesRegex(FieldError, r"eigen-r.txt, line 60, columns 12-16: ' 0.6x'"):
            reports.read_eigen_report(path)


class ProgramWarnings(unittest.TestCase):
    def test_in_plane_modes_as_platemodes_names_them(self):
        console = ("warning: eigen-r.txt: mode 12 (0.190E+03 Hz) is an in-plane mode: 1.000 of "
                   "its kinetic energy lies in the in-plane displacements u, v; ...\n"
                   "warning: eigen-r.txt: mode 3 (0.5E+02 Hz) is not converged: ...\n"
                   "warning: eigen-r.txt: mode 14 (238.1 Hz) is an in-plane mode: 0.97 of ...\n")
        self.assertEqual(diagnostics.in_plane_modes(console), [12, 14])


class RespnReport(unittest.TestCase):
    def test_tables_and_distribution_grids(self):
        report = reports.read_respn_report(study("respn-r.txt"))
        self.assertEqual(report.title, "FIXTURE FLOATING FLOOR")
        # The first division line is the lower slab's, not the upper slab's 2 by 1.
        self.assertEqual((report.nx, report.ny), (4, 2))
        self.assertEqual((report.time_pitch_ms, report.steps), (1.0, 8))
        # 123456.78 gal does not fit F8.2 and prints as asterisks.
        self.assertEqual(report.maximum, {"value": [12.34, 0.5, None],
                                          "time": [5.0, 3.0, 2.0], "node": [8, 8, 1]})
        self.assertEqual(report.rms, {"node": [8, 8, 1], "value": [4.12345, 0.21, 12.5],
                                      "mean": [1.5, 0.07, 3.25]})
        # Titles quote the tables as printed.
        self.assertEqual(report.printed["maximum"]["value"], ["12.34", "0.50", "********"])
        self.assertEqual(report.printed["rms"]["value"], ["4.12345", "0.21000", "12.50000"])
        self.assertEqual(sorted(report.grids), sorted(key for key, _, _ in reports.RESPN_GRIDS))
        self.assertEqual(report.grids["max-displacement"][1], [0.0, 0.71, 1.0, 0.71, 0.0])
        self.assertEqual(report.grids["displacement-mode"][1], [0.01, -0.7, -1.0, -0.7, 0.01])
        self.assertEqual(report.grids["displacement-mode"][2], [0.02] * 5)
        # Node 1 (x = 0, y = 0) is the first value of the last printed row.
        self.assertEqual(report.grids["rms-acceleration"][0], [1.0, 0.49, 0.7, 0.49, 0.0])

    def test_grid_rows_beyond_thirty_nodes(self):
        report = reports.read_respn_report(os.path.join(WIDE, "respn-r.txt"))
        self.assertEqual((report.nx, report.ny), (30, 1))
        for grid in report.grids.values():
            self.assertEqual([len(row) for row in grid], [31, 31])
        self.assertEqual(report.grids["rms-acceleration"][0][0], 1.0)


class WaveFile(unittest.TestCase):
    def test_histories_as_printed(self):
        wave = reports.read_wave(study("wave0.txt"), 2)
        self.assertEqual(wave.points, 2)
        acc, vel, dis = wave.histories[0]
        self.assertEqual(len(acc), 8)
        self.assertEqual((acc[0], vel[0], dis[0]), (-0.1545, 0.4635e-03, 0.1391e-05))
        self.assertEqual(wave.histories[1][2][:2], [0.6953e-06, 0.1323e-05])

    def test_points_from_the_record_length_without_a_deck(self):
        self.assertEqual(reports.read_wave(study("wave0.txt")).points, 2)


class AccworkFile(Scratch):
    def test_node_histories_as_printed(self):
        path = os.path.join(self.dir, "accwork0")
        with open(path, "w") as handle:
            handle.write(" 0.123E-01-0.450E+01 0.000E+00\n 0.100E+01 0.200E-02 0.300E+03\n")
        histories = accwork.read_accwork(path, 2).histories
        self.assertEqual(histories, [[0.0123, 1.0], [-4.5, 0.002]])
        with open(path, "w") as handle:
            handle.write(" 0.123E-01**********\n")
        with self.assertRaisesRegex(reports.ReportError, "accwork0, line 1: node value 2"):
            accwork.read_accwork(path, 2)


class SoundReport(unittest.TestCase):
    def test_both_parts(self):
        report = reports.read_sound_report(study("sound-r.txt"))
        self.assertEqual(report.title, "FIXTURE ROOM BELOW")
        self.assertEqual(len(report.elements), 8)
        self.assertEqual(report.elements[0], [61.0, 63.5, 66.1, 68.6, 71.1, 73.6])
        self.assertEqual(report.elements[7][5], 80.6)
        self.assertEqual(report.element_total, [66.1, 68.6, 71.1, 73.6, 76.1, 78.6])
        self.assertEqual((report.unconverged, report.room_modes), (0, 125))
        self.assertEqual(report.points[0], [45.2, 50.0, 48.0, 40.0, 35.5, 30.0])
        self.assertTrue(math.isnan(report.points[1][5]))   # printed as asterisks
        self.assertEqual(report.point_total, [46.2, 51.1, 47.1, 40.5, 34.4, 27.0])
        self.assertEqual(report.point_xyz, [(1.0, 1.5, 1.2), (3.5, 2.0, 1.2)])
        self.assertEqual(report.point_xyz_text[1], ("3.500", "2.000", "1.200"))
        self.assertEqual(report.element_total_text[0], "66.1")


class RadReports(unittest.TestCase):
    def test_band_tables(self):
        report = reports.read_rad_report(study("rad-r.txt"))
        self.assertEqual(report.title, "FIXTURE RADIATION")
        self.assertEqual(report.condition, [1024, 513, 1.0, 1.024, 0.977])
        self.assertEqual(report.centres, [25, 31.5, 40, 50, 63, 80, 100, 125, 160, 200, 250,
                                          315, 400, 500, 630, 800, 1000, 1250, 1600, 2000,
                                          2500, 3150, 4000, 5000])
        self.assertEqual(report.levels["Rad"][:3], [0.0, -19.1, -18.2])
        self.assertEqual(report.levels["Vel"][23], -68.5)
        self.assertEqual(report.levels["PWL"][5:8], [35.01, 36.01, 37.01])
        self.assertEqual(report.levels["Acc"][22], 67.5)
        self.assertTrue(math.isnan(report.levels["Acc"][23]))

    def test_efficiency_table(self):
        table = reports.read_radfil(study("radfil.txt"))
        self.assertEqual(table.frequency, [39.06, 78.12, 117.19, 156.25, 195.31])
        self.assertEqual(table.sigma_p[:2], [0.001, 0.004])
        self.assertEqual(table.deviation, [10.0] * 5)
        self.assertEqual(table.sigma_t[4], 0.0275)
        self.assertEqual(table.sigma_s[4], 0.0225)
        self.assertEqual(table.sigma_m[:2], [0.0002, -0.0092])


class Decks(Scratch):
    def test_graded_grids_in_millimetres_and_metres(self):
        expected = [0.0, 0.75, 1.5, 2.75, 4.0]
        # one width without its point
        eigen = decks.read_eigen_deck(study("eigen-d.txt")).need("grid").grid
        self.assertEqual((eigen.x, eigen.y), (expected, [0.0, 1.0, 2.0]))
        self.assertEqual(decks.read_sound_deck(study("sound-d.txt")).need("grid").grid.x,
                         expected)
        rad = decks.read_rad_deck(study("rad-d.txt")).need("grid").grid
        self.assertEqual((rad.x, rad.y), ([0.0, 1.0, 2.0, 3.0, 4.0], [0.0, 1.0, 2.0]))

    def test_transient_deck_read_through_to_the_output_points(self):
        # Upper slab, region, width groups, all three labelled lists, a connection list,
        # a section type and a beam of two rectangles stand before record 14.
        deck = decks.read_respn_deck(study("respn-d.txt")).need("points")
        self.assertEqual(deck.grid.x, [0.0, 0.75, 1.5, 2.75, 4.0])
        self.assertEqual((deck.time_pitch_ms, deck.steps, deck.points), (1.0, 8, [8, 5]))
        self.assertEqual(deck.grid.node_xy(8), (1.5, 1.0))

    def test_point_counts_as_wave0_writes_them(self):
        record = "      1.40      1.00    8    1    2    8    5    0    0    0"
        for count, points in (("    7", [8]), ("    0", []), ("    1", [8])):
            with self.subTest(count=count):
                path = self.edited("respn-d.txt", 26, record,
                                   record[:30] + count + record[35:])
                self.assertEqual(decks.read_respn_deck(path).need("points").points, points)

    def test_a_malformed_deck_field_names_line_and_columns(self):
        path = self.edited("respn-d.txt", 5, "    4000.0", "    40O0.0")
        deck = decks.read_respn_deck(path)
        for part in ("grid", "points", "structure"):
            with self.assertRaisesRegex(FieldError, r"respn-d.txt, line 5, columns 1-10"):
                deck.need(part)

    def test_a_list_without_its_closing_label(self):
        # The records after it are read into the list until one does not fit its layout;
        # the grid read before it is kept.
        path = self.edited("respn-d.txt", 18, "OWARI", "owari")
        deck = decks.read_respn_deck(path)
        self.assertEqual(deck.need("grid").grid.x, [0.0, 0.75, 1.5, 2.75, 4.0])
        for part in ("points", "structure"):
            with self.assertRaises((FieldError, EndOfRecords)):
                deck.need(part)

    def test_groups_that_do_not_cover_the_grid(self):
        # The grid alone is lost: the walk goes on through the structure.
        path = self.edited("eigen-d.txt", 4, " 2 2 2", " 2 2 1")
        deck = decks.read_eigen_deck(path)
        with self.assertRaisesRegex(decks.DeckError, "column groups cover 3 of 4 columns"):
            deck.need("grid")
        self.assertTrue(deck.need("structure").supports)


if __name__ == "__main__":
    unittest.main()
