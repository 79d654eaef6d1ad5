"""Parsers of the four programs' reports and of wave0.txt and radfil.txt.

Every line is read by the layout it was written with, at the columns that layout fixes, and
every number is read back exactly as printed.  Tables are found by their captions and
headings; a report cut short by a failed run yields the tables it holds.
"""

import math

from .layout import Records

__all__ = ["ReportError", "read_history_columns", "read_eigen_report", "read_respn_report", "read_wave",
           "read_sound_report", "read_rad_report", "read_radfil"]


class ReportError(ValueError):
    """A report that does not hold what its program writes."""


def _open(path, name):
    return Records.from_file(path, name, mode="report")


def _find(lines, test, start=0):
    for index in range(start, len(lines)):
        if test(lines[index]):
            return index
    return None


def _at(line, column, text):
    """True when the line holds the text from the given column (counted from 1)."""
    return line[column - 1:column - 1 + len(text)] == text


def _read_at(report, index, layout, count=None):
    report.next = index
    return report.read(layout, count)


def _title(report, caption, caption_column, layout):
    index = _find(report.lines, lambda line: _at(line, caption_column, caption))
    if index is None or index + 1 >= len(report.lines):
        return ""
    try:
        return "".join(_read_at(report, index + 1, layout)).strip()
    except ValueError:
        return ""


def _grid_rows(report, start, rows, columns, layout):
    """A distribution grid of `rows` records of `columns` values, read from line `start`.

    Returns the values as z[j][i] with j = 0 the row y = 0 and i = 0 the column x = 0:
    the report prints the row of largest y first.
    """
    report.next = start
    printed = [report.read(layout, columns) for _ in range(rows)]
    return [list(map(_nan, row)) for row in reversed(printed)]


def _nan(value):
    return float("nan") if value is None else value


def read_history_columns(records, layout, count, what, check=None):
    """The first `count` values of every record of a history file (one record a step), as
    columns[k][step]; a value printed as asterisks is refused, naming its `what` (point,
    node value) by number.  `check(records)` may refuse a record before it is read."""
    columns = [[] for _ in range(count)]
    while not records.at_end():
        if check is not None:
            check(records)
        for k, value in enumerate(records.read(layout, count)):
            if value is None:
                raise ReportError("%s, line %d: %s %d is printed as asterisks"
                                  % (records.name, records.first_line, what, k + 1))
            columns[k].append(value)
    return columns


def _records_per_row(columns):
    return (columns + 29) // 30


# ----------------------------------------------------------------------------------------
# eigen-r.txt

class Mode:
    def __init__(self, number, frequency, frequency_text, shape):
        self.number = number              # mode number (from 1)
        self.frequency = frequency        # Hz, as printed (NaN when printed as asterisks)
        self.frequency_text = frequency_text
        self.shape = shape                # normalised w, shape[j][i] (j = 0 at y = 0)
        self.largest_w = None             # max |w| of the nodal table, when it was read
        self.largest_uv = None            # max |u|, |v| of the nodal table
        self.eigenvalue = None            # λ = ω² of the last subspace step (E10.3), when read
        self.eigenvalue_text = None

    @property
    def finest_frequency(self):
        """The frequency (Hz) from whichever of its printed forms is finer: the table's F8.2
        (to ±0.005 Hz) or √λ / 2π from the eigenvalue's E10.3 (three digits, of which the
        frequency keeps half the relative rounding).  0.42 Hz reads better from λ, 63.66 Hz
        from the table."""
        lam = self.eigenvalue
        if lam is None or not lam > 0:
            return self.frequency
        exponent = int(self.eigenvalue_text.upper().partition("E")[2] or 0)
        half_unit = 0.5e-3 * 10.0 ** exponent        # of the third digit of E10.3
        if 0.5 * half_unit / lam < 0.005 / max(self.frequency, 1e-30):
            return math.sqrt(lam) / (2.0 * math.pi)
        return self.frequency

    @property
    def in_plane(self):
        """True for a mode of in-plane stretching: its largest |w| is below 1/1000 of its
        largest |u|, |v|.  Such a mode does not follow the bending laws of the slab."""
        if self.largest_w is None or not self.largest_uv:
            return False
        return self.largest_w < 1.0e-3 * self.largest_uv


