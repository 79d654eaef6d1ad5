"""The pictures: every function names the figures it draws, each with the function that
draws it.

Each function takes parsed reports (module reports) and grids (module decks) and returns a
list of (stem, draw): draw() makes the figure of plots/STEM and returns it, unsaved, so that
the pictures can be saved in any order and by several processes (floorplot's cli saves them).
"""

import functools
import math

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  (after the backend is chosen)
import matplotlib.cm  # noqa: E402
import matplotlib.colors  # noqa: E402
import matplotlib.patches  # noqa: E402
import matplotlib.ticker  # noqa: E402
import numpy as np  # noqa: E402

# Reproducible files: the same reports give the same SVG text.
matplotlib.rcParams["svg.hashsalt"] = "floorplot"
matplotlib.rcParams["svg.fonttype"] = "path"

SEQUENTIAL = "viridis"     # perceptually uniform; for signed maps too, with 0 mid-scale
SECOND = "cividis"

MODES_ON_SHEET = 6


def _later(stem, draw, *arguments, **options):
    """A picture of the list a drawing function returns: its stem and what draws it."""
    return stem, functools.partial(draw, *arguments, **options)


def _suptitle(fig, text):
    if text:
        fig.suptitle(text, fontsize=10)


def _masked(z):
    return np.ma.masked_invalid(np.array(z, dtype=float))


def _grid_lines(ax, grid):
    """Thin element edges at the real node lines."""
    ax.vlines(grid.x, grid.y[0], grid.y[-1], colors="0.85", linewidths=0.4, zorder=3)
    ax.hlines(grid.y, grid.x[0], grid.x[-1], colors="0.85", linewidths=0.4, zorder=3)


def _plate_axes(ax, grid):
    ax.set_xlabel("x (m)")
    ax.set_ylabel("y (m)")
    ax.set_aspect("equal")
    ax.set_xlim(grid.x[0], grid.x[-1])
    ax.set_ylim(grid.y[0], grid.y[-1])


def _map_size(grid, columns=1, rows=1, panel=6.0):
    """A figure size that fits maps of the plate's proportions, with room for colour bars."""
    width = grid.x[-1] - grid.x[0]
    height = grid.y[-1] - grid.y[0]
    aspect = min(max(height / width if width > 0 else 1.0, 0.12), 2.0)
    return (panel * columns + 1.4, (panel * aspect + 1.3) * rows + 0.5)


def _frequency_ticks(ax, frequencies):
    """Plain numbers at the nominal octave centres on a logarithmic frequency axis."""
    low, high = min(frequencies), max(frequencies)
    ticks = [f for f in (1, 2, 4, 8, 16, 31.5, 63, 125, 250, 500, 1000, 2000, 4000, 8000,
                         16000) if low <= f <= high]
    if len(ticks) >= 2:
        ax.set_xticks(ticks)
        ax.set_xticklabels(["%g" % f for f in ticks])
    else:
        ax.xaxis.set_major_formatter(matplotlib.ticker.FormatStrFormatter("%g"))
    ax.xaxis.set_minor_formatter(matplotlib.ticker.NullFormatter())


def _node_map(ax, grid, z, levels):
    xx, yy = np.meshgrid(grid.x, grid.y)
    values = _masked(z)
    if values.count() == 0:
        filled = _no_values(ax, levels[0], levels[-1])
    else:
        filled = ax.contourf(xx, yy, values, levels=levels, cmap=SEQUENTIAL, extend="both")
    _grid_lines(ax, grid)
    _plate_axes(ax, grid)
    return filled


def _no_values(ax, low, high):
    """An empty map for a table whose every value printed as asterisks."""
    ax.text(0.5, 0.5, "no value printed\n(every field asterisks)", transform=ax.transAxes,
            ha="center", va="center", fontsize=9)
    return matplotlib.cm.ScalarMappable(matplotlib.colors.Normalize(low, high), SEQUENTIAL)


