"""floorstudy against study files and runs meant to turn it against its user: paths out of the
study's folders, names and entries that would make the table wrong, unbounded studies, two
studies in one output, variants that never end and Dask workers that die."""

import importlib.util
import json
import os
import shutil
import signal
import stat
import subprocess
import tempfile
import time
import unittest

from tests import DATA, command
from tests.study.test_floorstudy import Study, dask_cluster, needs_programs, plain_slab, vary

HEAD = '[study]\nbase = "base"\nchain = ["platemodes"]\noutput = "out"\n'
THICKNESS = vary("t", "eigen-d.txt", 2, (31, 40), [150.0, 180.0])
REPORT = os.path.join(DATA, "plain", "eigen-r.txt")


def whole_deck(file, decks=("eigen-d.txt", "alt-d.txt"), values=None, name="slab"):
    text = "[[vary]]\nname = %s\nfile = %s\ndecks = %s\n" % (
        json.dumps(name), json.dumps(file), json.dumps(list(decks)))
    return text + ("values = %s\n" % values if values else "")


def snapshot(root):
    """Every entry below `root`: its kind, content or link target, and mode."""
    found = {}
    for folder, subfolders, names in os.walk(root):
        for name in subfolders + names:
            path = os.path.join(folder, name)
            status = os.lstat(path)
            if stat.S_ISLNK(status.st_mode):
                found[path] = ("link", os.readlink(path))
            elif stat.S_ISREG(status.st_mode):
                with open(path, "rb") as handle:
                    found[path] = ("file", handle.read(), status.st_mode)
            else:
                found[path] = ("folder", status.st_mode)
    return found


def stand_in(test, script, **names):
    """A folder holding a stand-in platemodes (a shell script), removed when `test` ends."""
    folder = tempfile.mkdtemp(prefix="floorstudy-bin-")
    test.addCleanup(shutil.rmtree, folder, True)
    path = os.path.join(folder, "platemodes")
    with open(path, "w") as handle:
        handle.write("#!/bin/sh\n" + script % dict(report=REPORT, **names))
    os.chmod(path, 0o755)
    return folder


def gone(pid, patience=15.0):
    """True once process `pid` has ended (waiting up to `patience` seconds)."""
    deadline = time.monotonic() + patience
    while time.monotonic() < deadline:
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return True
        time.sleep(0.05)
    return False


def read_pid(path, patience=60.0):
    deadline = time.monotonic() + patience
    while time.monotonic() < deadline:
        try:
            with open(path) as handle:
                text = handle.read()
            if text.endswith("\n"):
                return int(text)
        except OSError:
            pass
        time.sleep(0.05)
    raise AssertionError("%s was never written" % path)


def scratch(folder):
    """The scratch folders of floorstudy's tasks in a temporary directory."""
    return [name for name in os.listdir(folder) if name.startswith("floorstudy-")]


