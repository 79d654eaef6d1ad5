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
import tempfile

__all__ = ["ChainError", "find_command", "run_chain", "deck_hash", "run_remote",
           "write_decks", "MARKER"]

HERE = os.path.dirname(os.path.abspath(__file__))
MARKER = ".floorstudy.json"     # a variant's record of its finished run
LOG = "floorstudy.log"          # what the steps wrote to the console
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


def write_decks(directory, decks):
    os.makedirs(directory, exist_ok=True)
    for name, data in decks.items():
        data = data.encode("latin-1") if isinstance(data, str) else data
        with open(os.path.join(directory, name), "wb") as handle:
            handle.write(data)


def _last_line(text):
    lines = [line.strip() for line in text.splitlines() if line.strip()]
    return lines[-1] if lines else ""


def run_chain(directory, chain, cpus=None, running=None):
    """Runs every step in `directory`; returns "ok" or the first failure's one-line text.

    `cpus` pins each step to those processors (and tells the programs how many threads to
    use); `running`, when given, is a set that holds the live process while it runs, so
    that an interrupt can stop it.  Each step runs in a process group of its own, which
    `stop` ends as a whole.
    """
    environment = dict(os.environ)
    preexec = None
    if cpus:
        environment["FLOOR_THREADS"] = str(len(cpus))

        def preexec():
            os.sched_setaffinity(0, cpus)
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
            try:
                output, errors = process.communicate()
            finally:
                if running is not None:
                    running.discard(process)
            output = output.decode("utf-8", "replace")
            errors = errors.decode("utf-8", "replace")
            log.write(output)
            log.write(errors)
            if process.returncode != 0:
                if process.returncode < 0:
                    how = "stopped by signal %d" % -process.returncode
                else:
                    how = "exit %d" % process.returncode
                # The programs' diagnostic is their last line, on either stream.
                message = _last_line(errors) or _last_line(output)
                return "%s failed (%s)%s" % (step, how, ": " + message if message else "")
    return "ok"


def stop(process):
    """Ends a running step and everything it started."""
    try:
        os.killpg(process.pid, signal.SIGTERM)
    except OSError:
        pass


def run_remote(task):
    """A variant as a task on a Dask worker: decks in; status, row and output files out.

    `task` holds 'decks' (name -> bytes) and 'chain' ([(command, options)]).  The chain
    runs in a scratch directory of the worker; its row is read there, and every file it
    leaves there comes back.
    """
    from .collect import collect
    with tempfile.TemporaryDirectory(prefix="floorstudy-") as scratch:
        write_decks(scratch, task["decks"])
        status = run_chain(scratch, task["chain"])
        row = {}
        if status == "ok":
            row, problems = collect(scratch, task["chain"])
            if problems:
                status = "; ".join(problems)
        files = {}
        for name in sorted(os.listdir(scratch)):
            full = os.path.join(scratch, name)
            if os.path.isfile(full):
                with open(full, "rb") as handle:
                    files[name] = handle.read()
    return {"status": status, "row": row, "files": files}
