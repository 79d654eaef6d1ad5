"""Reading fixed-column records by a record layout.

A record layout is the notation in which every deck record and report line of the suite is
given: `(' ',T18,TR2,I3,TR2,6(TR2,F8.1))`.  This module walks a layout over the lines of a
file exactly as the programs' record component walks it when it writes or reads them:

- `Iw`, `Fw.d`, `Ew.d`, `Aw` take the next field of w columns;
- a quoted literal occupies its own width (on reading a report it can be checked);
- `Tc` moves to column c, `TRn` n columns to the right, `/` to the next record;
- a repeat count repeats an item or a parenthesised group;
- when the layout ends and values remain, reading continues on the next record from the last
  parenthesised group standing directly in the layout (with its repeat count), or from the
  beginning when there is none;
- when the values are used up, the walk still goes over literals, positions and `/` up to
  the next data item, then stops; every read begins at a new record and consumes whole
  records.

Two ways of turning a field into a number:

- deck fields follow the input rules of the decks: blanks are ignored anywhere, an all-blank
  field is zero, a field without a decimal point has its rightmost d digits as fraction, an
  exponent is E or D and a signed integer, or a sign and an integer, and a comma ends a
  numeric field early;
- report fields are read back exactly as printed: the printed text is converted as it stands
  (`float(text)`), a field of asterisks (a value too wide for its field) reads as None, and
  anything else that is not a number is an error.

Writing a deck is the mirror of reading it (`format_record`, `DeckWriter`): every real is
written in the shortest text that the programs read back, rounding the decimal text correctly
to a 32-bit real, as the 32-bit real nearest the value (always with a decimal point, so that
no digit is implied), right-justified in its field.
"""

import math
import re
import struct
from fractions import Fraction

__all__ = ["Layout", "LayoutError", "FieldError", "EndOfRecords", "Records",
           "parse_layout", "deck_number", "printed_number", "float32", "float32_of_text",
           "real_text", "format_record", "DeckWriter"]


class LayoutError(ValueError):
    """A malformed layout string (a programming error of the caller)."""


class FieldError(ValueError):
    """A field that does not hold what its item asks for."""

    def __init__(self, message, line=None, column=None):
        super().__init__(message)
        self.line = line
        self.column = column


class EndOfRecords(ValueError):
    """A read that needs a record beyond the last one of the file."""

    def __init__(self, message, line=None):
        super().__init__(message)
        self.line = line


# ----------------------------------------------------------------------------------------
# Layout parsing

class _Item:
    __slots__ = ("kind", "width", "digits", "text", "repeat", "items")

    def __init__(self, kind, width=0, digits=0, text="", repeat=1, items=None):
        self.kind = kind        # 'I', 'F', 'E', 'A', 'lit', 'T', 'TR', '/', 'group'
        self.width = width      # field width, or the column of T, or the shift of TR
        self.digits = digits    # d of Fw.d and Ew.d
        self.text = text        # literal text
        self.repeat = repeat    # repeat count of an item or a group
        self.items = items      # the items of a group

    @property
    def is_data(self):
        return self.kind in ("I", "F", "E", "A")


_TOKEN = re.compile(r"\s*(?:(?P<rep>\d+)\s*)?"
                    r"(?:(?P<open>\()|(?P<lit>'(?:[^']|'')*')"
                    r"|(?P<tr>TR\s*(?P<trn>\d+))|(?P<t>T\s*(?P<tc>\d+))"
                    r"|(?P<data>(?P<dk>[IFEA])\s*(?P<w>\d+)(?:\s*\.\s*(?P<d>\d+))?))")