class HostileStudyFiles(unittest.TestCase):
    """Each study file is refused with one line before anything is written anywhere."""

    def test_each_is_refused_before_anything_is_written(self):
        def link(target, name):
            return lambda root: os.symlink(os.path.join(root, target), os.path.join(root, name))

        def variant_link(root):
            os.makedirs(os.path.join(root, "study", "out"))
            os.symlink(os.path.join(root, "outside"), os.path.join(root, "study", "out", "t=150."))
        hundred = [float(n) for n in range(100, 200)]
        cases = (  # what, study file (or the setup that makes it), arguments, status, message
            ("a whole deck's file climbing out", HEAD + whole_deck("../../outside/victim.txt"),
             (), 2, "vary entry 1 (slab): file '../../outside/victim.txt' is not a file name "
                    "of the base folder"),
            ("a whole deck's file absolute", HEAD + whole_deck("{root}/outside/victim.txt"),
             (), 2, "/outside/victim.txt' is not a file name of the base folder"),
            ("the output is the base", HEAD.replace('"out"', '"base"'), (), 2,
             "lies in the base folder"),
            ("the output inside the base", HEAD.replace('"out"', '"base/runs"'), (), 2,
             "lies in the base folder"),
            ("the output climbing out", HEAD.replace('"out"', '"../outside"'), (), 2,
             "output folder ../outside lies outside the study's folder"),
            ("the base climbing out", HEAD.replace('"base"', '"../outside"'), (), 2,
             "lies outside the study's folder"),
            ("a base deck linked out", (HEAD, link("outside/victim.txt", "study/base/rad-d.txt")),
             (), 2, "rad-d.txt is a link to"),
            ("a record of a run in the base", (HEAD, link("study/base/eigen-d.txt",
                                                          "study/base/.floorstudy.json")),
             (), 2, "holds .floorstudy.json, a name floorstudy keeps for its own record"),
            ("the output folder linked out", (HEAD, link("outside", "study/out")), (), 2,
             "output folder out lies outside the study's folder"),
            ("a variant folder linked out", (HEAD + THICKNESS, variant_link), (), 2,
             "/out/t=150. is a link; remove it"),
            ("the one variant folder would be the base",
             HEAD.replace('"out"', '"."'), (), 2, "would be or hold the base folder"),
            ("a name that is a column", HEAD + vary("directory", "eigen-d.txt", 2, (31, 40),
                                                    [150.0]),
             (), 2, "vary entry 1 (directory): directory names a column the table fills"),
            ("a name that is a status", HEAD + vary("status", "eigen-d.txt", 2, (31, 40),
                                                    [150.0]), (), 2, "names a column"),
            ("a name that is a rating", HEAD + vary("room.LiFmaxAW_dB", "eigen-d.txt", 2,
                                                    (31, 40), [150.0]), (), 2, "names a column"),
            ("overlapping fields", HEAD + THICKNESS + vary("q", "eigen-d.txt", 2, (36, 45),
                                                           [8, 9]),
             (), 2, "vary entries 1 (t) and 2 (q) both write columns 36-40 of eigen-d.txt "
                    "line 2"),
            ("one deck swapped twice", HEAD + whole_deck("eigen-d.txt")
             + whole_deck("eigen-d.txt", name="again"), (), 2,
             "vary entries 1 (slab) and 2 (again) both swap the whole of eigen-d.txt"),
            ("a field of a deck that is swapped in", HEAD + whole_deck("eigen-d.txt")
             + vary("t", "alt-d.txt", 2, (31, 40), [150.0]), (), 2,
             "alt-d.txt is one of the decks entry 1 (slab) swaps in as eigen-d.txt"),
            ("nan in an integer field", HEAD + vary("q", "eigen-d.txt", 2, (41, 45),
                                                    [float("nan")]),
             (), 2, "vary entry 1 (q): nan is not a finite number"),
            ("inf in a real field", HEAD + vary("t", "eigen-d.txt", 2, (31, 40), [float("inf")]),
             (), 2, "vary entry 1 (t): inf is not a finite number"),
            ("a file that is a number", HEAD + THICKNESS.replace('"eigen-d.txt"', "5"), (), 2,
             "vary entry 1 (t): file 5 is not a file name"),
            ("whole-deck values that are a date and a table",
             HEAD + whole_deck("eigen-d.txt", values="[1979-05-27, {a = 1}]"), (), 2,
             "value datetime.date(1979, 5, 27) is neither a text nor a finite number"),
            ("a negative time limit", HEAD.replace("[study]\n", "[study]\ntimeout = -1\n"), (),
             2, "timeout must be a number of seconds above 0, not -1"),
            ("a misspelt time limit", HEAD.replace("[study]\n", "[study]\ntimout = 60\n"), (),
             2, "[study] has no key timout (it takes base, chain, output, pictures, precision, "
                "timeout)"),
            ("a million variants", HEAD + "".join(vary(name, "eigen-d.txt", 2, columns, hundred)
                                                  for name, columns in (("t", (31, 40)),
                                                                        ("nu", (11, 20)),
                                                                        ("e", (1, 10)))),
             (), 2, "1000000 variants, more than the 10000 a study may have"),
            ("more variants than asked for", HEAD + THICKNESS, ("--max-variants", "1"), 2,
             "2 variants, more than the 1 a study may have"),
            ("a study file that is no text", b"[study]\nbase = \"\xff\"\n", (), 2,
             "not a TOML file: not UTF-8 text"),
            ("a time limit of nothing", HEAD, ("--timeout", "0"), 2,
             "--timeout 0: a number of seconds above 0"),
            ("a cluster that is no address", HEAD, ("--dask", "garbage"), 1,
             "cannot reach a Dask scheduler at garbage"),
        )
        for what, study, arguments, status, message in cases:
            if "--dask" in arguments and importlib.util.find_spec("distributed") is None:
                continue
            with self.subTest(what):
                root = tempfile.mkdtemp(prefix="floorstudy-hostile-")
                self.addCleanup(shutil.rmtree, root, True)
                os.makedirs(os.path.join(root, "study", "base"))
                os.makedirs(os.path.join(root, "outside"))
                for name in ("eigen-d.txt", "alt-d.txt"):
                    with open(os.path.join(root, "study", "base", name), "w") as handle:
                        handle.write(plain_slab())
                with open(os.path.join(root, "outside", "victim.txt"), "w") as handle:
                    handle.write("a file of the user's, outside the study\n")
                text, setup = study if isinstance(study, tuple) else (study, None)
                if setup:
                    setup(root)
                path = os.path.join(root, "study", "study.toml")
                with open(path, "wb") as handle:
                    handle.write(text if isinstance(text, bytes)
                                 else text.replace("{root}", root).encode())
                before = snapshot(root)
                result = subprocess.run(command("floorstudy", "run", path, *arguments),
                                        cwd=os.path.join(root, "study"), capture_output=True,
                                        text=True, timeout=60,
                                        env=dict(os.environ, FLOORSTUDY_BIN="/nonexistent"))
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertTrue(result.stderr.startswith("floorstudy: "), result.stderr)
                self.assertIn(message, result.stderr)
                self.assertEqual(snapshot(root), before)

    def test_a_device_as_study_file(self):
        result = subprocess.run(command("floorstudy", "run", "/dev/zero"), capture_output=True,
                                text=True, timeout=60)
        self.assertEqual((result.returncode, result.stderr),
                         (2, "floorstudy: /dev/zero: not a study file (not a regular file)\n"))


