"""floorstudy on small studies run by the programs of the build (FLOORSTUDY_BIN)."""

import csv
import json
import math
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

from floorsuite.files.layout import deck_number
from floorsuite.study.study import field_text
from tests import DATA, TOP, command

BIN = os.environ.get("FLOORSTUDY_BIN", "")
HAVE_PROGRAMS = all(os.access(os.path.join(BIN, p), os.X_OK)
                    for p in ("platemodes", "platetrans", "roomspl", "panelpwl"))
needs_programs = unittest.skipUnless(HAVE_PROGRAMS, "FLOORSTUDY_BIN names no build's programs")


def plain_slab(thickness="150.000", nx=12, ny=8, modes=12):
    """A plain 3.0 m by 2.0 m concrete slab, simply supported, its face held in-plane along
    the edges (u along the edges parallel to X, v along those parallel to Y)."""
    nodes = (nx + 1) * (ny + 1)
    top = nodes - ny

    def span(label, first, steps, last, code):
        return "%-5s%5d%5d%5d%5d" % (label, first, steps, last, code)
    lines = ["PLAIN SLAB 3.0 X 2.0 M, SIMPLY SUPPORTED",
             "%10s%10s%10s%10s%5d%5d%5d%5d%5d%5d" % ("0.210E+06", "0.200", "2.400", thickness,
                                                     modes, 1, 0, 0, 0, 0),
             "%10s%10s%5d%5d%10s%5d" % ("3000.000", "2000.000", nx, ny, "0.001", 1),
             "9999    0",
             span("X=0", 1, ny, ny + 1, 1), span("X=A", top, ny, nodes, 1),
             span("Y=0", 1, nx, top, 10), span("HASIA", ny + 1, nx, nodes, 10),
             "HASIB    4    1%5d%5d%5d    0   11" % (ny + 1, top, nodes),
             span("X=0", 1, ny, ny + 1, 100), span("X=A", top, ny, nodes, 100),
             span("Y=0", 1, nx, top, 100), span("HASIA", ny + 1, nx, nodes, 100),
             "HASIB    0    0    0    0    0    0    0"]
    return "\n".join(lines) + "\n"


def vary(name, file, line, columns, values, group=None, kind=None):
    text = "[[vary]]\nname = %s\nfile = %s\nline = %d\ncolumns = [%d, %d]\nvalues = [%s]\n" % (
        json.dumps(name), json.dumps(file), line, columns[0], columns[1],
        ", ".join(repr(v) for v in values))
    if group:
        text += "group = %s\n" % json.dumps(group)
    if kind:
        text += "type = %s\n" % json.dumps(kind)
    return text


class Study:
    """A study folder: base decks, a study file, and runs of the command on it."""

    def __init__(self, test, decks, chain, entries, bin_dir=None):
        self.dir = tempfile.mkdtemp(prefix="floorstudy-")
        test.addCleanup(shutil.rmtree, self.dir, True)
        os.makedirs(os.path.join(self.dir, "base"))
        for name, text in decks.items():
            with open(os.path.join(self.dir, "base", name), "w") as handle:
                handle.write(text)
        self.path = os.path.join(self.dir, "study.toml")
        with open(self.path, "w") as handle:
            handle.write('[study]\nbase = "base"\nchain = %s\noutput = "out"\n'
                         % json.dumps(chain))
            handle.write("".join(entries))
        self.out = os.path.join(self.dir, "out")
        self.env = dict(os.environ, FLOORSTUDY_BIN=bin_dir or BIN)

    def start(self, *arguments):
        return subprocess.Popen(command("floorstudy", *arguments, self.path),
                                cwd=self.dir, env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)

    def run(self, *arguments, timeout=400):
        return subprocess.run(command("floorstudy", arguments[0], self.path, *arguments[1:]),
                              cwd=self.dir, env=self.env,
                              capture_output=True, text=True, timeout=timeout)

    def table(self):
        with open(os.path.join(self.out, "results.csv"), newline="") as handle:
            return list(csv.DictReader(handle))

    def text(self, name):
        with open(os.path.join(self.out, name)) as handle:
            return handle.read()


