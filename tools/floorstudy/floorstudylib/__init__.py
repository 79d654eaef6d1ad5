"""Studies of many floor variants: decks written per variant, chains run, one table."""

import os
import sys

# floorplot's readers lie beside this package's folder, in the source tree
# (tools/floorplot) and in an install (lib/floorsuite/floorplot) alike; a Dask worker that
# imports this package finds them the same way.
try:
    import floorplotlib  # noqa: F401
except ImportError:
    sys.path.append(os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                  "..", "..", "floorplot")))
