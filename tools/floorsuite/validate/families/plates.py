"""Plate frequencies: platemodes against Kirchhoff's closed form, published frequency
parameters and an independent model of a ribbed slab, on grids up to the capacity."""

from ...files import diagnostics, reports
from .. import decks, references
from ..results import CaseResult, Plot, Tolerance
from ..runner import Run
from .common import PRECISIONS, Slab, convergence, failure_text, grids, stopped_runs_note

TITLE = "Plate frequencies"
INTRO = (
    "platemodes on uniform grids from 4 elements per side to the capacity of 2400 elements, "
    "against Kirchhoff's closed form for simply supported rectangles, published frequency "
    "parameters λ = ωa²√(ρh/D) for clamped plates, and an independent double-precision model "
    "of a slab with a rib along a grid line.  In-plane modes (those the program names so) are "
    "left out; the k-th bending mode is compared with the k-th reference frequency.  The table "
    "gives the finest grid; the plots show the error of each grid.")


def _runs(case, full):
    slab = Slab(case["model"])
    edges = case["edges"]
    beams = [_beam(case, slab)] if "rib" in case.data else []
    for n in grids(case, full):
        nx, ny = slab.grid(n)
        deck = decks.eigen_deck(case.title, slab.modulus_kgcm2, slab.poisson, slab.density_tm3,
                                slab.thickness_mm, case["vectors"], slab.lx_mm, slab.ly_mm, nx, ny,
                                edges, beams=[b(nx, ny) for b in beams])
        yield n, Run("n%02d" % n, "platemodes", {"eigen-d.txt": deck}, cost=nx * ny / 400.0)


def _beam(case, slab):
    """The rib of a case: a rectangle along X on grid row j = rib.row_fraction·NY + 1."""
    rib = case["rib"]

    def at(nx, ny):
        j = round(rib["y_fraction"] * ny) + 1
        return {"modulus": rib["modulus_kgcm2"], "density": rib["density_tm3"], "gj": rib["gj_kgcm2"],
                "first": decks.node(1, j, ny), "segments": nx, "last": decks.node(nx + 1, j, ny),
                "parts": [(rib["width_mm"], rib["height_mm"], rib["offset_mm"])]}
    return at


def plan(case, full):
    return [run for _, run in _runs(case, full)]


def _reference(case, entry):
    slab = Slab(case["model"])
    kind = entry["kind"]
    if kind == "kirchhoff":
        modes = references.kirchhoff_simply_supported(slab.a, slab.b, slab.e, slab.poisson, slab.t,
                                                       slab.rho, entry["modes"])
        return [(f, "f%d (%d,%d)" % (k + 1, m, n)) for k, (f, m, n) in enumerate(modes)]
    if kind == "parameters":
        values = references.frequencies_from_parameters(entry["lambda"], slab.a, slab.e, slab.poisson,
                                                        slab.t, slab.rho)
        return [(f, "f%d (λ = %s)" % (k + 1, lam)) for k, (f, lam) in enumerate(zip(values, entry["lambda"]))]
    if kind == "frequencies":
        return [(f, "f%d" % (k + 1)) for k, f in enumerate(entry["frequencies_hz"])]
    if kind == "ribbed":
        rib = case["rib"]
        width, height = rib["width_mm"] / 1000.0, rib["height_mm"] / 1000.0
        beam = {"y": rib["y_fraction"] * slab.b,
                "EI": references.modulus(rib["modulus_kgcm2"]) * width * height ** 3 / 12.0,
                "GJ": rib["gj_kgcm2"] / 1.0e4,
                "mu": references.mass_density(rib["density_tm3"]) * width * height}
        values = references.ribbed_plate(slab.a, slab.b, slab.e, slab.poisson, slab.t, slab.rho, beam,
                                         terms=entry.get("terms", 60))
        return [(f, "f%d" % (k + 1)) for k, f in enumerate(values[:entry["modes"]])]
    raise ValueError("%s: no reference kind %r" % (case.name, kind))


def bending_frequencies(outcome):
    """The frequencies of a platemodes run, each from the finer of its printed forms, with
    the modes the program named in-plane left out; None when the run stopped, [] when its
    report holds no modes."""
    if outcome.status != 0:
        return None
    try:
        modes = reports.read_eigen_report(outcome.path("eigen-r.txt")).modes
    except reports.ReportError:
        return []
    in_plane = set(diagnostics.in_plane_modes(outcome.console))
    return [mode.finest_frequency for mode in modes if mode.number not in in_plane]


def evaluate(case, outcomes):
    result = CaseResult(case)
    runs = list(_runs(case, full=True))
    done = [(n, run) for n, run in runs if any((run.key, p) in outcomes for p in PRECISIONS)]
    report_n = case.get("report_grid", done[-1][0])
    report_run = next(run for n, run in done if n == report_n)
    nx, ny = Slab(case["model"]).grid(report_n)
    plot = Plot(case.name, case.title, "elements along the shorter side", "|relative error|")
    for entry in case["reference"]:
        reference = _reference(case, entry)
        tolerance = Tolerance.of(entry["tolerance"])
        rows = [result.row("%s, %d x %d" % (name, nx, ny), value, tolerance, "Hz", entry["source"])
                for value, name in reference]
        first, worst = {}, {}
        for precision in PRECISIONS:
            for n, run in done:
                outcome = outcomes.get((run.key, precision))
                if outcome is None:
                    continue
                freqs = bending_frequencies(outcome)
                errors = []
                for k, (value, _) in enumerate(reference):
                    fe = freqs[k] if freqs and k < len(freqs) else None
                    errors.append(tolerance.error(fe, value))
                    if run is report_run:
                        rows[k].set(precision, fe, None if freqs else failure_text(outcome))
                first.setdefault(precision, []).append((n, errors[0]))
                known = [e for e in errors if e is not None]
                worst.setdefault(precision, []).append((n, max(known, key=abs) if len(known) == len(errors) else None))
        tag = entry.get("label", "")
        convergence(plot, ("f1 " + tag).strip(), first)
        convergence(plot, ("largest of f1-f%d %s" % (len(reference), tag)).strip(), worst)
    result.plots.append(plot)
    stopped_runs_note(result, [(("%d x %d" % Slab(case["model"]).grid(n), p), outcomes[(run.key, p)])
                               for n, run in done for p in PRECISIONS if (run.key, p) in outcomes])
    return result
