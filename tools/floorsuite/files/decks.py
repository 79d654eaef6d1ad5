"""The four data decks, one reader each: grids, node coordinates, points and structure.

The reports carry neither the node coordinates of a graded grid nor the output points of
the transient program, nor the structure the maps draw, so they are taken from the decks.
Each deck is walked record by record in its own order, by the same layouts the programs read
it with, as far as it goes.  A walk that meets a fault keeps what it read before it: the
parts a deck was read through are asked for by name (`deck.need("grid")`), and a part the
walk did not reach raises the fault that stopped it.

Parts: eigen-d.txt `grid`, `structure`; respn-d.txt `grid`, `points` (record 14),
`structure`; sound-d.txt `values` (records 1 to 4), `grid`, `points` (records 9 and 10);
rad-d.txt `values`, `grid`.
"""

from .layout import Records

__all__ = ["DeckError", "PlateGrid", "Deck", "read_deck", "read_eigen_deck",
           "read_respn_deck", "read_sound_deck", "read_rad_deck", "span_nodes",
           "MAX_SOUND_POINTS", "G"]

G = 9.8     # the programs' g: a kilogram-force is 9.8 N, mass = weight / 9.8 (1 kgf weighs 1 kg)
UNITS_LINE = "1 kgf = %g N, the deck's g" % G    # as the programs' --check says it
MAX_SOUND_POINTS = 50      # calculation points a room deck can hold


class DeckError(ValueError):
    """A deck that cannot be read as far as its reader needs it."""


class PlateGrid:
    """Node lines of a rectangular plate grid, in metres from the corner of node 1.

    `x` holds the NX + 1 node-line positions along X, `y` the NY + 1 positions along Y.
    Nodes and elements are numbered along Y first: node (i, j) is (i - 1)(NY + 1) + j and
    element (i, j) is (i - 1) NY + j, i and j counted from 1.
    """

    def __init__(self, x, y, source):
        self.x = list(x)
        self.y = list(y)
        self.source = source   # where the coordinates came from, for messages

    @property
    def nx(self):
        return len(self.x) - 1

    @property
    def ny(self):
        return len(self.y) - 1

    def node_xy(self, node):
        """Coordinates of node n (from 1), or None when it is not on the grid."""
        if node < 1 or node > (self.nx + 1) * (self.ny + 1):
            return None
        i, j = divmod(node - 1, self.ny + 1)
        return self.x[i], self.y[j]

    @classmethod
    def uniform(cls, x_length, y_length, nx, ny, source):
        return cls([x_length * i / nx for i in range(nx + 1)],
                   [y_length * j / ny for j in range(ny + 1)], source)

    @classmethod
    def graded(cls, column_groups, row_groups, nx, ny, scale, source):
        """Node lines from groups of (count, width) along X and (count, height) along Y."""
        return cls(_lines(column_groups, nx, scale, "column", source),
                   _lines(row_groups, ny, scale, "row", source), source)


def _lines(groups, divisions, scale, what, source):
    widths = []
    for count, width in groups:
        widths.extend([width * scale] * max(count, 0))
    if len(widths) < divisions:
        raise DeckError("%s: the %s groups cover %d of %d %ss"
                        % (source, what, len(widths), divisions, what))
    position = 0.0
    lines = [0.0]
    for width in widths[:divisions]:
        position += width
        lines.append(position)
    return lines


class Deck:
    """What one walk of a deck found.

    Every deck has `source` (its name), `title`, `values` ((what, value, unit) in SI, for the
    overview page) and `grid`; the structure drawn on the maps is held in `supports` (lower
    slab nodes whose w is held), `beams` ((first node, last node, on the upper slab)),
    `masses`, `springs`, `upper_corners`, `forces` and `outputs` (output-point nodes, in
    order).  Each reader adds what its deck holds besides.
    """

    def __init__(self, source):
        self.source = source
        self.title = ""
        self.values = []
        self.grid = None
        self.supports = []
        self.beams = []
        self.masses = []
        self.springs = []
        self.upper_corners = []
        self.forces = []
        self.outputs = []
        self.fault = None          # the fault that ended the walk, or None
        self._done = set()
        self._faults = {}          # part -> the fault of that part alone

    @property
    def room_part(self):
        """True for a room deck whose run type (1 or 2) computes room pressures."""
        return getattr(self, "run_type", None) in (1, 2)

    def value(self, what, value, unit):
        self.values.append((what, value, unit))

    def done(self, part):
        self._done.add(part)

    def has(self, part):
        return part in self._done

    def need(self, part):
        """This deck when the walk read `part`; else the fault that kept it from it."""
        if part in self._done:
            return self
        fault = self._faults.get(part) or self.fault
        if fault is None:
            raise DeckError("%s: the deck holds no %s" % (self.source, part))
        raise fault


