"""plots/ratings.png and .svg: band L_Fmax per point with the mean and the single number,
and the W_b-weighted running RMS of each output point with its response factor."""

import os

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  (after the backend is chosen)
import numpy as np  # noqa: E402

from ..outputs import save_figure  # noqa: E402

matplotlib.rcParams["svg.hashsalt"] = "floorrate"
matplotlib.rcParams["svg.fonttype"] = "path"


def draw(result, running, directory):
    """Draws what the result holds; returns the path of the PNG."""
    panels = [key for key in ("room", "vibration") if result.get(key) is not None]
    fig, axes = plt.subplots(len(panels), 1, figsize=(8.0, 4.2 * len(panels)),
                             layout="constrained", squeeze=False)
    for ax, key in zip(axes[:, 0], panels):
        if key == "room":
            _room(ax, result["room"])
        else:
            _vibration(ax, result["vibration"], running)
    save_figure(fig, directory, "ratings", "floorrate", svg=True)
    return os.path.join(directory, "ratings.png")


def _room(ax, r):
    x = np.arange(len(r["bands_Hz"]))
    colours = plt.get_cmap("viridis")(np.linspace(0.0, 0.8, max(len(r["points"]), 1)))
    for colour, p in zip(colours, r["points"]):
        y = [np.nan if v is None else v for v in p["LFmax_dB"]]
        ax.plot(x, y, marker="o", markersize=3, linewidth=0.8, color=colour,
                label="point %d" % p["point"])
    mean = [np.nan if v is None else v for v in r["LFmax_mean_dB"]]
    ax.plot(x, mean, marker="s", color="black", linewidth=1.8, label="energy mean")
    ax.set_xticks(x)
    ax.set_xticklabels(["%g" % f for f in r["bands_Hz"]])
    ax.set_xlabel("octave band mid-band frequency (Hz)")
    ax.set_ylabel("L_Fmax (dB re 20 uPa)")
    single = r["LiFmaxAW_dB"]
    ax.set_title("Band maximum Fast levels; L_i,Fmax,AW = %s"
                 % ("not given" if single is None else "%.1f dB" % single), fontsize=10)
    ax.grid(True, linewidth=0.3)
    if len(r["points"]) <= 12:
        ax.legend(fontsize=7, loc="best")


def _vibration(ax, v, running):
    dt = v["dt_s"]
    colours = plt.get_cmap("viridis")(np.linspace(0.0, 0.8, max(len(v["points"]), 1)))
    drawn = False
    for colour, p, curve in zip(colours, v["points"], running):
        if curve is None:
            continue
        t = np.arange(1, len(curve) + 1) * dt
        ax.plot(t, curve, color=colour, linewidth=0.9,
                label="node %d, R = %.2f" % (p["node"], p["R"]))
        drawn = True
    ax.axhline(0.005, color="0.4", linewidth=0.8, linestyle="--", label="base curve 0.005 m/s2")
    ax.set_xlabel("time (s)")
    ax.set_ylabel("running RMS of a_w (W_b, 1 s) (m/s2)")
    ax.set_title("Weighted running RMS at the output points" if drawn else
                 "Weighted values not formed (see the notes)", fontsize=10)
    ax.grid(True, linewidth=0.3)
    ax.legend(fontsize=7, loc="best")
