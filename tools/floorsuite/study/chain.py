"""Running a chain of the suite's commands in one working directory.

A step is a program of the suite (platemodes, platetrans, roomspl, panelpwl, with its
options) or a companion command (floorrate).  Commands are looked up, in this order, in the
folders of FLOORSTUDY_BIN, the folder of the floorstudy command that was started, the bin
folder of the install prefix this package lies in, beside this package's folder (the
companions of the source tree and of an install), and finally on PATH.
"""

import hashlib
import os
import shutil
import signal
import socket
import subprocess
import sys
import time

from . import folders
from .scratch import Scratch

__all__ = ["ChainError", "find_command", "run_chain", "deck_hash", "run_remote", "MARKER",
           "PROGRAMS", "COMPANIONS", "STEP_OPTIONS", "TIMEOUT", "machine", "dask_shares"]

HERE = os.path.dirname(os.path.abspath(__file__))
MARKER = ".floorstudy.json"     # a variant's record of its finished run
LOG = "floorstudy.log"          # what the steps wrote to the console
TIMEOUT = "timeout"             # the status of a variant ended at its time limit

PROGRAMS = ("platemodes", "platetrans", "roomspl", "panelpwl")
COMPANIONS = ("floorrate",)
# Options a step may carry, per command: every program its precision (a study's
# `precision = 64` gives each program step --precision=64).
PRECISIONS = ("--precision=32", "--precision=64")
STEP_OPTIONS = {"platemodes": PRECISIONS, "platetrans": PRECISIONS,
                "roomspl": ("--histories",) + PRECISIONS, "panelpwl": PRECISIONS,
                "floorrate": ("--no-plots",)}
GRACE_S = 5.0       # how long a step ended at its time limit has to stop before it is killed
LAUNCHED_FROM = os.path.dirname(os.path.abspath(sys.argv[0])) if sys.argv and sys.argv[0] else ""


class ChainError(RuntimeError):
    """A command of the chain that cannot be found."""


def _is_command(path):
    return os.path.isfile(path) and os.access(path, os.X_OK)


def search_folders():
    folders = [p for p in os.environ.get("FLOORSTUDY_BIN", "").split(os.pathsep) if p]
    if LAUNCHED_FROM:
        folders.append(LAUNCHED_FROM)
    # An install: PREFIX/lib/floorsuite/floorsuite/study -> PREFIX/bin.
    folders.append(os.path.normpath(os.path.join(HERE, "..", "..", "..", "..", "bin")))
    # In the source tree: the programs of the build configured last (tools/configured-bin).
    configured = _configured_bin()
    if configured:
        folders.append(configured)
    return folders


def _configured_bin():
    """The programs' folder of the build configured last in this source tree, or ""."""
    try:
        with open(os.path.join(HERE, "..", "..", "configured-bin")) as handle:
            return handle.readline().strip()
    except OSError:
        return ""


def find_command(command):
    """The path of a command of the chain; ChainError when it is nowhere to be found."""
    for folder in search_folders():
        path = os.path.join(folder, command)
        if _is_command(path):
            return path
    # A companion's script beside the package: tools/floorrate/floorrate, or its installed
    # copy PREFIX/lib/floorsuite/floorrate/floorrate.
    path = os.path.normpath(os.path.join(HERE, "..", "..", command, command))
    if _is_command(path):
        return path
    path = shutil.which(command)
    if path:
        return path
    raise ChainError("%s not found (looked in %s and on PATH; set FLOORSTUDY_BIN to the "
                     "folder of the programs)" % (command, ", ".join(search_folders())))


def _is_python(path):
    try:
        with open(path, "rb") as handle:
            first = handle.readline(200)
    except OSError:
        return False
    return first.startswith(b"#!") and b"python" in first


def deck_hash(chain_text, decks):
    """Content hash of what a variant runs: its chain and every deck, byte for byte."""
    digest = hashlib.sha256()
    digest.update("\n".join(chain_text).encode())
    for name in sorted(decks):
        data = decks[name]
        data = data.encode("latin-1") if isinstance(data, str) else data
        digest.update(b"\0%s\0%d\0" % (name.encode(), len(data)))
        digest.update(data)
    return digest.hexdigest()


def _last_line(text):
    lines = [line.strip() for line in text.splitlines() if line.strip()]
    return lines[-1] if lines else ""


def diagnostic(command, output, errors):
    """The line that says why a step failed: a program's diagnostic is its line on standard
    output (standard error holds its warnings), a companion's is its last line on standard
    error; the other stream when that one is empty."""
    first, second = (output, errors) if command in PROGRAMS else (errors, output)
    return _last_line(first) or _last_line(second)


# The one step of a study of a model: floormodel writes and runs every chain of the variant's
# model in its folder.
MODEL_STEP = ("floormodel", ["run", "model.toml", "."])


def check_chain(chain):
    """Raises ChainError unless every step is a command of the suite with its own options
    (or the model step, alone)."""
    if [tuple(step) for step in chain] == [MODEL_STEP]:
        return
    for command, options in chain:
        if command not in PROGRAMS + COMPANIONS or any(
                option not in STEP_OPTIONS.get(command, ()) for option in options):
            raise ChainError("%s is no step of a study" % " ".join([command] + list(options)))