@needs_programs
class Confinement(unittest.TestCase):
    def test_copied_decks_keep_their_modes_and_links_in_the_base_are_copied_as_files(self):
        study = Study(self, {"eigen-d.txt": plain_slab()}, ["platemodes"], [])
        base = os.path.join(study.dir, "base")
        os.chmod(os.path.join(base, "eigen-d.txt"), 0o600)
        os.symlink("eigen-d.txt", os.path.join(base, "same-d.txt"))
        result = study.run("run")
        self.assertEqual(result.returncode, 0, result.stderr)
        variant = os.path.join(study.out, "base")
        for name in ("eigen-d.txt", "same-d.txt"):
            status = os.lstat(os.path.join(variant, name))
            self.assertTrue(stat.S_ISREG(status.st_mode), name)
            self.assertEqual(stat.S_IMODE(status.st_mode), 0o600, name)
        self.assertEqual(study.table()[0]["status"], "ok")

    def test_a_folder_floorstudy_did_not_make_is_not_cleared(self):
        study = Study(self, {"eigen-d.txt": plain_slab()}, ["platemodes"], [THICKNESS])
        kept = os.path.join(study.out, "t=150.", "thesis.tex")
        os.makedirs(os.path.dirname(kept))
        with open(kept, "w") as handle:
            handle.write("not a file of any run\n")
        result = study.run("run")
        self.assertEqual(result.returncode, 1)
        rows = study.table()
        self.assertTrue(rows[0]["status"].startswith("cannot write the variant's folder: "),
                        rows[0]["status"])
        self.assertEqual(rows[1]["status"], "ok")
        self.assertTrue(os.path.isfile(kept))


    def test_a_table_whose_row_names_a_folder_out_of_the_output_is_not_drawn(self):
        study = Study(self, {"eigen-d.txt": plain_slab()}, ["platemodes"], [THICKNESS])
        self.assertEqual(study.run("run").returncode, 0)
        path = os.path.join(study.out, "results.json")
        with open(path) as handle:
            table = json.load(handle)
        table["rows"][1]["directory"] = "../../victim"
        with open(path, "w") as handle:
            json.dump(table, handle)
        result = study.run("report")
        self.assertEqual((result.returncode, result.stderr), (
            2, "floorstudy: %s: row folder '../../victim' is not a variant folder in %s\n"
            % (path, study.out)))
        self.assertFalse(os.path.exists(os.path.join(study.out, "report.html")))