def draw_structure(ax, grid, structure, points=None, point_label="output point"):
    """Supports, beams, the upper slab's outline, masses, springs, force points, and numbered
    points: the structure's output points, or `points` ((x, y) on the plate, m) instead."""
    if structure is None and points is None:
        return
    if structure is None:
        _numbered(ax, points, point_label)
        _legend_below(ax)
        return

    def at(nodes):
        points = [grid.node_xy(node) for node in nodes]
        return [p for p in points if p is not None]

    def scatter(nodes, label, **style):
        points = at(nodes)
        if points:
            xs, ys = zip(*points)
            ax.plot(xs, ys, linestyle="none", label=label, zorder=6, clip_on=False, **style)

    scatter(structure.supports, "support (w held)", marker="^", markersize=5,
            color="black", markerfacecolor="white", markeredgewidth=0.8)
    drawn = False
    for first, last, upper in structure.beams:
        ends = at((first, last))
        if len(ends) == 2:
            (x0, y0), (x1, y1) = ends
            ax.plot((x0, x1), (y0, y1), color="saddlebrown", linewidth=3.0, alpha=0.8,
                    solid_capstyle="butt", zorder=5, linestyle="--" if upper else "-",
                    label=None if drawn else "beam")
            drawn = True
    corners = at(structure.upper_corners)
    if len(corners) >= 2:
        xs, ys = zip(*corners)
        ax.add_patch(matplotlib.patches.Rectangle(
            (min(xs), min(ys)), max(xs) - min(xs), max(ys) - min(ys), fill=False,
            edgecolor="orangered", linewidth=1.8, linestyle="--", zorder=6,
            label="upper slab outline"))
    scatter(structure.masses, "point mass", marker="s", markersize=6, color="orange",
            markeredgecolor="black")
    scatter(structure.springs, "point spring", marker="D", markersize=5, color="none",
            markeredgecolor="magenta", markeredgewidth=1.2)
    scatter(sorted(set(structure.forces)), "force point", marker="*", markersize=11,
            color="red", markeredgecolor="black", markeredgewidth=0.5)
    _numbered(ax, at(structure.outputs) if points is None else points, point_label)
    _legend_below(ax)


def _numbered(ax, points, label):
    """Numbered points, each marker named in the SVG by its label and number
    (id="output-point-1")."""
    for number, point in enumerate(points, start=1):
        ax.plot(*point, marker="o", markersize=7, color="white", markeredgecolor="black",
                zorder=7, linestyle="none", label=label if number == 1 else None,
                gid="%s-%d" % (label.replace(" ", "-"), number))
        ax.annotate(str(number), point, textcoords="offset points", xytext=(5, 4),
                    fontsize=7, zorder=7)


def _legend_below(ax):
    if ax.get_legend_handles_labels()[0]:
        ax.legend(loc="upper left", bbox_to_anchor=(0.0, -0.12), fontsize=7, ncol=4,
                  frameon=False)


def nyquist_edge(frequencies, ratio, pitch_s):
    """Indices of the bands whose upper edge (centre times `ratio`) is above the Nyquist
    frequency 1/(2 dt) of the time step the spectra were formed with."""
    if not pitch_s or pitch_s <= 0:
        return [], None
    nyquist = 0.5 / pitch_s
    return [k for k, f in enumerate(frequencies) if f * ratio > nyquist], nyquist


SIGNED_LEVELS = np.linspace(-1.0, 1.0, 21)
UNIT_LEVELS = np.linspace(0.0, 1.0, 21)


# ----------------------------------------------------------------------------------------
# Mode maps

def _mode_title(mode):
    # An in-plane mode (w below 1/1000 of u, v) is named: its map of w is not its motion.
    return "Mode %d, %s Hz%s" % (mode.number, mode.frequency_text,
                                 " (in-plane mode)" if mode.in_plane else "")


def _mark_in_plane(ax, mode):
    if mode.in_plane:
        ax.text(0.5, 0.5, "in-plane mode\nw < 10⁻³ · max(|u|, |v|)", transform=ax.transAxes,
                ha="center", va="center", fontsize=9, zorder=8,
                bbox={"facecolor": "white", "alpha": 0.85, "edgecolor": "red"})


def eigen_modes(report, grid, note="", structure=None):
    """The map of every mode, and the sheet of the first ones."""
    return ([_later("eigen-mode-%02d" % mode.number, _mode_map, report, grid, mode, note,
                    structure) for mode in report.modes]
            + [_later("eigen-modes", _mode_sheet, report, grid, note)])


