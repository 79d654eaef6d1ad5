"""floorstudy report: every variant drawn, comparison plots, and the study's overview page.

The page is floorplot's overview page with the study's table in front: the table, the
comparison plots (each headline number against each varied value, the band spectra of all
variants on one axis, and their differences from the first variant), then one section per
variant.
"""

import os
import re

from ..plot import page
from ..plot.cli import plot_directory

from .runner import read_table

__all__ = ["study_report"]

BAND_FAMILIES = (
    ("spl_total", re.compile(r"^spl_total_(.+)_dB$"), "octave-band SPL, point mean (dB)"),
    ("val_total", re.compile(r"^val_total_(.+)_dB$"), "octave-band VAL, total (dB)"),
    ("pwl", re.compile(r"^pwl_(\d[\d.]*)_dB$"), "one-third-octave sound power level (dB)"),
)
FREQUENCY = re.compile(r"^f(\d+)_Hz$")
NOT_PLOTTED = re.compile(r"_node$|^inplane_Hz$")


def _number(value):
    if isinstance(value, (int, float)) and not isinstance(value, bool):
        return float(value)
    return None


def _bands(columns, pattern):
    return [(name, pattern.match(name).group(1)) for name in columns if pattern.match(name)]


def _plt():
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    matplotlib.rcParams["svg.hashsalt"] = "floorstudy"
    return plt


def _save(fig, folder, stem):
    os.makedirs(folder, exist_ok=True)
    fig.savefig(os.path.join(folder, stem + ".png"), dpi=100)
    fig.savefig(os.path.join(folder, stem + ".svg"), metadata={"Date": None})
    _plt().close(fig)
    return stem


def _panels(columns, varied):
    """The panels of a comparison figure: (title, [(column, label)])."""
    panels = []
    frequencies = [(n, "f%s" % FREQUENCY.match(n).group(1)) for n in columns
                   if FREQUENCY.match(n)]
    if frequencies:
        panels.append(("natural frequencies of bending (Hz)", frequencies))
    banded = set()
    for _key, pattern, title in BAND_FAMILIES:
        members = _bands(columns, pattern)
        if members:
            panels.append((title, [(n, "%s Hz" % band) for n, band in members]))
            banded.update(n for n, _band in members)
    for name in columns:
        if (name in varied or name == "status" or name in banded or FREQUENCY.match(name)
                or NOT_PLOTTED.search(name)):
            continue
        panels.append((name, [(name, name)]))
    return panels


def _against(table, vary, others, folder, values):
    """Each headline number against the varied value `vary` (whose values, in study order,
    are `values`: numbers on a plain axis, anything else as named positions)."""
    plt = _plt()
    numeric = all(_number(v) is not None for v in values)

    def position(value):
        if numeric:
            return _number(value)
        return values.index(value) if value in values else None
    rows = [row for row in table["rows"] if row.get("status") == "ok"]
    panels = _panels(table["columns"], set(others) | {vary})
    if not rows or not panels:
        return None
    columns = min(3, len(panels))
    lines = (len(panels) + columns - 1) // columns
    fig, axes = plt.subplots(lines, columns, figsize=(5.0 * columns, 3.6 * lines),
                             layout="constrained", squeeze=False)
    groups = {}
    for row in rows:
        groups.setdefault(tuple(row.get(o) for o in others), []).append(row)
    for ax, (title, members) in zip(axes.flat, panels):
        cmap = plt.get_cmap("viridis")
        for index, (name, label) in enumerate(members):
            colour = cmap(index / max(len(members) - 1, 1) * 0.9)
            for number, (key, group) in enumerate(sorted(groups.items(), key=str)):
                points = sorted((position(r.get(vary)), _number(r.get(name))) for r in group
                                if position(r.get(vary)) is not None
                                and _number(r.get(name)) is not None)
                if not points:
                    continue
                xs, ys = zip(*points)
                style = ("-", "--", ":", "-.")[number % 4]
                text = label if len(members) > 1 else None
                if others and len(groups) > 1 and index == 0:
                    text = (label + ", " if len(members) > 1 else "") + ", ".join(
                        "%s=%s" % (o, v) for o, v in zip(others, key))
                ax.plot(xs, ys, style, marker="o", markersize=3, color=colour,
                        label=text if (number == 0 or index == 0) else None)
        ax.set_xlabel(vary)
        if not numeric:
            ax.set_xticks(range(len(values)))
            ax.set_xticklabels([str(v) for v in values])
        ax.set_title(title, fontsize=9)
        ax.grid(True, linewidth=0.3)
        if ax.get_legend_handles_labels()[0]:
            ax.legend(fontsize=6, ncol=2)
    for ax in list(axes.flat)[len(panels):]:
        ax.set_visible(False)
    fig.suptitle("headline numbers against %s" % vary, fontsize=11)
    return _save(fig, folder, "vs-" + re.sub(r"[^A-Za-z0-9._-]", "_", vary))


