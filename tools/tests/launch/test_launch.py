"""The in-tree commands start a Python that has what they need, or say in one line why none
can; a virtual environment gets every command from one pip install."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from floorsuite.commands import COMMANDS
from tests import DATA, START, TOOLS

STUDY = os.path.join(DATA, "study")


def scratch(test):
    folder = tempfile.mkdtemp(prefix="floorsuite-launch-")
    test.addCleanup(shutil.rmtree, folder, True)
    return folder


def bare_python(folder):
    """A real Python 3 without numpy, scipy and matplotlib: a virtual environment of the
    system's Python that does not see its site packages (a copy of the interpreter, not a
    link to it)."""
    subprocess.run([sys.executable, "-m", "venv", "--without-pip", "--copies",
                    os.path.join(folder, "bare")], check=True, timeout=120)
    return os.path.join(folder, "bare", "bin", "python3")


def copy_study(into):
    os.makedirs(into)
    for name in os.listdir(STUDY):
        shutil.copy(os.path.join(STUDY, name), into)
    return into


class Launcher(unittest.TestCase):
    def test_a_first_python3_without_the_libraries(self):
        # The first python3 on PATH lacks numpy (as a pyenv or virtual environment may);
        # the command starts one that has it.
        folder = scratch(self)
        python = bare_python(folder)
        work = copy_study(os.path.join(folder, "study"))
        environment = dict(os.environ, PATH=os.path.dirname(python) + os.pathsep
                           + os.environ.get("PATH", ""))
        result = subprocess.run([os.path.join(TOOLS, "floorplot", "floorplot"), "."],
                                cwd=work, env=environment, capture_output=True, text=True,
                                timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("drew plots/rad-bands.png  (from rad-r.txt)",
                      result.stdout.splitlines())
        for name in COMMANDS:
            with self.subTest(command=name):
                result = subprocess.run([os.path.join(TOOLS, name, name), "--help"],
                                        env=environment, capture_output=True, text=True,
                                        timeout=60)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn("usage: %s" % name, result.stdout)

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("unshare"),
                         "needs root and unshare to stand a fake in for /usr/bin/python3")
    def test_no_python_that_can_says_so_in_one_line(self):
        # A copy of the launcher whose configured Python lacks the libraries, a system Python
        # that cannot start (a fake bound over /usr/bin/python3 in a mount namespace of its
        # own) and a python3 on PATH that is no Python at all.
        folder = scratch(self)
        home = os.path.join(folder, "home")
        os.makedirs(os.path.join(home, "floorplot"))
        for name in ("launch", "start.py", os.path.join("floorplot", "floorplot")):
            shutil.copy2(os.path.join(TOOLS, name), os.path.join(home, name))
        shutil.copytree(os.path.join(TOOLS, "floorsuite"), os.path.join(home, "floorsuite"))
        python = bare_python(folder)
        with open(os.path.join(home, "configured-python"), "w") as handle:
            handle.write(python + "\n")
        fakes = os.path.join(folder, "fakes")
        os.makedirs(fakes)
        for name, text in (("python3", "#!/bin/sh\necho 'not a python' >&2\nexit 9\n"),
                           ("system", "#!/bin/sh\nexit 127\n")):
            with open(os.path.join(fakes, name), "w") as handle:
                handle.write(text)
            os.chmod(os.path.join(fakes, name), 0o755)
        environment = dict(os.environ, PATH=fakes + ":/usr/bin:/bin")

        def run(*arguments):
            script = 'mount --bind "$1" /usr/bin/python3 && shift && exec "$@"'
            return subprocess.run(
                ["unshare", "-m", "sh", "-c", script, "sh", os.path.join(fakes, "system"),
                 os.path.join(home, "floorplot", "floorplot"), *arguments],
                env=environment, capture_output=True, text=True, timeout=120)

        # The configured Python comes first: it can show the usage, which needs nothing.
        result = run("--help")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("usage: floorplot", result.stdout)

        result = run(STUDY)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(result.stdout, "")
        lines = result.stderr.splitlines()
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertTrue(lines[0].startswith("floorplot: no Python here can run it: "), lines)
        tried = lines[0].split(": ", 2)[2].split("; ")
        self.assertEqual(tried, [
            "%s (configured): %s cannot import numpy, matplotlib (pip install numpy "
            "matplotlib into %s)" % (python, python, python),
            "/usr/bin/python3 (system): cannot run %s (exit 127)" % os.path.join(home,
                                                                                 "start.py"),
            "%s (current): not a python" % os.path.join(fakes, "python3")])

    def test_a_python_without_the_libraries_says_what_it_lacks_in_one_line(self):
        python = bare_python(scratch(self))
        cases = (  # arguments, what it lacks; none of them may end in a traceback
            (["floorstudy", "--help"], None),
            (["floorstudy", "run", "study.toml"], "numpy"),
            (["floorstudy", "report", "study.toml"], "numpy, matplotlib"),
            (["floorrate", "--no-plots", "."], "numpy, scipy"),
            (["floorrate", "."], "numpy, scipy, matplotlib"),
            (["floorplot", "."], "numpy, matplotlib"),
            (["floormodel", "--help"], None),
            (["floormodel", "write", "floor.toml", "out"], "numpy, scipy"),
        )
        for arguments, lacking in cases:
            with self.subTest(arguments=arguments):
                result = subprocess.run([python, START] + arguments, capture_output=True,
                                        text=True, timeout=60)
                self.assertNotIn("Traceback", result.stderr)
                if lacking is None:
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertIn("usage: %s" % arguments[0], result.stdout)
                    continue
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr, "%s: %s cannot import %s (pip install %s into "
                                 "%s)\n" % (arguments[0], python, lacking,
                                            lacking.replace(",", ""), python))


class VirtualEnvironment(unittest.TestCase):
    def test_one_pip_install_gives_every_command(self):
        build = os.environ.get("FLOORSUITE_BUILD_DIR")
        folder = tempfile.mkdtemp(prefix="floorsuite-venv-", dir=build)
        self.addCleanup(shutil.rmtree, folder, True)
        # The sources copied, so that the build leaves nothing in the source tree.
        source = os.path.join(folder, "source")
        shutil.copytree(os.path.join(TOOLS, "floorsuite"), os.path.join(source, "floorsuite"),
                        ignore=shutil.ignore_patterns("__pycache__"))
        shutil.copy(os.path.join(TOOLS, "pyproject.toml"), source)
        venv = os.path.join(folder, "venv")
        subprocess.run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", venv],
                       check=True, timeout=300)
        result = subprocess.run([os.path.join(venv, "bin", "pip"), "install", "--no-deps",
                                 "--no-build-isolation", "--no-index", source],
                                cwd=folder, capture_output=True, text=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        bin_dir = os.path.join(venv, "bin")
        work = copy_study(os.path.join(folder, "study"))
        environment = {key: value for key, value in os.environ.items()
                       if key not in ("PYTHONPATH", "VIRTUAL_ENV")}
        environment["PATH"] = "/usr/bin:/bin"      # the commands by their paths alone
        environment["MPLCONFIGDIR"] = os.path.join(folder, "mpl")
        for arguments, expected in (
                (["floorplot", "."], "drew plots/rad-bands.png  (from rad-r.txt)"),
                (["floorrate", "--no-plots", "."], ".: wrote ratings.txt and ratings.json"),
                (["floorstudy", "--help"], "usage: floorstudy run STUDY.toml [--jobs N] "
                                           "[--dask tcp://HOST:PORT] [--skip COMMAND]"),
                (["floormodel", "--help"], "usage: floormodel write MODEL.toml DIR")):
            with self.subTest(command=arguments[0]):
                result = subprocess.run([os.path.join(bin_dir, arguments[0])] + arguments[1:],
                                        cwd=work, env=environment, capture_output=True,
                                        text=True, timeout=300)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn(expected, result.stdout.splitlines())
                # The study's files come from several chains: floorrate warns that its
                # sound-d.txt and respn-d.txt disagree, and says nothing else.
                self.assertEqual([line for line in result.stderr.splitlines()
                                  if not line.startswith("floorrate: .: warning: ")], [])


if __name__ == "__main__":
    unittest.main()