def dask_cluster(test, **environment):
    """The address of a Dask scheduler on the loopback with `floorstudy worker` as its two
    workers (with FLOORSTUDY_BIN and `environment` set), stopped when `test` ends."""
    try:
        import distributed
    except ImportError:
        test.skipTest("python3-distributed is not installed")
    cluster = distributed.LocalCluster(n_workers=0, processes=True, host="127.0.0.1",
                                       dashboard_address=None, protocol="tcp",
                                       silence_logs=50)
    test.addCleanup(cluster.close, timeout=30)
    client = distributed.Client(cluster)
    test.addCleanup(client.close)
    worker = subprocess.Popen(command("floorstudy", "worker", cluster.scheduler_address,
                                      "--nworkers", "2", "--nthreads", "1", "--no-dashboard"),
                              env=dict(os.environ, **dict({"FLOORSTUDY_BIN": BIN},
                                                          **environment)),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop():
        worker.terminate()
        worker.wait(timeout=60)
    test.addCleanup(stop)
    client.wait_for_workers(2, timeout=60)
    return cluster.scheduler_address


def example(name):
    folder = os.path.join(TOP, "examples", name)
    decks = {}
    for entry in sorted(os.listdir(folder)):
        if entry.endswith(".txt"):
            with open(os.path.join(folder, entry)) as handle:
                decks[entry] = handle.read()
    return decks


class FieldTexts(unittest.TestCase):
    def test_shortest_text_that_reads_back_to_the_same_float(self):
        cases = (  # value, width, kind, text expected
            (150.0, 10, "real", "      150."),
            (0.2, 10, "real", "        .2"),
            (2.1e5, 10, "real", "     2.1E5"),
            (123456.0, 10, "real", "   123456."),
            (2.1e5, 5, "real", "2.1E5"),
            (1.0e-9, 10, "real", "     1.E-9"),
            (1.0e-9, 4, "real", None),           # needs 5 columns
            (-0.00125, 7, "real", "-.00125"),
            (123456789.0, 10, "real", "123456790."),   # the float nearest the value
            (0.1, 3, "real", " .1"),
            (3, 5, "integer", "    3"),
            (123456, 5, "integer", None),
            (-1234, 5, "integer", "-1234"),
        )
        for value, width, kind, expected in cases:
            with self.subTest(value=value, width=width):
                text = field_text(value, width, kind)
                self.assertEqual(text, expected)
                if text is not None and kind == "real":
                    # The decks' own reading of the field gives the same 32-bit float,
                    # whatever number of implied decimals the field has.
                    import numpy as np
                    for digits in (0, 3):
                        self.assertEqual(np.float32(deck_number("F", text, digits)),
                                         np.float32(value))


class Refusals(unittest.TestCase):
    def test_a_value_that_does_not_fit_is_refused_before_any_run(self):
        cases = (
            (vary("thickness_mm", "eigen-d.txt", 2, (31, 40), [150.0, 1.2345678e-30]),
             "vary entry 1 (thickness_mm): 1.2345678e-30 does not fit columns 31-40"),
            (vary("modes", "eigen-d.txt", 2, (41, 45), [3, 123456]),
             "vary entry 1 (modes): 123456 does not fit columns 41-45"),
            (vary("modes", "eigen-d.txt", 2, (41, 45), [3, 2.5]),
             "vary entry 1 (modes): 2.5 is not an integer"),
            (vary("t", "eigen-d.txt", 99, (31, 40), [150.0]),
             "vary entry 1 (t): line 99 is not a line of eigen-d.txt"),
            (vary("t", "nothere.txt", 2, (31, 40), [150.0]),
             "vary entry 1 (t): the base folder holds no nothere.txt"),
            (vary("a", "eigen-d.txt", 2, (31, 40), [150.0, 160.0], group="g")
             + vary("b", "eigen-d.txt", 2, (11, 20), [0.2], group="g"),
             "group g zips entries of different lengths (a: 2, b: 1)"),
        )
        for entries, message in cases:
            with self.subTest(message=message):
                study = Study(self, {"eigen-d.txt": plain_slab()}, ["platemodes"], [entries],
                              bin_dir="/nonexistent")
                result = study.run("run")
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertNotIn("Traceback", result.stderr)
                self.assertFalse(os.path.exists(study.out))

    def test_unknown_chain_steps_and_options(self):
        for chain, message in ((["platemodes", "floorsing"], "chain: 'floorsing' is none of"),
                               (["platemodes --fast"], "platemodes takes no option --fast")):
            with self.subTest(chain=chain):
                study = Study(self, {"eigen-d.txt": plain_slab()}, chain, [])
                result = study.run("run")
                self.assertEqual(result.returncode, 2)
                self.assertIn(message, result.stderr)


@needs_programs
class ThicknessSeries(unittest.TestCase):
    """Bending frequencies of a plain slab scale as its thickness; in-plane modes do not."""

    def test_bending_frequencies_scale_with_the_thickness(self):
        study = Study(self, {"eigen-d.txt": plain_slab()}, ["platemodes"],
                      [vary("thickness_mm", "eigen-d.txt", 2, (31, 40), [150.0, 180.0, 200.0])])
        result = study.run("run", "--jobs", "2")
        self.assertEqual(result.returncode, 0, result.stderr)
        rows = study.table()
        self.assertEqual([row["thickness_mm"] for row in rows], ["150.0", "180.0", "200.0"])
        self.assertEqual({row["status"] for row in rows}, {"ok"})
        first = rows[0]
        # The first mode against the Kirchhoff plate, simply supported on all four edges:
        # f11 = pi/2 (1/a^2 + 1/b^2) sqrt(D / rho h), D = E h^3 / 12 (1 - nu^2).
        e, nu, rho, h = 0.21e6 * 1.0e4, 0.2, 2.4 * 1000.0 / 9.8, 0.150
        f11 = math.pi / 2.0 * (1.0 / 3.0 ** 2 + 1.0 / 2.0 ** 2) * math.sqrt(
            e * h ** 2 / (12.0 * (1.0 - nu ** 2) * rho))
        self.assertAlmostEqual(float(first["f1_Hz"]) / f11, 1.0, delta=0.01)
        for row in rows[1:]:
            ratio = float(row["thickness_mm"]) / 150.0
            for number in range(1, 5):
                name = "f%d_Hz" % number
                with self.subTest(t=row["thickness_mm"], mode=number):
                    self.assertAlmostEqual(float(row[name]) / (ratio * float(first[name])),
                                           1.0, delta=0.01)
        # The in-plane modes of the slab are marked apart, and at the same frequency in
        # every variant: they do not depend on the thickness.
        in_plane = [row["inplane_Hz"].split() for row in rows]
        self.assertTrue(all(in_plane), in_plane)
        self.assertTrue(set(in_plane[0]) & set(in_plane[1]) & set(in_plane[2]))
        for row, marked in zip(rows, in_plane):
            bending = {row["f%d_Hz" % n] for n in range(1, 11)}
            self.assertFalse(bending & set(marked))


@needs_programs
class Report(unittest.TestCase):
    def test_headlines_against_the_axes_of_the_study(self):
        # Thickness and iteration vectors vary together (one group, one axis), nu takes one
        # value; the base slab's q is varied along, so q is no axis of its own.
        study = Study(self, {"eigen-d.txt": plain_slab()}, ["platemodes"],
                      [vary("thickness_mm", "eigen-d.txt", 2, (31, 40), [150.0, 200.0, 250.0],
                            group="slab"),
                       vary("modes", "eigen-d.txt", 2, (41, 45), [10, 11, 12], group="slab"),
                       vary("nu", "eigen-d.txt", 2, (11, 20), [0.2])])
        self.assertEqual(study.run("run").returncode, 0)
        result = study.run("report", "--jobs", "2", timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(os.path.join(study.out, "plots"))),
                         ["headlines-thickness_mm___modes.png",
                          "headlines-thickness_mm___modes.svg"])
        page = study.text("report.html")
        self.assertIn("Axes: thickness_mm / modes (150. / 10, 200. / 11, 250. / 12).", page)
        self.assertIn("The same in every variant: nu = .2.", page)
        links = re.findall(r'<a href="([^"]+)">', page)
        variants = [link for link in links if link.endswith("/report.html")]
        self.assertEqual(len(variants), 3)
        for link in variants:
            self.assertTrue(os.path.isfile(os.path.join(study.out,
                                                        urllib.parse.unquote(link))), link)
        # The headline table: f1 to f3 beside the axes, the rest in the whole table only.
        headings = re.findall(r"<th>([^<]*)</th>", page.split("<h2>All columns</h2>")[0])
        self.assertEqual(headings, ["variant", "thickness_mm", "modes", "nu", "status",
                                    "f1", "f2", "f3"])
        # A page drawn is not drawn again while its folder is unchanged.
        stamp = os.path.getmtime(os.path.join(study.out, urllib.parse.unquote(variants[0])))
        self.assertEqual(study.run("report").returncode, 0)
        self.assertEqual(os.path.getmtime(os.path.join(study.out,
                                                       urllib.parse.unquote(variants[0]))),
                         stamp)

    def test_a_study_without_pictures(self):
        study = Study(self, {"eigen-d.txt": plain_slab()}, ["platemodes", "floorrate"], [])
        with open(study.path) as handle:
            text = handle.read()
        with open(study.path, "w") as handle:
            handle.write(text.replace("[study]\n", "[study]\npictures = false\n"))
        from floorsuite.study.study import load_study
        self.assertEqual(load_study(study.path).chain_text, ["platemodes", "floorrate --no-plots"])

    def test_a_study_in_64_bits(self):
        """precision = 64 runs every program step in 64 bits, and nothing else is a precision."""
        from floorsuite.study.study import StudyError, load_study
        study = Study(self, {"eigen-d.txt": plain_slab()}, ["platemodes", "floorrate"], [])
        with open(study.path) as handle:
            text = handle.read()
        for setting, chain in (("precision = 64", ["platemodes --precision=64", "floorrate"]),
                               ("precision = 32", ["platemodes", "floorrate"])):
            with open(study.path, "w") as handle:
                handle.write(text.replace("[study]\n", "[study]\n%s\n" % setting))
            self.assertEqual(load_study(study.path).chain_text, chain)
        for setting in ("precision = 16", "precision = true", 'precision = "64"'):
            with open(study.path, "w") as handle:
                handle.write(text.replace("[study]\n", "[study]\n%s\n" % setting))
            with self.assertRaisesRegex(StudyError, "precision must be 32 or 64"):
                load_study(study.path)


