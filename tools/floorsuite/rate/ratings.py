"""The ratings of one directory as one dict (the content of ratings.json), and its table."""

import math

from . import room, vibration

ROOM_STANDARDS = ("octave bands: Butterworth band pass, order 3 per edge (IEC 61260-1 class 1 "
                  "well below Nyquist); Fast time weighting 0.125 s; A weighting IEC 61672-1; "
                  "L_i,Fmax,AW as ISO 717-2 (2020) Annex D rates the rubber ball")
VIBRATION_STANDARDS = ("frequency weightings W_b and W_k of ISO 8041; MTVV with the running "
                       "RMS of 1 s; VDV; R = MTVV(W_b) / 0.005 m/s2 (ISO 10137 base curve, "
                       "vertical)")
HORIZONTAL_STANDARDS = "; horizontal frequency weighting W_d of ISO 2631-1 (x, y axes)"


def rate_room(data):
    points = []
    for index, history in enumerate(data.histories):
        levels = room.rate_point(history, data.dt)
        x, y, z = data.points[index]
        points.append({"point": index + 1, "x_m": x, "y_m": y, "z_m": z,
                       "LFmax_dB": levels.lfmax, "Leq_dB": levels.leq, "LE_dB": levels.le,
                       "LAFmax_dB": levels.lafmax})
    mean = []
    for band in range(len(room.BANDS_HZ)):
        values = [p["LFmax_dB"][band] for p in points]
        mean.append(None if any(v is None for v in values) else room.energy_mean(values))
    notes = room.band_notes(data.dt)
    single = room.heavy_impact_rating(mean)
    if single is None:
        missing = [room.BANDS_HZ[b] for b in room.HEAVY_BANDS if mean[b] is None]
        notes.append("L_i,Fmax,AW is not given: it needs the bands 63 to 500 Hz, and the "
                     "%s Hz band%s cannot be formed at dt = %g ms"
                     % (", ".join("%g" % f for f in missing), "" if len(missing) == 1 else "s",
                        1000.0 * data.dt))
    return {"source": "roomwave.txt", "dt_s": data.dt, "samples": len(data.histories[0]),
            "record_s": len(data.histories[0]) * data.dt,
            "bands_Hz": list(room.BANDS_HZ), "points": points, "LFmax_mean_dB": mean,
            "LiFmaxAW_dB": single, "notes": notes, "standards": ROOM_STANDARDS}


def rate_vibration(data, horizontal=False):
    """The vibration ratings and each point's W_b-weighted running RMS; with `horizontal`
    also the values weighted with W_d."""
    points = []
    running = []
    for node, history in zip(data.nodes, data.accelerations):
        values = vibration.rate_point(history, data.dt, horizontal)
        running.append(values.pop("running_rms_Wb_ms2"))
        points.append(dict({"node": node}, **values))
    standards = VIBRATION_STANDARDS + (HORIZONTAL_STANDARDS if horizontal else "")
    return ({"source": "wave0.txt", "dt_s": data.dt, "samples": len(data.accelerations[0]),
             "points": points, "notes": vibration.vibration_notes(data.dt, horizontal),
             "standards": standards}, running)


def _cell(value, form, width):
    return ("%*s" % (width, "-")) if value is None else form % value


def table(result):
    """ratings.txt: the same numbers as ratings.json, as a readable table with units."""
    lines = []
    r = result.get("room")
    if r is not None:
        lines.append("ROOM SOUND  (from %s, dt = %g ms, %d samples, %.3f s)"
                     % (r["source"], 1000.0 * r["dt_s"], r["samples"], r["record_s"]))
        lines.append("  " + r["standards"])
        lines.append("  levels in dB re 20 uPa; '-' marks a band the record cannot form")
        head = "".join("%9s" % ("%g Hz" % f) for f in r["bands_Hz"])
        for key, caption in (("LFmax_dB", "band L_Fmax (dB)"), ("Leq_dB", "band L_eq (dB)"),
                             ("LE_dB", "band sound exposure level L_E (dB)")):
            lines.append("")
            lines.append("  %s" % caption)
            lines.append("  point     x (m)   y (m)   z (m)" + head)
            for p in r["points"]:
                lines.append("  %5d  %8.3f%8.3f%8.3f" % (p["point"], p["x_m"], p["y_m"], p["z_m"])
                             + "".join(_cell(v, "%9.1f", 9) for v in p[key]))
            if key == "LFmax_dB":
                lines.append("  energy mean" + " " * 21
                             + "".join(_cell(v, "%9.1f", 9) for v in r["LFmax_mean_dB"]))
        lines.append("")
        lines.append("  A-weighted L_AFmax of the whole history (dB)")
        for p in r["points"]:
            lines.append("  point %2d  %8.1f" % (p["point"], p["LAFmax_dB"]))
        lines.append("")
        lines.append("  heavy impact L_i,Fmax,AW = %s"
                     % ("not given" if r["LiFmaxAW_dB"] is None
                        else "%.1f dB" % r["LiFmaxAW_dB"]))
        for note in r["notes"]:
            lines.append("  note: " + note)
    v = result.get("vibration")
    if v is not None:
        if lines:
            lines.append("")
        lines.append("FLOOR VIBRATION  (from %s, dt = %g ms, %d steps)"
                     % (v["source"], 1000.0 * v["dt_s"], v["samples"]))
        lines.append("  " + v["standards"])
        lines.append("  accelerations in m/s2, VDV in m/s1.75")
        horizontal = [w for w in vibration.HORIZONTAL
                      if any(vibration.weighted_keys(w)[0] in p for p in v["points"])]
        lines.append("   node        peak         RMS    RMS(W_b)   MTVV(W_b)    VDV(W_b)"
                     "         R    RMS(W_k)   MTVV(W_k)    VDV(W_k)"
                     + "".join("%12s%12s%12s" % ("RMS(%s)" % w.name, "MTVV(%s)" % w.name,
                                                 "VDV(%s)" % w.name) for w in horizontal))
        for p in v["points"]:
            lines.append("  %5d" % p["node"]
                         + "".join(_cell(p[k], "%12.4e", 12) for k in
                                   ("peak_ms2", "rms_ms2", "rms_Wb_ms2", "MTVV_Wb_ms2",
                                    "VDV_Wb_ms175"))
                         + _cell(p["R"], "%10.2f", 10)
                         + "".join(_cell(p[k], "%12.4e", 12) for k in
                                   ("rms_Wk_ms2", "MTVV_Wk_ms2", "VDV_Wk_ms175"))
                         + "".join(_cell(p[k], "%12.4e", 12) for w in horizontal
                                   for k in vibration.weighted_keys(w)))
        for note in v["notes"]:
            lines.append("  note: " + note)
    return "\n".join(lines) + "\n"


def non_finite(value, where):
    """The key path (room.points[0].LAFmax_dB) of the first number of `value` that is
    infinite or not a number, or None: such a number is never written as a rating."""
    if isinstance(value, float) and not math.isfinite(value):
        return where
    items = (value.items() if isinstance(value, dict)
             else enumerate(value) if isinstance(value, (list, tuple)) else ())
    for key, item in items:
        found = non_finite(item, "%s[%d]" % (where, key) if isinstance(key, int)
                           else "%s.%s" % (where, key))
        if found:
            return found
    return None
