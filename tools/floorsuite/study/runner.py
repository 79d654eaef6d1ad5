"""Running every variant of a study and writing its table.

Locally, --jobs workers each run one variant's chain at a time, every worker on its own
share of the processors (the programs' threads then never crowd each other).  With --dask,
each variant is a task on a Dask cluster: the task carries the variant's decks, runs the
chain in a scratch folder of a worker and brings back its output files; the files and the
row are then written here, so no file system is shared.

A variant whose folder holds the record of a finished run of the same decks and chain (a
content hash) is not run again; a variant that fails keeps its folder and its diagnostic
goes into the status column.
"""

import concurrent.futures
import csv
import io
import json
import os
import shutil
import sys
import threading

from . import chain as chains
from .collect import collect

__all__ = ["run_study", "write_table", "read_table", "Progress"]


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

    def close(self):
        if self.shown:
            self.stream.write("\n")
            self.stream.flush()


def _marker(directory):
    path = os.path.join(directory, chains.MARKER)
    try:
        with open(path, encoding="utf-8") as handle:
            return json.load(handle)
    except (OSError, ValueError):
        return None


def _write_marker(directory, digest, status, row):
    path = os.path.join(directory, chains.MARKER)
    with open(path + ".part", "w", encoding="utf-8") as handle:
        json.dump({"hash": digest, "status": status, "row": row}, handle, indent=1)
    os.replace(path + ".part", path)


def _fresh(directory):
    """Clears a variant's folder before its run, so that no file of an older run is read."""
    if os.path.isdir(directory):
        shutil.rmtree(directory)
    os.makedirs(directory)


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
        self.variant = variant
        self.directory = os.path.join(study.output, variant.directory_name)
        self.decks = variant.decks(study.base_decks, study.alternatives)
        self.digest = chains.deck_hash(study.chain_text, self.decks)
        self.status = None
        self.row = None
        self.reused = False


def _cpu_shares(jobs):
    """The processors of this process, dealt out to `jobs` workers in turn."""
    cpus = sorted(os.sched_getaffinity(0))
    if jobs <= 1 or len(cpus) < jobs:
        return [cpus if jobs <= 1 else None for _ in range(max(jobs, 1))]
    return [cpus[k::jobs] for k in range(jobs)]


def _run_local(study, pending, jobs, progress):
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
            _fresh(job.directory)
            chains.write_decks(job.directory, job.decks)
            status = chains.run_chain(job.directory, study.chain, shares[slot], running)
            if stopping.is_set():
                return     # an interrupted variant leaves no record: it runs again
            job.status, job.row = _finish(job.directory, study, job.digest, status)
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
        for process in list(running):
            chains.stop(process)
        pool.shutdown(wait=True, cancel_futures=True)
        raise
    pool.shutdown(wait=True)


def _run_dask(study, pending, address, progress):
    try:
        import distributed
    except ImportError:
        raise chains.ChainError("--dask needs python3-distributed for %s" % sys.executable)
    try:
        client = distributed.Client(address, timeout=30)
    except (OSError, TimeoutError) as fault:
        raise chains.ChainError("cannot reach the Dask scheduler at %s: %s"
                                % (address, fault)) from None
    try:
        futures = {}
        for job in pending:
            task = {"decks": {name: text.encode("latin-1") for name, text in job.decks.items()},
                    "chain": study.chain}
            future = client.submit(chains.run_remote, task, pure=False,
                                   key="floorstudy-%s-%s" % (job.variant.number, job.digest[:16]))
            futures[future] = job
        for future in distributed.as_completed(futures):
            job = futures[future]
            try:
                result = future.result()
            except Exception as fault:   # a task that a worker could not run at all
                _fresh(job.directory)
                chains.write_decks(job.directory, job.decks)
                job.status, job.row = _finish(job.directory, study, job.digest,
                                              "task failed on the cluster: %s: %s"
                                              % (type(fault).__name__, fault))
            else:
                _fresh(job.directory)
                chains.write_decks(job.directory, result["files"])
                job.status, job.row = _finish(job.directory, study, job.digest,
                                              result["status"], result["row"])
            progress.step()
    except KeyboardInterrupt:
        client.cancel(list(futures))
        raise
    finally:
        client.close()


def run_study(study, jobs=None, dask=None, out=print):
    """Runs what is not yet done and writes the table; returns the jobs in study order."""
    os.makedirs(study.output, exist_ok=True)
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
    progress = Progress(len(pending))
    try:
        if pending and dask:
            _run_dask(study, pending, dask, progress)
        elif pending:
            _run_local(study, pending, max(1, jobs or len(os.sched_getaffinity(0))), progress)
    finally:
        progress.close()
    write_table(study, jobs_list)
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
    _write_text(os.path.join(study.output, "results.csv"), text.getvalue())
    table = {"columns": columns,
             "chain": study.chain_text,
             "rows": [dict({"directory": job.variant.directory_name},
                           **{name: (cells.get(name) if name == "status" else
                                     _json_value(cells.get(name))) for name in columns})
                      for job, cells in zip(jobs, rows)]}
    _write_text(os.path.join(study.output, "results.json"),
                json.dumps(table, indent=1) + "\n")


def _write_text(path, text):
    with open(path + ".part", "w", encoding="utf-8") as handle:
        handle.write(text)
    os.replace(path + ".part", path)


def read_table(study):
    path = os.path.join(study.output, "results.json")
    with open(path, encoding="utf-8") as handle:
        return json.load(handle)
