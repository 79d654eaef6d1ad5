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
"""

import re

__all__ = ["Layout", "LayoutError", "FieldError", "EndOfRecords", "Records",
           "parse_layout", "deck_number", "printed_number"]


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