def run_chain(directory, chain, cpus=None, running=None, timeout=None, threads=None):
    """Runs every step in `directory`; returns "ok" or the first failure's one-line text.

    `cpus` pins each step to those processors; `threads` (by default the count of `cpus`)
    tells the programs how many threads to use (FLOOR_THREADS); `running`, when given, is a
    set that holds the live process while it runs, so that an interrupt can stop it.  Each
    step runs in a process group of its own, which `stop` ends as a whole.  With `timeout`
    (seconds) the whole chain has that long: the step still running then is ended with its
    process group and the status begins with "timeout".
    """
    environment = dict(os.environ)
    preexec = None
    threads = threads or (len(cpus) if cpus else None)
    if threads:
        environment["FLOOR_THREADS"] = str(threads)
    if cpus:
        def preexec():
            os.sched_setaffinity(0, cpus)
    deadline = None if timeout is None else time.monotonic() + timeout
    with open(os.path.join(directory, LOG), "w", encoding="utf-8") as log:
        for command, options in chain:
            step = " ".join([command] + list(options))
            try:
                path = find_command(command)
            except ChainError as fault:
                return str(fault)
            argv = [path] + list(options)
            if _is_python(path):
                argv = [sys.executable] + argv
            log.write("== %s\n" % step)
            log.flush()
            try:
                process = subprocess.Popen(argv, cwd=directory, stdin=subprocess.DEVNULL,
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                           env=environment, preexec_fn=preexec,
                                           start_new_session=True)
            except OSError as fault:
                return "%s: cannot start %s: %s" % (step, path, fault.strerror)
            if running is not None:
                running.add(process)
            late = False
            try:
                left = None if deadline is None else max(deadline - time.monotonic(), 0.0)
                output, errors = process.communicate(timeout=left)
            except subprocess.TimeoutExpired:
                late = True
                output, errors = _end(process)
            finally:
                if running is not None:
                    running.discard(process)
            output = output.decode("utf-8", "replace")
            errors = errors.decode("utf-8", "replace")
            log.write(output)
            log.write(errors)
            if late:
                message = "%s: %s still running after %g s; ended with its processes" % (
                    TIMEOUT, step, timeout)
                log.write("== %s\n" % message)
                return message
            if process.returncode != 0:
                if process.returncode < 0:
                    how = "stopped by signal %d" % -process.returncode
                else:
                    how = "exit %d" % process.returncode
                message = diagnostic(command, output, errors)
                return "%s failed (%s)%s" % (step, how, ": " + message if message else "")
    return "ok"


def stop(process, how=signal.SIGTERM):
    """Ends a running step and everything it started."""
    try:
        os.killpg(process.pid, how)
    except OSError:
        pass


def _end(process):
    """Ends a step past its time: its process group is asked to stop, and killed when it has
    not after GRACE_S seconds; returns what the step wrote."""
    stop(process)
    try:
        return process.communicate(timeout=GRACE_S)
    except subprocess.TimeoutExpired:
        stop(process, signal.SIGKILL)
        return process.communicate()


def machine():
    """(host name, the processors this process may use): what a Dask worker tells the study's
    client, which deals each machine's processors out to the tasks its workers run."""
    return socket.gethostname(), sorted(os.sched_getaffinity(0))


def dask_shares(machines, nthreads):
    """The threads a task's chain may use on each machine of a cluster, and the processors
    of them all.

    `machines` gives each worker's machine() and `nthreads` the tasks it runs at once (by
    worker address).  A machine's share is its processors (those its workers may use) over
    the tasks all its workers run at once, at least 1.  Returns ({"default": n, "hosts":
    {host: n}}, processors): the most common share is the default and only the machines of
    another share are named, so that a task carries little however large the cluster."""
    processors, tasks = {}, {}
    for address, (host, cpus) in machines.items():
        processors.setdefault(host, set()).update(cpus)
        tasks[host] = tasks.get(host, 0) + max(1, int(nthreads.get(address, 1)))
    shares = {host: max(1, len(processors[host]) // tasks[host]) for host in processors}
    if not shares:
        return None, 0
    counts = {}
    for share in shares.values():
        counts[share] = counts.get(share, 0) + 1
    default = max(sorted(counts), key=lambda share: counts[share])
    return ({"default": default,
             "hosts": {host: share for host, share in shares.items() if share != default}},
            sum(len(cpus) for cpus in processors.values()))


def _task_threads(shares):
    """The threads of a chain run by this Dask worker: its machine's share of `shares` (as
    dask_shares gives them), never more than the processors this worker may use over the
    tasks it runs at once; that alone where `shares` is None or not on a worker."""
    at_once = 1
    try:
        import distributed
        worker = distributed.get_worker()
        at_once = max(1, int(getattr(getattr(worker, "state", worker), "nthreads", 1)))
    except (ImportError, ValueError):     # no distributed, or not inside a task
        pass
    own = max(1, len(os.sched_getaffinity(0)) // at_once)
    if not shares:
        return own
    share = shares.get("hosts", {}).get(socket.gethostname(), shares.get("default", own))
    return max(1, min(int(share), own))


def run_remote(task):
    """A variant as a task on a Dask worker: decks in; status, row and output files out.

    `task` holds 'files' (name -> bytes) with their 'modes', 'chain' ([(command, options)]),
    'timeout' (seconds, or None) and 'threads' (the shares of dask_shares, or None).  The
    chain runs in a scratch folder of the worker (see scratch), its programs on the threads
    of this machine's share; its row is read there, and every file it leaves there, in
    subfolders too, comes back with its mode.  The task checks what it is given itself: it
    writes no file but below its scratch folder and runs no command but a step of a study.
    """
    from .collect import collect
    check_chain(task["chain"])
    with Scratch() as scratch:
        folders.write_files(scratch, task["files"], task.get("modes"))
        began = time.monotonic()
        status = run_chain(scratch, task["chain"], timeout=task.get("timeout"),
                           threads=_task_threads(task.get("threads")))
        seconds = time.monotonic() - began
        row = {}
        if status == "ok":
            row, problems = collect(scratch, task["chain"])
            if problems:
                status = "; ".join(problems)
        files, modes = folders.gather_files(scratch)
    return {"status": status, "row": row, "files": files, "modes": modes, "seconds": seconds}