class Limits(unittest.TestCase):
    def test_a_second_study_into_the_same_output_is_refused_at_once(self):
        # The stand-in holds the first study until the test lets it go.
        release = tempfile.mkdtemp(prefix="floorstudy-release-")
        self.addCleanup(shutil.rmtree, release, True)
        bin_dir = stand_in(self, "while [ ! -e %(release)s/go ]; do sleep 0.05; done\n"
                                 "cp %(report)s eigen-r.txt\n", release=release)
        first = Study(self, {"eigen-d.txt": plain_slab()}, ["platemodes"], [THICKNESS],
                      bin_dir=bin_dir)
        second = os.path.join(first.dir, "second.toml")
        with open(second, "w") as handle:
            handle.write(HEAD + vary("nu", "eigen-d.txt", 2, (11, 20), [0.25]))
        process = first.start("run", "--jobs", "1")
        self.addCleanup(process.kill)
        read_log = os.path.join(first.out, "t=150.", "floorstudy.log")
        deadline = time.monotonic() + 60
        while not os.path.exists(read_log) and time.monotonic() < deadline:
            time.sleep(0.05)
        for arguments in (("run", second), ("report", first.path)):
            with self.subTest(arguments[0]):
                result = subprocess.run(command("floorstudy", *arguments), cwd=first.dir,
                                        env=first.env, capture_output=True, text=True,
                                        timeout=30)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr,
                                 "floorstudy: %s: another floorstudy run or report is writing "
                                 "into this output folder; wait until it ends, or give this "
                                 "study another output\n" % first.out)
        self.assertFalse(os.path.exists(os.path.join(first.out, "nu=.25")))
        open(os.path.join(release, "go"), "w").close()
        output, errors = process.communicate(timeout=60)
        self.assertEqual(process.returncode, 0, errors)
        self.assertEqual([row["status"] for row in first.table()], ["ok", "ok"])
        self.assertIn("plan: 2 of 2 variants to run, 1 at a time, into %s" % first.out, output)
        self.assertIn("the first variant took ", output)
        self.assertIn(": the 1 left need about ", output)

    def test_a_variant_past_its_time_limit_is_ended_with_its_processes(self):
        # At 180 mm the stand-in starts a child that would outlive it, and waits for it.
        bin_dir = stand_in(self, "if grep -q '  180\\.' eigen-d.txt; then\n"
                                 "  sleep 300 & echo $! > child.pid; wait; fi\n"
                                 "cp %(report)s eigen-r.txt\n")
        study = Study(self, {"eigen-d.txt": plain_slab()}, ["platemodes"], [THICKNESS],
                      bin_dir=bin_dir)
        with open(study.path) as handle:
            text = handle.read()
        with open(study.path, "w") as handle:   # the command line's limit wins
            handle.write(text.replace("[study]\n", "[study]\ntimeout = 600\n"))
        result = study.run("run", "--timeout", "1")
        self.assertEqual(result.returncode, 1)
        rows = study.table()
        self.assertEqual(rows[0]["status"], "ok")
        self.assertEqual(rows[1]["status"], "timeout: platemodes still running after 1 s; "
                                            "ended with its processes")
        self.assertIn("t=180.: timeout: platemodes still running", result.stderr)
        self.assertTrue(gone(read_pid(os.path.join(study.out, "t=180.", "child.pid"))))