@needs_programs
class LocalAndCluster(unittest.TestCase):
    """Four variants of the transient chain: one table whoever runs them."""

    @classmethod
    def setUpClass(cls):
        cls.entries = [vary("thickness_mm", "respn-d.txt", 3, (31, 40), [150.0, 180.0]),
                       vary("alfa", "respn-d.txt", 6, (1, 10), [1.0, 2.0])]

    def study(self):
        return Study(self, example("transient-room"), ["platetrans", "roomspl"],
                     self.entries)

    def test_one_worker_four_workers_and_a_dask_cluster_give_one_table(self):
        one, four = self.study(), self.study()
        result = one.run("run", "--jobs", "1")
        self.assertEqual(result.returncode, 0, result.stderr)
        result = four.run("run", "--jobs", "4")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(one.text("results.csv"), four.text("results.csv"))
        self.assertEqual(one.text("results.json"), four.text("results.json"))
        rows = one.table()
        self.assertEqual(len(rows), 4)
        self.assertEqual({row["status"] for row in rows}, {"ok"})
        self.assertEqual(list(rows[0])[:3], ["thickness_mm", "alfa", "status"])
        for name in ("max_disp_um", "max_disp_node", "max_vel_cms", "max_acc_gal",
                     "spl_total_63_dB", "val_total_31.5_dB"):
            self.assertTrue(all(row[name] for row in rows), name)
        # A thicker slab moves less under the same impact.
        self.assertLess(float(rows[2]["max_disp_um"]), float(rows[0]["max_disp_um"]))

        cluster = dask_cluster(self)
        on_cluster = self.study()
        result = on_cluster.run("run", "--dask", cluster, timeout=400)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(one.text("results.csv"), on_cluster.text("results.csv"))
        self.assertEqual(one.text("results.json"), on_cluster.text("results.json"))
        # The files came back from the workers: each variant folder holds its reports.
        for row in json.loads(on_cluster.text("results.json"))["rows"]:
            folder = os.path.join(on_cluster.out, row["directory"])
            for name in ("respn-d.txt", "respn-r.txt", "sound-r.txt", "wave0.txt"):
                self.assertTrue(os.path.isfile(os.path.join(folder, name)), name)


