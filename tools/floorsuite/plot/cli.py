"""floorplot [DIR ...]: draws the files of study working directories into DIR/plots/."""

import multiprocessing
import os
import sys
import warnings

from ..console import say, tell
from ..files import decks, reports, roomwave
from ..files.layout import EndOfRecords, FieldError
from ..outputs import LINKED_FOLDER, save_figure

USAGE = """usage: floorplot [--html] [--svg] [--jobs N] [DIR ...]

Draws the reports found in each working directory (default: the current one) into
DIR/plots/, as PNG:
  eigen-r.txt               mode maps, and one sheet of the first modes
  respn-r.txt, wave0.txt    maps of the maximum and RMS distributions, time histories
  sound-r.txt               octave-band sound pressure levels, vibration level maps
  rad-r.txt, radfil.txt     one-third-octave band levels, radiation efficiencies
  roomwave.txt              sound pressure histories (roomspl --histories)
The decks (eigen-d.txt, respn-d.txt, sound-d.txt, rad-d.txt) give node coordinates,
output points and the structure drawn on the maps.
  --html                    also writes DIR/report.html, one self-contained overview page
  --svg                     also writes every picture as SVG
  --jobs N                  draws with N processes (default: the processors it may use)"""

EXPECTED_FAULTS = (FieldError, EndOfRecords, reports.ReportError, decks.DeckError,
                   OSError, ValueError)


class Directory:
    """One working directory: its files, the messages about them and what was drawn."""

    def __init__(self, path, out, err):
        self.path = path
        self.plots = os.path.join(path, "plots")
        self.out = out
        self.err = err
        self.pictures = []      # (source, stem, draw) of every picture to draw
        self.drawn = []
        self.failed = 0
        self._decks = {}
        self._told = set()

    def file(self, name):
        return os.path.join(self.path, name)

    def has(self, name):
        return os.path.isfile(self.file(name))

    def show(self, path):
        return os.path.normpath(path)

    def fault_text(self, name, fault):
        """The line that says what `fault` (an exception or a text) kept from file `name`."""
        if isinstance(fault, OSError) and fault.strerror and fault.filename and (
                os.path.basename(fault.filename) != name):
            text = "%s: cannot write %s: %s" % (name, self.show(fault.filename), fault.strerror)
        elif isinstance(fault, OSError) and fault.strerror:
            text = "%s: cannot read it: %s" % (name, fault.strerror)
        else:
            text = str(fault)
        return text if text.startswith(name) else name + ": " + text

    def fault(self, name, fault):
        self.failed += 1
        self.err("floorplot: %s: %s" % (self.show(self.path), self.fault_text(name, fault)))

    def note(self, text):
        self.out("%s: %s" % (self.show(self.path), text))

    def record(self, source, pictures):
        """The pictures a drawing function names, to be drawn from the file `source`."""
        self.pictures.extend((source, stem, draw) for stem, draw in pictures)

    def read_deck(self, name):
        """The walk of one of the folder's decks (read once), or None when it is missing."""
        if name not in self._decks:
            deck = None
            if self.has(name):
                try:
                    deck = decks.read_deck(self.file(name), name)
                except OSError as fault:
                    deck = decks.Deck(name)
                    deck.fault = fault
            self._decks[name] = deck
        return self._decks[name]

    def deck(self, name, part):
        """The deck when its walk read `part`, else None: a fault that kept the walk from it
        is told once per deck, a missing deck not at all."""
        deck = self.read_deck(name)
        if deck is None or deck.has(part):
            return deck
        if name not in self._told:
            self._told.add(name)
            try:
                deck.need(part)
            except EXPECTED_FAULTS as fault:
                self.fault(name, fault)
        return None

    def attempt(self, name, body):
        try:
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                body()
        except EXPECTED_FAULTS as fault:
            self.fault(name, fault)
        except Exception as fault:  # a picture that fails must not hide the others
            self.fault(name, "could not draw: %s: %s" % (type(fault).__name__, fault))


def _plate_grid(where, deck_name, deck_grid, nx, ny, x_length, y_length, report_name):
    """The grid of a report: the deck's when it matches, else uniform from the report."""
    if deck_grid is not None:
        if (deck_grid.nx, deck_grid.ny) == (nx, ny):
            return deck_grid, ""
        where.fault(deck_name, "%s: grid of %d by %d elements, but %s has %d by %d"
                    % (deck_name, deck_grid.nx, deck_grid.ny, report_name, nx, ny))
    if not x_length or not y_length:
        raise reports.ReportError("%s: no node coordinates: %s is missing and the report "
                                  "prints no plate lengths" % (report_name, deck_name))
    where.note("%s: node coordinates of a uniform grid from its plate lengths (%s not used)"
               % (report_name, deck_name))
    return decks.PlateGrid.uniform(x_length, y_length, nx, ny, report_name), " (uniform grid)"