def _walk(deck, records, body):
    """Runs one reader's walk; a fault of the deck ends it and is kept with what was read."""
    try:
        body(deck, records)
    except ValueError as fault:     # FieldError, EndOfRecords and DeckError among them
        deck.fault = fault
    return deck


def _check_divisions(records, nx, ny):
    if nx < 1 or ny < 1:
        raise DeckError("%s, line %d: grid of %d by %d elements has no area"
                        % (records.name, records.first_line, nx, ny))
    if (nx + 1) * (ny + 1) > 200000:
        raise DeckError("%s, line %d: grid of %d by %d elements is beyond any deck"
                        % (records.name, records.first_line, nx, ny))


def _groups(records):
    """One (30I2) count list and its (7F10.3) value list: [(count, value), ...]."""
    counts = records.read("(30I2)", lambda v: 1 + max(v[0], 0) if v else 1)
    number = max(counts[0], 0)
    sizes = records.read("(7F10.3)", number) if number > 0 else []
    return list(zip(counts[1:], sizes))


def _grid(deck, records, graded, x_length, y_length, nx, ny, millimetres):
    """The grid part: the group records of a graded grid read, its node lines formed in
    metres from lengths in millimetres or metres.

    Groups that do not cover the grid fault the grid alone; the walk goes on."""
    if graded:
        columns, rows = _groups(records), _groups(records)
        try:
            deck.grid = PlateGrid.graded(columns, rows, nx, ny,
                                         0.001 if millimetres else 1.0, deck.source)
        except DeckError as fault:
            deck._faults["grid"] = fault
            return
    elif millimetres:
        deck.grid = PlateGrid.uniform(x_length / 1000.0, y_length / 1000.0, nx, ny,
                                      deck.source)
    else:
        deck.grid = PlateGrid.uniform(x_length, y_length, nx, ny, deck.source)
    deck.done("grid")


def _labelled_list(records, layout, label="OWARI"):
    """Records of one list up to and including the one labelled in columns 1 to 5."""
    while True:
        last = records.peek()[:5] == label
        records.read(layout)
        if last:
            return


def _skip_section_types(records):
    """The section-type records: their (14I5) counts, then each type's layer, material and
    node-list records."""
    types = records.read("(14I5)", lambda v: 1 + max(v[0], 0) if v else 1)
    for count in types[1:]:
        records.read("(I5,TR5,3(F8.1,4F3.1))")
        records.read("(3(E10.3,2F5.2))")
        records.read("(12I5)", max(count, 0))


def span_nodes(first, steps, last):
    """The nodes a range record names: first, then steps more at (last - first) / steps."""
    if steps <= 0:
        return [first]
    step = (last - first) // steps
    return [first + k * step for k in range(steps + 1)]


_W_CODES = (100, 101, 110, 111)
_BENDING_CODES = (0, 1, 10, 11, 100, 101, 110, 111)


def _holds_w(code):
    """A bending code that restrains w: one of its own w codes, or any value outside the
    table (which restrains every bending degree)."""
    return code in _W_CODES or code not in _BENDING_CODES


def _boundary_lists(records, list_layout, codes):
    """The four boundary lists; bending codes (lists 3 and 4) go into `codes`."""
    for number, layout in enumerate(("(A5,4I5)", list_layout, "(A5,4I5)", list_layout)):
        label = "HASIA" if number % 2 == 0 else "HASIB"
        while True:
            last = records.peek()[:5] == label
            values = records.read(layout)
            if number >= 2:
                if number == 2:
                    _label, first, steps, end, code = values
                    nodes = span_nodes(first, steps, end)
                else:
                    _label, count, *nodes, code = values
                    nodes = nodes[:max(0, min(count, 5))]
                for node in nodes:
                    codes[node] = code
            if last:
                break


