"""Helpers the families share: the slab of a case, grids, and the rows of a result."""

import math

from .. import references
from ..results import Series

PRECISIONS = (32, 64)


class Slab:
    """The slab of a case's [model] table, in the decks' units and in the references'."""

    def __init__(self, model):
        self.lx_mm = float(model["lx_mm"])
        self.ly_mm = float(model["ly_mm"])
        self.thickness_mm = float(model["thickness_mm"])
        self.modulus_kgcm2 = float(model["modulus_kgcm2"])
        self.poisson = float(model["poisson"])
        self.density_tm3 = float(model["density_tm3"])

    @property
    def a(self):
        return self.lx_mm / 1000.0

    @property
    def b(self):
        return self.ly_mm / 1000.0

    @property
    def t(self):
        return self.thickness_mm / 1000.0

    @property
    def e(self):
        return references.modulus(self.modulus_kgcm2)

    @property
    def rho(self):
        return references.mass_density(self.density_tm3)

    def grid(self, n):
        """n elements along the shorter side Y, square elements as near as may be along X."""
        return max(1, round(n * self.a / self.b)), n


def grids(case, full):
    return list(case["full_grids"] if full and "full_grids" in case.data else case["grids"])


def convergence(plot, label, errors_by_precision):
    """Adds |error| against elements per side, one series per precision that has values."""
    for precision, points in errors_by_precision.items():
        xs = [n for n, e in points if e is not None and math.isfinite(e)]
        ys = [max(abs(e), 1e-7) for n, e in points if e is not None and math.isfinite(e)]
        if xs:
            plot.series.append(Series(label, precision, xs, ys))


def failure_text(outcome):
    """Why a run gave no value, short enough for a table cell: its diagnostic cut at the first
    clause (the case's notes give it whole)."""
    text = outcome.diagnostic
    if ": " in text:
        text = text.split(": ", 1)[1]
    text = text.split(";")[0]
    return "stopped: " + (text if len(text) <= 70 else text[:67] + "...")


def stopped_runs_note(result, labelled_outcomes):
    """A note that names every run that stopped, with its whole diagnostic."""
    lines = ["%s, %d-bit: %s" % (label, precision, outcome.diagnostic)
             for (label, precision), outcome in labelled_outcomes if outcome.status != 0]
    if lines:
        result.notes.append("Runs that stopped: " + "; ".join(lines) + ".")
