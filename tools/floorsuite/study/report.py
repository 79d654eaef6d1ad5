"""floorstudy report: the headline numbers against the study's axes, and the study's page.

The page (OUTPUT/report.html, self-contained) holds the headline table, one row per variant
with a link to the variant's own overview page (floorplot --html of its folder, drawn here
where it is missing or older than the folder's files), one figure per axis of the study with
the headline numbers against it, and the whole table.  An axis is an entry of the study, or
the entries of one group, which vary together; an axis or a headline number that takes one
value only is named, not drawn.

With all_pictures the page is the one of earlier releases instead: the table, each column
against each varied value, the band spectra of all variants, then every picture of every
variant.
"""

import html
import multiprocessing
import os
import re
import urllib.parse

from ..outputs import save_figure
from ..plot import page
from ..plot.cli import plot_directory

from .runner import read_table
from .study import groups_of

__all__ = ["study_report", "study_axes", "headlines"]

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
    return save_figure(fig, folder, stem, "floorstudy", svg=True)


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



# ----------------------------------------------------------------------------------------
# The headline numbers and the study's axes

R_COLUMN = re.compile(r"^vibration\.points\[\d+\]\.R$")


def _column(name):
    return lambda row: _number(row.get(name))


def _largest_r(row):
    values = [_number(v) for k, v in row.items() if R_COLUMN.match(k)]
    values = [v for v in values if v is not None]
    return max(values) if values else None


# (panel title, [(series label, the column it comes from, its value in a row)]); the table
# shows what a report printed as it printed it, the ratings as floorrate's table does.
HEADLINES = (
    ("bending frequencies (Hz)", [("f%d" % n, "f%d_Hz" % n, _column("f%d_Hz" % n))
                                  for n in (1, 2, 3)]),
    ("heavy impact L_i,Fmax,AW (dB)",
     [("L_i,Fmax,AW", "room.LiFmaxAW_dB", _column("room.LiFmaxAW_dB"))]),
    ("response factor R, largest of the output points",
     [("R", "R", _largest_r)]),
    ("largest displacement (micron)", [("max", "max_disp_um", _column("max_disp_um"))]),
    ("largest velocity (cm/sec)", [("max", "max_vel_cms", _column("max_vel_cms"))]),
    ("largest acceleration (gal)", [("max", "max_acc_gal", _column("max_acc_gal"))]),
    ("overall sound power level (dB)",
     [("PWL", "pwl_overall_dB", _column("pwl_overall_dB"))]),
)


def _varies(values):
    found = {v for v in values if v is not None}
    return len(found) > 1


def headlines(rows):
    """The headline panels over the rows: (drawn, constant).  `drawn` holds the panels with a
    series that varies, each (title, [(label, column, getter)]) with the series that have a
    value; `constant` holds (title or label, column, value) of those that take one value
    only."""
    drawn, constant = [], []
    for title, series in HEADLINES:
        present = [(label, column, get) for label, column, get in series
                   if any(get(row) is not None for row in rows)]
        moving = [s for s in present if _varies([s[2](row) for row in rows])]
        for label, name, get in present:
            if (label, name, get) not in moving:
                value = next(get(row) for row in rows if get(row) is not None)
                constant.append((title if len(series) == 1 else "%s: %s" % (title, label),
                                 name, value))
        if moving:
            drawn.append((title, moving))
    return drawn, constant


class Axis:
    """One axis of a study: an entry, or the entries of one group (which vary together)."""

    def __init__(self, members):
        self.members = members          # the Vary entries, in study file order
        self.name = " / ".join(vary.name for vary in members)
        self.count = len(members[0].values)

    def label(self, k):
        return " / ".join(_shown(vary, k) for vary in self.members)

    def index(self, row):
        """The position of a row on this axis (from 0), or None."""
        for k in range(self.count):
            if all(row.get(vary.name) == vary.values[k] for vary in self.members):
                return k
        return None

    @property
    def numeric(self):
        return all(_number(v) is not None for v in self.members[0].values)

    def position(self, k):
        return _number(self.members[0].values[k]) if self.numeric else k


def _shown(vary, k):
    return str(vary.values[k]) if vary.kind == "deck" else vary.texts[k].strip()


def study_axes(study):
    """(axes that vary, axes of one value) in study file order; a group is one axis."""
    axes = [Axis(members) for members in groups_of(study.varies)]
    return [a for a in axes if a.count > 1], [a for a in axes if a.count <= 1]


STYLES = ("-", "--", ":", "-.")


