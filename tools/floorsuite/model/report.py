"""What floormodel prints: what it wrote (the choices of the plan) and the table of answers."""

import os

from .plan import G

__all__ = ["summary", "answer_table"]


def _xy(xy):
    return "(%.3f, %.3f)" % xy


def summary(plan, found, directory):
    """The lines that say what the decks hold and where they are."""
    model = plan.model
    slab = model.slab
    grid = plan.grid
    analysis = model.analysis
    lines = ["%s: %g x %g m slab of %g m%s" % (
        model.path, slab.length_x, slab.length_y, slab.thickness,
        ", screed of %g m on %g MN/m3" % (model.screed.thickness,
                                          model.screed.dynamic_stiffness / 1e6)
        if model.screed else "")]
    lines.append("  units of the decks: mm, ms, kg/cm2, t/m3, kgf, with g = %g m/s2 as the "
                 "programs take it (mass = weight / %g: 1 kgf weighs 1 kg; 1 kg/cm2 = %g Pa)"
                 % (G, G, G * 1.0e4))
    lines.append("  grid: %d x %d elements of %.4g x %.4g m; the slab's bending wavelength at "
                 "%.0f Hz (the top of the %g Hz band) is %.3g m"
                 % (grid.nx, grid.ny, grid.dx, grid.dy, plan.top_frequency, analysis.top_band,
                    plan.wavelength))
    lines.append("  damping ratio %g at %g and %g Hz: Rayleigh alpha %.5g 1/s, beta %.5g s"
                 % (model.damping.ratio, model.damping.between[0], model.damping.between[1],
                    plan.alpha, plan.beta))
    if model.screed:
        lines.append("  screed: resonance on its layer %.1f Hz, layer damping ratio %g there: "
                     "dashpot factor gamma %.5g s" % (plan.screed_resonance,
                                                      model.screed.layer_damping, plan.gamma))
    if analysis.modes:
        lines.append("  modes: %d asked for, q = %d iteration vectors" % (analysis.modes,
                                                                          plan.q))
    if plan.sound_dt_ms:
        record = ("; the room's %d samples %.4g s" % (plan.samples,
                                                      plan.samples * plan.sound_dt_ms / 1000.0)
                  if plan.samples else "")
        lines.append("  impact and vibration: time step %g ms, %d steps (%.4g s)%s"
                     % (plan.sound_dt_ms, plan.sound_steps,
                        plan.sound_steps * plan.sound_dt_ms / 1000.0, record))
    if analysis.impact:
        room = model.room
        nmx, nmy, nmz = plan.room_modes
        lines.append("  room %g x %g x %g m: %d x %d x %d = %d mode slots, reaching %.0f Hz "
                     "along each axis" % (room.length_x, room.length_y, room.height, nmx, nmy,
                                          nmz, nmx * nmy * nmz, plan.room_mode_frequency))
        lines.append("  walls: reverberation time %g s, Sabine's mean absorption %.3f, wall "
                     "admittance G = %.5g (its diffuse-field absorption)"
                     % (room.reverberation_time, plan.mean_absorption, plan.conductance))
        lines.append("  room points (m, z above the room's floor): "
                     + ", ".join("(%.3f, %.3f, %.3f)" % p for p in plan.room_points))
    if analysis.power:
        lines.append("  power: time step %g ms, %d samples" % (plan.power_dt_ms,
                                                            plan.power_samples))
    for source, positions in zip(model.sources, plan.positions):
        pulse = plan.pulses.get(source.number)
        origin = "; %s" % pulse.origin if pulse is not None else (
            "; a half-sine of %g N for %g ms" % (source.peak, 1000.0 * source.duration))
        lines.append("  %s %s at %s%s" % (source.name, source.kind,
                                          ", ".join("node %d %s" % (p.node, _xy(p.xy))
                                                    for p in positions), origin))
    if plan.vibration:
        lines.append("  vibration points: " + ", ".join("node %d %s" % (p.node, _xy(p.xy))
                                                        for p in plan.vibration))
    lines.append("wrote %d folder%s in %s: %s" % (len(found), "" if len(found) == 1 else "s",
                                                  directory,
                                                  " ".join(chain.folder for chain in found)))
    return lines


def _cell(value, form="%6.1f", width=6):
    return " " * (width - 1) + "-" if value is None else form % value


def _room_rows(entry, bare):
    """(label, levels, single number) rows of one source's room answers."""
    if not entry or "LFmax_mean_dB" not in entry:
        return []
    rows = [("without screed: energy mean" if bare else "energy mean",
             entry["LFmax_mean_dB"], entry.get("L_iFmaxAW_dB"))]
    if not bare:
        rows.extend(("  position %d %s" % (p["position"], _xy((p["x_m"], p["y_m"]))),
                     p["LFmax_mean_dB"], p.get("L_iFmaxAW_dB"))
                    for p in entry["positions"] if "LFmax_mean_dB" in p)
    return rows


def answer_table(answers):
    """The table of answers, as lines."""
    lines = ["answers"]
    frequencies = answers.get("frequencies_Hz")
    if frequencies:
        lines.append("  bending frequencies (Hz): "
                     + " ".join("%.2f" % f for f in frequencies))
    for source in answers["sources"]:
        count = len(source["positions"])
        lines.append("  %s %s at %d position%s" % (source["name"], source["kind"], count,
                                                   "" if count == 1 else "s"))
        rows = _room_rows(source, False) + _room_rows(source.get("without_screed"), True)
        if rows:
            lines.append("    %-32s%s  L_i,Fmax,AW" % (
                "band L_Fmax (dB re 20 uPa)", "".join("%6g" % b for b in answers["bands_Hz"])))
            for label, levels, single in rows:
                lines.append("    %-32s%s  %s" % (label, "".join(_cell(v) for v in levels),
                                                  "-" if single is None else
                                                  "%.1f dB" % single))
        for label, entry in (("", source), ("without screed: ", source.get("without_screed"))):
            if entry and "vibration_points" in entry:
                for point in entry["vibration_points"]:
                    lines.append("    %svibration at node %d %s: R %s, VDV %s m/s1.75, MTVV %s "
                                 "m/s2 (W_b; the largest over the positions)" % (
                                     label, point["node"], _xy((point["x_m"], point["y_m"])),
                                     _value(point["R"], "%.2f"),
                                     _value(point["VDV_Wb_ms175"], "%.4g"),
                                     _value(point["MTVV_Wb_ms2"], "%.4g")))
        for label, entry in (("", source), ("without screed: ", source.get("without_screed"))):
            if entry and entry.get("PWL_overall_dB") is not None:
                lines.append("    %ssound power %.1f dB re 1 pW in %g to %g Hz (energy mean of "
                             "the positions)" % (label, entry["PWL_overall_dB"],
                                                 entry["power_bands_Hz"][0],
                                                 entry["power_bands_Hz"][-1]))
    for note in answers.get("notes", []):
        lines.append("  note: " + note)
    lines.append("  written to %s" % os.path.join(answers["directory"], "answers.json"))
    return lines


def _value(value, form):
    return "-" if value is None else form % value
