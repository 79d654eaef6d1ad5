"""The files of a variant's folder, written and gathered so that none lands outside it.

A variant's files travel as a mapping of relative names to their bytes (or Latin-1 text) and
a mapping of the same names to their permission bits: the decks copied from the base folder
keep the mode they had there, and the files a chain wrote on a Dask worker keep theirs when
they come back.  A name is a path below the folder, parts separated by '/', with no part that
is empty, '.' or '..': no absolute path and no climb out.  Files are created afresh (never
through a link that is there already), and gathering follows no link.
"""

import os
import stat

__all__ = ["plain_name", "relative_name", "inside", "write_files", "gather_files"]


def plain_name(name):
    """True for one file name of a folder: a text without '/' that is not '.' or '..'."""
    return (isinstance(name, str) and name not in ("", ".", "..") and "/" not in name
            and "\0" not in name)


def relative_name(name):
    """True for a path below a folder: plain names joined by '/'."""
    return isinstance(name, str) and all(plain_name(part) for part in name.split("/"))


def inside(path, folder):
    """True when `path`, its links resolved, is `folder` or lies below it."""
    path, folder = os.path.realpath(path), os.path.realpath(folder)
    return path == folder or path.startswith(folder.rstrip(os.sep) + os.sep)


def write_files(directory, files, modes=None):
    """Writes every file of `files` (name -> bytes or Latin-1 text) below `directory`, which
    must exist, with the permission bits `modes` gives it (default 0644).  A name that is no
    path below the folder, or a file or link already there, is an OSError: nothing is ever
    written through a link or outside the folder."""
    modes = modes or {}
    for name, data in files.items():
        if not relative_name(name):
            raise OSError("%s: not a file name below %s" % (name, directory))
        path = directory
        for part in name.split("/")[:-1]:
            path = os.path.join(path, part)
            if not os.path.isdir(path) or os.path.islink(path):
                os.mkdir(path)
        data = data.encode("latin-1") if isinstance(data, str) else data
        mode = stat.S_IMODE(modes.get(name, 0o644)) & 0o777
        handle = os.open(os.path.join(directory, name),
                         os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW, 0o600)
        with os.fdopen(handle, "wb") as out:
            out.write(data)
            os.fchmod(out.fileno(), mode)


def gather_files(directory, leave_out=()):
    """(files, modes) of every regular file below `directory`, subfolders included, by their
    relative names; links and other kinds of file are left where they are, as are the
    top-level names `leave_out`."""
    files, modes = {}, {}
    for folder, subfolders, names in os.walk(directory):
        subfolders.sort()
        relative = os.path.relpath(folder, directory)
        for name in sorted(names):
            key = name if relative == "." else relative.replace(os.sep, "/") + "/" + name
            if key in leave_out:
                continue
            path = os.path.join(folder, name)
            try:
                handle = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK)
            except OSError:
                continue     # a link (or a file gone meanwhile)
            with os.fdopen(handle, "rb") as source:
                status = os.fstat(source.fileno())
                if not stat.S_ISREG(status.st_mode):
                    continue
                files[key] = source.read()
                modes[key] = stat.S_IMODE(status.st_mode)
    return files, modes