class EigenReport:
    def __init__(self, title, nx, ny, x_length, y_length, modes, converged):
        self.title = title
        self.nx, self.ny = nx, ny
        self.x_length, self.y_length = x_length, y_length
        self.modes = modes
        self.converged = converged


_EIGEN_DIVISION = "('0',T20,'X-DIVISION  ------------ ',I4,T75,'Y-DIVISION  ------------ ',I4,/,/,/)"
_EIGEN_LENGTH = "('0',T20,'X-LENGTH  -------------- ',F7.3,' (M)',T75,'Y-LENGTH  -------------- ',F7.3,' (M)')"
_EIGEN_MAP_HEAD = "('1',/,'0',T10,I2,T13,'JI',T16,F13.1,TR1,'(HZ)')"
_EIGEN_MAP_ROW = "('0',T5,30(TR1,F5.2),/)"
_EIGEN_TABLE_HEAD = "('0',T22,10(I2,'-TH',TR5))"
_EIGEN_TABLE_RULE = "('0',T19,102('-'))"
_EIGEN_TABLE_FREQ = "('0',T21,10(F8.2,TR2))"
_EIGEN_NODE_HEAD = "('1',/,'0',T10,I2,T13,'JI NO KOYUCHI',T30,F13.1,TR1,'(HZ)',/,/,/)"
_EIGEN_NODE_ROW = "('0',T12,I5,T20,5(TR2,E14.4))"
_EIGEN_STEP = "('0',T10,I3,'COUNT',TR1,I3,TR1,'IN SUBSPACE')"
_EIGEN_STEP_VALUES = "('0',T10,10(E10.3,TR1))"


def _nodal_extremes(report, head, nodes):
    """max |w| and max |u|, |v| of the nodal displacement table headed at line `head`."""
    _read_at(report, head - 1, _EIGEN_NODE_HEAD)
    largest_w = largest_uv = 0.0
    for _ in range(nodes):
        _node, w, _t1, _t2, u, v = report.read(_EIGEN_NODE_ROW)
        largest_w = max(largest_w, abs(_nan(w)) if w is not None else math.inf)
        for value in (u, v):
            largest_uv = max(largest_uv, abs(value) if value is not None else math.inf)
    return largest_w, largest_uv


