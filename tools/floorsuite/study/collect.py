"""The headline numbers of one working directory, read by the suite's report readers.

Every number keeps the text the report printed it with (so that tables compare exactly and
nothing is rounded twice); a field printed as asterisks, or a report that is missing,
leaves its cells empty.  Column names carry their units.
"""

import math
import os
import re

from ..files import diagnostics, reports
from ..files.answers import read_answers
from ..files.ratings import read_ratings
from .chain import LOG

__all__ = ["collect", "FREQUENCIES", "table_column"]

FREQUENCIES = 10
RESPONSE = (("max_disp_um", "max_disp_node"), ("max_vel_cms", "max_vel_node"),
            ("max_acc_gal", "max_acc_node"))
# The columns the table itself fills: a row's folder and status, and every column a report
# of some chain gives (the band columns and floorrate's key paths by their forms).
OWN_COLUMNS = ("directory", "status", "inplane_Hz") + sum(RESPONSE, ())
_REPORT_COLUMN = re.compile(r"f\d+_Hz|(spl|val)_total_.*_dB|pwl_.*_dB|(room|vibration|sources)[.\[].*")


def table_column(name):
    """True for a name the table gives one of its own columns (a varied value may not take
    it: it would hide that column, or be hidden by it)."""
    return name in OWN_COLUMNS or bool(_REPORT_COLUMN.fullmatch(name))


def _text(value, text):
    if value is None or (isinstance(value, float) and not math.isfinite(value)):
        return None
    return text.strip() if isinstance(text, str) else text


def _console(directory):
    """What the chain's steps wrote to the console in `directory` ('' without a log)."""
    try:
        with open(os.path.join(directory, LOG), encoding="utf-8", errors="replace") as handle:
            return handle.read()
    except OSError:
        return ""


def _eigen(path, row, notes):
    report = reports.read_eigen_report(path)
    # platemodes names the in-plane modes (most of their kinetic energy in u, v) on the
    # console, which the chain keeps in its log.
    named = set(diagnostics.in_plane_modes(_console(os.path.dirname(path))))
    bending = [mode for mode in report.modes if mode.number not in named]
    in_plane = [mode for mode in report.modes if mode.number in named]
    for number in range(1, FREQUENCIES + 1):
        mode = bending[number - 1] if number <= len(bending) else None
        row["f%d_Hz" % number] = (_text(mode.frequency, mode.frequency_text)
                                  if mode else None)
    # In-plane modes do not follow the bending laws; they are kept apart, not counted.
    row["inplane_Hz"] = " ".join(mode.frequency_text.strip() for mode in in_plane) or None
    if not report.converged:
        notes.append("eigen solution not converged")


def _respn(path, row):
    report = reports.read_respn_report(path)
    for index, (value_name, node_name) in enumerate(RESPONSE):
        if report.maximum:
            row[value_name] = _text(report.maximum["value"][index],
                                    report.printed["maximum"]["value"][index])
            row[node_name] = report.maximum["node"][index]
        else:
            row[value_name] = row[node_name] = None


def _sound(path, row):
    report = reports.read_sound_report(path)
    for prefix, totals, texts in (("spl_total", report.point_total, None),
                                  ("val_total", report.element_total,
                                   report.element_total_text)):
        if totals is None:
            continue
        for band, value in zip(reports.SOUND_BANDS, totals):
            row["%s_%s_dB" % (prefix, band)] = (None if not math.isfinite(value)
                                                else "%.1f" % value)


def _rad(path, row):
    report = reports.read_rad_report(path)
    power = 0.0
    complete = True
    for centre, level in zip(report.centres, report.levels["PWL"]):
        row["pwl_%g_dB" % centre] = None if not math.isfinite(level) else "%.2f" % level
        if math.isfinite(level):
            power += 10.0 ** (level / 10.0)
        else:
            complete = False
    # The overall level is the energy sum of the printed band levels.
    row["pwl_overall_dB"] = ("%.2f" % (10.0 * math.log10(power))
                             if complete and power > 0.0 else None)


READERS = (("eigen-r.txt", lambda path, row, notes: _eigen(path, row, notes)),
           ("respn-r.txt", lambda path, row, notes: _respn(path, row)),
           ("sound-r.txt", lambda path, row, notes: _sound(path, row)),
           ("rad-r.txt", lambda path, row, notes: _rad(path, row)))


def collect(directory, chain):
    """(row, problems) of a finished directory: the headline numbers of the reports its
    chain writes, and one line per report that could not be read."""
    commands = [command for command, _options in chain]
    wanted = {"eigen-r.txt": "platemodes" in commands,
              "respn-r.txt": "platetrans" in commands,
              "sound-r.txt": "roomspl" in commands,
              "rad-r.txt": "panelpwl" in commands}
    row, notes = {}, []
    for name, reader in READERS:
        if not wanted[name]:
            continue
        path = os.path.join(directory, name)
        try:
            reader(path, row, notes)
        except (OSError, ValueError) as fault:
            text = fault.strerror if isinstance(fault, OSError) and fault.strerror else fault
            notes.append("%s: %s" % (name, text))
    if "floorrate" in commands:
        path = os.path.join(directory, "ratings.json")
        try:
            for name, value in read_ratings(path).items():
                row[name] = value
        except (OSError, ValueError) as fault:
            text = fault.strerror if isinstance(fault, OSError) and fault.strerror else fault
            notes.append("ratings.json: %s" % text)
    if "floormodel" in commands:
        path = os.path.join(directory, "answers.json")
        try:
            row.update(read_answers(path))
        except (OSError, ValueError) as fault:
            text = fault.strerror if isinstance(fault, OSError) and fault.strerror else fault
            notes.append("answers.json: %s" % text)
    return row, notes