def _eigen(where, draw):
    report = reports.read_eigen_report(where.file("eigen-r.txt"))
    structure = where.deck("eigen-d.txt", "structure")
    deck = where.deck("eigen-d.txt", "grid")
    grid, note = _plate_grid(where, "eigen-d.txt", deck.grid if deck else None,
                             report.nx, report.ny, report.x_length, report.y_length,
                             "eigen-r.txt")
    if not report.converged:
        note += " (not converged)"
    where.record("eigen-r.txt", draw.eigen_modes(report, grid, note, structure))


def _respn(where, draw, state):
    report = reports.read_respn_report(where.file("respn-r.txt"))
    state["respn"] = report
    deck = where.deck("respn-d.txt", "grid")
    grid, note = _plate_grid(where, "respn-d.txt", deck.grid if deck else None,
                             report.nx, report.ny, report.x_length, report.y_length,
                             "respn-r.txt")
    state["grid"] = grid
    structure = where.deck("respn-d.txt", "structure")
    where.record("respn-r.txt", draw.respn_maps(report, grid, note, structure))


def _wave(where, draw, state):
    deck = where.deck("respn-d.txt", "points")
    report = state.get("respn")
    if deck is not None and not deck.points:
        where.note("wave0.txt: respn-d.txt names no output points; nothing to draw")
        return
    wave = reports.read_wave(where.file("wave0.txt"),
                             len(deck.points) if deck is not None else None)
    pitch = report.time_pitch_ms if report and report.time_pitch_ms else None
    if pitch is None and deck is not None and deck.time_pitch_ms > 0:
        pitch = deck.time_pitch_ms
    steps = (report.steps if report and report.steps else None) or (deck.steps if deck else None)
    if steps and steps != len(wave.histories[0][0]):
        where.note("wave0.txt holds %d records for %d steps"
                   % (len(wave.histories[0][0]), steps))
    grid = state.get("grid") or (deck.grid if deck and deck.has("grid") else None)
    title = report.title if report else ""
    where.record("wave0.txt", draw.wave_histories(wave, deck.points if deck else [], grid,
                                                  pitch, title))


def _sound(where, draw, state):
    report = reports.read_sound_report(where.file("sound-r.txt"))
    values = where.deck("sound-d.txt", "values")
    pitch = values.dt_ms / 1000.0 if values else None
    if report.points is not None:
        where.record("sound-r.txt", draw.sound_spl_bars(report, pitch))
    if report.elements is not None:
        deck = where.deck("sound-d.txt", "grid")
        if deck is None:
            raise reports.ReportError("sound-r.txt: the element map needs the plate grid of "
                                      "sound-d.txt")
        grid = deck.grid
        if grid.nx * grid.ny != len(report.elements):
            raise reports.ReportError("sound-r.txt: %d element lines, but sound-d.txt gives "
                                      "%d by %d elements"
                                      % (len(report.elements), grid.nx, grid.ny))
        # The supports and beams of the transient deck, and the room's calculation points
        # below the plate (not the output points of the transient run).
        structure = where.deck("respn-d.txt", "structure")
        points = where.deck("sound-d.txt", "points")
        where.record("sound-r.txt", draw.sound_val_maps(report, grid, "", pitch, structure,
                                                        points))


def _rad(where, draw, state):
    report = reports.read_rad_report(where.file("rad-r.txt"))
    state["rad"] = report
    where.record("rad-r.txt", draw.rad_levels(report))


def _radfil(where, draw, state):
    radfil = reports.read_radfil(where.file("radfil.txt"))
    report = state.get("rad")
    where.record("radfil.txt", draw.rad_efficiency(radfil, report.title if report else ""))


def _roomwave(where, draw):
    if not where.has("sound-d.txt"):
        raise reports.ReportError("roomwave.txt: the time step and the points are in "
                                  "sound-d.txt, which is missing")
    deck = where.read_deck("sound-d.txt").need("points")
    if not deck.room_part:
        raise reports.ReportError("roomwave.txt: sound-d.txt has run type %d, which computes "
                                  "no room pressures" % deck.run_type)
    wave = roomwave.read_roomwave(where.file("roomwave.txt"), len(deck.points), deck.samples)
    where.record("roomwave.txt", draw.room_wave(wave, deck))


REPORTS = ("eigen-r.txt", "respn-r.txt", "wave0.txt", "sound-r.txt", "rad-r.txt",
           "radfil.txt", "roomwave.txt")


