"""Running a model's chains, side by side, through floorstudy's runner of a chain, and
gathering their answers."""

import concurrent.futures
import os
import queue
import re
import subprocess
import sys
import time

from ..study import chain as chains
from ..study.runner import _cpu_shares
from . import answers as gathering
from . import report

__all__ = ["run_model", "lacking_precision"]

_MODE = re.compile(r"eigen-r\.txt: mode (\d+) ")


def _has_precision(command):
    """True when a program of this build says it takes --precision in its usage."""
    try:
        path = chains.find_command(command)
    except chains.ChainError:
        return True          # the chain names it when it runs
    try:
        usage = subprocess.run([path, "--help"], capture_output=True, text=True, timeout=30)
    except (OSError, subprocess.SubprocessError):
        return True
    return "--precision" in usage.stdout + usage.stderr


def _warnings(plan, chain, folder):
    """The programs' warnings in a chain's log, but those about the iteration's extra
    vectors (the modes above those asked for, which converge last)."""
    found = []
    try:
        with open(os.path.join(folder, chains.LOG), encoding="utf-8",
                  errors="replace") as handle:
            lines = handle.read().splitlines()
    except OSError:
        return found
    for line in lines:
        if not line.startswith("warning: "):
            continue
        mode = _MODE.search(line)
        if mode and int(mode.group(1)) > plan.model.analysis.modes:
            continue
        found.append(line[len("warning: "):])
    return found


def lacking_precision(plan, found):
    """The one line that says the build cannot run the 64-bit mode the model asks for, or
    None."""
    if plan.model.analysis.precision != 64:
        return None
    for name in ("platemodes", "platetrans", "roomspl", "panelpwl"):
        if any(step[0] == name for chain in found for step in chain.steps) and \
                not _has_precision(name):
            return ("%s: analysis.precision: 64: %s of this build has no 64-bit mode (it takes "
                    "no --precision)" % (plan.model.path, name))
    return None


def run_model(plan, found, directory, jobs=None):
    """Runs every chain in its folder, `jobs` at a time, each on its own share of the
    processors; prints the answers and writes answers.json.  Returns the exit status."""
    jobs = max(1, min(jobs or len(os.sched_getaffinity(0)), len(found)))
    shares = queue.SimpleQueue()
    for share in _cpu_shares(jobs):
        shares.put(share)
    running = set()
    statuses = {}

    def work(chain):
        cpus = shares.get()
        try:
            start = time.monotonic()
            status = chains.run_chain(os.path.join(directory, chain.folder), chain.steps,
                                      cpus, running)
            return chain, status, time.monotonic() - start
        finally:
            shares.put(cpus)

    pool = concurrent.futures.ThreadPoolExecutor(max_workers=jobs)
    futures = [pool.submit(work, chain) for chain in found]
    try:
        for future in concurrent.futures.as_completed(futures):
            chain, status, seconds = future.result()
            statuses[chain.folder] = status
            print("%s: %s (%.1f s)" % (chain.folder, status, seconds))
            sys.stdout.flush()
            for warning in _warnings(plan, chain, os.path.join(directory, chain.folder)):
                print("floormodel: warning: %s: %s" % (chain.folder, warning),
                      file=sys.stderr)
    except KeyboardInterrupt:
        for process in list(running):
            chains.stop(process)
        pool.shutdown(wait=True, cancel_futures=True)   # chains not yet begun never start
        raise
    pool.shutdown(wait=True)
    try:
        result = gathering.gather(plan, found, statuses, directory)
    except (OSError, ValueError) as fault:
        print("floormodel: the answers cannot be read: %s" % fault, file=sys.stderr)
        return 1
    gathering.write_answers(result, directory)
    for line in report.answer_table(result):
        print(line)
    for failure in result["failed"]:
        print("floormodel: %s" % failure, file=sys.stderr)
    return 1 if result["failed"] else 0