def _spectra(table, folder):
    plt = _plt()
    stems = []
    rows = [row for row in table["rows"] if row.get("status") == "ok"]
    for key, pattern, title in BAND_FAMILIES:
        members = _bands(table["columns"], pattern)
        if not members or not rows:
            continue
        fig, (top, bottom) = plt.subplots(2, 1, figsize=(9.0, 7.5), sharex=True,
                                          layout="constrained", height_ratios=(3, 2))
        cmap = plt.get_cmap("viridis")
        positions = range(len(members))
        first = [_number(rows[0].get(name)) for name, _band in members]
        for index, row in enumerate(rows):
            colour = cmap(index / max(len(rows) - 1, 1) * 0.9)
            levels = [_number(row.get(name)) for name, _band in members]
            top.plot(positions, [float("nan") if v is None else v for v in levels],
                     marker="o", markersize=3, color=colour, label=row["directory"])
            differences = [float("nan") if v is None or f is None else v - f
                           for v, f in zip(levels, first)]
            bottom.plot(positions, differences, marker="o", markersize=3, color=colour)
        top.set_ylabel(title)
        top.legend(fontsize=6)
        top.grid(True, linewidth=0.3)
        bottom.axhline(0.0, color="0.5", linewidth=0.6)
        bottom.set_ylabel("ΔL against %s (dB)" % rows[0]["directory"], fontsize=8)
        bottom.grid(True, linewidth=0.3)
        bottom.set_xticks(list(positions))
        bottom.set_xticklabels([band for _name, band in members], rotation=45, fontsize=7)
        bottom.set_xlabel("band centre frequency (Hz)")
        fig.suptitle("%s of every variant, and differences from the first" % title,
                     fontsize=10)
        stems.append(_save(fig, folder, "spectra-" + key))
    return stems


def study_report(study, all_pictures=True, jobs=None):
    """Draws every variant and the comparisons; writes and returns OUTPUT/report.html."""
    table = read_table(study)
    folder = os.path.join(study.output, "plots")
    varied = [vary.name for vary in study.varies]
    stems = []
    for vary in study.varies:
        name = vary.name
        stem = _against(table, name, [o for o in varied if o != name], folder, vary.values)
        if stem:
            stems.append(stem)
    stems += _spectra(table, folder)

    sections = ["<h2>Results</h2>",
                "<p>Chain: %s; %d variants. Each row comes from the reports of its variant's "
                "folder under %s.</p>" % (page.html.escape(" → ".join(table["chain"])),
                                           len(table["rows"]),
                                           page.html.escape(study.output))]
    columns = table["columns"]
    sections.append('<div style="overflow-x: auto">')
    sections.append(page.table(["variant"] + columns,
                               [[row["directory"]] + [row.get(c) for c in columns]
                                for row in table["rows"]],
                               ["" if row.get("status") == "ok" else "failed"
                                for row in table["rows"]]))
    sections.append("</div>")
    if stems:
        sections.append("<h2>Comparisons</h2>")
        sections.extend(page.image(os.path.join(folder, stem + ".png"), stem)
                        for stem in stems)
    for row in table["rows"]:
        directory = os.path.join(study.output, row["directory"])
        if not os.path.isdir(directory):
            continue
        plot_directory(directory, out=lambda text: None, err=lambda text: None)
        sections.append("<h2>Variant %s</h2>" % page.html.escape(row["directory"]))
        if row.get("status") != "ok":
            sections.append('<p class="note">%s</p>' % page.html.escape(str(row["status"])))
        sections.append(page.directory_sections(directory, heading_level=3))
    stem = os.path.splitext(os.path.basename(study.path))[0]
    if stem == "study":     # examples/study-thickness/study.toml: the folder names it
        stem = os.path.basename(os.path.dirname(os.path.abspath(study.path)))
    title = "Study %s" % stem
    return page.write_page(os.path.join(study.output, "report.html"), title,
                           "\n".join(sections))
