"""The processors of a study: every local job and every Dask task runs its chain with
FLOOR_THREADS of its share of them, and a run tells how many variants a processor runs in an
hour."""

import json
import os
import re
import sys
import unittest

from floorsuite.study import chain, runner
from tests.study.test_floorstudy import Study, dask_cluster, plain_slab, vary
from tests.study.test_hostile import stand_in

THROUGHPUT = re.compile(r"^3 variants in [\d.]+ s on (\d+) processors: \d+ variants per "
                        r"core-hour$", re.M)


def shares_seen(test, study):
    """(FLOOR_THREADS, processors it could use) of each variant's chain, in study order."""
    seen = []
    for row in json.loads(study.text("results.json"))["rows"]:
        with open(os.path.join(study.out, row["directory"], "threads.txt")) as handle:
            threads, processors = handle.read().split()
        test.assertEqual(row["status"], "ok")
        seen.append((int(threads), int(processors)))
    return seen


class Shares(unittest.TestCase):
    def test_a_machine_s_processors_over_the_tasks_its_workers_run_at_once(self):
        cpus = lambda n: list(range(n))   # noqa: E731
        cases = (  # what, {worker: (host, processors)}, {worker: threads}, shares, processors
            ("15 one-thread workers on 15 processors",
             {"w%d" % k: ("a", cpus(15)) for k in range(15)}, {}, {"default": 1, "hosts": {}},
             15),
            ("4 workers of 2 threads on 16",
             {"w%d" % k: ("a", cpus(16)) for k in range(4)}, {"w%d" % k: 2 for k in range(4)},
             {"default": 2, "hosts": {}}, 16),
            ("more tasks than processors: one thread each",
             {"w0": ("a", cpus(2)), "w1": ("a", cpus(2))}, {"w0": 3, "w1": 3},
             {"default": 1, "hosts": {}}, 2),
            ("machines of other sizes: the common share and the others named",
             {"w0": ("a", cpus(8)), "w1": ("b", cpus(8)), "w2": ("c", cpus(32)),
              "w3": ("c", cpus(32))}, {"w2": 4, "w3": 4},
             {"default": 8, "hosts": {"c": 4}}, 48),
            ("workers pinned apart on one machine",
             {"w0": ("a", [0, 1, 2, 3]), "w1": ("a", [4, 5, 6, 7])}, {},
             {"default": 4, "hosts": {}}, 8),
        )
        for what, machines, threads, shares, processors in cases:
            with self.subTest(what):
                self.assertEqual(chain.dask_shares(machines, threads), (shares, processors))

    def test_local_jobs_deal_out_every_processor(self):
        cpus = sorted(os.sched_getaffinity(0))
        for jobs in (1, 2, len(cpus), len(cpus) + 3):
            with self.subTest(jobs=jobs):
                shares = runner._cpu_shares(jobs)
                self.assertEqual(len(shares), jobs)
                self.assertTrue(all(shares))
                self.assertEqual(sorted(set(c for share in shares for c in share)), cpus)
                if jobs <= len(cpus):
                    self.assertEqual(sorted(c for share in shares for c in share), cpus)


class ChainThreads(unittest.TestCase):
    """A stand-in platemodes writes the FLOOR_THREADS it was given and the processors it may
    use: locally each job is pinned to its share and told its size; on a cluster of two
    one-thread workers on this machine each task has half of its processors."""

    def study(self):
        bin_dir = stand_in(self, 'echo "$FLOOR_THREADS $(%(python)s -c \'%(count)s\')" '
                                 "> threads.txt\ncp %(report)s eigen-r.txt\n",
                           python=sys.executable,
                           count="import os; print(len(os.sched_getaffinity(0)))")
        return Study(self, {"eigen-d.txt": plain_slab()}, ["platemodes"],
                     [vary("t", "eigen-d.txt", 2, (31, 40), [150.0, 160.0, 170.0])],
                     bin_dir=bin_dir), bin_dir

    def test_local_jobs(self):
        count = len(os.sched_getaffinity(0))
        for jobs in (1, 2, count + 1):
            with self.subTest(jobs=jobs):
                study, _bin = self.study()
                result = study.run("run", "--jobs", str(jobs))
                self.assertEqual(result.returncode, 0, result.stderr)
                share = max(1, count // jobs)
                for threads, processors in shares_seen(self, study):
                    self.assertIn(threads, (share, share + 1) if jobs <= count else (1,))
                    self.assertEqual(processors, threads)
                self.assertEqual(THROUGHPUT.search(result.stdout).group(1), str(count))

    def test_dask_tasks(self):
        study, bin_dir = self.study()
        address = dask_cluster(self, FLOORSTUDY_BIN=bin_dir)
        result = study.run("run", "--dask", address)
        self.assertEqual(result.returncode, 0, result.stderr)
        count = len(os.sched_getaffinity(0))
        self.assertEqual(shares_seen(self, study), [(max(1, count // 2), count)] * 3)
        self.assertEqual(THROUGHPUT.search(result.stdout).group(1), str(count))


if __name__ == "__main__":
    unittest.main()
