"""Sound pressure histories at the calculation points (roomwave.txt of roomspl --histories).

roomwave.txt holds N records, record k (k = 0 ... N - 1) the sound pressure (Pa) at time k*dt
of the points 1 ... NP in E12.4 fields.  The time step and the points come from the room
deck sound-d.txt, read here by the programs' own layouts as far as record 10.
"""

from .decks import DeckError, open_deck, _check_divisions, _groups
from .layout import Records
from .reports import ReportError

__all__ = ["SoundDeck", "RoomWave", "read_sound_points", "read_roomwave", "draw_roomwave"]

MAX_POINTS = 50          # calculation points a deck can hold


class SoundDeck:
    """What the histories need of the room deck: record length, time step, points."""

    def __init__(self, title, samples, lines, dt_ms, run_type, points):
        self.title = title
        self.samples = samples      # N
        self.lines = lines          # NF
        self.dt_ms = dt_ms          # time step (ms)
        self.run_type = run_type
        self.points = points        # [(x, y, z) in m], point 1 first; empty without a room part

    @property
    def room_part(self):
        return self.run_type in (1, 2)


def read_sound_points(path, name="sound-d.txt"):
    """Records 1 to 10 of the room deck: run values and calculation points."""
    deck = open_deck(path, name)
    title = deck.read("(12A5)")
    samples, lines, dt_ms, grid_type, run_type = deck.read("(2I5,F10.3,2I5)")
    if dt_ms <= 0:
        raise DeckError("%s, line %d: time step %s ms is not positive"
                        % (name, deck.first_line, deck.texts[2]))
    deck.read("(3F10.2)")
    _plx, _ply, _x0, _y0, nx, ny = deck.read("(4F10.2,2I5)")
    _check_divisions(deck, nx, ny)
    if grid_type == 1:
        _groups(deck)
        _groups(deck)
    points = []
    if run_type in (1, 2):
        count = deck.read("(4I5)")[0]
        if not 1 <= count <= MAX_POINTS:
            raise DeckError("%s, line %d: %d calculation points, not 1 to %d"
                            % (name, deck.first_line, count, MAX_POINTS))
        for _ in range(count):
            points.append(tuple(deck.read("(3F10.3)")))
    return SoundDeck("".join(title).strip(), samples, lines, dt_ms, run_type, points)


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
    layout = "(%dE12.4)" % MAX_POINTS
    histories = [[] for _ in range(points)]
    while not records.at_end():
        line = records.lines[records.next]
        if len(line.rstrip()) != 12 * points:
            raise ReportError("%s, line %d: a record of %d columns, but %d points take %d"
                              % (name, records.next + 1, len(line.rstrip()), points,
                                 12 * points))
        values = records.read(layout, points)
        for point, value in enumerate(values):
            if value is None:
                raise ReportError("%s, line %d: point %d is printed as asterisks"
                                  % (name, records.first_line, point + 1))
            histories[point].append(value)
    if steps is not None and len(histories[0]) != steps:
        raise ReportError("%s holds %d records, but sound-d.txt gives N = %d steps"
                          % (name, len(histories[0]), steps))
    return RoomWave(histories)


def draw_roomwave(wave, deck, directory):
    """Pressure at every calculation point against time; returns the stems drawn."""
    import numpy as np
    from .draw import SEQUENTIAL, _save, _suptitle, plt

    t = np.arange(wave.steps) * deck.dt_ms
    fig, ax = plt.subplots(figsize=(8.0, 4.5), layout="constrained")
    colours = plt.get_cmap(SEQUENTIAL)(np.linspace(0.0, 0.9, max(len(wave.histories), 1)))
    for point, history in enumerate(wave.histories):
        label = "point %d" % (point + 1)
        if point < len(deck.points):
            label += " (%.2f, %.2f, %.2f m)" % deck.points[point]
        ax.plot(t, history, color=colours[point], linewidth=0.8, label=label)
    ax.axhline(0.0, color="0.5", linewidth=0.5)
    ax.grid(True, linewidth=0.3)
    ax.set_xlabel("time (msec)")
    ax.set_ylabel("sound pressure (Pa)")
    ax.set_title("Sound pressure at the calculation points (roomwave.txt)")
    if len(wave.histories) <= 12:
        ax.legend(fontsize=7, loc="upper right")
    _suptitle(fig, deck.title)
    return [_save(fig, directory, "room-wave")]


def plot(where):
    """The step of the floorplot command for roomwave.txt in the directory `where`."""
    deck = read_sound_points(where.file("sound-d.txt")) if where.has("sound-d.txt") else None
    if deck is None:
        raise ReportError("roomwave.txt: the time step and the points are in sound-d.txt, "
                          "which is missing")
    if not deck.room_part:
        raise ReportError("roomwave.txt: sound-d.txt has run type %d, which computes no "
                          "room pressures" % deck.run_type)
    wave = read_roomwave(where.file("roomwave.txt"), len(deck.points), deck.samples)
    where.record("roomwave.txt", draw_roomwave(wave, deck, where.plots))
