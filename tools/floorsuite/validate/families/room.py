"""Room: roomspl's room modes, its pressure below the first mode and its modal sum, from
acceleration histories written for the case (accwork0)."""

import math

import numpy as np

from ...files import accwork, reports, roomwave
from .. import decks, references
from ..results import CaseResult, Plot, Series, Tolerance
from ..runner import Run
from .common import PRECISIONS, failure_text, stopped_runs_note

TITLE = "Room"
INTRO = (
    "roomspl on acceleration histories written for each case into accwork0 (so that the floor's "
    "motion is known exactly, to the three digits the file holds), with `--histories`: the "
    "pressure spectrum of a point is the transform of its roomwave.txt.  A spectrum line j "
    "carries the frequency j·df in the programs (it holds j − 1 cycles of the record), and the "
    "cases read it so.")


class Setting:
    def __init__(self, case):
        self.room = tuple(case["room_m"])
        self.samples = case["samples"]
        self.dt_ms = case["dt_ms"]
        self.lines = case["lines"]
        self.df = 1.0 / (self.samples * self.dt_ms / 1000.0)
        self.plate = tuple(case["plate_m"])
        self.offsets = tuple(case.get("offsets_m", (0.0, 0.0)))
        self.nx, self.ny = case["grid"]
        self.points = [tuple(p) for p in case["points_m"]]
        self.modes = tuple(case["modes"])
        self.admittance = tuple(case["admittance"])


def _histories(case, s):
    """The node accelerations of the case, node by node (grid numbering along Y first)."""
    nodes = (s.nx + 1) * (s.ny + 1)
    t = np.arange(s.samples) * s.dt_ms / 1000.0
    kind = case["motion"]
    if kind == "impulse":
        a = np.zeros(s.samples)
        a[0] = 1.0
        return [a] * nodes
    if kind == "uniform-tone":
        line = case["tone_line"]
        return [case["tone_ms2"] * np.cos(2.0 * math.pi * (line - 1) * s.df * t)] * nodes
    if kind == "random-decay":
        rng = np.random.default_rng(case.get("seed", 25))
        out = []
        for _ in range(nodes):
            f = rng.uniform(20.0, 400.0, size=6)
            phase = rng.uniform(0.0, 2.0 * math.pi, size=6)
            amp = rng.uniform(0.2, 1.0, size=6)
            out.append(np.sum(amp[:, None] * np.exp(-t[None, :] / 0.15) *
                              np.cos(2.0 * math.pi * f[:, None] * t[None, :] + phase[:, None]), axis=0))
        return out
    raise ValueError("%s: no motion %r" % (case.name, kind))


def plan(case, full):
    s = Setting(case)
    deck = decks.sound_deck(case.title, s.samples, s.lines, s.dt_ms, s.room, s.plate, s.offsets, s.nx, s.ny,
                            s.points, s.modes, s.admittance)
    files = {"sound-d.txt": deck, "accwork0": decks.accwork0(_histories(case, s))}
    return [Run("room", "roomspl", files, arguments=["--histories"], cost=0.5)]


def _line_spectra(outcome, s):
    """P[p, j] for lines j = 1 … NF from roomwave.txt (line j in transform bin j − 1)."""
    histories = np.array(roomwave.read_roomwave(outcome.path("roomwave.txt"), len(s.points)).histories)
    x = np.fft.fft(histories, axis=1) / s.samples
    spectra = x[:, :s.lines].copy()
    return spectra


def _peak(frequencies, magnitude, near, width):
    """The frequency of the largest |P| within ±width of near, by a parabola through the
    logarithms of the three lines around it."""
    window = np.where(np.abs(frequencies - near) <= width)[0]
    k = window[np.argmax(magnitude[window])]
    if k == 0 or k == len(magnitude) - 1:
        return float(frequencies[k])
    a, b, c = np.log(magnitude[k - 1:k + 2])
    shift = 0.5 * (a - c) / (a - 2.0 * b + c)
    return float(frequencies[k] + shift * (frequencies[1] - frequencies[0]))