def _headline_figure(axis, others, panels, rows, folder):
    """The headline panels against one axis: a line per combination of the other axes (one
    colour each), a line style per series of a panel, and one legend below the panels."""
    plt = _plt()
    count = len(panels)
    columns = min(3, count)
    lines = (count + columns - 1) // columns
    combinations = sorted({tuple(o.index(row) for o in others) for row in rows},
                          key=lambda key: tuple(-1 if k is None else k for k in key))
    legend_rows = (len(combinations) + 3) // 4 if others else 0
    fig = plt.figure(figsize=(4.6 * columns, 3.3 * lines + 0.3 * legend_rows + 0.6),
                     layout="constrained")
    grid = fig.add_gridspec(lines + (1 if legend_rows else 0), columns,
                            height_ratios=[3.3] * lines + ([0.3 * legend_rows + 0.2]
                                                           if legend_rows else []))
    cmap = plt.get_cmap("viridis")
    handles, labels = [], []
    for number, (title, series) in enumerate(panels):
        ax = fig.add_subplot(grid[number // columns, number % columns])
        for c, key in enumerate(combinations):
            colour = cmap(0.9 * c / max(len(combinations) - 1, 1))
            members = [row for row in rows if tuple(o.index(row) for o in others) == key]
            for s, (_label, _name, get) in enumerate(series):
                points = sorted((axis.position(axis.index(row)), get(row)) for row in members
                                if axis.index(row) is not None and get(row) is not None)
                if not points:
                    continue
                xs, ys = zip(*points)
                line, = ax.plot(xs, ys, STYLES[s % len(STYLES)], marker="o", markersize=4,
                                color=colour, linewidth=1.3)
                if number == 0 and s == 0 and others:
                    handles.append(line)
                    labels.append(", ".join("%s = %s" % (o.name, o.label(k))
                                            for o, k in zip(others, key) if k is not None))
        if len(series) > 1:
            title += ": " + ", ".join("%s %s" % (label, STYLES[s % len(STYLES)])
                                      for s, (label, _n, _g) in enumerate(series))
        ax.set_title(title, fontsize=9)
        ax.set_xlabel(axis.name, fontsize=8)
        ax.tick_params(labelsize=7)
        ax.set_xticks([axis.position(k) for k in range(axis.count)])
        ax.set_xticklabels([axis.label(k) for k in range(axis.count)],
                           rotation=30 if len(axis.members) > 1 else 0)
        ax.grid(True, linewidth=0.3)
    if legend_rows:
        legend = fig.add_subplot(grid[lines, :])
        legend.axis("off")
        legend.legend(handles, labels, loc="center", ncol=min(4, len(handles)), fontsize=8,
                      frameon=False)
    fig.suptitle("headline numbers against %s" % axis.name, fontsize=11)
    return _save(fig, folder, "headlines-" + re.sub(r"[^A-Za-z0-9._-]", "_", axis.name))


# ----------------------------------------------------------------------------------------
# The variants' own pages

def _page_is_current(directory):
    page_path = os.path.join(directory, "report.html")
    if not os.path.isfile(page_path):
        return False
    drawn = os.path.getmtime(page_path)
    for name in os.listdir(directory):
        path = os.path.join(directory, name)
        if name != "report.html" and os.path.isfile(path) and os.path.getmtime(path) > drawn:
            return False
    return True


def _variant_page(directory, jobs=1):
    """floorplot --html of one variant's folder, quietly (its page names what it could not
    read), its pictures drawn by up to `jobs` processes; returns the folder."""
    from ..plot.cli import overview_page
    overview_page(directory, out=lambda text: None, err=lambda text: None, jobs=jobs)
    return directory


def variant_pages(directories, jobs=None):
    """Writes the overview page of every folder whose page is missing or older than its
    files, with up to `jobs` worker processes (default: the processors this process may
    use)."""
    todo = [d for d in directories if not _page_is_current(d)]
    if not todo:
        return
    workers = min(len(todo), jobs or len(os.sched_getaffinity(0)))
    if workers <= 1:     # one folder (its pictures drawn side by side), or one job
        for directory in todo:
            _variant_page(directory, jobs)
        return
    # Processes forked from this one once it has loaded the plotting library (which they
    # then need not load again), each drawing one folder at a time.
    from ..plot import draw  # noqa: F401
    with multiprocessing.get_context("fork").Pool(workers) as pool:
        pool.map(_variant_page, todo, chunksize=1)


# ----------------------------------------------------------------------------------------
# The page

FORMS = {"room.LiFmaxAW_dB": "%.1f", "R": "%.2f"}


def _cell(value, column=None):
    if value is None:
        return ""
    if isinstance(value, float):
        return FORMS.get(column, "%g") % value
    return value


def study_report(study, all_pictures=False, jobs=None):
    """Writes and returns OUTPUT/report.html; with all_pictures, the page with every picture
    of every variant on it."""
    table = read_table(study)
    if all_pictures:
        return _all_pictures_report(study, table)
    folder = os.path.join(study.output, "plots")
    rows = [row for row in table["rows"] if row.get("status") == "ok"]
    moving, fixed = study_axes(study)
    panels, constant = headlines(rows)

    folders = [os.path.join(study.output, row["directory"]) for row in table["rows"]]
    present = [d for d in folders if os.path.isdir(d)]
    if study.pictures:
        variant_pages(present, jobs)
    stems = []
    if rows and panels:
        for axis in moving:
            others = [o for o in moving if o is not axis]
            stems.append(_headline_figure(axis, others, panels, rows, folder))

    out = ["<h2>Results</h2>",
           "<p>Chain: %s; %d variants (%d ok). The whole table: "
           '<a href="results.csv">results.csv</a>, <a href="results.json">results.json</a>.'
           "</p>" % (html.escape(" → ".join(table["chain"])), len(table["rows"]), len(rows))]
    if moving:
        out.append("<p>Axes: %s.</p>" % "; ".join(
            "%s (%s)" % (html.escape(a.name), ", ".join(html.escape(a.label(k))
                                                        for k in range(a.count)))
            for a in moving))
    unvaried = ["%s = %s" % (a.name, a.label(0)) for a in fixed]
    unvaried += ["%s = %s" % (title, _cell(value, name)) for title, name, value in constant]
    if unvaried:
        out.append("<p>The same in every variant: %s.</p>"
                   % html.escape("; ".join(unvaried)))
    headline_columns = [(label if len(series) > 1 else title, name, get)
                        for title, series in panels for label, name, get in series]
    varied = [vary.name for vary in study.varies]
    body = []
    for row, directory in zip(table["rows"], folders):
        name = html.escape(row["directory"])
        if os.path.isfile(os.path.join(directory, "report.html")):
            name = '<a href="%s/report.html">%s</a>' % (
                html.escape(urllib.parse.quote(row["directory"])), name)
        cells = [name] + [html.escape(str(_cell(row.get(v)))) for v in varied]
        cells.append(html.escape(str(row.get("status"))))
        cells += [html.escape(str(_cell(get(row), name)))
                  for _title, name, get in headline_columns]
        css = "" if row.get("status") == "ok" else ' class="failed"'
        body.append("<tr%s>%s</tr>" % (css, "".join(
            '<td class="text">%s</td>' % c if k <= len(varied) + 1 else "<td>%s</td>" % c
            for k, c in enumerate(cells))))
    headings = ["variant"] + varied + ["status"] + [t for t, _n, _g in headline_columns]
    out.append('<div style="overflow-x: auto"><table><tr>%s</tr>\n%s</table></div>'
               % ("".join("<th>%s</th>" % html.escape(h) for h in headings), "\n".join(body)))
    if stems:
        out.append("<h2>Headline numbers against the axes</h2>")
        out.extend(page.image(os.path.join(folder, stem + ".png"), stem, wide=True)
                   for stem in stems)
    out.append("<h2>All columns</h2>")
    out.append(_whole_table(table))
    return page.write_page(os.path.join(study.output, "report.html"), _title(study),
                           "\n".join(out))


def _whole_table(table):
    columns = table["columns"]
    return ('<div style="overflow-x: auto">%s</div>'
            % page.table(["variant"] + columns,
                         [[row["directory"]] + [row.get(c) for c in columns]
                          for row in table["rows"]],
                         ["" if row.get("status") == "ok" else "failed"
                          for row in table["rows"]]))


def _title(study):
    stem = os.path.splitext(os.path.basename(study.path))[0]
    if stem == "study":     # examples/study-thickness/study.toml: the folder names it
        stem = os.path.basename(os.path.dirname(os.path.abspath(study.path)))
    return "Study %s" % stem


# ----------------------------------------------------------------------------------------
# Every picture of every variant (--all-pictures)

def _all_pictures_report(study, table):
    """The table, each column against each varied value, the spectra, then every variant
    drawn and its sections in full."""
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
    sections.append(_whole_table(table))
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
    return page.write_page(os.path.join(study.output, "report.html"), _title(study),
                           "\n".join(sections))
