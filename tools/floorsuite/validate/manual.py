"""The manual: docs/validation/README.md with a table per family and the convergence plots
beside it.  The text depends only on the cases and the programs' results (no times, no dates,
no paths of the machine), so that it can be regenerated and compared."""

import math
import os

from .results import NOT_AVAILABLE

HEADER = ("| Case | Quantity | Reference | Source | 32-bit | Error | 64-bit | Error | Tolerance "
          "| Within (32 / 64) |\n|---|---|---|---|---|---|---|---|---|---|")


def number(value, digits=5):
    if value is None or not math.isfinite(value):
        return "–"
    if value != 0 and (abs(value) >= 1e6 or abs(value) < 1e-3):
        return "%.*e" % (digits - 1, value)
    text = "%#.*g" % (digits, value)
    return text[:-1] if text.endswith(".") else text


def error_text(row, precision):
    error = row.error(precision)
    if error is None:
        return "–"
    if row.tolerance.kind == "relative":
        return "%+.3g %%" % (100.0 * error)
    return "%+.3g%s" % (error, _absolute_unit(row))


def tolerance_text(row):
    if row.tolerance.kind == "relative":
        return "%.3g %%" % (100.0 * row.tolerance.amount)
    return "%.3g%s" % (row.tolerance.amount, _absolute_unit(row))


def _absolute_unit(row):
    """The unit of an absolute error; of a quantity in per cent it is percentage points."""
    if row.unit == "%":
        return " points"
    return " " + row.unit if row.unit else ""


def value_text(row, precision, available):
    if precision not in available:
        return NOT_AVAILABLE
    if precision in row.values:
        return number(row.values[precision])
    return row.failures.get(precision, "–")


def within_text(row, available):
    marks = []
    for precision in (32, 64):
        if precision not in available:
            marks.append("n.a.")
        else:
            marks.append("yes" if row.holds(precision) else "**no**")
    text = " / ".join(marks)
    return text if row.gated else text + " (not gated)"


class Sources:
    """Numbers each distinct source text once, in order of first use."""

    def __init__(self):
        self.texts = []

    def mark(self, text):
        if text not in self.texts:
            self.texts.append(text)
        return "[%d](#sources)" % (self.texts.index(text) + 1)


def write(out_dir, families, available, intro):
    """families: [(module, [CaseResult])]; available: the precisions the programs offer."""
    os.makedirs(out_dir, exist_ok=True)
    sources = Sources()
    parts = [intro(available)]
    summary = ["| Family | Cases | Rows | Within tolerance, 32-bit | Within tolerance, 64-bit |",
               "|---|---|---|---|---|"]
    body = []
    for module, case_results in families:
        rows = [r for cr in case_results for r in cr.rows]
        counts = []
        for precision in (32, 64):
            if precision in available:
                counts.append("%d of %d" % (sum(r.holds(precision) for r in rows), len(rows)))
            else:
                counts.append(NOT_AVAILABLE)
        summary.append("| [%s](#%s) | %d | %d | %s | %s |" % (module.TITLE, anchor(module.TITLE), len(case_results),
                                                             len(rows), counts[0], counts[1]))
        body.append("## %s\n\n%s\n" % (module.TITLE, module.INTRO))
        for cr in case_results:
            body.append(case_section(cr, sources, available, out_dir))
    parts.append("\n".join(summary) + "\n")
    parts += body
    parts.append("## Sources\n\n" + "\n".join("%d. %s" % (k + 1, t) for k, t in enumerate(sources.texts)) + "\n")
    text = "\n".join(parts)
    with open(os.path.join(out_dir, "README.md"), "w", encoding="utf-8") as f:
        f.write(text)
    return text


def anchor(title):
    return "".join(c for c in title.lower().replace(" ", "-") if c.isalnum() or c == "-")


def case_section(cr, sources, available, out_dir):
    out = ["### %s\n" % cr.case.title]
    if cr.case.get("about"):
        out.append(" ".join(cr.case["about"].split()) + "\n")
    if cr.rows:
        out.append(HEADER)
        for k, row in enumerate(cr.rows):
            out.append("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |" % (
                cr.case.name if k == 0 else "", row.quantity,
                number(row.reference) + (" " + row.unit if row.unit else ""),
                sources.mark(row.source), value_text(row, 32, available), error_text(row, 32),
                value_text(row, 64, available), error_text(row, 64), tolerance_text(row),
                within_text(row, available)))
        out.append("")
    for caption, header, lines in cr.tables:
        out.append(caption + "\n")
        out.append("| " + " | ".join(header) + " |")
        out.append("|" + "---|" * len(header))
        out += ["| " + " | ".join(line) + " |" for line in lines]
        out.append("")
    for plot in cr.plots:
        if any(s.x for s in plot.series):
            draw(plot, os.path.join(out_dir, plot.name + ".png"), available)
            out.append("![%s](%s.png)\n" % (plot.title, plot.name))
    for note in cr.notes:
        out.append(" ".join(note.split()) + "\n")
    return "\n".join(out)


def draw(plot, path, available):
    import matplotlib
    import matplotlib.ticker
    matplotlib.use("Agg")
    from matplotlib import pyplot

    figure, axes = pyplot.subplots(figsize=(6.4, 3.6), dpi=72)
    labels = []
    for s in plot.series:
        if s.label not in labels:
            labels.append(s.label)
    colours = pyplot.rcParams["axes.prop_cycle"].by_key()["color"]
    for s in plot.series:
        colour = colours[labels.index(s.label) % len(colours)]
        if s.precision == 0:
            axes.plot(s.x, s.y, "-", color=colour, linewidth=0.8, label="%s, reference" % s.label)
            continue
        style = "o" if s.precision == 32 else "s"
        line = "-" if s.precision == 32 else "--"
        if not plot.lines or any(t.precision == 0 and t.label == s.label for t in plot.series):
            line = ""
        axes.plot(s.x, s.y, line + style, color=colour, markersize=4 if s.precision == 32 else 6,
                  linewidth=1.2, fillstyle="full" if s.precision == 32 else "none",
                  label="%s, %d-bit" % (s.label, s.precision))
    if plot.logx:
        axes.set_xscale("log")
        ticks = sorted({x for s in plot.series if s.precision for x in s.x})
        if ticks and all(float(x).is_integer() for x in ticks):
            axes.set_xticks(ticks)
            axes.set_xticklabels([str(int(x)) for x in ticks])
            axes.xaxis.set_minor_formatter(matplotlib.ticker.NullFormatter())
    if plot.logy:
        axes.set_yscale("log")
    axes.set_xlabel(plot.xlabel)
    axes.set_ylabel(plot.ylabel)
    title = plot.title if 64 in available else plot.title + " (64-bit not available)"
    axes.set_title(title, fontsize=10)
    axes.grid(True, which="both", linewidth=0.3)
    axes.legend(fontsize=7)
    figure.tight_layout()
    figure.savefig(path, metadata={"Software": None})
    pyplot.close(figure)
