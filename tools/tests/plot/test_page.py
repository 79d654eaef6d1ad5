"""The overview page: its content, and the page as a real browser shows it."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from tests import DATA
from tests.plot.test_floorplot import STUDY, run

PLAIN = os.path.join(DATA, "plain")
CHROMIUM = "/usr/bin/chromium"


def overview(source, into):
    for name in os.listdir(source):
        shutil.copy(os.path.join(source, name), into)
    result = run("--html", into)
    with open(os.path.join(into, "report.html"), encoding="utf-8") as handle:
        return result, handle.read()


def cells(page, first):
    """The cells of the table row whose first cell is `first`."""
    for row in re.findall(r"<tr>(.*?)</tr>", page):
        found = [re.sub(r"<[^>]+>", "", cell) for cell in re.findall(r"<td[^>]*>.*?</td>", row)]
        if found and found[0] == first:
            return found
    return None


class Page(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="floorplot-page-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def test_a_whole_study_on_one_self_contained_page(self):
        result, page = overview(STUDY, self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("wrote %s" % os.path.join(self.dir, "report.html"), result.stdout)
        # Every picture is embedded; nothing is fetched from elsewhere.
        pictures = sorted(n[:-4] for n in os.listdir(os.path.join(self.dir, "plots"))
                          if n.endswith(".png"))
        self.assertEqual(sorted(re.findall(r'<img src="data:image/png;base64,[^"]+" '
                                           r'alt="([^"]+)"', page)), pictures)
        self.assertNotRegex(page, r'(src|href)="(https?:|file:|//)')
        for program in ("platemodes", "platetrans", "roomspl", "panelpwl"):
            self.assertIn("<td class=\"text\">%s</td>" % program, page)
        # The maxima and levels as the reports print them.
        with open(os.path.join(STUDY, "respn-r.txt")) as handle:
            printed = next(line for line in handle if "VALUE     I" in line).split()
        self.assertEqual(cells(page, "displacement (micron)")[1], printed[2])
        self.assertIsNotNone(cells(page, "SPL, point mean (dB)"))
        self.assertIsNotNone(cells(page, "PWL(dB)"))

    def test_a_plain_slab_beside_its_kirchhoff_plate(self):
        result, page = overview(PLAIN, self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        row = cells(page, "1")
        # 3.0 m by 2.0 m, 150 mm, E = 0.21E6 kg/cm2, nu = 0.2, 2.4 t/m3, simply supported:
        # f11 = pi/2 (1/9 + 1/4) sqrt(E t^2 / (12 (1 - nu^2) rho)) = 73.41 Hz.
        self.assertEqual(row[:6], ["1", "73.49", "bending", "73.41", "(1, 1)", "+0.1"])
        self.assertEqual(cells(page, "2")[3:5], ["141.17", "(2, 1)"])


def chromium(*arguments, profile):
    flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update",
             "--disable-sync", "--user-data-dir=" + profile]
    if os.geteuid() == 0:
        flags.append("--no-sandbox")     # the sandbox refuses to run as root
    return subprocess.run([CHROMIUM, *flags, *arguments], capture_output=True, timeout=120)


@unittest.skipUnless(os.access(CHROMIUM, os.X_OK), "no %s (apt-get install chromium)" % CHROMIUM)
class Browser(unittest.TestCase):
    def test_the_page_shows_and_every_image_loads(self):
        scratch = tempfile.mkdtemp(prefix="floorplot-browser-")
        self.addCleanup(shutil.rmtree, scratch, True)
        work = os.path.join(scratch, "study")
        os.makedirs(work)
        result, _page = overview(STUDY, work)
        self.assertEqual(result.returncode, 0, result.stderr)
        url = "file://" + os.path.join(work, "report.html")

        shot = os.path.join(scratch, "shot.png")
        chromium("--window-size=1200,1600", "--screenshot=" + shot, url,
                 profile=os.path.join(scratch, "profile-1"))
        import matplotlib.image
        pixels = matplotlib.image.imread(shot)
        self.assertEqual(pixels.shape[:2], (1600, 1200))
        ink = (pixels[:, :, :3].min(axis=2) < 0.9).mean()
        self.assertGreater(ink, 0.02, "the screenshot is blank")
        self.assertGreater(pixels[:, :, :3].std(), 0.05)

        dump = chromium("--virtual-time-budget=10000", "--dump-dom", url,
                        profile=os.path.join(scratch, "profile-2"))
        body = re.search(rb"<body([^>]*)>", dump.stdout)
        self.assertIsNotNone(body, dump.stderr[-2000:])
        found = dict(re.findall(rb'(data-images(?:-loaded)?)="(\d+)"', body.group(1)))
        self.assertGreater(int(found[b"data-images"]), 10)
        self.assertEqual(found[b"data-images-loaded"], found[b"data-images"])


if __name__ == "__main__":
    unittest.main()
