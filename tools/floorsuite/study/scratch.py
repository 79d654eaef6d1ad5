"""Scratch folders of a study's tasks on a Dask worker, removed even when the worker dies.

A task runs its chain in `floorstudy-task-PID-XXXXXXXX` in the temporary directory, PID being
the worker process.  Beside it the task starts a watchdog, a small process of its own session
that holds the reading end of a pipe whose writing end only the worker holds.  When the task
ends it removes its folder and tells the watchdog so; when the worker dies instead (killed,
or restarted by its nanny), the pipe closes unannounced and the watchdog ends every process
still working in the folder, each with its process group, and removes the folder.  As a
second line, every task first removes the scratch folders of worker processes of this
machine that are gone, with whatever still runs in them.

A process works in a folder when its current directory (Linux's /proc/PID/cwd) lies in it:
the steps of a chain run there and nowhere else, so nothing else is ever ended.  This module
uses the standard library only: the watchdog runs it as a script.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

__all__ = ["Scratch", "PREFIX", "reap", "sweep"]

PREFIX = "floorstudy-task-"
DONE = b"done"
_NAME = re.compile(re.escape(PREFIX) + r"(\d+)-")


def _processes_in(folder):
    """The processes whose current directory is `folder` or lies below it."""
    found = []
    prefix = folder.rstrip(os.sep) + os.sep
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            cwd = os.readlink(os.path.join("/proc", entry, "cwd"))
        except OSError:
            continue
        if cwd == folder or cwd.startswith(prefix):
            found.append(int(entry))
    return found


def reap(folder, patience=10.0):
    """Ends every process working in `folder` with its process group, then removes the
    folder."""
    folder = os.path.realpath(folder)
    own = os.getpgrp()
    deadline = time.monotonic() + patience
    while time.monotonic() < deadline:
        processes = _processes_in(folder)
        if not processes:
            break
        for pid in processes:
            try:
                group = os.getpgid(pid)
                if group != own:
                    os.killpg(group, signal.SIGKILL)
                else:
                    os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        time.sleep(0.05)
    shutil.rmtree(folder, ignore_errors=True)


def _alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except OSError:
        return True     # a process of another user
    return True


def sweep(directory=None):
    """Reaps the scratch folders in the temporary directory whose worker process is gone."""
    directory = directory or tempfile.gettempdir()
    try:
        names = os.listdir(directory)
    except OSError:
        return
    for name in names:
        match = _NAME.match(name)
        if not match or _alive(int(match.group(1))):
            continue
        path = os.path.join(directory, name)
        try:
            status = os.lstat(path)
        except OSError:
            continue
        if status.st_uid == os.getuid() and os.path.isdir(path) and not os.path.islink(path):
            reap(path)


class Scratch:
    """`with Scratch() as folder:` a fresh scratch folder, watched while the task runs."""

    def __enter__(self):
        sweep()
        self.path = tempfile.mkdtemp(prefix="%s%d-" % (PREFIX, os.getpid()))
        try:
            self.watchdog = subprocess.Popen(
                [sys.executable, os.path.abspath(__file__), self.path],
                stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                cwd="/", start_new_session=True)
        except OSError:
            shutil.rmtree(self.path, ignore_errors=True)
            raise
        return self.path

    def __exit__(self, *fault):
        shutil.rmtree(self.path, ignore_errors=True)
        try:
            self.watchdog.stdin.write(DONE)
            self.watchdog.stdin.close()
        except OSError:
            pass
        self.watchdog.wait()
        return False


def _watch(folder):
    """The watchdog: waits for the end of its pipe; unless the task said it is done, the
    worker is gone, and the folder is reaped."""
    told = sys.stdin.buffer.read()
    if told != DONE:
        reap(folder)


if __name__ == "__main__":
    signal.signal(signal.SIGINT, signal.SIG_IGN)     # a Ctrl-C meant for the worker
    _watch(sys.argv[1])
