"""Tests of the floorsuite package, run from its source root (tools/):

    python3 -m unittest discover -s tests -t .

The commands are run as the launcher runs them, through start.py beside the package, with the
Python that runs the tests."""

import os
import sys

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
START = os.path.join(TOOLS, "start.py")
DATA = os.path.join(TOOLS, "tests", "data")
TOP = os.path.dirname(TOOLS)


def command(name, *arguments):
    """The argument vector that runs a command of the package with this Python."""
    return [sys.executable, START, name, *arguments]
