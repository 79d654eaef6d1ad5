"""The TOML files a person writes for the companions (study files, floor models): read with
the limits that keep a hostile file from hanging or swamping a command.

A file must be a regular file (never a device or a pipe, which could be read without end) of
at most MAX_BYTES bytes, UTF-8 TOML; any fault is one line, raised as the caller's error type.
"""

import os
import stat
import tomllib

__all__ = ["read_toml", "MAX_BYTES"]

MAX_BYTES = 16 << 20


def read_toml(path, what, error):
    """The data of the TOML file `path`, a `what` ("study file", "model"); `error` (an
    exception type) carries the one line of a fault."""
    try:
        if not stat.S_ISREG(os.stat(path).st_mode):
            raise error("%s: not a %s (not a regular file)" % (path, what))
        with open(path, "rb") as handle:
            data = handle.read(MAX_BYTES + 1)
    except OSError as fault:
        raise error("%s: cannot read it: %s" % (path, fault.strerror)) from None
    if len(data) > MAX_BYTES:
        raise error("%s: not a %s (larger than %d MiB)" % (path, what, MAX_BYTES >> 20))
    try:
        return tomllib.loads(data.decode("utf-8"))
    except UnicodeDecodeError as fault:
        raise error("%s: not a TOML file: not UTF-8 text (byte %d)" % (path, fault.start)) from None
    except tomllib.TOMLDecodeError as fault:
        raise error("%s: not a TOML file: %s" % (path, fault)) from None
    except RecursionError:
        raise error("%s: not a TOML file: nested too deeply" % path) from None
