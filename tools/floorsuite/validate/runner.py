"""Running the programs: where they are, whether they take --precision 64, and one run of a
program in its own scratch folder.

Each run is one process in a folder of its own, on one thread (FLOOR_THREADS=1), so that
several run side by side; the programs give the same bits on any thread count.
"""

import concurrent.futures
import os
import shutil
import subprocess

PROGRAMS = ("platemodes", "platetrans", "roomspl", "panelpwl")


class ToolboxError(ValueError):
    """A program that cannot be found; the text is one line."""


class Toolbox:
    """The programs of one build (or of PATH) and the floorrate command of the source tree
    `root` (or of the bin folder, or of PATH)."""

    def __init__(self, root, bin_dir=None):
        self.paths = {}
        for name in PROGRAMS:
            path = os.path.join(bin_dir, name) if bin_dir else shutil.which(name)
            if not path or not os.access(path, os.X_OK):
                where = bin_dir or "PATH"
                raise ToolboxError("%s is not in %s (build the suite, or name its bin folder "
                                   "with --bin)" % (name, where))
            self.paths[name] = os.path.abspath(path)
        self.floorrate = self._floorrate(root, bin_dir)
        self.precisions = {name: self._precisions(path) for name, path in self.paths.items()}

    @staticmethod
    def _floorrate(root, bin_dir):
        in_tree = os.path.join(root, "tools", "floorrate", "floorrate")
        if os.path.isfile(in_tree):
            return [in_tree]
        for where in ([bin_dir] if bin_dir else []):
            path = os.path.join(where, "floorrate")
            if os.access(path, os.X_OK):
                return [path]
        path = shutil.which("floorrate")
        if path:
            return [path]
        raise ToolboxError("floorrate is neither in tools/floorrate nor on PATH")

    @staticmethod
    def _precisions(path):
        """(32,) or (32, 64): a program that lists --precision in its usage takes 64 bits."""
        try:
            usage = subprocess.run([path, "--help"], capture_output=True, text=True, timeout=30,
                                   stdin=subprocess.DEVNULL).stdout
        except (OSError, subprocess.SubprocessError):
            usage = ""
        return (32, 64) if "--precision" in usage else (32,)

    def command(self, program, precision):
        if program == "floorrate":
            return list(self.floorrate)
        command = [self.paths[program]]
        if precision == 64:
            command += ["--precision", "64"]
        return command


class Run:
    """One run of one program: its input files (name to text) and the program with its
    arguments.  key names it within its case."""

    def __init__(self, key, program, files, arguments=(), precisions=None, cost=1.0):
        self.key = key
        self.program = program
        self.files = files
        self.arguments = list(arguments)
        self.precisions = precisions     # None: every precision the program takes
        self.cost = cost                 # a rough measure of its run time, to start long runs first


class Outcome:
    """What one run left: its folder, exit status and console (standard output and error)."""

    def __init__(self, folder, status, console):
        self.folder = folder
        self.status = status
        self.console = console

    def path(self, name):
        return os.path.join(self.folder, name)

    @property
    def diagnostic(self):
        """The last console line, where a failed run says why."""
        lines = [line for line in self.console.splitlines() if line.strip()]
        return lines[-1].strip() if lines else "exit status %d" % self.status


def run_all(toolbox, jobs, scratch, planned):
    """Runs every (case name, Run, precision) of planned, jobs at a time; returns a dict
    (case name, run key, precision) -> Outcome."""
    def one(item):
        case, run, precision = item
        folder = os.path.join(scratch, case, run.key, str(precision))
        os.makedirs(folder, exist_ok=True)
        for name, text in run.files.items():
            with open(os.path.join(folder, name), "w", encoding="latin-1", newline="") as f:
                f.write(text)
        environment = dict(os.environ, FLOOR_THREADS="1", MPLBACKEND="Agg",
                           PYTHONDONTWRITEBYTECODE="1")
        environment.pop("FLOOR_PRECISION", None)
        command = toolbox.command(run.program, precision) + run.arguments
        done = subprocess.run(command, cwd=folder, capture_output=True, text=True,
                              stdin=subprocess.DEVNULL, env=environment)
        return item, Outcome(folder, done.returncode, done.stdout + done.stderr)

    outcomes = {}
    ordered = sorted(planned, key=lambda item: -item[1].cost * (3.0 if item[2] == 64 else 1.0))
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        for (case, run, precision), outcome in pool.map(one, ordered):
            outcomes[(case, run.key, precision)] = outcome
    return outcomes
