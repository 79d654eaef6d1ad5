"""Time integration: platetrans' Wilson θ on one mode against the eigenvalues of the method's
amplification matrix, and the time step it asks for."""

import math

import numpy as np
from scipy import optimize

from ...files import reports
from .. import decks, references
from ..results import CaseResult, Plot, Series, Tolerance
from ..runner import Run
from .common import PRECISIONS, failure_text, stopped_runs_note

TITLE = "Time integration"
INTRO = (
    "platetrans on a model of one mode: a point mass on a point spring at the one free degree "
    "(w of a corner) of a plate of one element whose own stiffness and mass are below 10⁻⁶ of "
    "them, so that its period is 2π√(m/k) to that share.  A half-sine pulse sets it ringing; "
    "over the twenty periods of free vibration after it, the response of wave0.txt is fitted "
    "with A·rⁿ·cos(φn + ψ) (each sample weighted by the envelope, as its four printed digits "
    "are relative), which gives the computed period 2πΔt/φ and the amplitude left after one "
    "computed cycle r^(2π/φ).  The reference is the principal eigenvalue r·e^(iφ) of the "
    "method's amplification matrix, formed independently from the method's definition and "
    "solved in double.")


def _model(case):
    period_ms = case["period_ms"]
    weight = case["weight_kg"]
    mass = weight / references.G
    stiffness = mass * (2.0 * math.pi / (period_ms / 1000.0)) ** 2
    return period_ms, weight, float("%.9g" % stiffness)


def _run(case, ratio, key):
    period_ms, weight, stiffness = _model(case)
    pitch = ratio * period_ms
    pulse = max(0.1 * period_ms, 3.0 * pitch)
    steps = int(math.ceil((pulse + case.get("cycles", 20) * period_ms) / pitch)) + 15
    supports = [decks.label("HASIA") + decks.ints((1, 3, 4, 11)),
                decks.label("HASIB") + decks.ints((0, 0, 0, 0, 0, 0, 0)),
                decks.label("HASIA") + decks.ints((2, 2, 4, 111)),
                decks.label("HASIB") + decks.ints((1, 1, 0, 0, 0, 0, 11))]
    deck = decks.respn_deck(case.title, 1.0, 0.0, 0.001, 1.0, 1000.0, 1000.0, 1, 1, {},
                            case["theta"], pitch, steps, [1], pulses=[(pulse, 100.0, 1.0e6, [(0.0, pulse, 1)])],
                            masses=[(weight, [1])], springs=[(stiffness, [1])], inplane_free=supports)
    return Run(key, "platetrans", {"respn-d.txt": deck}, cost=steps / 2.0e4), pulse, pitch


def _ratios(case, full):
    return list(case["full_ratios"] if full and "full_ratios" in case.data else case["ratios"])


def _advice_ratio(case):
    return references.wilson_ratio_for_elongation(case["advice_elongation"], case["theta"])


def plan(case, full):
    runs = [_run(case, r, "r%05d" % round(r * 10000))[0] for r in _ratios(case, full)]
    runs.append(_run(case, _advice_ratio(case), "advice")[0])
    return runs


def measured(outcome, pulse_ms, pitch_ms):
    """The computed period in steps and the amplitude decay per computed cycle, from the free
    vibration of wave0.txt; None when the run stopped."""
    if outcome.status != 0:
        return None
    _, _, u = reports.read_wave(outcome.path("wave0.txt")).histories[0]
    # The other eigenvalue of the step is below 0.3 of the principal one on the whole range
    # (0.22 to 0.29): fifteen steps after the pulse it has fallen below 10⁻⁷.
    skip = int(math.ceil(pulse_ms / pitch_ms)) + 15
    y = np.array(u[skip:])
    n = np.arange(len(y), dtype=float)
    # first guess from the recurrence y(n+1) = p·y(n) − q·y(n−1) that two roots obey
    design = np.column_stack([y[1:-1], -y[:-2]])
    p, q = np.linalg.lstsq(design, y[2:], rcond=None)[0]
    r0 = math.sqrt(max(q, 1e-12))
    phi0 = math.acos(max(-1.0, min(1.0, p / (2.0 * r0))))
    c, s = np.linalg.lstsq(np.column_stack([r0 ** n * np.cos(phi0 * n), r0 ** n * np.sin(phi0 * n)]), y, rcond=None)[0]

    def residual(x):
        a, b, r, phi = x
        envelope = math.hypot(a, b) * r ** n
        return (a * r ** n * np.cos(phi * n) + b * r ** n * np.sin(phi * n) - y) / np.maximum(envelope, 1e-300)

    a, b, r, phi = optimize.least_squares(residual, [c, s, r0, phi0], x_scale="jac", xtol=1e-15, ftol=1e-15,
                                          gtol=1e-15).x
    return 2.0 * math.pi / phi, 1.0 - r ** (2.0 * math.pi / phi)