def read_eigen_report(path, name="eigen-r.txt"):
    report = _open(path, name)
    lines = report.lines
    title = _title(report, "*** TITLE OR MEMO ***", 10, "('0',T15,12A5)")
    index = _find(lines, lambda line: _at(line, 20, "X-DIVISION  ------------ "))
    if index is None:
        raise ReportError("%s: no X-DIVISION line: not a report of the eigenvalue program"
                          % name)
    nx, ny = _read_at(report, index, _EIGEN_DIVISION)
    if nx is None or ny is None or nx < 1 or ny < 1:
        raise ReportError("%s, line %d: grid divisions %s by %s cannot be drawn"
                          % (name, index + 1, nx, ny))
    x_length = y_length = None
    index = _find(lines, lambda line: _at(line, 20, "X-LENGTH  -------------- "))
    if index is not None:
        x_length, y_length = _read_at(report, index, _EIGEN_LENGTH)

    heads = [i for i in range(1, len(lines))
             if lines[i - 1] == "1" and _at(lines[i], 1, "0") and _at(lines[i], 13, "JI")
             and not _at(lines[i], 13, "JI NO KOYUCHI")]
    modes = []
    for ordinal, head in enumerate(heads, start=1):
        number, frequency = _read_at(report, head - 1, _EIGEN_MAP_HEAD)
        text = report.texts[1]
        rows = []
        for _ in range(ny + 1):
            rows.append([_nan(v) for v in report.read(_EIGEN_MAP_ROW, nx + 1)])
        rows.reverse()
        if number is not None and number != ordinal:
            raise ReportError("%s, line %d: mode map %d is numbered %d"
                              % (name, head + 1, ordinal, number))
        modes.append(Mode(ordinal, _nan(frequency), text, rows))

    # The nodal tables (w, rotations, u, v) tell in-plane modes from bending modes.
    tables = [i for i in range(1, len(lines))
              if lines[i - 1] == "1" and _at(lines[i], 13, "JI NO KOYUCHI")]
    for mode, head in zip(modes, tables):
        try:
            mode.largest_w, mode.largest_uv = _nodal_extremes(report, head,
                                                              (nx + 1) * (ny + 1))
        except ValueError:
            break      # a table cut short: the modes keep no flag

    # The frequency table prints two decimals where the map headings print one.
    count = len(modes)
    for block, first in ((1, " 1-TH"), (2, "11-TH")):
        wanted = min(count, 10) if block == 1 else count - 10
        if wanted <= 0:
            break
        head = _find(lines, lambda line, f=first: _at(line, 22, f))
        if head is None:
            break
        _read_at(report, head, _EIGEN_TABLE_HEAD)
        report.read(_EIGEN_TABLE_RULE)
        values = report.read(_EIGEN_TABLE_FREQ, wanted)
        for offset, (value, text) in enumerate(zip(values, report.texts)):
            mode = modes[10 * (block - 1) + offset]
            if value is not None:
                mode.frequency, mode.frequency_text = value, text

    # The eigenvalues of the last subspace step, one per mode, below its COUNT line.
    steps = [i for i, line in enumerate(lines)
             if _at(line, 13, "COUNT") and _at(line, 23, "IN SUBSPACE")]
    if steps and modes:
        try:
            _read_at(report, steps[-1], _EIGEN_STEP)
            values = report.read(_EIGEN_STEP_VALUES, len(modes))
            for mode, value, text in zip(modes, values, report.texts):
                mode.eigenvalue, mode.eigenvalue_text = value, text
        except ValueError:
            pass       # a step cut short: the modes keep the table's frequencies alone

    converged = _find(lines, lambda line: "MATRIX(M),(K) DO NOT CONVERGE" in line) is None
    if not modes:
        raise ReportError("%s holds no mode maps (the run ended before its results)" % name)
    return EigenReport(title, nx, ny, x_length, y_length, modes, converged)


# ----------------------------------------------------------------------------------------
# respn-r.txt

class RespnReport:
    def __init__(self):
        self.title = ""
        self.nx = self.ny = None
        self.x_length = self.y_length = None
        self.time_pitch_ms = None
        self.steps = None
        self.maximum = None   # {'value': (d, v, a), 'time': (...), 'node': (...)}
        self.rms = None       # {'node': (...), 'value': (...), 'mean': (...)}
        self.printed = {}     # the same tables as printed: key 'maximum' or 'rms' -> texts
        self.grids = {}       # key -> z[j][i]


_RESPN_LENGTH = "('0',T20,'X-LENGTH  -------------- ',F7.3,' (m)',T75,'Y-LENGTH  -------------- ',F7.3,' (m)')"
_RESPN_DIVISION = "('0',T20,'X-DIVISION  ------------ ',I4,T75,'Y-DIVISION  ------------ ',I4)"
_RESPN_PITCH = "('0',T20,'TIME PITCH  ------------ ',F10.4,' (msec)',T75,'CAL. NUMBER  ----------- ',I6)"
_RESPN_MAX_VALUE = "(' ',T25,'VALUE',T35,'I',T44,F8.2,T61,'I',T68,F8.2,T82,'I',T89,F8.2)"
_RESPN_MAX_TIME = "(' ',T23,'TIME(msec)',T35,'I',T44,F8.2,T61,'I',T68,F8.2,T82,'I',T89,F8.2)"
_RESPN_MAX_NODE = "(' ',T23,'NODE NO.',T35,'I',T46,I4,T61,'I',T70,I4,T82,'I',T91,I4)"
_RESPN_RMS_NODE = "(' ',T32,'I',T34,'NODE',T40,'I',T50,I4,T64,'I',T73,I4,T86,'I',T96,I4)"
_RESPN_RMS_VALUE = "(' ',T32,'I',T34,'VALUE',T40,'I',T49,F10.5,T64,'I',T72,F10.5,T86,'I',T94,F10.5)"
_RESPN_RMS_MEAN = "(' ',T40,'I',T49,F10.5,T64,'I',T72,F10.5,T86,'I',T94,F8.3)"
_RESPN_GRID_ROW = "('3',T10,30(F5.2,TR1))"