def _mode_map(report, grid, mode, note, structure):
    fig, ax = plt.subplots(figsize=_map_size(grid), layout="constrained")
    filled = _node_map(ax, grid, mode.shape, SIGNED_LEVELS)
    draw_structure(ax, grid, structure)
    _mark_in_plane(ax, mode)
    ax.set_title(_mode_title(mode) + note)
    bar = fig.colorbar(filled, ax=ax, shrink=0.9)
    bar.set_label("normalised transverse displacement w / max|w| (–)")
    _suptitle(fig, report.title)
    return fig


def _mode_sheet(report, grid, note):
    first = report.modes[:MODES_ON_SHEET]
    columns = min(3, len(first))
    rows = (len(first) + columns - 1) // columns
    fig, axes = plt.subplots(rows, columns, figsize=_map_size(grid, columns, rows, 4.2),
                             layout="constrained", squeeze=False)
    filled = None
    for ax, mode in zip(axes.flat, first):
        filled = _node_map(ax, grid, mode.shape, SIGNED_LEVELS)
        _mark_in_plane(ax, mode)
        ax.set_title(_mode_title(mode), fontsize=10)
    for ax in list(axes.flat)[len(first):]:
        ax.set_visible(False)
    bar = fig.colorbar(filled, ax=axes, shrink=0.8)
    bar.set_label("normalised transverse displacement (–)")
    _suptitle(fig, (report.title + "  " if report.title else "")
              + "first %d modes%s" % (len(first), note))
    return fig


# ----------------------------------------------------------------------------------------
# Transient response

RESPN_TITLES = {
    "max-displacement": ("Maximum displacement distribution (normalised)", UNIT_LEVELS),
    "displacement-mode": ("Displacement mode at the maximum (normalised)", SIGNED_LEVELS),
    "rms-displacement": ("RMS displacement distribution (normalised)", UNIT_LEVELS),
    "rms-velocity": ("RMS velocity distribution (normalised)", UNIT_LEVELS),
    "rms-acceleration": ("RMS acceleration distribution (normalised)", UNIT_LEVELS),
}


def _printed(text, unit):
    """A value for a title as the report prints it (asterisks included)."""
    return "%s %s" % (text, unit) if text else "(not printed)"


def _respn_caption(report, key):
    """The values of the report's tables that belong to a map, for its title."""
    maximum, rms = report.printed.get("maximum"), report.printed.get("rms")
    if key in ("max-displacement", "displacement-mode") and maximum:
        return "largest %s at node %s, %s" % (
            _printed(maximum["value"][0], "micron"), maximum["node"][0],
            _printed(maximum["time"][0], "msec"))
    which = {"rms-displacement": (0, "micron"), "rms-velocity": (1, "cm/sec"),
             "rms-acceleration": (2, "gal")}
    if key in which and rms:
        index, unit = which[key]
        return "largest RMS %s at node %s" % (_printed(rms["value"][index], unit),
                                              rms["node"][index])
    return ""


def _max_node(report, key):
    if key in ("max-displacement", "displacement-mode") and report.maximum:
        return report.maximum["node"][0]
    which = {"rms-displacement": 0, "rms-velocity": 1, "rms-acceleration": 2}
    if key in which and report.rms:
        return report.rms["node"][which[key]]
    return None


def respn_maps(report, grid, note="", structure=None):
    """A map of each distribution the report prints."""
    return [_later("respn-" + key, _respn_map, report, grid, key, z, note, structure)
            for key, z in report.grids.items()]


def _respn_map(report, grid, key, z, note, structure):
    title, levels = RESPN_TITLES[key]
    fig, ax = plt.subplots(figsize=_map_size(grid), layout="constrained")
    filled = _node_map(ax, grid, z, levels)
    draw_structure(ax, grid, structure)
    node = _max_node(report, key)
    where = grid.node_xy(node) if node else None
    if where:
        ax.plot(*where, marker="x", color="red", markersize=9, mew=2, zorder=8,
                linestyle="none", label="largest, node %d" % node)
        ax.legend(loc="upper left", bbox_to_anchor=(0.0, -0.12), fontsize=7, ncol=4,
                  frameon=False)
    caption = _respn_caption(report, key)
    ax.set_title(title + ("\n" + caption if caption else "") + note, fontsize=10)
    bar = fig.colorbar(filled, ax=ax, shrink=0.9)
    bar.set_label("ratio to the largest value (–)")
    _suptitle(fig, report.title)
    return fig


