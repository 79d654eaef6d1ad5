"""The companion commands of the package: what each one runs and what it needs.

A command is a module with a `main(argv)` and one entry of COMMANDS; an entry point of the
package's pyproject.toml calls it through `run`.  Before a command's module is imported,
`run` checks that this Python can import the libraries the command needs for its arguments
and, where it cannot, says so in one line with the way to mend it, so that no command ends in
an import traceback.  The in-tree and installed launchers (the shell script `launch` beside
the package) ask `probe` the same question of each Python they may start.

This module imports nothing beyond the standard library, and keeps to what any Python 3 can
parse, so that an interpreter too old to run a command can still say why.
"""

import importlib
import importlib.util
import os
import sys

__all__ = ["COMMANDS", "needs", "missing_modules", "probe", "run", "one_blas_thread"]

# name: (module, what it always needs)
COMMANDS = {
    "floorplot": ("floorsuite.plot.cli", ("numpy", "matplotlib")),
    "floorrate": ("floorsuite.rate.cli", ("numpy", "scipy")),
    "floorstudy": ("floorsuite.study.cli", ("tomllib", "numpy")),
    "floormodel": ("floorsuite.model.cli", ("tomllib", "numpy", "scipy")),
    "floorvalidate": ("floorsuite.validate.cli", ("tomllib", "numpy", "scipy", "matplotlib")),
}

# Debian's package of each library, for the distribution's own Python.
DEBIAN = {"numpy": "python3-numpy", "scipy": "python3-scipy",
          "matplotlib": "python3-matplotlib", "distributed": "python3-distributed"}


def needs(name, argv):
    """The libraries command `name` imports when run with `argv`."""
    if any(arg in ("-h", "--help") for arg in argv) or (name in ("floorstudy", "floormodel")
                                                        and not argv):
        return ()
    found = list(COMMANDS[name][1])
    if name == "floorrate" and "--no-plots" not in argv:
        found.append("matplotlib")
    if name == "floorstudy":
        if argv[:1] == ["report"]:
            found.append("matplotlib")
        if argv[:1] == ["worker"] or "--dask" in argv or any(arg.startswith("--dask=") for arg in argv):
            found.append("distributed")
    return tuple(found)


def _system_python():
    """True for the distribution's own Python (not a virtual environment), whose libraries
    come from Debian's packages."""
    return sys.prefix == "/usr" and getattr(sys, "base_prefix", sys.prefix) == sys.prefix


def missing_modules(modules):
    """'' when this Python can import every one of `modules`; else one phrase naming this
    interpreter, what it lacks and how to mend it."""
    missing = []
    for module in modules:
        try:
            found = importlib.util.find_spec(module) is not None
        except (ImportError, ValueError):
            found = False
        if not found:
            missing.append(module)
    if not missing:
        return ""
    here = sys.executable or "this Python"
    version = "%d.%d" % sys.version_info[:2]
    if "tomllib" in missing:
        return ("%s is Python %s, which has no tomllib (Python 3.11 or later is needed)"
                % (here, version))
    if _system_python():
        mend = "apt-get install " + " ".join(DEBIAN.get(m, m) for m in missing)
    else:
        mend = "pip install %s into %s" % (" ".join(missing), here)
    return "%s cannot import %s (%s)" % (here, ", ".join(missing), mend)


def probe(name, argv):
    """For a launcher: prints what this Python lacks to run command `name` with `argv`;
    returns 0 when it lacks nothing."""
    if name not in COMMANDS:
        print("%s is no command of floorsuite (%s)" % (name, ", ".join(sorted(COMMANDS))))
        return 2
    lacking = missing_modules(needs(name, argv))
    if lacking:
        print(lacking)
        return 1
    return 0


# The threads of the linear algebra library numpy loads: OpenBLAS starts one a processor
# when numpy is imported, which the companions' small arrays never repay (they cost the
# import time and, spinning, processors the programs could use).  A setting already made
# is kept.
BLAS_THREADS = ("OPENBLAS_NUM_THREADS", "BLIS_NUM_THREADS", "MKL_NUM_THREADS",
                "OMP_NUM_THREADS")


def one_blas_thread():
    """Asks the linear algebra library numpy loads for one thread (before numpy is imported),
    where nothing else asks."""
    for name in BLAS_THREADS:
        os.environ.setdefault(name, "1")


def run(name, argv=None):
    """Runs command `name` with `argv` (default: this process's arguments); returns its exit
    status."""
    argv = sys.argv[1:] if argv is None else list(argv)
    lacking = missing_modules(needs(name, argv))
    if lacking:
        print("%s: %s" % (name, lacking), file=sys.stderr)
        return 1
    one_blas_thread()
    module = importlib.import_module(COMMANDS[name][0])
    return module.main(argv)


def _entry(name):
    def start():
        sys.exit(run(name))
    start.__name__ = name
    start.__doc__ = "The %s command (an entry point of the package)." % name
    return start


# The entry points of pyproject.toml.
floorplot = _entry("floorplot")
floorrate = _entry("floorrate")
floorstudy = _entry("floorstudy")
floormodel = _entry("floormodel")
floorvalidate = _entry("floorvalidate")


def main(argv=None):
    """python3 -m floorsuite COMMAND [ARGUMENT ...]"""
    argv = sys.argv[1:] if argv is None else list(argv)
    if not argv or argv[0] not in COMMANDS:
        print("usage: python3 -m floorsuite COMMAND [ARGUMENT ...]  (COMMAND: %s)"
              % ", ".join(sorted(COMMANDS)), file=sys.stderr)
        return 2
    return run(argv[0], argv[1:])