# Distribution grids, each found by its caption (which stands below it).
RESPN_GRIDS = (
    ("max-displacement", 30, "TABLE-     MAXIMUM VALUE DISTRIBUTION"),
    ("displacement-mode", 38, "TABLE-     DISPLACEMENT MODE (NORMALIZED)"),
    ("rms-displacement", 33, "TABLE-     RMS DISTRIBUTION (DISPLACEMENT )"),
    ("rms-velocity", 33, "TABLE-     RMS DISTRIBUTION (VELOCITY)"),
    ("rms-acceleration", 33, "TABLE-     RMS DISTRIBUTION (ACCELERATION)"),
)


def read_respn_report(path, name="respn-r.txt"):
    report = _open(path, name)
    lines = report.lines
    result = RespnReport()
    result.title = _title(report, "*** TITLE OR MEMO ***", 10, "('0',T15,12A5)")
    index = _find(lines, lambda line: _at(line, 20, "X-DIVISION  ------------ "))
    if index is None:
        raise ReportError("%s: no X-DIVISION line: not a report of the transient program"
                          % name)
    result.nx, result.ny = _read_at(report, index, _RESPN_DIVISION)
    if result.nx is None or result.ny is None or result.nx < 1 or result.ny < 1:
        raise ReportError("%s, line %d: grid divisions cannot be drawn" % (name, index + 1))
    index = _find(lines, lambda line: _at(line, 20, "X-LENGTH  -------------- "))
    if index is not None:
        result.x_length, result.y_length = _read_at(report, index, _RESPN_LENGTH)
    index = _find(lines, lambda line: _at(line, 20, "TIME PITCH  ------------ "))
    if index is not None:
        result.time_pitch_ms, result.steps = _read_at(report, index, _RESPN_PITCH)

    value = _find(lines, lambda line: _at(line, 25, "VALUE") and _at(line, 35, "I"))
    time = _find(lines, lambda line: _at(line, 23, "TIME(msec)"))
    node = _find(lines, lambda line: _at(line, 23, "NODE NO."))
    if value is not None and time is not None and node is not None:
        result.maximum, result.printed["maximum"] = {}, {}
        for key, index, layout in (("value", value, _RESPN_MAX_VALUE),
                                   ("time", time, _RESPN_MAX_TIME),
                                   ("node", node, _RESPN_MAX_NODE)):
            result.maximum[key] = _read_at(report, index, layout)
            result.printed["maximum"][key] = report.texts
    node = _find(lines, lambda line: _at(line, 32, "I") and _at(line, 34, "NODE "))
    value = _find(lines, lambda line: _at(line, 32, "I") and _at(line, 34, "VALUE"))
    mean = _find(lines, lambda line: _at(line, 21, "MEAN VALUE"))
    if node is not None and value is not None and mean is not None:
        result.rms, result.printed["rms"] = {}, {}
        for key, index, layout in (("node", node, _RESPN_RMS_NODE),
                                   ("value", value, _RESPN_RMS_VALUE),
                                   ("mean", mean + 1, _RESPN_RMS_MEAN)):
            result.rms[key] = _read_at(report, index, layout)
            result.printed["rms"][key] = report.texts

    columns = result.nx + 1
    records = (result.ny + 1) * _records_per_row(columns)
    for key, column, caption in RESPN_GRIDS:
        index = _find(lines, lambda line, c=column, t=caption: _at(line, 1, "3")
                      and _at(line, c, t))
        if index is None:
            continue
        start = index - records
        if start < 0:
            raise ReportError("%s, line %d: too few lines above the caption for a grid of "
                              "%d by %d nodes" % (name, index + 1, columns, result.ny + 1))
        result.grids[key] = _grid_rows(report, start, result.ny + 1, columns, _RESPN_GRID_ROW)
        if report.next != index:
            raise ReportError("%s, line %d: the grid above the caption is not %d by %d nodes"
                              % (name, index + 1, columns, result.ny + 1))
    if not result.grids:
        raise ReportError("%s holds no distribution tables (the run ended before its results)"
                          % name)
    return result


