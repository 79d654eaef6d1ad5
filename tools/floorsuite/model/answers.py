"""The answers of a model's chains, gathered from their folders into one dict (answers.json).

Room sound is averaged as a field measurement averages it: the band L_Fmax of every
position and point as energies, then L_i,Fmax,AW of those means (floorrate's rating).
Vibration takes the largest over the positions and points, power the energy mean over the
positions.  docs/models.md lists every key.
"""

import json
import math
import os

from ..files import reports
from ..rate import room as room_rating
from .plan import G

__all__ = ["gather", "write_answers"]


def _energy_mean(levels):
    return 10.0 * math.log10(sum(10.0 ** (v / 10.0) for v in levels) / len(levels))


def _band_means(rows):
    """Per band the energy mean of the rows' levels; None for a band any row lacks."""
    if not rows:
        return None
    means = []
    for band in zip(*rows):
        means.append(None if any(v is None for v in band) else _energy_mean(band))
    return means


def _above(note, top_band):
    """True for floorrate's note on a band above the model's top band, which the time step
    was not chosen to reach."""
    band = note.split(" Hz band left out", 1)
    try:
        return len(band) == 2 and float(band[0]) > top_band
    except ValueError:
        return False


def _ratings(folder):
    with open(os.path.join(folder, "ratings.json"), encoding="utf-8") as handle:
        return json.load(handle)


def _within(centre, top_band):
    """True for a one-third-octave band up to the top octave band's highest third (630 Hz
    for the 500 Hz octave)."""
    return centre <= top_band * 1.26 + 1e-9


def _position(plan, chain, folder, status, notes):
    position = plan.positions[chain.source.number - 1][chain.position - 1]
    entry = {"position": chain.position, "node": position.node, "x_m": position.xy[0],
             "y_m": position.xy[1], "directory": chain.folder, "status": status}
    if status != "ok":
        return entry
    try:
        _read_position(plan, chain, folder, entry, notes)
    except (OSError, ValueError) as fault:
        entry["status"] = "its results cannot be read: %s" % (
            fault.strerror if isinstance(fault, OSError) and fault.strerror else fault)
    return entry


def _read_position(plan, chain, folder, entry, notes):
    if chain.kind == "sound":
        ratings = _ratings(folder)
        room = ratings.get("room")
        if room:
            entry["LFmax_dB"] = [point["LFmax_dB"] for point in room["points"]]
            entry["LFmax_mean_dB"] = room["LFmax_mean_dB"]
            entry["L_iFmaxAW_dB"] = room["LiFmaxAW_dB"]
            top = plan.model.analysis.top_band
            notes.update(note for note in room["notes"]
                         if not _above(note, top))
        vibration = ratings.get("vibration")
        if vibration:
            entry["vibration_points"] = [
                {"node": point["node"], "x_m": at.xy[0], "y_m": at.xy[1], "R": point["R"],
                 "VDV_Wb_ms175": point["VDV_Wb_ms175"], "MTVV_Wb_ms2": point["MTVV_Wb_ms2"]}
                for point, at in zip(vibration["points"], plan.vibration)]
            notes.update(vibration["notes"])
    else:
        report = reports.read_rad_report(os.path.join(folder, "rad-r.txt"))
        top = plan.model.analysis.top_band
        entry["power_bands_Hz"] = [c for c in report.centres if _within(c, top)]
        entry["PWL_dB"] = [level for centre, level in zip(report.centres,
                                                          report.levels["PWL"])
                           if _within(centre, top)]


def _largest(values):
    values = [v for v in values if v is not None]
    return max(values) if values else None


