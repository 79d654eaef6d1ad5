"""The install rules: the programs and the companion commands run from an install prefix,
started from a folder that is neither the source tree nor the build."""

import os
import shutil
import subprocess
import tempfile
import unittest

from tests import TOP

BUILD = os.environ.get("FLOORSTUDY_BUILD_DIR")


@unittest.skipUnless(BUILD, "FLOORSTUDY_BUILD_DIR names no build to install")
class Install(unittest.TestCase):
    def test_installed_commands_work_from_any_folder(self):
        scratch = tempfile.mkdtemp(prefix="floorstudy-install-")
        self.addCleanup(shutil.rmtree, scratch, True)
        prefix = os.path.join(scratch, "prefix")
        subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True,
                       capture_output=True, timeout=120)
        bin_dir = os.path.join(prefix, "bin")
        for command in ("platemodes", "platetrans", "roomspl", "panelpwl", "floorplot",
                        "floorstudy", "floormodel"):
            self.assertTrue(os.access(os.path.join(bin_dir, command), os.X_OK), command)
        self.assertTrue(os.access(os.path.join(bin_dir, "floorrate"), os.X_OK))
        self.assertFalse(os.path.exists(os.path.join(prefix, "lib", "floorsuite", "tests")))

        # A study somewhere else, run by the installed command alone: the programs are
        # found beside it, the package beside the launcher's real path.
        study = os.path.join(scratch, "study")
        os.makedirs(os.path.join(study, "base"))
        shutil.copy(os.path.join(TOP, "examples", "platemodes-small", "eigen-d.txt"),
                    os.path.join(study, "base"))
        with open(os.path.join(study, "study.toml"), "w") as handle:
            handle.write('[study]\nbase = "base"\nchain = ["platemodes"]\noutput = "out"\n'
                         '[[vary]]\nname = "nu"\nfile = "eigen-d.txt"\nline = 2\n'
                         'columns = [11, 20]\nvalues = [0.2, 0.25]\n')
        elsewhere = os.path.join(scratch, "elsewhere")
        os.makedirs(elsewhere)
        environment = {key: value for key, value in os.environ.items()
                       if key not in ("FLOORSTUDY_BIN", "PYTHONPATH")}
        environment["PATH"] = "/usr/bin:/bin"
        result = subprocess.run([os.path.join(bin_dir, "floorstudy"), "run",
                                 "../study/study.toml", "--jobs", "2"], cwd=elsewhere,
                                env=environment, capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(study, "out", "results.csv")) as handle:
            lines = handle.read().splitlines()
        self.assertEqual(len(lines), 3)
        self.assertTrue(lines[0].startswith("nu,status,f1_Hz,"))
        variant = os.path.join(study, "out", "nu=.25")
        result = subprocess.run([os.path.join(bin_dir, "floorplot"), variant], cwd=elsewhere,
                                env=dict(environment, MPLBACKEND="Agg",
                                         MPLCONFIGDIR=os.path.join(scratch, "mpl")),
                                capture_output=True, text=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(os.path.isfile(os.path.join(variant, "plots", "eigen-modes.png")))

        # A model run by the installed floormodel, which finds the programs beside it.
        with open(os.path.join(study, "slab.toml"), "w") as handle:
            handle.write('slab = { length_x = 3.0, length_y = 2.4, thickness = 0.15, '
                         'youngs_modulus = 30e9, poisson = 0.2, density = 2400, '
                         'supports = "simple", grid = [6, 4] }\n'
                         'damping = { ratio = 0.02, between = [15, 500] }\n'
                         'analysis = { modes = 2 }\n')
        result = subprocess.run([os.path.join(bin_dir, "floormodel"), "run",
                                 "../study/slab.toml", "../study/model"], cwd=elsewhere,
                                env=environment, capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("modes: ok", result.stdout)
        self.assertTrue(os.path.isfile(os.path.join(study, "model", "answers.json")))


if __name__ == "__main__":
    unittest.main()
