"""Running every variant of a study and writing its table.

Locally, --jobs workers each run one variant's chain at a time, every worker on its own
share of the processors (the programs' threads then never crowd each other).  With --dask,
each variant is a task on a Dask cluster: the task carries the variant's decks, runs the
chain in a scratch folder of a worker and brings back its output files, subfolders too; the
files and the row are then written here, so no file system is shared.

One study at a time writes into an output folder: a run holds a lock on the folder itself
(flock, which the kernel drops however the run ends), and a second run or report there is
refused at once.  Before the variants run, the plan says how many there are; once the first
has run, how long the rest will take and how much disk they will fill.  A variant's chain may
be given a time limit; a variant past it is ended and marked as such, and the others go on.

A variant whose folder holds the record of a finished run of the same decks and chain (a
content hash) is not run again; a variant that fails keeps its folder and its diagnostic
goes into the status column.
"""

import concurrent.futures
import contextlib
import csv
import fcntl
import io
import json
import math
import os
import shutil
import sys
import threading
import time

from ..console import say, tell
from ..outputs import replace_file
from . import chain as chains
from . import folders
from .collect import collect
from .study import StudyError

__all__ = ["run_study", "write_table", "read_table", "Progress", "output_lock", "BusyError"]


class BusyError(RuntimeError):
    """An output folder that another run or report of a study is writing into."""


class Progress:
    """A progress bar on a terminal; nothing when standard error is not one."""

    def __init__(self, total, stream=None):
        self.total = total
        self.done = 0
        self.stream = stream or sys.stderr
        self.shown = self.stream.isatty()
        self.lock = threading.Lock()
        self.draw()

    def draw(self):
        if not self.shown:
            return
        width = 30
        filled = width * self.done // max(self.total, 1)
        self.stream.write("\r[%s%s] %d/%d variants" % ("#" * filled, "." * (width - filled),
                                                       self.done, self.total))
        self.stream.flush()

    def step(self):
        with self.lock:
            self.done += 1
            self.draw()

    def say(self, out, text):
        """Prints a line through `out` above the bar."""
        with self.lock:
            if self.shown:
                self.stream.write("\r\x1b[K")
                self.stream.flush()
            out(text)
            self.draw()

    def close(self):
        if self.shown:
            self.stream.write("\n")
            self.stream.flush()


