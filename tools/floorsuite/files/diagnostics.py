"""The programs' warnings, one line each on standard error (`warning: FILE: ...`), as a run's
console or a log of it holds them.

platemodes names every in-plane mode it finds: a mode with more than half of its kinetic
energy in the in-plane displacements u, v, which only the program's mass matrix can tell.
The line is the program's own judgement; a report of the modes does not carry it.
"""

import re

__all__ = ["in_plane_modes"]

_IN_PLANE = re.compile(r"mode (\d+) \(([^ ]+) Hz\) is an in-plane mode")


def in_plane_modes(console):
    """The numbers (from 1) of the modes a platemodes run named in-plane in `console`."""
    return [int(m.group(1)) for m in _IN_PLANE.finditer(console)]
