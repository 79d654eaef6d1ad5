"""Sound pressure histories at the calculation points (roomwave.txt of roomspl --histories).

roomwave.txt holds N records, record k (k = 0 ... N - 1) the sound pressure (Pa) at time k*dt
of the points 1 ... NP in E12.4 fields.  The time step and the points come from the room
deck sound-d.txt (decks.read_sound_deck).
"""

from .decks import MAX_SOUND_POINTS
from .layout import Records
from .reports import ReportError, read_history_columns

__all__ = ["RoomWave", "read_roomwave"]


class RoomWave:
    def __init__(self, histories):
        self.histories = histories    # per point: pressures (Pa) of steps k = 0 ... N - 1

    @property
    def steps(self):
        return len(self.histories[0]) if self.histories else 0


def read_roomwave(path, points, steps=None, name="roomwave.txt"):
    """The histories of `points` points; with `steps` the file must hold exactly that many."""
    records = Records.from_file(path, name, mode="report")
    if not records.lines:
        raise ReportError("%s holds no records" % name)

    def check(records):
        line = records.lines[records.next]
        if len(line.rstrip()) != 12 * points:
            raise ReportError("%s, line %d: a record of %d columns, but %d points take %d"
                              % (name, records.next + 1, len(line.rstrip()), points,
                                 12 * points))
    histories = read_history_columns(records, "(%dE12.4)" % MAX_SOUND_POINTS, points, "point",
                                     check)
    if steps is not None and len(histories[0]) != steps:
        raise ReportError("%s holds %d records, but sound-d.txt gives N = %d steps"
                          % (name, len(histories[0]), steps))
    return RoomWave(histories)