def plot_directory(path, out=say, err=tell, svg=False, jobs=None):
    """Draws every report found in one directory, with `svg` as SVG too, by up to `jobs`
    processes (default: the processors this process may use); returns the Directory with its
    results."""
    where = Directory(path, out, err)
    if not os.path.isdir(path):
        where.failed += 1
        err("floorplot: %s: no such directory" % where.show(path))
        return where
    from . import draw   # matplotlib is loaded only when there is something to draw
    present = [name for name in REPORTS if where.has(name)]
    if not present:
        where.note("no reports to draw (looked for %s)" % ", ".join(REPORTS))
        return where
    if os.path.islink(where.plots):
        where.failed += 1
        err("floorplot: %s: plots %s" % (where.show(path), LINKED_FOLDER))
        return where
    state = {}
    steps = {
        "eigen-r.txt": lambda: _eigen(where, draw),
        "respn-r.txt": lambda: _respn(where, draw, state),
        "wave0.txt": lambda: _wave(where, draw, state),
        "sound-r.txt": lambda: _sound(where, draw, state),
        "rad-r.txt": lambda: _rad(where, draw, state),
        "radfil.txt": lambda: _radfil(where, draw, state),
        "roomwave.txt": lambda: _roomwave(where, draw),
    }
    for name in present:
        where.attempt(name, steps[name])
    for (source, stem, _draw), fault in zip(where.pictures, _draw_all(where, svg, jobs)):
        if fault:
            where.fault(source, fault)
        else:
            where.drawn.append(stem)
            where.out("drew %s.png%s  (from %s)" % (where.show(os.path.join(where.plots, stem)),
                                                   " and .svg" if svg else "", source))
    return where


# The pictures of the directory being drawn, for the processes that draw them (forked from
# this one, they find it here).
_DRAWING = None


def _draw_one(index):
    """Draws and saves picture `index` of _DRAWING; None, or the text of what kept it from
    being drawn."""
    where, svg = _DRAWING
    source, stem, draw = where.pictures[index]
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            save_figure(draw(), where.plots, stem, "floorplot", svg)
    except EXPECTED_FAULTS as fault:
        return where.fault_text(source, fault)
    except Exception as fault:  # a picture that fails must not hide the others
        return "could not draw: %s: %s" % (type(fault).__name__, fault)
    return None


def _draw_all(where, svg, jobs):
    """The fault (or None) of every picture of `where`, drawn in turn or, with more than one
    job, by processes forked from this one, each drawing one picture at a time."""
    global _DRAWING
    count = len(where.pictures)
    workers = min(count, jobs or len(os.sched_getaffinity(0)))
    _DRAWING = (where, svg)
    try:
        if workers <= 1:
            return [_draw_one(index) for index in range(count)]
        with multiprocessing.get_context("fork").Pool(workers) as pool:
            return pool.map(_draw_one, range(count), chunksize=1)
    finally:
        _DRAWING = None


def overview_page(path, out=say, err=tell, svg=False, jobs=None):
    """Draws one directory and writes its overview page DIR/report.html (floorplot --html);
    returns the Directory with its results."""
    where = plot_directory(path, out, err, svg, jobs)
    if os.path.isdir(path):
        from . import page
        title = "Overview of %s" % os.path.basename(os.path.abspath(path))
        written = page.write_page(os.path.join(path, "report.html"), title,
                                  page.directory_sections(path))
        where.note("wrote %s" % os.path.normpath(written))
    return where


def _usage_error(text):
    tell("floorplot: %s" % text)
    print(USAGE, file=sys.stderr)
    return 2


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    if any(arg in ("-h", "--help") for arg in argv):
        print(USAGE)
        return 0
    overview = svg = False
    jobs = None
    directories = []
    arguments = iter(argv)
    for arg in arguments:
        if arg == "--html":
            overview = True
        elif arg == "--svg":
            svg = True
        elif arg == "--jobs" or arg.startswith("--jobs="):
            text = arg[len("--jobs="):] if "=" in arg else next(arguments, "")
            if not text.isdigit() or int(text) < 1:
                return _usage_error("--jobs %s: a number of processes, at least 1" % text)
            jobs = int(text)
        elif arg.startswith("-") and arg != "-":
            return _usage_error("unknown option %s" % arg)
        else:
            directories.append(arg)
    drawn = failed = 0
    for path in directories or ["."]:
        draw = overview_page if overview else plot_directory
        where = draw(path, svg=svg, jobs=jobs)
        drawn += len(where.drawn)
        failed += where.failed
    if drawn == 0 and failed:
        return 1
    return 0