class Layout:
    """A parsed record layout; build once, use for many reads."""

    def __init__(self, text):
        self.text = text
        items, pos = self._parse_list(text.strip(), 0, top=True)
        self.items = items
        # Reversion point: the last parenthesised group standing directly in the layout.
        self.reversion = 0
        for index, item in enumerate(items):
            if item.kind == "group":
                self.reversion = index
        self.has_data = _has_data(items)

    def _parse_list(self, s, pos, top):
        if top:
            if not s.startswith("("):
                raise LayoutError("layout must begin with '(': " + s)
            pos = 1
        items = []
        expect_item = True
        while True:
            while pos < len(s) and s[pos] == " ":
                pos += 1
            if pos >= len(s):
                raise LayoutError("layout ends without ')': " + s)
            ch = s[pos]
            if ch == ")":
                pos += 1
                if top and s[pos:].strip():
                    raise LayoutError("characters after the closing ')': " + s)
                return items, pos
            if ch == ",":
                pos += 1
                expect_item = True
                continue
            if ch == "/":
                items.append(_Item("/"))
                pos += 1
                expect_item = True
                continue
            if not expect_item:
                raise LayoutError("missing ',' at position %d of %s" % (pos, s))
            m = _TOKEN.match(s, pos)
            if not m:
                raise LayoutError("cannot read item at position %d of %s" % (pos, s))
            repeat = int(m.group("rep")) if m.group("rep") else 1
            if m.group("open"):
                sub, pos = self._parse_list(s, m.end(), top=False)
                items.append(_Item("group", repeat=repeat, items=sub))
            elif m.group("lit"):
                lit = m.group("lit")[1:-1].replace("''", "'")
                item = _Item("lit", text=lit)
                items.append(item if repeat == 1 else _Item("group", repeat=repeat, items=[item]))
                pos = m.end()
            elif m.group("tr"):
                items.append(_Item("TR", width=int(m.group("trn"))))
                pos = m.end()
            elif m.group("t"):
                column = int(m.group("tc"))
                if column < 1:
                    raise LayoutError("T0 in " + s)
                items.append(_Item("T", width=column))
                pos = m.end()
            else:
                kind = m.group("dk")
                width = int(m.group("w"))
                digits = int(m.group("d")) if m.group("d") is not None else 0
                if kind in ("F", "E") and m.group("d") is None:
                    raise LayoutError("%s%d needs .d in %s" % (kind, width, s))
                if width < 1:
                    raise LayoutError("zero width in " + s)
                items.append(_Item(kind, width=width, digits=digits, repeat=repeat))
                pos = m.end()
            expect_item = False


def _has_data(items):
    for item in items:
        if item.is_data or (item.kind == "group" and _has_data(item.items)):
            return True
    return False


def _expand(items):
    """The primitive items of a list in processing order, repeats unrolled."""
    for item in items:
        if item.kind == "group":
            for _ in range(item.repeat):
                yield from _expand(item.items)
        elif item.is_data:
            for _ in range(item.repeat):
                yield item
        else:
            yield item


_cache = {}


def parse_layout(text):
    layout = _cache.get(text)
    if layout is None:
        layout = Layout(text)
        _cache[text] = layout
    return layout


# ----------------------------------------------------------------------------------------
# Field conversion

# Every real of the suite's files is a 32-bit float.  A field whose number rounds to no finite
# float (its magnitude at or beyond the largest float plus half its spacing) holds none, and
# is refused: read as a double it would be taken for a real value, or squared to infinity.
REAL_LIMIT = (2.0 - 2.0 ** -24) * 2.0 ** 127

_DECK_REAL = re.compile(r"^([+-]?)(\d*)(?:\.(\d*))?(?:(?:[EeDd]([+-]?\d+))|([+-]\d+))?$")
_DECK_INT = re.compile(r"^[+-]?\d+$")


def deck_number(kind, field, digits):
    """A deck field by the input rules; raises ValueError when it is no number."""
    text = field.replace(" ", "")
    if text == "":
        return 0 if kind == "I" else 0.0
    if kind == "I":
        if not _DECK_INT.match(text):
            raise ValueError("not an integer")
        return int(text)
    m = _DECK_REAL.match(text)
    if not m:
        raise ValueError("not a number")
    sign, whole, fraction, exp1, exp2 = m.groups()
    if whole == "" and (fraction is None or fraction == ""):
        if m.group(0) in ("+", "-", ""):
            return 0.0
        raise ValueError("no digits")
    exponent = exp1 if exp1 is not None else exp2
    if fraction is None:
        # No decimal point: the rightmost d digits are the fraction.
        digits_text = whole
        if digits > 0:
            digits_text = digits_text.rjust(digits + 1, "0")
            mantissa = digits_text[:-digits] + "." + digits_text[-digits:]
        else:
            mantissa = digits_text
    else:
        mantissa = (whole or "0") + "." + (fraction or "0")
    literal = sign + mantissa + ("e" + exponent if exponent is not None else "")
    return float(literal)


_PRINTED_INT = re.compile(r"^-?\d+$")
_PRINTED_FIXED = re.compile(r"^-?\d*\.\d*$")
_PRINTED_EXP = re.compile(r"^-?\d*\.\d+E[+-]\d+$")


