"""What a case finds: rows of a table (a quantity, its reference and source, the value of each
precision, the error and the tolerance) and the series of its convergence plots."""

import math

NOT_AVAILABLE = "not available"


class Tolerance:
    """relative: |value / reference - 1|; absolute: |value - reference| in the quantity's unit
    (dB for levels)."""

    def __init__(self, kind, amount):
        if kind not in ("relative", "absolute"):
            raise ValueError("a tolerance is relative or absolute, not %r" % kind)
        self.kind = kind
        self.amount = float(amount)

    @classmethod
    def of(cls, table):
        """From a case table: {relative = 0.005} or {absolute = 0.1}."""
        kinds = [k for k in ("relative", "absolute") if k in table]
        if len(kinds) != 1:
            raise ValueError("a tolerance names one of relative or absolute")
        return cls(kinds[0], table[kinds[0]])

    def error(self, value, reference):
        if value is None or reference is None or not math.isfinite(value):
            return None
        if self.kind == "relative":
            return value / reference - 1.0 if reference != 0 else None
        return value - reference

    def holds(self, error):
        return error is not None and abs(error) <= self.amount


class Row:
    """One compared quantity.  values and failures map a precision (32, 64) to the program's
    value, or to the reason there is none (a run that stopped, a value not formed)."""

    def __init__(self, quantity, reference, tolerance, unit="", source="", gated=True):
        self.quantity = quantity
        self.source = source
        self.reference = reference
        self.tolerance = tolerance
        self.unit = unit
        self.gated = gated
        self.values = {}
        self.failures = {}

    def set(self, precision, value, failure=None):
        if failure is not None or value is None or not math.isfinite(value):
            self.failures[precision] = failure or "not formed"
        else:
            self.values[precision] = value

    def error(self, precision):
        return self.tolerance.error(self.values.get(precision), self.reference)

    def holds(self, precision):
        return self.tolerance.holds(self.error(precision))


class Series:
    """One line of a plot: x (elements per side, a ratio) against y (|error|, a measure).
    precision 0 marks the reference curve."""

    def __init__(self, label, precision, x, y):
        self.label = label
        self.precision = precision
        self.x = list(x)
        self.y = list(y)


class Plot:
    def __init__(self, name, title, xlabel, ylabel, logx=True, logy=True, lines=True):
        self.name = name
        self.lines = lines      # join the points of a series
        self.title = title
        self.xlabel = xlabel
        self.ylabel = ylabel
        self.logx = logx
        self.logy = logy
        self.series = []


class CaseResult:
    def __init__(self, case):
        self.case = case
        self.rows = []
        self.plots = []
        self.notes = []
        self.tables = []          # extra tables: (caption, header, rows of text)

    def row(self, *args, **kwargs):
        r = Row(*args, **kwargs)
        self.rows.append(r)
        return r
