"""Radiation: panelpwl's radiation efficiency of the modes of a baffled simply supported
plate against the Rayleigh integral, and the piston size at which it holds 1 dB."""

import math

import numpy as np

from ...files import reports
from .. import decks, references
from ..results import CaseResult, Plot, Series, Tolerance
from ..runner import Run
from .common import PRECISIONS, failure_text, grids, stopped_runs_note

TITLE = "Radiation"
INTRO = (
    "panelpwl on a plate whose nodes move in one mode shape sin(mπx/a)·sin(nπy/b) of a simply "
    "supported plate.  Each run holds one frequency: a record of two samples in which every "
    "node keeps its value, so that the whole spectrum lies in line 1, which the program gives "
    "the frequency df = 1/(2Δt); the band efficiency of rad-r.txt (Rad(dB), to 0.01 dB) is then "
    "the efficiency of that line.  The reference is the radiation efficiency of the same mode "
    "of a continuous plate in an infinite baffle, its far-field power from the Rayleigh integral "
    "integrated numerically over the hemisphere with scipy.  Wave numbers ka run from 0.1 to "
    "10 (a the plate's side); elements from 4 to 32 per side.")


def _keys(case, full):
    for n in grids(case, full):
        for m in case["modes"]:
            for ka in case["ka"]:
                yield n, tuple(m), ka, "m%d%d-n%02d-ka%05.2f" % (m[0], m[1], n, ka)


def _dt_ms(case, ka):
    a = case["plate_m"][0]
    frequency = ka * references.SOUND_SPEED / (2.0 * math.pi * a)
    return float("%.7g" % (1000.0 / (2.0 * frequency)))


def _actual_ka(case, dt_ms):
    return 2.0 * math.pi * case["plate_m"][0] * (1.0 / (2.0 * dt_ms / 1000.0)) / references.SOUND_SPEED


def _run(case, n, mode, ka, key):
    a, b = case["plate_m"]
    values = []
    for i in range(1, n + 2):
        for j in range(1, n + 2):
            x, y = (i - 1) * a / n, (j - 1) * b / n
            values.append(math.sin(mode[0] * math.pi * x / a) * math.sin(mode[1] * math.pi * y / b))
    history = [[v, v] for v in values]
    deck = decks.rad_deck(case.title, 2, _dt_ms(case, ka), (a, b), n, n)
    return Run(key, "panelpwl", {"rad-d.txt": deck, "accwork0": decks.accwork0(history)}, cost=(n * n) ** 2 / 2.0e6)


def plan(case, full):
    return [_run(case, n, mode, ka, key) for n, mode, ka, key in _keys(case, full)]


def efficiency_db(outcome):
    """10·lg σ of line 1, from Rad(dB) of the first band; None when σ is not above zero."""
    if outcome.status != 0:
        return None
    sigma_t = reports.read_radfil(outcome.path("radfil.txt")).sigma_t[0]
    level = reports.read_rad_report(outcome.path("rad-r.txt")).levels["Rad"][0]
    if level == 0.0 and not sigma_t > 0.5:
        return None        # the report's guard: an efficiency of zero or less prints as 0.00
    return level


def evaluate(case, outcomes):
    result = CaseResult(case)
    tolerance = Tolerance.of(case["tolerance"])
    a, b = case["plate_m"]
    report_n = case.get("report_grid", case["grids"][-1])
    rows = {}
    scatter = {}
    labelled = []
    for n, mode, ka, key in _keys(case, True):
        if not any((key, p) in outcomes for p in PRECISIONS):
            continue
        k = _actual_ka(case, _dt_ms(case, ka)) / a
        reference = 10.0 * math.log10(references.plate_mode_efficiency(mode[0], mode[1], k, a, b))
        if n == report_n:
            rows[(mode, ka)] = result.row("mode (%d,%d), ka = %g, %d x %d" % (mode[0], mode[1], ka, n, n),
                                          reference, tolerance, "dB", case["source"])
        for precision in PRECISIONS:
            outcome = outcomes.get((key, precision))
            if outcome is None:
                continue
            level = efficiency_db(outcome)
            if outcome.status != 0:
                labelled.append((("(%d,%d) ka %g %d x %d" % (mode + (ka, n, n)), precision), outcome))
            if n == report_n:
                rows[(mode, ka)].set(precision, level,
                                     None if level is not None else
                                     (failure_text(outcome) if outcome.status else "σ ≤ 0 (prints 0.00)"))
            size = (k / (2.0 * math.pi)) * (a / n)      # element side in wavelengths
            error = level - reference if level is not None else math.inf
            # The size of the pistons against the sound's wavelength, where the grid resolves
            # the mode (four elements or more to a half wave) and the efficiency is not so low
            # that its sum is a difference of terms 10⁴ times larger (round-off, shown above).
            if n >= case["elements_per_half_wave"] * max(mode) and reference >= case["size_floor_db"]:
                scatter.setdefault(precision, []).append((size, error, mode, ka, n))
    plot = Plot(case.name, "Radiation efficiency: error against the element side", "element side / acoustic wavelength",
                "|error of 10·lg σ| (dB)", lines=False)
    for precision, points in sorted(scatter.items()):
        for mode in case["modes"]:
            mine = [(s, abs(e)) for s, e, md, _, _ in points if md == tuple(mode) and math.isfinite(e)]
            if mine:
                plot.series.append(Series("(%d,%d)" % tuple(mode), precision, [s for s, _ in mine],
                                          [max(e, 1e-3) for _, e in mine]))
    result.plots.append(plot)
    lines = []
    limit_db = case["size_limit_db"]
    for precision, points in sorted(scatter.items()):
        points = sorted(points)
        bad = [p for p in points if not abs(p[1]) <= limit_db]
        below = max((p[0] for p in points if not bad or p[0] < bad[0][0]), default=None)
        first_bad = "none"
        if bad:
            size, error, mode, ka, n = bad[0]
            first_bad = "%.3g (mode (%d,%d), ka %g, %d x %d: %s)" % (
                size, mode[0], mode[1], ka, n, n, "%+.2f dB" % error if math.isfinite(error) else "σ ≤ 0")
        lines.append(["%d-bit" % precision, "%.3g" % below if below is not None else "–", first_bad])
    result.tables.append((
        "The element side, in acoustic wavelengths, up to which every run of the sweep lies within "
        "%g dB of the Rayleigh integral, over the runs whose grid has %d elements or more to a half "
        "wave of the mode and whose efficiency lies above %g dB (all grids of the case, runs "
        "ordered by element side):" % (limit_db, case["elements_per_half_wave"], case["size_floor_db"]),
        ["Precision", "Within %g dB up to" % limit_db, "First run outside"], lines))
    stopped_runs_note(result, labelled)
    return result