def printed_number(kind, field):
    """A report field read back exactly as printed.

    Returns the number, or None for a field of asterisks (a value too wide for its field).
    Raises ValueError for anything else that is not the printed form of a number.
    """
    text = field.strip()
    if text == "":
        raise ValueError("blank where a number is printed")
    if set(text) == {"*"}:
        return None
    if kind == "I":
        if not _PRINTED_INT.match(text):
            raise ValueError("not an integer")
        return int(text)
    if kind == "F" and _PRINTED_FIXED.match(text) and text not in ("-", ".", "-."):
        return float(text)
    if kind == "E" and _PRINTED_EXP.match(text):
        return float(text)
    raise ValueError("not a number in %s form" % kind)


# ----------------------------------------------------------------------------------------
# Reading

class Records:
    """The lines of one file, read forwards by layouts.

    `mode` is 'deck' (input rules of the decks) or 'report' (numbers as printed).  Lines are
    the records without their line ends.  `name` names the file in messages.
    """

    def __init__(self, lines, name="", mode="report", check_literals=True):
        if mode not in ("deck", "report"):
            raise ValueError(mode)
        self.lines = lines
        self.name = name
        self.mode = mode
        self.check_literals = check_literals and mode == "report"
        self.next = 0            # index of the record the next read begins at
        self.texts = []          # the printed text of every numeric field of the last read
        self.first_line = 0      # line number (from 1) of the first record of the last read

    @classmethod
    def from_file(cls, path, name=None, mode="report", check_literals=True):
        return cls(read_lines(path), name or str(path), mode, check_literals)

    def at_end(self):
        return self.next >= len(self.lines)

    def peek(self):
        if self.next >= len(self.lines):
            raise EndOfRecords("%s ends before the record expected at line %d"
                               % (self.name, self.next + 1), self.next + 1)
        return self.lines[self.next]

    def skip(self, count=1):
        self.next += count

    def read(self, layout, count=None):
        """Reads one layout's worth of values; returns them as a list.

        `count` is the number of values, or a function of the values read so far giving it
        (for a list whose length is its first value), or None for one pass of the layout's
        data items.
        """
        layout = parse_layout(layout) if isinstance(layout, str) else layout
        if count is None:
            count = sum(1 for item in _expand(layout.items) if item.is_data)
        wanted = count if callable(count) else (lambda values, n=count: n)
        values = []
        texts = []
        record = self.next
        self.first_line = record + 1
        self._need(record)
        column = 1
        start = 0
        while True:
            for item in _expand(layout.items[start:]):
                if item.is_data:
                    if len(values) >= wanted(values):
                        self.next = record + 1
                        self.texts = texts
                        return values
                    column = self._field(item, record, column, values, texts)
                elif item.kind == "lit":
                    if self.check_literals:
                        self._literal(item.text, record, column)
                    column += len(item.text)
                elif item.kind == "T":
                    column = item.width
                elif item.kind == "TR":
                    column += item.width
                elif item.kind == "/":
                    record += 1
                    self._need(record)
                    column = 1
            if len(values) >= wanted(values):
                self.next = record + 1
                self.texts = texts
                return values
            if not layout.has_data:
                raise LayoutError("layout without data items cannot take values: "
                                  + layout.text)
            record += 1
            self._need(record)
            column = 1
            start = layout.reversion

    def _need(self, record):
        if record >= len(self.lines):
            raise EndOfRecords("%s ends at line %d, before the record a read needs"
                               % (self.name, len(self.lines)), record + 1)

    def _literal(self, text, record, column):
        line = self.lines[record]
        found = line[column - 1:column - 1 + len(text)].ljust(len(text))
        if found != text:
            raise FieldError("%s, line %d, columns %d-%d: expected %r, found %r"
                             % (self.name, record + 1, column, column + len(text) - 1,
                                text, found), record + 1, column)

    def _field(self, item, record, column, values, texts):
        line = self.lines[record]
        width = item.width
        raw = line[column - 1:column - 1 + width] if column >= 1 else ""
        next_column = column + width
        if item.kind == "A":
            values.append(raw.ljust(width))
            texts.append(raw.ljust(width))
            return next_column
        if self.mode == "deck":
            comma = raw.find(",")
            if comma >= 0:
                raw = raw[:comma]
                next_column = column + comma + 1
            try:
                value = deck_number(item.kind, raw, item.digits)
            except ValueError:
                raise FieldError("%s, line %d, columns %d-%d: %r is not a number for %s%d"
                                 % (self.name, record + 1, column, column + width - 1,
                                    raw, item.kind, width), record + 1, column) from None
        else:
            try:
                value = printed_number(item.kind, raw)
            except ValueError as fault:
                raise FieldError("%s, line %d, columns %d-%d: %r: %s"
                                 % (self.name, record + 1, column, column + width - 1,
                                    raw, fault), record + 1, column) from None
        if isinstance(value, float) and not abs(value) < REAL_LIMIT:
            raise FieldError("%s, line %d, columns %d-%d: %r is beyond the range of 32-bit "
                             "reals" % (self.name, record + 1, column, column + width - 1, raw),
                             record + 1, column)
        values.append(value)
        texts.append(raw.strip())
        return next_column