def _supports(codes):
    return sorted(node for node, code in codes.items() if _holds_w(code))


def _slab_values(deck, e, nu, density, thickness_mm, x_m, y_m, nx, ny, what="slab"):
    if not deck.values:
        deck.value("units", UNITS_LINE, "")
    deck.value("%s Young's modulus E" % what, e * 1.0e4 * G, "Pa")
    deck.value("%s Poisson's ratio ν" % what, nu, "–")
    deck.value("%s density ρ" % what, density * 1000.0, "kg/m³")
    deck.value("%s thickness t" % what, thickness_mm / 1000.0, "m")
    if x_m is not None:
        deck.value("plate lengths a × b", "%g × %g" % (x_m, y_m), "m")
        deck.value("grid", "%d × %d elements" % (nx, ny), "")


def _open(path, name):
    return Records.from_file(path, name, mode="deck")


# ----------------------------------------------------------------------------------------
# eigen-d.txt

def read_eigen_deck(path, name="eigen-d.txt"):
    """The eigenvalue deck: its grid (records 1 to 7), then its structure to the end.

    Adds `plain` (one section, nothing added to the rectangle) and `slab` ((E Pa, nu,
    rho kg/m3, t m, a m, b m) of the slab)."""
    deck = Deck(name)
    deck.plain = False
    deck.slab = None
    return _walk(deck, _open(path, name), _eigen_walk)


def _eigen_walk(deck, records):
    deck.title = "".join(records.read("(12A5)")).strip()
    e, nu, density, thickness, q, section, spacing, beams, masses, springs = records.read(
        "(E10.3,3F10.3,6I5)")
    x_mm, y_mm, nx, ny, _tol, _flag = records.read("(2F10.3,2I5,F10.3,I5)")
    _check_divisions(records, nx, ny)
    _slab_values(deck, e, nu, density, thickness, x_mm / 1000.0, y_mm / 1000.0, nx, ny)
    deck.value("iteration vectors q", q, "")
    _grid(deck, records, spacing == 1, x_mm, y_mm, nx, ny, True)
    removal, fixed = records.read("(2I5)")
    codes = {}
    removed = []
    if removal != 9999:
        removed = records.read("(12I5)", max(removal, 0))
        for node in records.read("(12I5)", max(fixed, 0))[:max(fixed, 0)]:
            codes[node] = 111
    if section != 1:
        _skip_section_types(records)
    for _ in range(max(beams, 0)):
        _e, _rho, _gj, parts, first, _segments, last = records.read("(E10.3,F10.1,E10.3,4I5)")
        deck.beams.append((first, last, False))
        for _ in range(max(parts, 0)):
            records.read("(3F10.1)")
    _boundary_lists(records, "(A5,TR3,I2,6I5)", codes)
    deck.supports = _supports(codes)
    for target, count in ((deck.masses, masses), (deck.springs, springs)):
        for _ in range(max(count, 0)):
            _value, listed, *nodes = records.read("(F10.3,12I5)")
            target.extend(nodes[:max(0, min(listed, 11))])
    deck.plain = (section == 1 and beams == 0 and masses == 0 and springs == 0
                  and not [n for n in removed if n])
    deck.slab = (e * 1.0e4 * G, nu, density * 1000.0, thickness / 1000.0,
                 x_mm / 1000.0, y_mm / 1000.0)
    deck.done("structure")


# ----------------------------------------------------------------------------------------
# respn-d.txt

def read_respn_deck(path, name="respn-d.txt"):
    """The transient deck: the lower slab grid, the output points of record 14 and the
    structure to the end.

    Adds `time_pitch_ms`, `steps` and `points`: the output-point nodes as wave0.txt holds
    them (more than five write the first alone, none writes one group of zeros); with the
    points also `work_mode` (the work-file mode of the control record) and `region`, the
    output region whose nodes accwork0 holds as (first node, X divisions, Y divisions, whence):
    record 7's (whence "record"), else for upper responses the upper slab's rectangle
    ("upper"), else the whole grid ("grid")."""
    deck = Deck(name)
    deck.time_pitch_ms = deck.steps = deck.work_mode = deck.region = None
    deck.points = []
    return _walk(deck, _open(path, name), _respn_walk)


