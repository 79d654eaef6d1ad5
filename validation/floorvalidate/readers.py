"""Readers of the files the validation takes its results from, each a small function of a
path.  They read the numbers exactly as the programs print them (fixed columns of the record
layouts); a file that does not hold what is expected raises ReportError naming it.

Kept in this one module so that the readers of the suite's companion package can take their
place.
"""

import json
import math
import re


class ReportError(ValueError):
    """A report or history that does not hold what a case needs; the text is one line."""


def _lines(path):
    try:
        with open(path, encoding="latin-1") as f:
            return [line.rstrip("\r\n") for line in f]
    except OSError as fault:
        raise ReportError("%s: cannot read it: %s" % (path, fault.strerror)) from None


def _number(text, path, line):
    text = text.strip()
    if not text or "*" in text:
        return math.nan
    try:
        return float(text.replace("D", "E"))
    except ValueError:
        raise ReportError("%s, line %d: %r is no number" % (path, line, text)) from None


def fields(line, width, start=0):
    """The fixed-width fields of a line from column start + 1 on."""
    return [line[k:k + width] for k in range(start, len(line) - width + 1, width)]


# ---------------------------------------------------------------------------------------------
# eigen-r.txt

def eigen_frequencies(path):
    """The natural frequencies (Hz) of eigen-r.txt, each from whichever of its two printed
    forms is finer: the frequency table (F8.2) or the last eigenvalue line (E10.3, f = √λ/2π).
    Empty when the run wrote no results."""
    lines = _lines(path)
    table = []
    for i, line in enumerate(lines):
        if "-TH" in line and i + 2 < len(lines):
            k, text = i + 2, lines[i + 2][20:]
            while True:
                table += [_number(t, path, k + 1) for t in text.split()]
                k += 1
                if k >= len(lines) or "-----" in lines[k]:
                    break
                text = lines[k]
    last = max((i for i, line in enumerate(lines) if "COUNT" in line and "IN SUBSPACE" in line), default=None)
    lam = []
    if last is not None:
        k = last + 1
        while k < len(lines) and len(lam) < len(table):
            lam += lines[k][1:].split()
            k += 1
    freqs = []
    for j, f in enumerate(table):
        best = f
        if j < len(lam):
            value = _number(lam[j], path, 0)
            if value > 0:
                exponent = int(lam[j].upper().partition("E")[2] or 0)
                half_unit = 0.5e-3 * 10.0 ** exponent            # of the third digit of E10.3
                if 0.5 * half_unit / value < 0.005 / max(f, 1e-30):
                    best = math.sqrt(value) / (2.0 * math.pi)
        freqs.append(best)
    return freqs


_IN_PLANE = re.compile(r"mode (\d+) \(([^ ]+) Hz\) is an in-plane mode")


def in_plane_modes(console):
    """The modes a platemodes run named in-plane on standard error."""
    return [int(m.group(1)) for m in _IN_PLANE.finditer(console)]


# ---------------------------------------------------------------------------------------------
# wave0.txt, roomwave.txt, accwork0

def history_columns(path, width):
    """The columns of a history file of fixed fields `width` wide: columns[k][step]."""
    return _columns(_lines(path), width, path)


def history_columns_text(text, width):
    """The same from the text of a history file."""
    return _columns(text.splitlines(), width, "history")


def _columns(lines, width, path):
    columns = None
    for n, line in enumerate(lines, 1):
        if not line.strip():
            continue
        values = [_number(f, path, n) for f in fields(line, width)]
        if columns is None:
            columns = [[] for _ in values]
        if len(values) != len(columns):
            raise ReportError("%s, line %d: %d fields where the first record has %d"
                              % (path, n, len(values), len(columns)))
        for c, v in zip(columns, values):
            c.append(v)
    if columns is None:
        raise ReportError("%s holds no record" % path)
    return columns


def wave0(path):
    """wave0.txt: per output point (acceleration, velocity, displacement) histories."""
    columns = history_columns(path, 12)
    return [tuple(columns[k:k + 3]) for k in range(0, len(columns), 3)]


def roomwave(path):
    """roomwave.txt: the pressure history (Pa) of every calculation point."""
    return history_columns(path, 12)


# ---------------------------------------------------------------------------------------------
# radfil.txt, sound-r.txt

def radfil(path):
    """radfil.txt: per line (f Hz, sigma_P, deviation %, sigma_T, sigma_S, sigma_M)."""
    out = []
    for n, line in enumerate(_lines(path), 1):
        if not line.strip():
            continue
        cut = (0, 10, 25, 35, 50, 65, 80)
        out.append(tuple(_number(line[a:b], path, n) for a, b in zip(cut, cut[1:])))
    return out


def room_levels(path):
    """sound-r.txt: the sound pressure levels of the room part, one list of six band levels
    (dB) per calculation point."""
    lines = _lines(path)
    try:
        start = next(i for i, line in enumerate(lines) if "SPL(dB) AT POINTS" in line)
    except StopIteration:
        raise ReportError("%s has no room part" % path) from None
    levels = []
    for n in range(start + 2, len(lines)):
        line = lines[n]
        if line[17:22] == "total" or not line.strip():
            break
        levels.append([_number(line[26 + 10 * b:34 + 10 * b], path, n + 1) for b in range(6)])
    return levels


# ---------------------------------------------------------------------------------------------
# floorrate's ratings.json

def ratings(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError) as fault:
        raise ReportError("%s: cannot read it: %s" % (path, fault)) from None
