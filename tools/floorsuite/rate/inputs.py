"""The files floorrate reads, through the suite's readers of the record layouts.

Room: roomwave.txt (roomspl --histories) with sound-d.txt for the time step, the record length
and the points, and the warnings of sound-d.txt against a respn-d.txt beside it (the chain
that wrote accwork0, files.chains).  Vibration: wave0.txt (platetrans) with respn-d.txt for the time step and the
output-point nodes.
"""

import os

from ..files import chains, decks, reports, roomwave
from ..files.layout import EndOfRecords, FieldError, LayoutError

FAULTS = (FieldError, EndOfRecords, LayoutError, reports.ReportError, decks.DeckError,
          OSError, ValueError)


class InputError(ValueError):
    """A file that cannot be rated: missing, short or malformed.  The text is one line."""


class RoomInput:
    def __init__(self, deck, wave, warnings=()):
        self.deck = deck
        self.warnings = list(warnings)   # of the decks' disagreement, one line each
        self.dt = deck.dt_ms / 1000.0
        self.points = deck.points
        self.histories = wave.histories


class VibrationInput:
    def __init__(self, deck, wave):
        self.dt = deck.time_pitch_ms / 1000.0
        self.nodes = list(deck.points)
        self.accelerations = [history[0] for history in wave.histories]


def _one_line(name, fault):
    if isinstance(fault, OSError) and fault.strerror:
        text = "%s: cannot read it: %s" % (name, fault.strerror)
    else:
        text = " ".join(str(fault).split())
    return text if text.startswith(name) else name + ": " + text


def _need(directory, name, for_whom, what):
    path = os.path.join(directory, name)
    if not os.path.isfile(path):
        raise InputError("%s is missing: %s needs it for %s" % (name, for_whom, what))
    return path


def _read(name, reader, *args):
    """reader(*args); a fault of the file becomes one line that names it."""
    try:
        return reader(*args)
    except FAULTS as fault:
        raise InputError(_one_line(name, fault)) from None


def read_room(directory):
    """The room histories, or None when the directory has no roomwave.txt."""
    wave_path = os.path.join(directory, "roomwave.txt")
    if not os.path.isfile(wave_path):
        return None
    deck_path = _need(directory, "sound-d.txt", "roomwave.txt", "the time step and the points")
    deck = _read("sound-d.txt", lambda path: decks.read_sound_deck(path).need("points"),
                 deck_path)
    if not deck.room_part:
        raise InputError("sound-d.txt: run type %d computes no room pressures, yet "
                         "roomwave.txt is there" % deck.run_type)
    wave = _read("roomwave.txt", roomwave.read_roomwave, wave_path, len(deck.points), deck.samples)
    return RoomInput(deck, wave, chains.chain_warnings(directory, deck))


def read_vibration(directory):
    """The output-point accelerations, or None when the directory has no wave0.txt."""
    wave_path = os.path.join(directory, "wave0.txt")
    if not os.path.isfile(wave_path):
        return None
    deck_path = _need(directory, "respn-d.txt", "wave0.txt", "the time step and the points")
    deck = _read("respn-d.txt", lambda path: decks.read_respn_deck(path).need("points"),
                 deck_path)
    if not deck.points:
        raise InputError("respn-d.txt names no output points, so wave0.txt holds none")
    if not deck.time_pitch_ms > 0:
        raise InputError("respn-d.txt: time pitch %g ms is not positive" % deck.time_pitch_ms)
    wave = _read("wave0.txt", reports.read_wave, wave_path, len(deck.points))
    for point, history in enumerate(wave.histories):
        for step, value in enumerate(history[0]):
            if value != value:   # a field of asterisks
                raise InputError("wave0.txt, line %d: the acceleration of point %d is printed "
                                 "as asterisks" % (step + 1, point + 1))
    if deck.steps and len(wave.histories[0][0]) != deck.steps:
        raise InputError("wave0.txt holds %d records, but respn-d.txt gives %d steps"
                         % (len(wave.histories[0][0]), deck.steps))
    return VibrationInput(deck, wave)
