"""The models of docs/models.md: each a model that floormodel plans without a fault, the one
of examples/model-floor shown as its file is, and that example's decks checked."""

import os
import re
import shutil
import subprocess
import tempfile
import tomllib
import unittest

from floorsuite.model.format import parse_model
from floorsuite.model.plan import make_plan
from tests import TOP, command
from tests.model.test_decks import check, needs_programs

PAGE = os.path.join(TOP, "docs", "models.md")
EXAMPLE = os.path.join(TOP, "examples", "model-floor", "floor.toml")
BLOCK = re.compile(r"^<!-- model(?:: (\S+))? -->\n```toml\n(.*?)```$", re.M | re.S)


class Page(unittest.TestCase):
    def test_every_model_of_the_page_plans(self):
        with open(PAGE, encoding="utf-8") as handle:
            blocks = BLOCK.findall(handle.read())
        self.assertEqual(len(blocks), 4)
        for shown, text in blocks:
            with self.subTest(model=text.splitlines()[0]):
                if shown:
                    with open(os.path.join(TOP, shown), encoding="utf-8") as handle:
                        self.assertEqual(text, handle.read())
                make_plan(parse_model(tomllib.loads(text), "model.toml"))

    @needs_programs
    def test_the_example_s_decks_pass_their_checks(self):
        scratch = tempfile.mkdtemp(prefix="floormodel-example-")
        self.addCleanup(shutil.rmtree, scratch, True)
        out = os.path.join(scratch, "out")
        result = subprocess.run(command("floormodel", "write", EXAMPLE, out),
                                capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        folders = sorted(os.listdir(out))
        self.assertEqual(len(folders), 13)
        for folder in folders:
            program = "platemodes" if folder == "modes" else "platetrans"
            with self.subTest(folder=folder):
                status, listing = check(os.path.join(out, folder), program)
                self.assertEqual(status, 0, listing)
                self.assertIn("\nwarnings: 0\n", listing)


if __name__ == "__main__":
    unittest.main()