def evaluate(case, outcomes):
    result = CaseResult(case)
    s = Setting(case)
    kind = case["kind"]
    tolerance = Tolerance.of(case["tolerance"])
    gated = not case.get("departure")
    freqs = np.arange(1, s.lines + 1) * s.df
    labelled = [(("room", p), outcomes[("room", p)]) for p in PRECISIONS if ("room", p) in outcomes]
    if kind == "modes":
        modes = references.rigid_room_modes(*s.room, case["count"])
        # departure_rows names the rows the departure concerns; without it, it concerns them all.
        departed = case.get("departure_rows")
        rows = []
        for f, l, m, n in modes:
            label = "(%d,%d,%d)" % (l, m, n)
            rows.append(result.row(label, f, tolerance, "Hz", case["source"],
                                   gated or (departed is not None and label not in departed)))
        for (_, precision), outcome in labelled:
            if outcome.status != 0:
                for row in rows:
                    row.set(precision, None, failure_text(outcome))
                continue
            magnitude = np.abs(_line_spectra(outcome, s)[case.get("point", 1) - 1])
            for row, (f, *_) in zip(rows, modes):
                row.set(precision, _peak(freqs, magnitude, f, case.get("search_hz", 1.5)))
    elif kind == "compression":
        line = case["tone_line"]
        tone = (line - 1) * s.df
        reference = references.uniform_ceiling_pressure(case["tone_ms2"], tone, s.room[2])
        rows = [result.row("pressure amplitude at point %d, %.4g Hz" % (k + 1, tone), reference, tolerance, "Pa",
                           case["source"], gated) for k in range(len(s.points))]
        for (_, precision), outcome in labelled:
            if outcome.status != 0:
                for row in rows:
                    row.set(precision, None, failure_text(outcome))
                continue
            spectra = _line_spectra(outcome, s)
            for row, spectrum in zip(rows, spectra):
                row.set(precision, 2.0 * abs(spectrum[line - 1]))
    elif kind == "modal-sum":
        model = references.RoomModel(s.room, s.modes, s.admittance, s.points)
        histories = np.array(_histories(case, s))
        # The node histories as roomspl reads them, to the three digits of accwork0.
        written = np.array(accwork.read_accwork(labelled[0][1].path("accwork0"), len(histories)).histories)
        elements, spectra = [], []
        dx, dy = s.plate[0] / s.nx, s.plate[1] / s.ny
        for i in range(1, s.nx + 1):
            for j in range(1, s.ny + 1):
                corners = [decks.node(i, j, s.ny), decks.node(i, j + 1, s.ny),
                           decks.node(i + 1, j, s.ny), decks.node(i + 1, j + 1, s.ny)]
                mean = sum(written[c - 1] for c in corners) / 4.0
                spectra.append((np.fft.fft(mean) / s.samples)[:s.lines])
                elements.append((dx, dy, (i - 0.5) * dx + s.offsets[0], (j - 0.5) * dy + s.offsets[1]))
        pressure = model.pressures(elements, np.array(spectra), freqs)
        point = case.get("point", 1) - 1
        reference = references.octave_levels(pressure[point], freqs, 4.0e-10)
        rows = [result.row("L_p, %g Hz band, point %d" % (fc, point + 1), ref, tolerance, "dB", case["source"], gated)
                for fc, ref in zip(references.OCTAVES, reference)]
        plot = Plot(case.name, case.title, "frequency (Hz)", "|P| at point %d (Pa)" % (point + 1), logx=False)
        plot.series.append(Series("double-precision modal sum", 0, freqs, np.abs(pressure[point])))
        for (_, precision), outcome in labelled:
            if outcome.status != 0:
                for row in rows:
                    row.set(precision, None, failure_text(outcome))
                continue
            levels = reports.read_sound_report(outcome.path("sound-r.txt")).points[point]
            for row, level in zip(rows, levels):
                row.set(precision, level)
            spectrum = np.abs(_line_spectra(outcome, s)[point])
            plot.series.append(Series("roomspl", precision, freqs[::4], spectrum[::4]))
        result.plots.append(plot)
        result.notes.append("The double-precision sum solves %d modes (%d left unconverged) of the %d slots."
                            % (len(model.modes), model.unconverged, s.modes[0] * s.modes[1] * s.modes[2]))
    else:
        raise ValueError("%s: no room case kind %r" % (case.name, kind))
    if case.get("departure"):
        result.notes.append(case["departure"])
    stopped_runs_note(result, labelled)
    return result