# ----------------------------------------------------------------------------------------
# wave0.txt

class Wave:
    def __init__(self, points, histories):
        self.points = points          # number of points
        self.histories = histories    # per point: (acc m/s2, vel m/s, disp m) lists per step


def read_wave(path, points=None, name="wave0.txt"):
    """Response histories at the output points: one record per step.

    `points` is the number of points of the transient deck; without it the number is taken
    from the length of the first record (36 columns a point).
    """
    report = _open(path, name)
    if not report.lines:
        raise ReportError("%s holds no records" % name)
    if points is None:
        width = len(report.lines[0].rstrip())
        points = width // 36
        if width % 36 or not 1 <= points <= 5:
            raise ReportError("%s, line 1: a record of %d columns is not 1 to 5 points of "
                              "three E12.4 fields" % (name, width))
    fields = 3 * max(points, 1)
    layout = "(%dE12.4)" % fields
    histories = [([], [], []) for _ in range(max(points, 1))]
    while not report.at_end():
        values = report.read(layout, fields)
        for point in range(max(points, 1)):
            for quantity in range(3):
                histories[point][quantity].append(_nan(values[3 * point + quantity]))
    return Wave(points, histories)


# ----------------------------------------------------------------------------------------
# sound-r.txt

SOUND_BANDS = ("31.5", "63", "125", "250", "500", "1000")

_SOUND_HEADING = ("(' ',T18,'point',TR2,' 31.5 (Hz)','   63 (Hz)','  125 (Hz)',"
                  "'  250 (Hz)','  500 (Hz)',' 1000 (Hz)')")
_SOUND_ELEMENT = "(' ',T18,TR2,I3,TR2,6(TR2,F8.1))"
_SOUND_POINT = "(' ',T18,TR3,I2,TR2,6(TR2,F8.1))"
_SOUND_TOTAL = "(' ',T18,'total',TR2,6(TR2,F8.1))"
_SOUND_SPL = "(' ',T13,'/ SPL(dB) AT POINTS /',TR5,'non-converge mode',I5,'in ',I5)"
_SOUND_POINT_XYZ = "(' ',T18,'point',I2,TR5,3F10.3)"


class SoundReport:
    def __init__(self):
        self.title = ""
        self.elements = None    # per element: six levels (dB), element order
        self.element_total = None
        self.points = None      # per point: six levels
        self.point_total = None
        self.point_xyz = []     # per point: (x, y, z) in the room (m)
        self.point_xyz_text = []
        self.element_total_text = None
        self.unconverged = None
        self.room_modes = None


def _level_table(report, heading, row_layout, name):
    """The rows under a band heading up to the 'total' line: (rows, totals).

    The printed texts of the totals are left in report.texts.
    """
    _read_at(report, heading, _SOUND_HEADING)
    rows = []
    while True:
        line = report.peek()
        if _at(line, 18, "total"):
            totals = [_nan(v) for v in report.read(_SOUND_TOTAL)]
            return rows, totals
        number, *levels = report.read(row_layout)
        if number is not None and number != len(rows) + 1:
            raise ReportError("%s, line %d: row %d is numbered %d"
                              % (name, report.first_line, len(rows) + 1, number))
        rows.append([_nan(v) for v in levels])


