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
import subprocess
import sys
import time

from . import folders
from .scratch import Scratch

__all__ = ["ChainError", "find_command", "run_chain", "deck_hash", "run_remote", "MARKER",
           "PROGRAMS", "COMPANIONS", "STEP_OPTIONS", "TIMEOUT"]

HERE = os.path.dirname(os.path.abspath(__file__))
MARKER = ".floorstudy.json"     # a variant's record of its finished run
LOG = "floorstudy.log"          # what the steps wrote to the console
TIMEOUT = "timeout"             # the status of a variant ended at its time limit

PROGRAMS = ("platemodes", "platetrans", "roomspl", "panelpwl")
COMPANIONS = ("floorrate",)
# Options a step may carry, per command.
STEP_OPTIONS = {"roomspl": ("--histories",), "floorrate": ("--no-plots",)}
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
    return folders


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


def run_chain(directory, chain, cpus=None, running=None, timeout=None):
    """Runs every step in `directory`; returns "ok" or the first failure's one-line text.

    `cpus` pins each step to those processors (and tells the programs how many threads to
    use); `running`, when given, is a set that holds the live process while it runs, so
    that an interrupt can stop it.  Each step runs in a process group of its own, which
    `stop` ends as a whole.  With `timeout` (seconds) the whole chain has that long: the
    step still running then is ended with its process group and the status begins with
    "timeout".
    """
    environment = dict(os.environ)
    preexec = None
    if cpus:
        environment["FLOOR_THREADS"] = str(len(cpus))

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


def run_remote(task):
    """A variant as a task on a Dask worker: decks in; status, row and output files out.

    `task` holds 'files' (name -> bytes) with their 'modes', 'chain' ([(command, options)])
    and 'timeout' (seconds, or None).  The chain runs in a scratch folder of the worker
    (see scratch); its row is read there, and every file it leaves there, in subfolders
    too, comes back with its mode.  The task checks what it is given itself: it writes no
    file but below its scratch folder and runs no command but a step of a study.
    """
    from .collect import collect
    check_chain(task["chain"])
    with Scratch() as scratch:
        folders.write_files(scratch, task["files"], task.get("modes"))
        began = time.monotonic()
        status = run_chain(scratch, task["chain"], timeout=task.get("timeout"))
        seconds = time.monotonic() - began
        row = {}
        if status == "ok":
            row, problems = collect(scratch, task["chain"])
            if problems:
                status = "; ".join(problems)
        files, modes = folders.gather_files(scratch)
    return {"status": status, "row": row, "files": files, "modes": modes, "seconds": seconds}
