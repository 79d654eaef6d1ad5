"""The agreement of a sound deck with the respn-d.txt beside it, which wrote accwork0.

accwork0 carries neither the time step nor the grid: the sound program's deck repeats them,
and a deck written by hand can disagree without a word from the programs' arithmetic.  As
roomspl and panelpwl do, each disagreement is one warning line naming both files, the fields
and their values: dt against the time pitch, N against the steps, NX and NY against the output
region (and, when they agree, the element widths and heights against the region's), and the
work-file mode against the quantity the sound program reads (1 accelerations, 2 velocities;
a deck of mode 0 writes no work file, and that alone is warned of).
"""

import os

from . import decks

TRANSIENT_DECK = "respn-d.txt"
SIDE_TOLERANCE = 1.0e-5     # element sides agree to a part in 10^5


def _quantity(mode):
    return "velocities (m/s)" if mode == 2 else "accelerations (m/s2)"


def _region_source(respn):
    first, rx, ry, whence = respn.region
    corner = "first node %d, %d x %d divisions)" % (first, rx, ry)
    if whence == "record":
        return "(the output region record: " + corner
    if whence == "upper":
        return "(the upper slab's rectangle: " + corner
    return "(the whole grid: X-division %d, Y-division %d)" % (rx, ry)


def _sides(lines):
    return [b - a for a, b in zip(lines, lines[1:])]


def _agree(a, b):
    return abs(a - b) <= SIDE_TOLERANCE * max(abs(a), abs(b))


def disagreements(sound, respn, program="roomspl", mode=1):
    """The warning lines (without "warning: ") of the sound deck `sound` (a Deck with
    `source`, `dt_ms`, `samples` and `grid`) against the transient deck `respn` (read through
    its `points` and `grid`), for `program`, which reads the quantity of work-file mode `mode`."""
    reader = sound.source
    lines = []
    work = respn.work_mode
    if work == 0:
        lines.append("%s: work-file mode 0 writes no accwork0, so the accwork0 that %s reads for "
                     "%s is another run's; %s reads %s (work-file mode %d)"
                     % (TRANSIENT_DECK, program, reader, program, _quantity(mode), mode))
        return lines        # not the deck of the chain: nothing more to compare
    if (work == 2) != (mode == 2):
        lines.append("%s: work-file mode %d writes %s to accwork0, but %s reads %s for %s "
                     "(work-file mode %d)" % (TRANSIENT_DECK, work, _quantity(work), program,
                                              _quantity(mode), reader, mode))
    if sound.dt_ms != respn.time_pitch_ms and sound.dt_ms:
        lines.append("%s: dt %g ms disagrees with the time pitch %g ms of %s, which writes "
                     "accwork0: every frequency %s gives lies at %g times the true one"
                     % (reader, sound.dt_ms, respn.time_pitch_ms, TRANSIENT_DECK, program,
                        respn.time_pitch_ms / sound.dt_ms))
    if sound.samples > respn.steps:
        lines.append("%s: N %d samples is more than the %d steps of %s, which writes accwork0 "
                     "one record a step" % (reader, sound.samples, respn.steps, TRANSIENT_DECK))
    grid, lower = sound.grid, respn.grid
    first, rx, ry, _whence = respn.region
    if (grid.nx, grid.ny) != (rx, ry):
        lines.append("%s: NX %d, NY %d disagree with the output region of %s, %d x %d elements %s%s"
                     % (reader, grid.nx, grid.ny, TRANSIENT_DECK, rx, ry, _region_source(respn),
                        ": NX and NY are swapped" if (grid.nx, grid.ny) == (ry, rx) else ""))
        return lines
    column, row = divmod(first - 1, lower.ny + 1)      # from 0
    if first < 1 or column + rx > lower.nx or row + ry > lower.ny:
        return lines
    for sides, line, mine, theirs in (
            ("widths", "column", _sides(grid.x), _sides(lower.x)[column:column + rx]),
            ("heights", "row", _sides(grid.y), _sides(lower.y)[row:row + ry])):
        differing = [k for k, (a, b) in enumerate(zip(mine, theirs)) if not _agree(a, b)]
        if differing:
            k = differing[0]
            lines.append("%s: the element %s disagree with the output region of %s in %d of %d "
                         "element %ss, first %s %d: %g m in %s against %g m in %s"
                         % (reader, sides, TRANSIENT_DECK, len(differing), len(mine), line, line,
                            k + 1, mine[k], reader, theirs[k], TRANSIENT_DECK))
    return lines


def chain_warnings(directory, sound, program="roomspl", mode=1):
    """The warnings of the sound deck against the respn-d.txt in `directory`: none when there
    is no respn-d.txt, one when it does not read as far as the comparison needs."""
    path = os.path.join(directory, TRANSIENT_DECK)
    if not os.path.isfile(path) or not sound.has("grid"):
        return []
    try:
        respn = decks.read_respn_deck(path).need("points").need("grid")
    except (ValueError, OSError) as fault:
        return ["%s beside %s does not read, so the two decks are not compared: %s"
                % (TRANSIENT_DECK, sound.source, " ".join(str(fault).split()))]
    return disagreements(sound, respn, program, mode)