def read_sound_report(path, name="sound-r.txt"):
    report = _open(path, name)
    lines = report.lines
    result = SoundReport()
    result.title = _title(report, "*** TITLE OF CALCULATION ***", 10, "(' ',T18,12A5)")
    vibration = _find(lines, lambda line: _at(line, 13, "/ VAL(dB) AT POINTS /"))
    if vibration is not None:
        result.elements, result.element_total = _level_table(report, vibration + 1,
                                                             _SOUND_ELEMENT, name)
        result.element_total_text = report.texts
    room = _find(lines, lambda line: _at(line, 13, "/ SPL(dB) AT POINTS /"))
    if room is not None:
        result.unconverged, result.room_modes = _read_at(report, room, _SOUND_SPL)
        result.points, result.point_total = _level_table(report, room + 1, _SOUND_POINT, name)
        where = _find(lines, lambda line: _at(line, 13, "/ CALCULAION POINT (x,y,z) /"))
        if where is not None:
            index = where + 1
            while index < len(lines) and _at(lines[index], 18, "point"):
                _number, x, y, z = _read_at(report, index, _SOUND_POINT_XYZ)
                result.point_xyz.append((x, y, z))
                result.point_xyz_text.append(tuple(report.texts[1:]))
                index += 1
    if result.elements is None and result.points is None:
        raise ReportError("%s holds neither element levels nor point levels" % name)
    return result


# ----------------------------------------------------------------------------------------
# rad-r.txt and radfil.txt

_RAD_ROWS = (
    ("Rad", "(' ',T18,'Rad(dB)',6(TR2,F8.2))"),
    ("Vel", "(' ',T18,'Vel(dB)',6(TR2,F8.2))"),
    ("Acc", "(' ',T18,'Acc(dB)',6(TR2,F8.2))"),
    ("PWL", "(' ',T18,'PWL(dB)',6(TR2,F8.2),/,/)"),
)
_RAD_CONDITION = ("(' ',T18,'N, dt, T, df =',I5,'(',I4,')',',',F8.5,'(msec),',F8.5,"
                  "'(sec),',F8.3,'(Hz)')")


class RadReport:
    def __init__(self):
        self.title = ""
        self.condition = None       # N, NF, dt (ms), T (s), df (Hz)
        self.centres = []           # nominal band centres (Hz), from the headings
        self.levels = {"Rad": [], "Vel": [], "Acc": [], "PWL": []}


def read_rad_report(path, name="rad-r.txt"):
    report = _open(path, name)
    lines = report.lines
    result = RadReport()
    result.title = _title(report, "*** TITLE OF CALCULATION ***", 10, "(' ',T18,12A5)")
    index = _find(lines, lambda line: _at(line, 18, "N, dt, T, df ="))
    if index is not None:
        result.condition = _read_at(report, index, _RAD_CONDITION)
    heads = [i for i, line in enumerate(lines) if _at(line, 1, " ") and _at(line, 18, "Results")]
    for head in heads:
        line = lines[head]
        if not _at(line, 25, "  "):
            raise ReportError("%s, line %d: band heading not in its columns" % (name, head + 1))
        for band in range(6):
            column = 27 + 10 * band
            label = line[column - 1:column + 9]
            try:
                if not label.endswith(" (Hz)"):
                    raise ValueError(label)
                result.centres.append(float(label[:-5]))
            except ValueError:
                raise ReportError("%s, line %d, columns %d-%d: %r is not a band heading"
                                  % (name, head + 1, column, column + 9, label)) from None
        report.next = head + 1
        for key, layout in _RAD_ROWS:
            result.levels[key].extend(_nan(v) for v in report.read(layout))
    if not heads:
        raise ReportError("%s holds no band tables (no 'Results' heading)" % name)
    return result


class Radfil:
    def __init__(self):
        self.frequency = []
        self.sigma_p = []
        self.deviation = []
        self.sigma_t = []
        self.sigma_s = []
        self.sigma_m = []


def read_radfil(path, name="radfil.txt"):
    report = _open(path, name)
    result = Radfil()
    if not report.lines:
        raise ReportError("%s holds no records" % name)
    while not report.at_end():
        f, sp, d, st, ss, sm = report.read("(F10.2,F15.5,F10.1,3F15.5)")
        for column, value in zip((result.frequency, result.sigma_p, result.deviation,
                                  result.sigma_t, result.sigma_s, result.sigma_m),
                                 (f, sp, d, st, ss, sm)):
            column.append(_nan(value))
    if not any(math.isfinite(f) and f > 0 for f in result.frequency):
        raise ReportError("%s holds no positive frequency" % name)
    return result