def _outcomes(outcomes, key, label, labelled):
    """The outcomes of one run by precision, each noted in labelled under label."""
    for precision in PRECISIONS:
        outcome = outcomes.get((key, precision))
        if outcome is not None:
            labelled.append(((label, precision), outcome))
            yield precision, outcome


def evaluate(case, outcomes):
    result = CaseResult(case)
    theta = case["theta"]
    tol_elongation = Tolerance.of(case["tolerance"])
    plot = Plot(case.name, case.title, "Δt / T", "period elongation, amplitude decay per cycle")
    curve = np.geomspace(0.005, 0.35, 60)
    exact = [references.wilson_accuracy(r, theta) for r in curve]
    plot.series.append(Series("period elongation", 0, curve, [max(e[0], 1e-7) for e in exact]))
    plot.series.append(Series("amplitude decay", 0, curve, [max(e[1], 1e-7) for e in exact]))
    points = {}
    labelled = []
    ratios = [r for r in _ratios(case, True) if any(("r%05d" % round(r * 10000), p) in outcomes for p in PRECISIONS)]
    for ratio in ratios:
        run, pulse, pitch = _run(case, ratio, "r%05d" % round(ratio * 10000))
        ref_pe, ref_ad, _ = references.wilson_accuracy(ratio, theta)
        pe_row = result.row("period elongation, Δt/T = %g" % ratio, 100.0 * ref_pe, tol_elongation, "%",
                            case["source"])
        ad_row = result.row("amplitude decay per cycle, Δt/T = %g" % ratio, 100.0 * ref_ad, tol_elongation, "%",
                            case["source"])
        for precision, outcome in _outcomes(outcomes, run.key, "Δt/T = %g" % ratio, labelled):
            m = measured(outcome, pulse, pitch)
            if m is None:
                pe_row.set(precision, None, failure_text(outcome))
                ad_row.set(precision, None, failure_text(outcome))
                continue
            cycle_steps, decay = m
            elongation = cycle_steps * ratio - 1.0
            pe_row.set(precision, 100.0 * elongation)
            ad_row.set(precision, 100.0 * decay)
            points.setdefault(("period elongation", precision), []).append((ratio, max(elongation, 1e-7)))
            points.setdefault(("amplitude decay", precision), []).append((ratio, max(decay, 1e-7)))
    for (label, precision), xy in sorted(points.items(), key=lambda kv: (kv[0][1], kv[0][0])):
        plot.series.append(Series(label, precision, [x for x, _ in xy], [y for _, y in xy]))
    result.plots.append(plot)

    # The time step for the target elongation, and the run made with it.
    target = case["advice_elongation"]
    ratio = _advice_ratio(case)
    run, pulse, pitch = _run(case, ratio, "advice")
    row = result.row("period elongation at the advised Δt/T = %.4f" % ratio, 100.0 * target, tol_elongation, "%",
                     case["source"])
    for precision, outcome in _outcomes(outcomes, run.key, "advised Δt", labelled):
        m = measured(outcome, pulse, pitch)
        row.set(precision, 100.0 * (m[0] * ratio - 1.0) if m else None, None if m else failure_text(outcome))
    lines = []
    for name, upper_hz in case["advice_bands"]:
        lines.append([name, "%g Hz" % upper_hz, "%.4g ms" % (1000.0 * ratio / upper_hz)])
    result.tables.append((
        "The time step that keeps the period of a mode within %g %% (θ = %g: Δt/T = %.4f), for the "
        "highest band each sound program reports, taken at the band's upper edge:" % (100 * target, theta, ratio),
        ["Band", "Upper edge", "Δt at most"], lines))
    stopped_runs_note(result, labelled)
    return result
