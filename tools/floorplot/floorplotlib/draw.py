"""The pictures: every function draws one figure and saves it as PNG and SVG.

Each function takes parsed reports (module reports) and grids (module decks), returns the
stems of the pictures it wrote, and leaves no figure open.
"""

import math
import os

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  (after the backend is chosen)
import matplotlib.cm  # noqa: E402
import matplotlib.colors  # noqa: E402
import matplotlib.ticker  # noqa: E402
import numpy as np  # noqa: E402

# Reproducible files: the same reports give the same SVG text.
matplotlib.rcParams["svg.hashsalt"] = "floorplot"
matplotlib.rcParams["svg.fonttype"] = "path"
matplotlib.rcParams["figure.dpi"] = 100

SEQUENTIAL = "viridis"     # perceptually uniform; for signed maps too, with 0 mid-scale
SECOND = "cividis"

MODES_ON_SHEET = 6


def _save(fig, directory, stem):
    os.makedirs(directory, exist_ok=True)
    base = os.path.join(directory, stem)
    fig.savefig(base + ".png", dpi=120, metadata={"Software": "floorplot"})
    # The layout is settled by the first drawing; the second keeps it instead of redoing it.
    fig.set_layout_engine("none")
    fig.savefig(base + ".svg", metadata={"Date": None, "Creator": "floorplot"})
    plt.close(fig)
    return stem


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


SIGNED_LEVELS = np.linspace(-1.0, 1.0, 21)
UNIT_LEVELS = np.linspace(0.0, 1.0, 21)


# ----------------------------------------------------------------------------------------
# Mode maps

def _mode_title(mode):
    return "Mode %d, %s Hz" % (mode.number, mode.frequency_text)


def eigen_modes(report, grid, directory, note=""):
    stems = []
    for mode in report.modes:
        fig, ax = plt.subplots(figsize=_map_size(grid), layout="constrained")
        filled = _node_map(ax, grid, mode.shape, SIGNED_LEVELS)
        ax.set_title(_mode_title(mode) + note)
        bar = fig.colorbar(filled, ax=ax, shrink=0.9)
        bar.set_label("normalised transverse displacement w / max|w| (–)")
        _suptitle(fig, report.title)
        stems.append(_save(fig, directory, "eigen-mode-%02d" % mode.number))
    first = report.modes[:MODES_ON_SHEET]
    columns = min(3, len(first))
    rows = (len(first) + columns - 1) // columns
    fig, axes = plt.subplots(rows, columns, figsize=_map_size(grid, columns, rows, 4.2),
                             layout="constrained", squeeze=False)
    filled = None
    for ax, mode in zip(axes.flat, first):
        filled = _node_map(ax, grid, mode.shape, SIGNED_LEVELS)
        ax.set_title(_mode_title(mode), fontsize=10)
    for ax in list(axes.flat)[len(first):]:
        ax.set_visible(False)
    bar = fig.colorbar(filled, ax=axes, shrink=0.8)
    bar.set_label("normalised transverse displacement (–)")
    _suptitle(fig, (report.title + "  " if report.title else "")
              + "first %d modes%s" % (len(first), note))
    stems.append(_save(fig, directory, "eigen-modes"))
    return stems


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


def respn_maps(report, grid, directory, note=""):
    stems = []
    for key, z in report.grids.items():
        title, levels = RESPN_TITLES[key]
        fig, ax = plt.subplots(figsize=_map_size(grid), layout="constrained")
        filled = _node_map(ax, grid, z, levels)
        node = _max_node(report, key)
        where = grid.node_xy(node) if node else None
        if where:
            ax.plot(*where, marker="x", color="red", markersize=9, mew=2, zorder=5,
                    label="node %d" % node)
            ax.legend(loc="upper right", fontsize=8)
        caption = _respn_caption(report, key)
        ax.set_title(title + ("\n" + caption if caption else "") + note, fontsize=10)
        bar = fig.colorbar(filled, ax=ax, shrink=0.9)
        bar.set_label("ratio to the largest value (–)")
        _suptitle(fig, report.title)
        stems.append(_save(fig, directory, "respn-" + key))
    return stems


def wave_histories(wave, nodes, grid, time_pitch_ms, title, directory):
    """Acceleration, velocity and displacement at the output points, in report units."""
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
    return [_save(fig, directory, "respn-wave")]


# ----------------------------------------------------------------------------------------
# Room sound

def _band_axis(ax, labels):
    ax.set_xticks(range(len(labels)))
    ax.set_xticklabels(labels)
    ax.set_xlabel("octave band centre frequency (Hz)")


def sound_spl_bars(report, directory):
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
    return [_save(fig, directory, "sound-spl")]


BANDS_OCTAVE = ("31.5", "63", "125", "250", "500", "1000")


def sound_val_maps(report, grid, directory, note=""):
    """Vibration acceleration level of every element, one panel per octave band."""
    nx, ny = grid.nx, grid.ny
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
        total = report.element_total_text[band] if report.element_total_text else ""
        ax.set_title("%s Hz band, total %s" % (BANDS_OCTAVE[band], _printed(total, "dB")),
                     fontsize=10)
        bar = fig.colorbar(mesh, ax=ax, shrink=0.85)
        bar.set_label("VAL (dB re 10⁻⁵ m/s²)")
    _suptitle(fig, (report.title + "  " if report.title else "")
              + "vibration acceleration level per element" + note)
    return [_save(fig, directory, "sound-val")]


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


def rad_levels(report, directory):
    centres = np.array(report.centres)
    fig, axes = plt.subplots(2, 2, figsize=(11.0, 7.5), sharex=True, layout="constrained")
    colour = plt.get_cmap(SEQUENTIAL)(0.25)
    for number, (ax, (key, ylabel)) in enumerate(zip(axes.flat, RAD_PANELS)):
        values = np.array(report.levels[key][:len(centres)], dtype=float)
        _log_frequency(ax, "one-third-octave band centre frequency (Hz)" if number >= 2 else "")
        _frequency_ticks(ax, centres)
        if np.isfinite(values).any():
            ax.plot(centres, values, marker="o", markersize=4, color=colour, linewidth=1.2)
        else:
            ax.text(0.5, 0.5, "no printed values", transform=ax.transAxes, ha="center")
        ax.set_ylabel(ylabel)
        ax.set_title(key + "(dB)", fontsize=10)
    _suptitle(fig, (report.title + "  " if report.title else "")
              + "radiated sound power in one-third-octave bands")
    return [_save(fig, directory, "rad-bands")]


def rad_efficiency(radfil, title, directory):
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
    return [_save(fig, directory, "rad-efficiency")]