def _respn_walk(deck, records):
    deck.title = "".join(records.read("(12A5)")).strip()
    (section, spacing, upper, beams, region, deck.work_mode, _wave, masses, springs, dashpots,
     connections, upper_response, _omit_l, _omit_u) = records.read("(14I5)")
    lower = records.read("(E10.3,3F10.2)")
    upper_slab = records.read("(E10.3,3F10.2)") if upper == 1 else None
    x_mm, y_mm, nx, ny = records.read("(2F10.1,2I5)")
    _check_divisions(records, nx, ny)
    _slab_values(deck, *lower, x_mm / 1000.0, y_mm / 1000.0, nx, ny, what="lower slab")
    if upper_slab is not None:
        _slab_values(deck, *upper_slab, None, None, 0, 0, what="upper slab")
    damping = records.read("(5F10.3)")
    deck.value("damping α, β (lower slab)", "%g, %g" % tuple(damping[:2]), "")
    deck.region = (1, nx, ny, "grid")
    if region != 0:
        first, _c2, _c3, _c4, rx, ry = records.read("(6I5)")
        deck.region = (first, rx, ry, "record")
    _grid(deck, records, spacing == 1, x_mm, y_mm, nx, ny, True)
    if upper == 1:
        *corners, ux, uy, point_springs = records.read("(7I5)")
        deck.upper_corners = corners
        if region == 0 and upper_response == 1:
            deck.region = (corners[0], ux, uy, "upper")
        _labelled_list(records, "(A5,3I5,E10.3)")
        _labelled_list(records, "(A5,3I5)")
        if point_springs != 0:
            _labelled_list(records, "(A5,3I5,E10.3)")
    if connections != 0:
        _labelled_list(records, "(A5,5I5)")
    if section != 1:
        _skip_section_types(records)
    for _ in range(max(beams, 0)):
        _e, _rho, _gj, parts, first, _segments, last, slab = records.read(
            "(E10.3,F10.1,E10.3,5I5)")
        deck.beams.append((first, last, slab == 1))
        for _ in range(max(parts, 0)):
            records.read("(3F10.1)")
    theta, pitch, steps, _first, count, *outputs = records.read("(2F10.2,2I5,6I5)")
    deck.time_pitch_ms, deck.steps = pitch, steps
    deck.outputs = outputs[:max(0, min(count, 5))]
    if count > 5:
        deck.points = outputs[:1]
    elif count > 0:
        deck.points = outputs[:count]
    deck.done("points")
    deck.value("time step Δt", pitch / 1000.0, "s")
    deck.value("steps N", steps, "")
    deck.value("θ of the time integration", theta, "")
    pulses, sines, moving, tabulated, *_slabs = records.read("(4I5,4I5)")
    for _ in range(max(pulses, 0)):
        points = records.read("(3F10.2,I5)")[3]
        for _ in range(max(points, 0)):
            deck.forces.append(records.read("(2F10.2,I5)")[2])
    for _ in range(max(sines, 0)):
        nodes = records.read("(3F10.2,I5)")[3]
        deck.forces.extend(records.read("(14I5)", max(nodes, 0))[:max(nodes, 0)])
    for _ in range(max(moving, 0)):
        segments = records.read("(F10.2,I5,I5)")[2]
        values = 0
        for _ in range(max(segments, 0)):
            first, last, node = records.read("(2I5,I5)")
            deck.forces.append(node)
            values += max(last - first, 0)
        records.read("(7F10.2)", values)
    for _ in range(max(tabulated, 0)):
        nodes = records.read("(F10.2,I5,I5)")[2]
        deck.forces.extend(records.read("(14I5)", max(nodes, 0))[:max(nodes, 0)])
        records.read("(7F10.2)", max(steps, 0))
    codes = {}
    _boundary_lists(records, "(A5,I5,6I5)", codes)
    deck.supports = _supports(codes)
    if upper == 1:
        _boundary_lists(records, "(A5,I5,6I5)", {})
    for target, number in ((deck.masses, masses), (deck.springs, springs),
                           (None, dashpots)):
        for _ in range(max(number, 0)):
            _value, _slab, listed, *nodes = records.read("(F10.3,12I5)")
            if target is not None:
                target.extend(nodes[:max(0, min(listed, 10))])
    deck.done("structure")


