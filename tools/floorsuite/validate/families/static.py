"""Static response: platetrans under a load applied slowly enough to be quasi-static, its
centre deflection against Navier's series."""

import math

from ...files import reports
from .. import decks, references
from ..results import CaseResult, Plot, Tolerance
from ..runner import Run
from .common import PRECISIONS, Slab, convergence, failure_text, grids, stopped_runs_note

TITLE = "Static response"
INTRO = (
    "platetrans on a simply supported slab under a central point force and under a uniform "
    "pressure (a force q·dx·dy on every free node), applied as one half-sine of ten times the "
    "first natural period with mass-proportional damping of half the critical at the first "
    "mode: at the peak of such a load the response of the first mode equals its static value "
    "to the fourth order of the period ratio (the damping of one half makes the second-order "
    "term vanish), and the higher modes follow it closer still.  The largest displacement of "
    "the centre node (wave0.txt) is compared with Navier's double sine series for the centre "
    "deflection.")


def _setting(case):
    slab = Slab(case["model"])
    f1 = references.kirchhoff_simply_supported(slab.a, slab.b, slab.e, slab.poisson, slab.t, slab.rho, 1)[0][0]
    period_ms = 1000.0 / f1
    duration_ms = round(case.get("duration_periods", 10.0) * period_ms)
    alfa = 2.0 * 0.5 * 2.0 * math.pi * f1
    return slab, f1, duration_ms, alfa


def runs(case, full, pitch_ms=None, thickness_mm=None, grid_list=None):
    """(n, Run) for every grid; pitch and thickness may be set apart from the case's (the
    precision family sweeps them)."""
    slab, f1, duration_ms, alfa = _setting(case)
    if thickness_mm is not None:
        slab.thickness_mm = thickness_mm
        f1 = references.kirchhoff_simply_supported(slab.a, slab.b, slab.e, slab.poisson, slab.t, slab.rho, 1)[0][0]
        duration_ms = round(case.get("duration_periods", 10.0) * 1000.0 / f1)
        alfa = 2.0 * 0.5 * 2.0 * math.pi * f1
    pitch = pitch_ms or case["pitch_ms"]
    steps = int(math.ceil((0.5 * duration_ms + 2000.0 / f1) / pitch))
    edges = case["edges"]
    for n in grid_list or grids(case, full):
        nx, ny = slab.grid(n)
        centre = decks.node(nx // 2 + 1, ny // 2 + 1, ny)
        if case["load"] == "point":
            entries = [[(0.0, 1.0e5, centre)]]
            amplitude = case["force_kg"]
        else:
            free = [decks.node(i, j, ny) for i in range(2, nx + 1) for j in range(2, ny + 1)]
            entries = [[(0.0, 1.0e5, at) for at in free[k:k + 30]] for k in range(0, len(free), 30)]
            amplitude = case["pressure_kg_m2"] * (slab.a / nx) * (slab.b / ny)
        pulses = [(float(duration_ms), amplitude, 1.0e5, group) for group in entries]
        deck = decks.respn_deck(case.title, slab.modulus_kgcm2, slab.poisson, slab.density_tm3,
                                slab.thickness_mm, slab.lx_mm, slab.ly_mm, nx, ny, edges, 1.4, pitch,
                                steps, [centre], damping=(alfa, 0.0), pulses=pulses)
        key = "n%02d" % n if pitch_ms is None and thickness_mm is None else \
            "t%03d-dt%04d-n%02d" % (slab.thickness_mm, round(pitch * 100), n)
        yield n, slab, Run(key, "platetrans", {"respn-d.txt": deck}, cost=nx * ny * steps / 1.0e5)


def plan(case, full):
    return [run for _, _, run in runs(case, full)]


def reference(case, slab):
    x, y = slab.a / 2.0, slab.b / 2.0
    if case["load"] == "point":
        return references.navier_point(slab.a, slab.b, slab.e, slab.poisson, slab.t, case["force_kg"], x, y)
    return references.navier_uniform(slab.a, slab.b, slab.e, slab.poisson, slab.t, case["pressure_kg_m2"], x, y)


def peak_displacement(outcome):
    """The largest |displacement| (m) of the first output point, or None."""
    if outcome.status != 0:
        return None
    _, _, displacement = reports.read_wave(outcome.path("wave0.txt")).histories[0]
    return max(abs(d) for d in displacement)


def evaluate(case, outcomes):
    result = CaseResult(case)
    done = [(n, slab, run) for n, slab, run in runs(case, full=True)
            if any((run.key, p) in outcomes for p in PRECISIONS)]
    n_report, slab, report_run = done[-1]
    nx, ny = slab.grid(n_report)
    tolerance = Tolerance.of(case["tolerance"])
    wc = reference(case, slab)
    row = result.row("centre deflection, %d x %d" % (nx, ny), wc * 1.0e6, tolerance, "µm", case["source"])
    plot = Plot(case.name, case.title, "elements along the shorter side", "|relative error|")
    errors = {}
    for precision in PRECISIONS:
        for n, _, run in done:
            outcome = outcomes.get((run.key, precision))
            if outcome is None:
                continue
            d = peak_displacement(outcome)
            errors.setdefault(precision, []).append((n, tolerance.error(d * 1.0e6 if d else None, wc * 1.0e6)))
            if run is report_run:
                row.set(precision, d * 1.0e6 if d is not None else None, None if d is not None else failure_text(outcome))
    convergence(plot, "centre deflection", errors)
    result.plots.append(plot)
    stopped_runs_note(result, [(("%d x %d" % slab.grid(n), p), outcomes[(run.key, p)])
                               for n, slab, run in done for p in PRECISIONS if (run.key, p) in outcomes])
    return result