@contextlib.contextmanager
def output_lock(folder, create=True):
    """Holds the lock of a study's output folder (made first with `create`) while the block
    runs; BusyError when another run or report holds it."""
    if create:
        os.makedirs(folder, exist_ok=True)
    handle = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    try:
        try:
            fcntl.flock(handle, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            raise BusyError("%s: another floorstudy run or report is writing into this output "
                            "folder; wait until it ends, or give this study another output"
                            % folder) from None
        yield
    finally:
        os.close(handle)


def _size(count):
    for unit in ("bytes", "kB", "MB", "GB", "TB"):
        if count < 1000.0 or unit == "TB":
            return ("%d %s" if unit == "bytes" else "%.1f %s") % (count, unit)
        count /= 1000.0


def _duration(seconds):
    if seconds < 120.0:
        return "%.1f s" % seconds
    if seconds < 7200.0:
        return "%.0f min" % (seconds / 60.0)
    return "%.1f h" % (seconds / 3600.0)


class Plan:
    """Tells what a run does before it starts and, once the first variant has run, what the
    rest will take: its time and its folder's size times the variants left."""

    def __init__(self, study, jobs, pending, workers, out):
        self.study = study
        self.pending = len(pending)
        self.workers = max(1, min(workers, self.pending))
        self.out = out
        self.lock = threading.Lock()
        self.told = False
        if pending:
            limit = (", at most %s each" % _duration(study.timeout)) if study.timeout else ""
            out("plan: %d of %d variants to run, %d at a time%s, into %s"
                % (self.pending, len(jobs), self.workers, limit, study.output))

    def done(self, progress, seconds, size):
        """One variant ran in `seconds` and fills `size` bytes."""
        with self.lock:
            if self.told:
                return
            self.told = True
        left = self.pending - 1
        if not left:
            return
        need = size * left
        progress.say(self.out, "the first variant took %s and fills %s: the %d left "
                     "need about %s more and %s" % (
                         _duration(seconds), _size(size), left,
                         _duration(seconds * math.ceil(left / self.workers)), _size(need)))
        free = shutil.disk_usage(self.study.output).free
        if need > free:
            progress.say(tell, "floorstudy: warning: %s has %s free, less than the %s the "
                         "study needs" % (self.study.output, _size(free), _size(need)))


def _marker(directory):
    path = os.path.join(directory, chains.MARKER)
    try:
        with open(path, encoding="utf-8") as handle:
            return json.load(handle)
    except (OSError, ValueError):
        return None


def _write_marker(directory, digest, status, row):
    replace_file(os.path.join(directory, chains.MARKER),
                 json.dumps({"hash": digest, "status": status, "row": row}, indent=1))


def _fresh(directory, names):
    """Clears a variant's folder before its run, so that no file of an older run is read.
    Only a folder floorstudy made is cleared: one that records a run, or holds nothing but
    files of the variant (`names`); anything else there is an OSError."""
    if os.path.islink(directory):
        raise OSError("%s is a link, not a variant folder; remove it" % directory)
    if os.path.isdir(directory):
        held = set(os.listdir(directory))
        if not (held & {chains.LOG, chains.MARKER} or held <= set(names)):
            raise OSError("%s holds files of no run of floorstudy; move them away"
                          % directory)
        shutil.rmtree(directory)
    os.makedirs(directory)


def _fill(job, files, modes):
    """A fresh folder for the job holding `files`; None, or the line that says why the
    folder could not be made (the variant then fails with it, and the others go on)."""
    try:
        _fresh(job.directory, job.deck_names)
        folders.write_files(job.directory, files, modes)
    except OSError as fault:
        return "cannot write the variant's folder: %s" % (
            "%s: %s" % (fault.filename, fault.strerror) if fault.filename else fault)
    return None


def _finish(directory, study, digest, status, row=None):
    """Reads the row of a finished chain (unless it came with it) and records the run;
    returns (status, row)."""
    if row is None:
        row = {}
        if status == "ok":
            row, problems = collect(directory, study.chain)
            if problems:
                status = "; ".join(problems)
    _write_marker(directory, digest, status, row)
    return status, row


class Job:
    def __init__(self, study, variant):
        self.study = study
        self.variant = variant
        self.directory = study.folder(variant)
        decks = self.files()[0]
        self.digest = chains.deck_hash(study.chain_text, decks)
        self.deck_names = list(decks)
        self.status = None
        self.row = None
        self.reused = False

    def files(self):
        """(decks, modes) of the variant, formed when asked for: a study of many variants
        keeps only their hashes."""
        return self.study.files(self.variant)


def _cpu_shares(jobs):
    """The processors of this process, dealt out to `jobs` workers in turn; with more
    workers than processors, each worker has one, which it shares with the others dealt
    it (and its programs one thread)."""
    cpus = sorted(os.sched_getaffinity(0))
    jobs = max(jobs, 1)
    if len(cpus) < jobs:
        return [[cpus[k % len(cpus)]] for k in range(jobs)]
    return [cpus[k::jobs] for k in range(jobs)]


def _folder_size(directory):
    total = 0
    for folder, _subfolders, names in os.walk(directory):
        for name in names:
            try:
                total += os.lstat(os.path.join(folder, name)).st_size
            except OSError:
                pass
    return total


def _run_local(study, pending, jobs, progress, plan):
    shares = _cpu_shares(jobs)
    free = list(range(jobs))
    lock = threading.Lock()
    running = set()
    stopping = threading.Event()

    def work(job):
        if stopping.is_set():
            return
        with lock:
            slot = free.pop(0)
        try:
            job.status = _fill(job, *job.files())
            if job.status:
                job.row = {}
                return
            began = time.monotonic()
            status = chains.run_chain(job.directory, study.chain, shares[slot], running,
                                      study.timeout)
            if stopping.is_set():
                return     # an interrupted variant leaves no record: it runs again
            job.status, job.row = _finish(job.directory, study, job.digest, status)
            plan.done(progress, time.monotonic() - began, _folder_size(job.directory))
        finally:
            with lock:
                free.append(slot)
        progress.step()

    pool = concurrent.futures.ThreadPoolExecutor(max_workers=jobs)
    futures = [pool.submit(work, job) for job in pending]
    try:
        for future in futures:
            future.result()
    except KeyboardInterrupt:
        stopping.set()
        for future in futures:
            future.cancel()
        # A step started just as the interrupt came joins `running` after a first sweep: sweep
        # until every worker has returned, so that none is left to run its step to the end.
        while not all(future.done() for future in futures):
            for process in list(running):
                chains.stop(process)
            concurrent.futures.wait(futures, timeout=0.1)
        pool.shutdown(wait=True, cancel_futures=True)
        raise
    pool.shutdown(wait=True)


def throughput(variants, seconds, processors):
    """The line that tells how many variants a run ran in how long on how many processors,
    and so how many variants a processor runs in an hour."""
    rate = variants / (max(seconds, 1e-6) * max(processors, 1) / 3600.0)
    return "%d variant%s in %s on %d processors: %.0f variants per core-hour" % (
        variants, "" if variants == 1 else "s", _duration(seconds), processors, rate)


def connect(address):
    """A Dask client of the scheduler at `address`; ChainError (one line) when there is
    none to reach there."""
    try:
        import distributed
    except ImportError:
        raise chains.ChainError("--dask needs python3-distributed for %s" % sys.executable)
    try:
        return distributed.Client(address, timeout=30)
    except Exception as fault:    # a malformed address, no scheduler there, a refusal
        text = " ".join(str(fault).split()) or type(fault).__name__
        raise chains.ChainError("cannot reach a Dask scheduler at %s: %s"
                                % (address, text)) from None


def _workers(client):
    try:
        return max(1, sum(client.nthreads().values()))
    except Exception:   # a scheduler that cannot say: one at a time is the safe estimate
        return 1


def _cluster_shares(client):
    """(the threads of each machine's tasks as chain.dask_shares gives them, the processors
    of the cluster); (None, the tasks it runs at once) when its workers cannot tell."""
    try:
        machines = client.run(chains.machine, on_error="ignore")
        return chains.dask_shares(machines, client.nthreads())
    except Exception:    # workers of an older package, a scheduler that cannot say
        return None, _workers(client)


def _run_dask(study, pending, client, progress, plan, shares):
    import distributed
    futures = {}
    try:
        for job in pending:
            decks, modes = job.files()
            task = {"files": {name: text.encode("latin-1") for name, text in decks.items()},
                    "modes": modes, "chain": study.chain, "timeout": study.timeout,
                    "threads": shares}
            future = client.submit(chains.run_remote, task, pure=False,
                                   key="floorstudy-%s-%s" % (job.variant.number, job.digest[:16]))
            futures[future] = job
        for future in distributed.as_completed(futures):
            job = futures[future]
            try:
                result = future.result()
            except Exception as fault:   # a task that a worker could not run at all
                text = " ".join(str(fault).split())
                result = {"status": "task failed on the cluster: %s: %s"
                                    % (type(fault).__name__, text), "row": None}
                files, modes = job.files()
            else:
                files, modes = result["files"], result["modes"]
                plan.done(progress, result["seconds"], sum(map(len, files.values())))
            job.status = _fill(job, files, modes)
            if job.status:
                job.row = {}
            else:
                job.status, job.row = _finish(job.directory, study, job.digest,
                                              result["status"], result["row"])
            progress.step()
    except KeyboardInterrupt:
        client.cancel(list(futures))
        raise


def run_study(study, jobs=None, dask=None, out=say):
    """Runs what is not yet done and writes the table; returns the jobs in study order.
    With `dask`, the address of a Dask scheduler, the variants run on its cluster."""
    client = connect(dask) if dask else None
    try:
        with output_lock(study.output):
            jobs_list = [Job(study, variant) for variant in study.variants]
            pending = []
            for job in jobs_list:
                marker = _marker(job.directory)
                if marker and marker.get("hash") == job.digest and marker.get("status") == "ok":
                    job.status, job.row, job.reused = "ok", marker.get("row", {}), True
                else:
                    pending.append(job)
            reused = len(jobs_list) - len(pending)
            if reused:
                out("%d of %d variants already done (same decks): not run again"
                    % (reused, len(jobs_list)))
            workers = (_workers(client) if client else
                       max(1, jobs or len(os.sched_getaffinity(0))))
            plan = Plan(study, jobs_list, pending, workers, out)
            progress = Progress(len(pending))
            began = time.monotonic()
            try:
                if pending and client:
                    shares, processors = _cluster_shares(client)
                    _run_dask(study, pending, client, progress, plan, shares)
                elif pending:
                    processors = len(os.sched_getaffinity(0))
                    _run_local(study, pending, workers, progress, plan)
            finally:
                progress.close()
            if pending:
                out(throughput(len(pending), time.monotonic() - began, processors))
            write_table(study, jobs_list)
    finally:
        if client is not None:
            client.close()
    return jobs_list


def _columns(study, jobs):
    columns = [vary.name for vary in study.varies] + ["status"]
    seen = set(columns)
    for job in jobs:
        for name in job.row or {}:
            if name not in seen:
                seen.add(name)
                columns.append(name)
    return columns


def _json_value(value):
    if isinstance(value, str):
        try:
            return float(value) if value.strip() else None
        except ValueError:
            return value
    return value


def write_table(study, jobs):
    """results.csv and results.json in the study's output folder, one row per variant."""
    columns = _columns(study, jobs)
    rows = []
    for job in jobs:
        cells = {vary.name: vary.values[k] for vary, k in job.variant.picks}
        cells["status"] = job.status
        cells.update(job.row or {})
        rows.append(cells)
    text = io.StringIO()
    writer = csv.writer(text, lineterminator="\n")
    writer.writerow(columns)
    for job, cells in zip(jobs, rows):
        writer.writerow(["" if cells.get(name) is None else cells[name] for name in columns])
    replace_file(os.path.join(study.output, "results.csv"), text.getvalue())
    table = {"columns": columns,
             "chain": study.chain_text,
             "rows": [dict({"directory": job.variant.directory_name},
                           **{name: (cells.get(name) if name == "status" else
                                     _json_value(cells.get(name))) for name in columns})
                      for job, cells in zip(jobs, rows)]}
    replace_file(os.path.join(study.output, "results.json"), json.dumps(table, indent=1) + "\n")


def read_table(study):
    """The table of results.json; StudyError when it is none that a run writes, or names a
    row's folder that is not a variant folder in the output folder (the report draws into
    every one)."""
    path = os.path.join(study.output, "results.json")
    with open(path, encoding="utf-8") as handle:
        try:
            table = json.load(handle)
        except ValueError as fault:
            raise StudyError("%s: not a table of a run: %s" % (path, fault)) from None
    rows = table.get("rows") if isinstance(table, dict) else None
    if not isinstance(rows, list) or not all(isinstance(row, dict) for row in rows):
        raise StudyError("%s: not a table of a run (no rows)" % path)
    for row in rows:
        name = row.get("directory")
        if not folders.plain_name(name) or os.path.islink(os.path.join(study.output, name)):
            raise StudyError("%s: row folder %r is not a variant folder in %s"
                             % (path, name, study.output))
    return table