def read_lines(path):
    """The records of a file: split at line feeds, a carriage return before one dropped."""
    with open(path, "rb") as handle:
        data = handle.read()
    text = data.decode("latin-1")
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return [line[:-1] if line.endswith("\r") else line for line in lines]


# ----------------------------------------------------------------------------------------
# Writing deck records

def float32(value):
    """The 32-bit real nearest `value` (ties to even), as a Python float."""
    return struct.unpack("<f", struct.pack("<f", value))[0]


def _next_float32(value, upward):
    """The neighbour of a finite 32-bit real `value` towards +inf (upward) or -inf."""
    if value == 0.0:
        tiny = struct.unpack("<f", struct.pack("<I", 1))[0]
        return tiny if upward else -tiny
    bits = struct.unpack("<I", struct.pack("<f", value))[0]
    bits += 1 if (value > 0.0) == upward else -1
    return struct.unpack("<f", struct.pack("<I", bits))[0]


def float32_of_text(text):
    """The 32-bit real a deck field's decimal text reads as: the decimal value rounded
    correctly, once, to the nearest 32-bit real (ties to the even one), as the programs read
    it.  `text` is a plain decimal with an optional E exponent."""
    exact = Fraction(text.replace("D", "E").replace("d", "e"))
    guess = float32(float(exact))
    if math.isinf(guess):
        return guess
    best = None
    for candidate in (_next_float32(guess, False), guess, _next_float32(guess, True)):
        if math.isinf(candidate):
            continue
        distance = abs(Fraction(candidate) - exact)
        even = struct.unpack("<I", struct.pack("<f", candidate))[0] % 2 == 0
        key = (distance, not even)
        if best is None or key < best[0]:
            best = (key, candidate)
    return best[1]


def _decimal_forms(negative, digits, exponent, readable=False):
    """Texts of the value 0.DIGITS x 10^exponent, each with a decimal point: positional
    (150., .25) and with an exponent (2.5E-5, .25E-4), the shortest first; or, `readable`,
    the positional forms first, with a zero before a leading point and after a trailing one
    where they fit (0.25, 0.00005, 150.0), and an exponent after a digit (2.5E-5, 1.0E12)."""
    if digits == "0":
        return [negative + "0.0", negative + "0."] if readable else [negative + "0."]
    if exponent <= 0:
        positional = negative + "." + "0" * (-exponent) + digits
    elif exponent >= len(digits):
        positional = negative + digits + "0" * (exponent - len(digits)) + "."
    else:
        positional = negative + digits[:exponent] + "." + digits[exponent:]
    scientific = negative + digits[0] + "." + digits[1:] + "E" + str(exponent - 1)
    if readable:
        forms = [positional]
        if positional.endswith("."):
            forms.insert(0, positional + "0")
        if positional.lstrip("-").startswith("."):
            forms.insert(0, positional.replace(".", "0.", 1))
        forms.append(scientific.replace(".E", ".0E"))
        return forms + [scientific]
    return sorted([positional, scientific, negative + "." + digits + "E" + str(exponent)],
                  key=len)


def _significant(value, count):
    """(sign, digits, exponent) of `value` rounded to `count` significant digits, with
    value = 0.DIGITS x 10^exponent and DIGITS without trailing zeros."""
    negative = "-" if math.copysign(1.0, value) < 0 else ""
    if value == 0.0:
        return negative, "0", 0
    mantissa, _, power = ("%.*e" % (count - 1, abs(value))).partition("e")
    digits = mantissa.replace(".", "").rstrip("0") or "0"
    return negative, digits, int(power) + 1


def real_text(value, width, readable=False):
    """The text, at most `width` columns and right-justified, that a deck reads back as the
    32-bit real nearest `value`: with the fewest digits that do, in the shortest of its forms
    (`readable`: in the first of its readable forms that fits); None when no text fits."""
    target = float32(value)
    if not math.isfinite(target):
        return None
    for count in range(1, 10):
        forms = _decimal_forms(*_significant(target, count), readable=readable)
        if float32_of_text(forms[0]) != target:
            continue
        fitting = [form for form in forms if len(form) <= width]
        return fitting[0].rjust(width) if fitting else None
    return None