class WorkerTask(unittest.TestCase):
    """A task checks on the worker what it is given: it writes nothing outside its scratch
    folder, runs no command but a step of a study, and leaves no scratch folder."""

    def test_a_task_that_would_write_out_or_run_another_command_is_refused(self):
        from floorsuite.study.chain import ChainError, run_remote
        temporary = tempfile.mkdtemp(prefix="floorstudy-worker-")
        self.addCleanup(shutil.rmtree, temporary, True)
        self.addCleanup(setattr, tempfile, "tempdir", tempfile.tempdir)
        tempfile.tempdir = temporary
        deck = {"eigen-d.txt": plain_slab().encode()}
        cases = (  # files, chain, fault
            ({"../escaped.txt": b"out of the scratch folder\n"}, [("platemodes", [])], OSError),
            ({os.path.join(temporary, "escaped.txt"): b"an absolute path\n"},
             [("platemodes", [])], OSError),
            (deck, [("sh", ["-c", "echo > %s/escaped.txt" % temporary])], ChainError),
            (deck, [("platemodes", ["--fast"])], ChainError),
        )
        for files, chain, fault in cases:
            with self.subTest(chain=chain, files=list(files)):
                with self.assertRaises(fault):
                    run_remote({"files": files, "modes": {}, "chain": chain, "timeout": None})
                self.assertEqual(os.listdir(temporary), [])


class ClusterFaults(unittest.TestCase):
    """On a Dask cluster: a worker killed while it runs a variant, and a variant past its
    time limit."""

    def test_a_killed_worker_and_a_variant_past_its_time(self):
        hold = tempfile.mkdtemp(prefix="floorstudy-hold-")
        self.addCleanup(shutil.rmtree, hold, True)
        temporary = os.path.join(hold, "tmp")
        os.makedirs(temporary)
        # The first variant to start is held until its worker is killed; the others write a
        # subfolder and a report of their own mode.  999 mm runs past any time limit.
        bin_dir = stand_in(self, "if grep -q '  999\\.' eigen-d.txt; then\n"
                                 "  echo $$ > %(hold)s/late.pid; exec sleep 300; fi\n"
                                 "if mkdir %(hold)s/first 2>/dev/null; then\n"
                                 "  echo $PPID > %(hold)s/first/worker\n"
                                 "  echo $$ > %(hold)s/first/pid; exec sleep 300; fi\n"
                                 "mkdir plots && echo picture > plots/modes.txt\n"
                                 "cp %(report)s eigen-r.txt && chmod 600 eigen-r.txt\n",
                           hold=hold)
        address = dask_cluster(self, FLOORSTUDY_BIN=bin_dir, TMPDIR=temporary)
        study = Study(self, {"eigen-d.txt": plain_slab()}, ["platemodes"],
                      [vary("t", "eigen-d.txt", 2, (31, 40), [150.0, 160.0, 170.0])],
                      bin_dir=bin_dir)
        os.chmod(os.path.join(study.dir, "base", "eigen-d.txt"), 0o640)
        process = study.start("run", "--dask", address)
        self.addCleanup(process.kill)
        os.kill(read_pid(os.path.join(hold, "first", "worker")), signal.SIGKILL)
        output, errors = process.communicate(timeout=120)
        self.assertEqual(process.returncode, 0, errors)
        table = json.loads(study.text("results.json"))
        self.assertEqual([(row["directory"], row["status"]) for row in table["rows"]],
                         [("t=150.", "ok"), ("t=160.", "ok"), ("t=170.", "ok")])
        for row in table["rows"]:
            folder = os.path.join(study.out, row["directory"])
            with open(os.path.join(folder, "plots", "modes.txt")) as handle:
                self.assertEqual(handle.read(), "picture\n")
            self.assertEqual(stat.S_IMODE(os.stat(os.path.join(folder, "eigen-r.txt")).st_mode),
                             0o600)
            self.assertEqual(stat.S_IMODE(os.stat(os.path.join(folder, "eigen-d.txt")).st_mode),
                             0o640)
        # The killed worker's program was ended, and its scratch folder removed.
        self.assertTrue(gone(read_pid(os.path.join(hold, "first", "pid"))))

        late = Study(self, {"eigen-d.txt": plain_slab()}, ["platemodes"],
                     [vary("t", "eigen-d.txt", 2, (31, 40), [150.0, 999.0])], bin_dir=bin_dir)
        result = late.run("run", "--dask", address, "--timeout", "1")
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual([row["status"] for row in late.table()],
                         ["ok", "timeout: platemodes still running after 1 s; ended with its "
                                "processes"])
        self.assertTrue(gone(read_pid(os.path.join(hold, "late.pid"))))
        deadline = time.monotonic() + 15
        while scratch(temporary) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(scratch(temporary), [])


if __name__ == "__main__":
    unittest.main()