@needs_programs
class Faults(unittest.TestCase):
    def test_a_broken_variant_fails_alone_with_its_diagnostic(self):
        # 101 iteration vectors are beyond the program's capacity of 100.
        study = Study(self, {"eigen-d.txt": plain_slab()}, ["platemodes"],
                      [vary("modes", "eigen-d.txt", 2, (41, 45), [6, 101, 8])])
        result = study.run("run", "--jobs", "2")
        self.assertEqual(result.returncode, 1)
        rows = study.table()
        self.assertEqual([row["status"] for row in rows][0::2], ["ok", "ok"])
        status = rows[1]["status"]
        self.assertTrue(status.startswith("platemodes failed (exit "), status)
        self.assertIn("eigen-d.txt", status)
        self.assertEqual(rows[1]["f1_Hz"], "")
        self.assertAlmostEqual(float(rows[0]["f1_Hz"]), float(rows[2]["f1_Hz"]), delta=0.1)
        # The failed variant keeps its folder and the console of its run.
        folder = os.path.join(study.out, "modes=101")
        self.assertTrue(os.path.isfile(os.path.join(folder, "floorstudy.log")))
        self.assertIn("modes=101: platemodes failed", result.stderr)

        # The study's page: the headline table with a link to every variant's own page,
        # then the whole table.  The bending frequencies of 6 and 8 iteration vectors are
        # the same: they are named, not drawn.
        result = study.run("report", timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        page = study.text("report.html")
        order = [page.index(text) for text in ("<h2>Results</h2>", "<h2>All columns</h2>")]
        self.assertEqual(order, sorted(order))
        self.assertIn('<tr class="failed"><td class="text"><a href="modes%3D101/report.html">'
                      'modes=101</a></td>', page)
        self.assertIn("The same in every variant: bending frequencies (Hz): f1 = %s;"
                      % rows[0]["f1_Hz"], page)
        self.assertNotIn("<h2>Variant", page)
        self.assertNotIn("<h2>Headline numbers against the axes</h2>", page)
        self.assertTrue(os.path.isfile(os.path.join(study.out, "modes=8", "plots",
                                                    "eigen-modes.png")))
        self.assertIn("eigen-modes", study.text(os.path.join("modes=8", "report.html")))

        # Every picture of every variant on one page, as the report was before.
        result = study.run("report", "--all-pictures", timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        page = study.text("report.html")
        order = [page.index(text) for text in ("<h2>Results</h2>", "<h2>Comparisons</h2>",
                                               "<h2>Variant modes=6</h2>",
                                               "<h2>Variant modes=101</h2>")]
        self.assertEqual(order, sorted(order))
        self.assertIn('<tr class="failed"><td class="text">modes=101</td>', page)
        self.assertIn('alt="vs-modes"', page)
        self.assertIn('alt="eigen-modes"', page)

    def test_the_status_holds_the_programs_diagnostic_not_its_last_warning(self):
        # The title, longer than the report prints, is warned of on standard error after
        # the diagnostic of the negative thickness on standard output.
        title = "PLAIN SLAB 3.0 X 2.0 M, SIMPLY SUPPORTED, WITH A TITLE TOO LONG FOR ITS REPORT"
        deck = plain_slab().replace("PLAIN SLAB 3.0 X 2.0 M, SIMPLY SUPPORTED", title)
        study = Study(self, {"eigen-d.txt": deck}, ["platemodes"],
                      [vary("thickness_mm", "eigen-d.txt", 2, (31, 40), [-150.0])])
        result = study.run("run")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(study.table()[0]["status"],
                         "platemodes failed (exit 1): eigen-d.txt, line 2, field plate "
                         "thickness: value -0.150E+03 is out of range, limit above 0")
        with open(os.path.join(study.out, "thickness_mm=-150.", "floorstudy.log")) as handle:
            self.assertIn("the title is longer than", handle.read())

    def test_an_interrupted_study_resumes_without_rerunning_finished_variants(self):
        # A stand-in for platemodes that copies a kept report, and waits on the second deck.
        kept = tempfile.mkdtemp(prefix="floorstudy-bin-")
        self.addCleanup(shutil.rmtree, kept, True)
        subprocess.run([os.path.join(BIN, "platemodes")], cwd=self.deck_folder(kept),
                       check=True, capture_output=True)
        stand_in = os.path.join(kept, "platemodes")
        with open(stand_in, "w") as handle:
            handle.write("#!/bin/sh\n"
                         "grep -q '  180\\.' eigen-d.txt && [ -n \"$SLOW\" ] && sleep 60\n"
                         "cp %s/deck/eigen-r.txt eigen-r.txt\n" % kept)
        os.chmod(stand_in, 0o755)
        study = Study(self, {"eigen-d.txt": plain_slab()}, ["platemodes"],
                      [vary("thickness_mm", "eigen-d.txt", 2, (31, 40), [150.0, 180.0])],
                      bin_dir=kept)
        study.env["SLOW"] = "1"
        process = study.start("run", "--jobs", "1")
        finished = os.path.join(study.out, "thickness_mm=150.", ".floorstudy.json")
        deadline = time.monotonic() + 60
        while not os.path.exists(finished) and time.monotonic() < deadline:
            time.sleep(0.05)
        time.sleep(0.3)     # the second variant is running now
        process.send_signal(signal.SIGINT)
        _, errors = process.communicate(timeout=30)
        self.assertEqual(process.returncode, 130, errors)
        self.assertIn("interrupted", errors)
        self.assertNotIn("Traceback", errors)
        with open(os.path.join(study.out, "thickness_mm=150.", "left-by-the-first-run"),
                  "w") as handle:
            handle.write("a variant run again would lose this file\n")

        del study.env["SLOW"]
        result = study.run("run", "--jobs", "1")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("1 of 2 variants already done (same decks): not run again",
                      result.stdout)
        self.assertTrue(os.path.exists(os.path.join(study.out, "thickness_mm=150.",
                                                    "left-by-the-first-run")))
        self.assertEqual([row["status"] for row in study.table()], ["ok", "ok"])
        # Changed decks are run again.
        with open(os.path.join(study.dir, "base", "eigen-d.txt"), "a") as handle:
            handle.write("\n")
        result = study.run("run")
        self.assertNotIn("already done", result.stdout)

    def test_a_study_asked_to_stop_ends_the_program_it_runs(self):
        # A stand-in for platemodes that tells its process number and waits.
        kept = tempfile.mkdtemp(prefix="floorstudy-bin-")
        self.addCleanup(shutil.rmtree, kept, True)
        told = os.path.join(kept, "pid")
        stand_in = os.path.join(kept, "platemodes")
        with open(stand_in, "w") as handle:
            handle.write("#!/bin/sh\necho $$ > %s.part && mv %s.part %s\nexec sleep 60\n"
                         % (told, told, told))
        os.chmod(stand_in, 0o755)
        for number in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=number):
                if os.path.exists(told):
                    os.remove(told)
                study = Study(self, {"eigen-d.txt": plain_slab()}, ["platemodes"],
                              [vary("thickness_mm", "eigen-d.txt", 2, (31, 40), [150.0])],
                              bin_dir=kept)
                process = study.start("run", "--jobs", "1")
                deadline = time.monotonic() + 60
                while not os.path.exists(told) and time.monotonic() < deadline:
                    time.sleep(0.05)
                with open(told) as handle:
                    program = int(handle.read())
                process.send_signal(number)
                _, errors = process.communicate(timeout=30)
                self.assertEqual(process.returncode, 128 + number, errors)
                self.assertIn("interrupted", errors)
                self.assertNotIn("Traceback", errors)
                with self.assertRaises(ProcessLookupError):
                    os.kill(program, 0)

    def deck_folder(self, kept):
        folder = os.path.join(kept, "deck")
        os.makedirs(folder)
        with open(os.path.join(folder, "eigen-d.txt"), "w") as handle:
            handle.write(plain_slab())
        return folder


class Pinning(unittest.TestCase):
    @unittest.skipUnless(len(os.sched_getaffinity(0)) >= 2, "one processor only")
    def test_each_worker_runs_on_its_own_share_of_the_processors(self):
        bin_dir = tempfile.mkdtemp(prefix="floorstudy-bin-")
        self.addCleanup(shutil.rmtree, bin_dir, True)
        report = os.path.join(DATA, "plain", "eigen-r.txt")
        stand_in = os.path.join(bin_dir, "platemodes")
        with open(stand_in, "w") as handle:
            handle.write("#!/bin/sh\nsed -n 's/^Cpus_allowed_list:\\s*//p' /proc/self/status"
                         " > cpus.txt\necho \"$FLOOR_THREADS\" > threads.txt\nsleep 0.2\n"
                         "cp %s eigen-r.txt\n" % report)
        os.chmod(stand_in, 0o755)
        study = Study(self, {"eigen-d.txt": plain_slab()}, ["platemodes"],
                      [vary("nu", "eigen-d.txt", 2, (11, 20), [0.15, 0.2, 0.25, 0.3])],
                      bin_dir=bin_dir)
        result = study.run("run", "--jobs", "2")
        self.assertEqual(result.returncode, 0, result.stderr)
        shares = set()
        for row in json.loads(study.text("results.json"))["rows"]:
            folder = os.path.join(study.out, row["directory"])
            with open(os.path.join(folder, "cpus.txt")) as handle:
                cpus = set()
                for part in handle.read().strip().split(","):
                    low, _, high = part.partition("-")
                    cpus.update(range(int(low), int(high or low) + 1))
            with open(os.path.join(folder, "threads.txt")) as handle:
                self.assertEqual(int(handle.read()), len(cpus))
            shares.add(frozenset(cpus))
        self.assertEqual(len(shares), 2, shares)
        first, second = shares
        self.assertFalse(first & second)
        self.assertEqual(first | second, set(os.sched_getaffinity(0)))


@needs_programs
class Ratings(unittest.TestCase):
    def test_floorrate_numbers_come_from_ratings_json(self):
        # A stand-in floorrate writing ratings.json in its documented form.
        bin_dir = tempfile.mkdtemp(prefix="floorstudy-bin-")
        self.addCleanup(shutil.rmtree, bin_dir, True)
        for program in ("platemodes",):
            os.symlink(os.path.join(BIN, program), os.path.join(bin_dir, program))
        ratings = {"room": {"bands_Hz": [63, 125, 250, 500, 1000, 2000],
                            "points": [{"x_m": 1.0, "LAFmax_dB": 55.5,
                                        "LFmax_dB": [60.0, None, 50.0, 1, 2, 3]}],
                            "LFmax_mean_dB": [60.0, 55.0, 50.0, 45.0, 40.0, 35.0],
                            "LiFmaxAW_dB": None, "notes": ["no 31.5 Hz band"]},
                   "vibration": {"points": [{"node": 143, "R": 12.5}]}}
        stand_in = os.path.join(bin_dir, "floorrate")
        with open(stand_in, "w") as handle:
            handle.write("#!/usr/bin/env python3\nimport json\njson.dump(%r, open("
                         "'ratings.json', 'w'))\n" % (ratings,))
        os.chmod(stand_in, 0o755)
        study = Study(self, {"eigen-d.txt": plain_slab()}, ["platemodes", "floorrate"],
                      [vary("thickness_mm", "eigen-d.txt", 2, (31, 40), [150.0])],
                      bin_dir=bin_dir)
        result = study.run("run")
        self.assertEqual(result.returncode, 0, result.stderr)
        row = json.loads(study.text("results.json"))["rows"][0]
        self.assertEqual(row["room.points[0].LAFmax_dB"], 55.5)
        self.assertEqual(row["room.points[0].LFmax_dB[1]"], None)
        self.assertEqual(row["room.LFmax_mean_dB[5]"], 35.0)
        self.assertEqual(row["vibration.points[0].R"], 12.5)
        self.assertIn("room.LiFmaxAW_dB", row)
        self.assertNotIn("room.bands_Hz[0]", row)
        self.assertNotIn("room.notes[0]", row)
        self.assertTrue(row["f1_Hz"])


if __name__ == "__main__":
    unittest.main()