def wave_histories(wave, nodes, grid, time_pitch_ms, title):
    """Acceleration, velocity and displacement at the output points, in report units."""
    return [_later("respn-wave", _wave_figure, wave, nodes, grid, time_pitch_ms, title)]


def _wave_figure(wave, nodes, grid, time_pitch_ms, title):
    steps = len(wave.histories[0][0])
    if time_pitch_ms:
        t = np.arange(1, steps + 1) * time_pitch_ms
        t_label = "time (msec)"
    else:
        t = np.arange(1, steps + 1)
        t_label = "step"
    quantities = (("acceleration (gal)", 100.0), ("velocity (cm/sec)", 100.0),
                  ("displacement (micron)", 1.0e6))
    fig, axes = plt.subplots(3, 1, figsize=(8.0, 8.0), sharex=True, layout="constrained")
    colours = plt.get_cmap(SEQUENTIAL)(np.linspace(0.0, 0.7, max(len(wave.histories), 1)))
    for point, history in enumerate(wave.histories):
        label = "point %d" % (point + 1)
        if point < len(nodes):
            label += ", node %d" % nodes[point]
            where = grid.node_xy(nodes[point]) if grid else None
            if where:
                label += " (%.3f m, %.3f m)" % where
        for ax, (ylabel, factor), values in zip(axes, quantities, history):
            ax.plot(t, np.array(values) * factor, color=colours[point], linewidth=0.9,
                    label=label)
            ax.set_ylabel(ylabel)
    for ax in axes:
        ax.grid(True, linewidth=0.3)
        ax.axhline(0.0, color="0.5", linewidth=0.5)
    axes[0].legend(fontsize=8, loc="upper right")
    axes[-1].set_xlabel(t_label)
    axes[0].set_title("Response at the output points (wave0.txt)")
    _suptitle(fig, title)
    return fig


# ----------------------------------------------------------------------------------------
# Room sound

def _band_axis(ax, labels):
    ax.set_xticks(range(len(labels)))
    ax.set_xticklabels(labels)
    ax.set_xlabel("octave band centre frequency (Hz)")


def _shade_bands(ax, indices, nyquist, positions, half):
    for number, k in enumerate(indices):
        ax.axvspan(positions[k] - half, positions[k] + half, color="0.6", alpha=0.25,
                   zorder=0, label=(None if number else
                                    "band reaches above fN = 1/(2Δt) = %g Hz" % nyquist))


def sound_spl_bars(report, pitch_s=None):
    """The octave-band levels at every point, with their mean."""
    return [_later("sound-spl", _spl_figure, report, pitch_s)]