def _combine(plan, positions, sound, power):
    """The source's answers over its positions."""
    result = {"positions": positions}
    rooms = [p for p in sound if "LFmax_dB" in p]
    if rooms and len(rooms) == len(sound):
        means = _band_means([row for p in rooms for row in p["LFmax_dB"]])
        result["LFmax_mean_dB"] = means
        result["L_iFmaxAW_dB"] = room_rating.heavy_impact_rating(means)
    shaken = [p for p in sound if "vibration_points" in p]
    if shaken and len(shaken) == len(sound):
        points = []
        for k, at in enumerate(plan.vibration):
            rows = [p["vibration_points"][k] for p in shaken]
            points.append({"node": at.node, "x_m": at.xy[0], "y_m": at.xy[1],
                           "R": _largest(r["R"] for r in rows),
                           "VDV_Wb_ms175": _largest(r["VDV_Wb_ms175"] for r in rows),
                           "MTVV_Wb_ms2": _largest(r["MTVV_Wb_ms2"] for r in rows)})
        result["vibration_points"] = points
        result["R_max"] = _largest(p["R"] for p in points)
        result["VDV_max_ms175"] = _largest(p["VDV_Wb_ms175"] for p in points)
        result["MTVV_max_ms2"] = _largest(p["MTVV_Wb_ms2"] for p in points)
    radiating = [p for p in power if "PWL_dB" in p]
    if radiating and len(radiating) == len(power):
        result["power_bands_Hz"] = radiating[0]["power_bands_Hz"]
        levels = _band_means([p["PWL_dB"] for p in radiating])
        result["PWL_dB"] = levels
        result["PWL_overall_dB"] = (None if any(v is None for v in levels) else
                                    10.0 * math.log10(sum(10.0 ** (v / 10.0)
                                                          for v in levels)))
    return result


def gather(plan, found, statuses, directory):
    """The answers of the chains `found` whose run ended with `statuses` (folder -> "ok" or
    its failure)."""
    model = plan.model
    notes = set()
    answers = {"model": model.path, "directory": directory, "g_m_s2": G,
               "grid": {"nx": plan.grid.nx, "ny": plan.grid.ny, "dx_m": plan.grid.dx,
                        "dy_m": plan.grid.dy},
               "bands_Hz": list(room_rating.BANDS_HZ)}
    failed = []
    for chain in found:
        if chain.kind == "modes" and statuses.get(chain.folder) != "ok":
            failed.append("%s: %s" % (chain.folder, statuses.get(chain.folder, "not run")))
        elif chain.kind == "modes":
            report = reports.read_eigen_report(os.path.join(directory, chain.folder,
                                                            "eigen-r.txt"))
            bending = [mode for mode in report.modes if not mode.in_plane]
            answers["frequencies_Hz"] = [mode.frequency for mode in
                                         bending[:model.analysis.modes]]
            if len(bending) < model.analysis.modes:
                notes.add("platemodes found %d bending modes of the %d asked for"
                          % (len(bending), model.analysis.modes))
            if not report.converged:
                notes.add("the eigen solution did not converge (modes/eigen-r.txt)")
    answers["sources"] = []
    for source in model.sources:
        entry = {"source": source.number, "name": source.name, "kind": source.kind}
        pulse = plan.pulses.get(source.number)
        entry["origin"] = (pulse.origin if pulse else
                           "a half-sine of %g N for %g s" % (source.peak, source.duration))
        for bare in (False, True):
            mine = [c for c in found if c.source is source and c.bare == bare]
            if not mine:
                continue
            sound, power = [], []
            for chain in mine:
                status = statuses.get(chain.folder, "not run")
                row = _position(plan, chain, os.path.join(directory, chain.folder), status,
                                notes)
                if row["status"] != "ok":
                    failed.append("%s: %s" % (chain.folder, row["status"]))
                (sound if chain.kind == "sound" else power).append(row)
            positions = sorted(sound or power, key=lambda p: p["position"])
            if sound and power:
                for row, extra in zip(sound, power):
                    if "PWL_dB" in extra:
                        row["PWL_dB"] = extra["PWL_dB"]
                        row["power_bands_Hz"] = extra["power_bands_Hz"]
                    row["power_directory"] = extra["directory"]
            combined = _combine(plan, positions, sound, power)
            if bare:
                entry["without_screed"] = combined
            else:
                entry.update(combined)
        answers["sources"].append(entry)
    answers["notes"] = sorted(notes)
    answers["failed"] = failed
    return answers


def _finite(value):
    if isinstance(value, float) and not math.isfinite(value):
        return None
    if isinstance(value, dict):
        return {k: _finite(v) for k, v in value.items()}
    if isinstance(value, list):
        return [_finite(v) for v in value]
    return value


def write_answers(answers, directory):
    path = os.path.join(directory, "answers.json")
    with open(path + ".part", "w", encoding="utf-8") as handle:
        json.dump(_finite(answers), handle, indent=1, allow_nan=False)
        handle.write("\n")
    os.replace(path + ".part", path)
    return path
