"""Where 32 bits hold: the largest grid at which platemodes' first frequency and platetrans'
static deflection stay within 1 %, over slab thicknesses and time steps."""

import math

from .. import decks, references
from ..results import CaseResult, Plot, Series
from ..runner import Run
from . import plates, static
from .common import Slab

TITLE = "Where 32 bits hold"
INTRO = (
    "The same slab (simply supported, 6.0 x 4.0 m, concrete) over thicknesses and, for "
    "platetrans, time steps, on grids up to the capacity: for each, the largest grid among "
    "those run at which the 32-bit result stays within 1 % of its reference, and the first "
    "grid beyond it that does not.  The reference is the 64-bit result of the same deck when "
    "the programs take `--precision 64` (so that the table measures the rounding alone), and "
    "until then the closed form (Kirchhoff's f1; Navier's centre deflection under a central "
    "point force, loaded as in the static family), which on the coarsest grids also holds the "
    "discretisation error.")


def _lists(case, full):
    pick = lambda key: list(case["full_" + key] if full and "full_" + key in case.data else case[key])  # noqa: E731
    return pick("thicknesses_mm"), pick("pitches_ms"), pick("grids")


def _modes_runs(case, full):
    slab = Slab(case["model"])
    thicknesses, _, grid_list = _lists(case, full)
    for t in thicknesses:
        for n in grid_list:
            nx, ny = slab.grid(n)
            deck = decks.eigen_deck(case.title, slab.modulus_kgcm2, slab.poisson, slab.density_tm3, t,
                                    case["vectors"], slab.lx_mm, slab.ly_mm, nx, ny, case["edges"])
            yield t, n, Run("modes-t%03d-n%02d" % (t, n), "platemodes", {"eigen-d.txt": deck}, cost=nx * ny / 400.0)


def _static_runs(case, full):
    thicknesses, pitches, grid_list = _lists(case, full)
    for t in thicknesses:
        for dt in pitches:
            for n, slab, run in static.runs(case, full, pitch_ms=dt, thickness_mm=t, grid_list=grid_list):
                yield t, dt, n, slab, run


def plan(case, full):
    return [r for *_, r in _modes_runs(case, full)] + [r for *_, r in _static_runs(case, full)]


def _largest(errors, limit):
    """(largest grid within limit, first grid beyond it outside with its error) over errors
    [(n, error or None)] in increasing n: the grids from the first within on, up to the
    first outside."""
    within, beyond = None, None
    for n, e in errors:
        ok = e is not None and abs(e) <= limit
        if ok and beyond is None:
            within = n
        elif within is not None and not ok:
            beyond = (n, e)
            break
    return within, beyond


def _cell(slab, result):
    within, beyond = result
    if within is None:
        return "none"
    text = "%d x %d" % slab.grid(within)
    if beyond is None:
        return text + " (all run)"
    n, e = beyond
    return text + " (%d x %d: %s)" % (slab.grid(n) + ("%+.1f %%" % (100 * e) if e is not None else "stopped",))


def evaluate(case, outcomes):
    result = CaseResult(case)
    limit = case["limit"]
    thicknesses, pitches, grid_list = _lists(case, True)
    have64 = any(p == 64 for _, p in outcomes)
    ran = lambda key: (key, 32) in outcomes   # noqa: E731
    slab = Slab(case["model"])
    table = {}
    plot = Plot(case.name, "32-bit error against the grid", "elements along the shorter side", "|relative error|")
    for t in thicknesses:
        errors = []
        for _, n, run in (x for x in _modes_runs(case, True) if x[0] == t):
            if not ran(run.key):
                continue
            value = _first(plates.bending_frequencies(outcomes[(run.key, 32)]))
            if have64:
                reference = _first(plates.bending_frequencies(outcomes[(run.key, 64)])) if (run.key, 64) in outcomes else None
            else:
                s = Slab(case["model"])
                s.thickness_mm = t
                reference = references.kirchhoff_simply_supported(s.a, s.b, s.e, s.poisson, s.t, s.rho, 1)[0][0]
            errors.append((n, value / reference - 1.0 if value and reference else None))
        if errors:
            table[(t, "modes")] = _largest(errors, limit)
            plot.series.append(Series("platemodes f1, %g mm" % t, 32, [n for n, e in errors if e is not None],
                                      [max(abs(e), 1e-6) for n, e in errors if e is not None]))
    for t in thicknesses:
        for dt in pitches:
            errors = []
            for _, _, n, s, run in (x for x in _static_runs(case, True) if x[0] == t and x[1] == dt):
                if not ran(run.key):
                    continue
                value = static.peak_displacement(outcomes[(run.key, 32)])
                if have64:
                    reference = static.peak_displacement(outcomes[(run.key, 64)]) if (run.key, 64) in outcomes else None
                else:
                    reference = static.reference(case, s)
                errors.append((n, value / reference - 1.0 if value and reference else None))
            if errors:
                table[(t, dt)] = _largest(errors, limit)
                if dt == case["plotted_pitch_ms"]:
                    plot.series.append(Series("platetrans, Δt %g ms, %g mm" % (dt, t), 32,
                                              [n for n, e in errors if e is not None],
                                              [max(abs(e), 1e-6) for n, e in errors if e is not None]))
    pitches = [dt for dt in pitches if any(k[1] == dt for k in table)]
    header = ["Thickness", "platemodes f1"] + ["platetrans, Δt = %g ms" % dt for dt in pitches]
    lines = []
    for t in thicknesses:
        if not any(k[0] == t for k in table):
            continue
        cells = [_cell(slab, table[(t, "modes")]) if (t, "modes") in table else "–"]
        cells += [_cell(slab, table[(t, dt)]) if (t, dt) in table else "–" for dt in pitches]
        lines.append(["%g mm" % t] + cells)
    grids_run = sorted({n for (k, p) in outcomes if p == 32 for n in [int(k.rsplit("-n", 1)[1])]})
    result.tables.append((
        "The largest grid at which the 32-bit result stays within %g %% of %s (grids run: %s elements "
        "along the shorter side); in brackets the next grid run, with its error:" % (
            100 * limit, "the 64-bit result" if have64 else "the closed form",
            ", ".join(str(n) for n in grids_run)),
        header, lines))
    result.plots.append(plot)
    return result


def _first(freqs):
    return freqs[0] if freqs else None
