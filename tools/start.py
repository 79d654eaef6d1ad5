"""Runs a command of the floorsuite package that lies beside this file, with the Python that
runs this file (which puts this file's folder first on its module path):

    python3 start.py COMMAND [ARGUMENT ...]
    python3 start.py --probe COMMAND [ARGUMENT ...]   # what this Python lacks for it

The launcher `launch` beside it chooses the Python; the tests use it with their own.
"""

import sys

from floorsuite import commands

if __name__ == "__main__":
    if sys.argv[1:2] == ["--probe"] and len(sys.argv) > 2:
        sys.exit(commands.probe(sys.argv[2], sys.argv[3:]))
    sys.exit(commands.main(sys.argv[1:]))