# ----------------------------------------------------------------------------------------
# sound-d.txt and rad-d.txt

def _nyquist_value(deck, dt_ms):
    deck.value("time step Δt", dt_ms / 1000.0, "s")
    if dt_ms > 0:
        deck.value("Nyquist frequency 1/(2Δt)", 500.0 / dt_ms, "Hz")


def read_sound_deck(path, name="sound-d.txt"):
    """The room sound deck: run values (records 1 to 4), the plate grid in metres and the
    calculation points (records 9 and 10).

    Adds `samples` (N), `lines` (NF), `dt_ms`, `run_type`, `room_part` (run types 1 and 2
    compute room pressures), `plate_origin` ((x, y) of the plate's corner of node 1 in the
    room, m) and `points` ([(x, y, z) in the room, m], point 1 first; empty without a room
    part)."""
    deck = Deck(name)
    deck.samples = deck.lines = deck.dt_ms = deck.run_type = deck.plate_origin = None
    deck.points = []
    return _walk(deck, _open(path, name), _sound_walk)


def _sound_walk(deck, records):
    deck.title = "".join(records.read("(12A5)")).strip()
    deck.samples, deck.lines, dt_ms, grid_type, deck.run_type = records.read(
        "(2I5,F10.3,2I5)")
    deck.dt_ms = dt_ms
    dt_text = records.texts[2]
    room = records.read("(3F10.2)")
    plx, ply, x0, y0, nx, ny = records.read("(4F10.2,2I5)")
    deck.plate_origin = (x0, y0)
    deck.value("record length N, spectrum lines NF", "%d, %d" % (deck.samples, deck.lines), "")
    _nyquist_value(deck, dt_ms)
    deck.value("room lengths x × y × z", "%g × %g × %g" % tuple(room), "m")
    deck.value("floor plate a × b, at (x, y)", "%g × %g at (%g, %g)" % (plx, ply, x0, y0), "m")
    deck.value("plate grid", "%d × %d elements" % (nx, ny), "")
    deck.done("values")
    _check_divisions(records, nx, ny)
    _grid(deck, records, grid_type == 1, plx, ply, nx, ny, False)
    if dt_ms <= 0:
        raise DeckError("%s, line 2: time step %s ms is not positive"
                        % (deck.source, dt_text))
    if deck.room_part:
        count = records.read("(4I5)")[0]
        if not 1 <= count <= MAX_SOUND_POINTS:
            raise DeckError("%s, line %d: %d calculation points, not 1 to %d"
                            % (deck.source, records.first_line, count, MAX_SOUND_POINTS))
        for _ in range(count):
            deck.points.append(tuple(records.read("(3F10.3)")))
    deck.done("points")


def read_rad_deck(path, name="rad-d.txt"):
    """The radiated power deck: its values (records 1 to 3) and the plate grid in metres."""
    return _walk(Deck(name), _open(path, name), _rad_walk)


def _rad_walk(deck, records):
    deck.title = "".join(records.read("(12A5)")).strip()
    n, dt_ms = records.read("(I5,F10.3)")
    plx, ply, nx, ny, grid_type, source = records.read("(2F10.2,4I5)")
    deck.value("record length N", n, "")
    _nyquist_value(deck, dt_ms)
    deck.value("plate a × b", "%g × %g" % (plx, ply), "m")
    deck.value("plate grid", "%d × %d elements" % (nx, ny), "")
    deck.value("spectrum source", source, "")
    deck.done("values")
    _check_divisions(records, nx, ny)
    _grid(deck, records, grid_type == 1, plx, ply, nx, ny, False)


READERS = {"eigen-d.txt": read_eigen_deck, "respn-d.txt": read_respn_deck,
           "sound-d.txt": read_sound_deck, "rad-d.txt": read_rad_deck}


def read_deck(path, name):
    """The deck of that name (eigen-d.txt, respn-d.txt, sound-d.txt, rad-d.txt), read by its
    reader."""
    return READERS[name](path, name)