def _spl_figure(report, pitch_s):
    labels = list(BANDS_OCTAVE)
    points = report.points
    groups = len(points) + 1
    width = 0.8 / groups
    fig, ax = plt.subplots(figsize=(max(8.0, 0.25 * groups * 6), 5.0), layout="constrained")
    colours = plt.get_cmap(SEQUENTIAL)(np.linspace(0.0, 0.9, max(len(points), 1)))
    x = np.arange(6)
    for index, levels in enumerate(points):
        label = "point %d" % (index + 1)
        if index < len(report.point_xyz_text):
            label += " at (%s) m" % ", ".join(report.point_xyz_text[index])
        ax.bar(x - 0.4 + width * (index + 0.5), levels, width, color=colours[index],
               label=label)
    ax.bar(x - 0.4 + width * (groups - 0.5), report.point_total, width, color="white",
           edgecolor="black", hatch="//", label="total (point mean)")
    above, nyquist = nyquist_edge([float(b) for b in labels], 2.0 ** 0.5, pitch_s)
    _shade_bands(ax, above, nyquist, x, 0.5)
    _band_axis(ax, labels)
    ax.set_ylabel("sound pressure level (dB re 20 µPa)")
    ax.grid(True, axis="y", linewidth=0.3)
    ax.legend(fontsize=7, ncol=max(1, groups // 12 + 1), loc="best")
    title = "Sound pressure level in octave bands"
    if report.room_modes is not None:
        title += " (%s of %s room modes not converged)" % (report.unconverged,
                                                           report.room_modes)
    ax.set_title(title, fontsize=10)
    _suptitle(fig, report.title)
    return fig


BANDS_OCTAVE = ("31.5", "63", "125", "250", "500", "1000")


def sound_val_maps(report, grid, note="", pitch_s=None, structure=None, room=None):
    """Vibration acceleration level of every element, one panel per octave band, with the
    structure and the room's calculation points of the room deck `room` (at their x, y
    from the plate's corner) numbered."""
    return [_later("sound-val", _val_figure, report, grid, note, pitch_s, structure, room)]


def _val_figure(report, grid, note, pitch_s, structure, room):
    nx, ny = grid.nx, grid.ny
    points = None
    if room is not None and room.points:
        x0, y0 = room.plate_origin
        points = [(x - x0, y - y0) for x, y, _z in room.points]
    fig, axes = plt.subplots(2, 3, figsize=_map_size(grid, 3, 2, 4.2), layout="constrained")
    for band, ax in enumerate(axes.flat):
        cells = np.full((ny, nx), np.nan)
        for element, levels in enumerate(report.elements):
            ix, iy = divmod(element, ny)
            cells[iy, ix] = levels[band]
        cells = np.ma.masked_invalid(cells)
        if cells.count() == 0:
            mesh = _no_values(ax, 0.0, 1.0)
        else:
            mesh = ax.pcolormesh(grid.x, grid.y, cells, cmap=SEQUENTIAL, shading="flat")
        _plate_axes(ax, grid)
        draw_structure(ax, grid, structure, points, "calculation point")
        if ax.get_legend():
            ax.get_legend().remove()
        total = report.element_total_text[band] if report.element_total_text else ""
        above, nyquist = nyquist_edge([float(BANDS_OCTAVE[band])], 2.0 ** 0.5, pitch_s)
        ax.set_title("%s Hz band, total %s%s" % (BANDS_OCTAVE[band], _printed(total, "dB"),
                                                 "\n(above fN = %g Hz)" % nyquist
                                                 if above else ""), fontsize=10)
        bar = fig.colorbar(mesh, ax=ax, shrink=0.85)
        bar.set_label("VAL (dB re 10⁻⁵ m/s²)")
    _suptitle(fig, (report.title + "  " if report.title else "")
              + "vibration acceleration level per element"
              + (", calculation points of the room below numbered" if points else "") + note)
    return fig


# ----------------------------------------------------------------------------------------
# Radiated power

RAD_PANELS = (
    ("PWL", "sound power level (dB re 1 pW)"),
    ("Rad", "radiation efficiency level 10·log σ (dB)"),
    ("Vel", "velocity level (dB re 1 (m/s)²)"),
    ("Acc", "acceleration level (dB re 10⁻⁵ m/s²)"),
)


def _log_frequency(ax, label):
    ax.set_xscale("log")
    ax.set_xlabel(label)
    ax.grid(True, which="both", linewidth=0.3)


def rad_levels(report):
    """The one-third-octave levels of the radiated power."""
    return [_later("rad-bands", _rad_figure, report)]


def _rad_figure(report):
    centres = np.array(report.centres)
    pitch = report.condition[2] / 1000.0 if report.condition and report.condition[2] else None
    above, nyquist = nyquist_edge(report.centres, 2.0 ** (1.0 / 6.0), pitch)
    fig, axes = plt.subplots(2, 2, figsize=(11.0, 7.5), sharex=True, layout="constrained")
    colour = plt.get_cmap(SEQUENTIAL)(0.25)
    for number, (ax, (key, ylabel)) in enumerate(zip(axes.flat, RAD_PANELS)):
        values = np.array(report.levels[key][:len(centres)], dtype=float)
        _log_frequency(ax, "one-third-octave band centre frequency (Hz)" if number >= 2 else "")
        _frequency_ticks(ax, centres)
        if above:
            ax.axvspan(centres[above[0]] / 2.0 ** (1.0 / 6.0), centres[-1] * 2.0 ** (1.0 / 6.0),
                       color="0.6", alpha=0.25, zorder=0,
                       label="bands reaching above fN = 1/(2Δt) = %g Hz" % nyquist)
            if number == 0:
                ax.legend(fontsize=7, loc="best")
        if np.isfinite(values).any():
            ax.plot(centres, values, marker="o", markersize=4, color=colour, linewidth=1.2)
        else:
            ax.text(0.5, 0.5, "no printed values", transform=ax.transAxes, ha="center")
        ax.set_ylabel(ylabel)
        ax.set_title(key + "(dB)", fontsize=10)
    _suptitle(fig, (report.title + "  " if report.title else "")
              + "radiated sound power in one-third-octave bands")
    return fig


def rad_efficiency(radfil, title):
    """The radiation efficiencies per spectrum line."""
    return [_later("rad-efficiency", _efficiency_figure, radfil, title)]


def _efficiency_figure(radfil, title):
    f = np.array(radfil.frequency)
    fig, (top, bottom) = plt.subplots(2, 1, figsize=(9.0, 8.0), sharex=True,
                                      height_ratios=(3, 1), layout="constrained")
    cmap = plt.get_cmap(SEQUENTIAL)
    curves = ((radfil.sigma_t, r"$\sigma_T$ elements, total", cmap(0.0), "-"),
              (radfil.sigma_s, r"$\sigma_S$ elements, self", cmap(0.35), "-"),
              (radfil.sigma_m, r"$\sigma_M$ elements, mutual", cmap(0.65), "-"),
              (radfil.sigma_p, r"$\sigma_P$ whole plate", "black", "--"))
    for values, label, colour, style in curves:
        top.plot(f, values, style, color=colour, linewidth=1.1, label=label)
    # Efficiencies span decades and the mutual part (and a single line of the total) can be
    # negative: a symmetric logarithmic axis, linear within the last printed digits.
    top.set_yscale("symlog", linthresh=1.0e-3, linscale=0.5)
    top.axhline(0.0, color="0.5", linewidth=0.5)
    top.set_ylabel("radiation efficiency σ (–), symmetric log scale")
    top.legend(fontsize=8, loc="best")
    _log_frequency(top, "")
    top.set_title("Radiation efficiency per spectrum line (radfil.txt)", fontsize=10)
    bottom.plot(f, radfil.deviation, color=cmap(0.35), linewidth=1.0)
    bottom.axhline(0.0, color="0.5", linewidth=0.5)
    bottom.set_ylabel("(σT − σP) / σP (%)")
    _log_frequency(bottom, "frequency (Hz)")
    finite = [v for v in radfil.frequency if math.isfinite(v) and v > 0]
    _frequency_ticks(bottom, finite)
    _suptitle(fig, title)
    return fig


# ----------------------------------------------------------------------------------------
# Room pressure histories

def room_wave(wave, deck):
    """Pressure at every calculation point against time (roomwave.txt with its room deck)."""
    return [_later("room-wave", _room_wave_figure, wave, deck)]


def _room_wave_figure(wave, deck):
    t = np.arange(wave.steps) * deck.dt_ms
    fig, ax = plt.subplots(figsize=(8.0, 4.5), layout="constrained")
    colours = plt.get_cmap(SEQUENTIAL)(np.linspace(0.0, 0.9, max(len(wave.histories), 1)))
    for point, history in enumerate(wave.histories):
        label = "point %d" % (point + 1)
        if point < len(deck.points):
            label += " (%.2f, %.2f, %.2f m)" % deck.points[point]
        ax.plot(t, history, color=colours[point], linewidth=0.8, label=label)
    ax.axhline(0.0, color="0.5", linewidth=0.5)
    ax.grid(True, linewidth=0.3)
    ax.set_xlabel("time (msec)")
    ax.set_ylabel("sound pressure (Pa)")
    ax.set_title("Sound pressure at the calculation points (roomwave.txt)")
    if len(wave.histories) <= 12:
        ax.legend(fontsize=7, loc="upper right")
    _suptitle(fig, deck.title)
    return fig