def _rounded_text(value, width):
    """The text of `value` with as many significant digits as `width` columns hold."""
    for count in range(9, 0, -1):
        for form in _decimal_forms(*_significant(value, count), readable=True):
            if len(form) <= width:
                return form.rjust(width)
    return None


class _Out:
    """The records one write produces, column by column."""

    def __init__(self):
        self.records = [[]]
        self.column = 1

    def put(self, text):
        record = self.records[-1]
        start = self.column - 1
        if len(record) < start:
            record.extend(" " * (start - len(record)))
        record[start:start + len(text)] = list(text)
        self.column += len(text)

    def new_record(self):
        self.records.append([])
        self.column = 1

    def lines(self):
        return ["".join(record).rstrip() for record in self.records]


def format_record(layout, values, rounded=None):
    """The records (lines, without line ends) that write `values` by a deck layout.

    Integers go right-justified into `Iw`; reals into `Fw.d` and `Ew.d` in their readable
    `real_text`; text
    into `Aw`, left-justified; None leaves a field blank (it reads as 0).  Values beyond one
    pass of the layout continue on further records from its reversion point, as a read takes
    them.  A real that no text of its field reads back exactly is written with the digits the
    field holds, and (value, text) is appended to `rounded` when it is given; a value that
    does not fit its field at all raises ValueError."""
    layout = parse_layout(layout) if isinstance(layout, str) else layout
    if not layout.has_data and values:
        raise LayoutError("layout without data items cannot take values: " + layout.text)
    out = _Out()
    index = 0
    start = 0
    while True:
        for item in _expand(layout.items[start:]):
            if item.is_data:
                if index >= len(values):
                    return out.lines()
                out.put(_field_text(item, values[index], rounded))
                index += 1
            elif item.kind == "lit":
                out.put(item.text)
            elif item.kind == "T":
                out.column = item.width
            elif item.kind == "TR":
                out.column += item.width
            elif item.kind == "/":
                out.new_record()
        if index >= len(values):
            return out.lines()
        out.new_record()
        start = layout.reversion


def _field_text(item, value, rounded):
    width = item.width
    if value is None:
        return " " * width
    if item.kind == "A":
        text = str(value)
        if len(text) > width:
            raise ValueError("%r is longer than the %d columns of A%d" % (text, width, width))
        return text.ljust(width)
    if item.kind == "I":
        if isinstance(value, bool) or int(value) != value:
            raise ValueError("%r is no integer for I%d" % (value, width))
        text = str(int(value))
        if len(text) > width:
            raise ValueError("%s does not fit the %d columns of I%d" % (text, width, width))
        return text.rjust(width)
    if value == 0.0:
        value = 0.0                  # no minus sign on a zero
    # A blank column before the number where an exact text leaves one, for the reader (the
    # narrow fields of factors and materials are packed by design).
    text = (real_text(value, width - 1, readable=True) if width > 5 else None) or \
        real_text(value, width, readable=True)
    if text is not None:
        return text.rjust(width)
    text = _rounded_text(value, width) if math.isfinite(value) else None
    if text is None:
        raise ValueError("%r does not fit the %d columns of %s%d.%d"
                         % (value, width, item.kind, width, item.digits))
    if rounded is not None:
        rounded.append((value, text.strip()))
    return text


class DeckWriter:
    """A deck written record by record: `write(layout, *values)` adds the records of one
    write; `text()` is the deck.  `rounded` collects (line, value, text) of every real that
    its field could not hold exactly."""

    def __init__(self, name):
        self.name = name
        self.lines = []
        self.rounded = []

    def write(self, layout, *values):
        rounded = []
        first = len(self.lines) + 1
        self.lines.extend(format_record(layout, list(values), rounded))
        self.rounded.extend((first, value, text) for value, text in rounded)
        return first

    def title(self, text, width=60):
        """The title record (12A5): `text` in twelve pieces of five columns."""
        if len(text) > width:
            raise ValueError("the title %r is longer than %d characters" % (text, width))
        padded = text.ljust(width)
        return self.write("(12A5)", *[padded[k:k + 5] for k in range(0, width, 5)])

    def text(self):
        return "".join(line + "\n" for line in self.lines)
