"""What the pictures need of the data decks: grids, node coordinates, output points.

The reports carry neither the node coordinates of a graded grid nor the output points of
the transient program, so they are taken from the decks.  Each deck is read record by record
in its own order, by the same layouts the programs read it with, as far as the records that
hold what is needed.
"""

from .layout import Records

__all__ = ["DeckError", "PlateGrid", "read_eigen_deck", "read_respn_deck",
           "read_sound_deck", "read_rad_deck"]


class DeckError(ValueError):
    """A deck that cannot be read as far as the pictures need it."""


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


def _check_divisions(deck, nx, ny):
    if nx < 1 or ny < 1:
        raise DeckError("%s, line %d: grid of %d by %d elements has no area"
                        % (deck.name, deck.first_line, nx, ny))
    if (nx + 1) * (ny + 1) > 200000:
        raise DeckError("%s, line %d: grid of %d by %d elements is beyond any deck"
                        % (deck.name, deck.first_line, nx, ny))


def _groups(deck):
    """One (30I2) count list and its (7F10.3) value list: [(count, value), ...]."""
    counts = deck.read("(30I2)", lambda v: 1 + max(v[0], 0) if v else 1)
    number = max(counts[0], 0)
    sizes = deck.read("(7F10.3)", number) if number > 0 else []
    return list(zip(counts[1:], sizes))


def _labelled_list(deck, layout, label="OWARI"):
    """Records of one list up to and including the one labelled in columns 1 to 5."""
    while True:
        last = deck.peek()[:5] == label
        deck.read(layout)
        if last:
            return


def skip_section_types(deck):
    """The section-type records: their (14I5) counts, then each type's layer, material and
    node-list records."""
    types = deck.read("(14I5)", lambda v: 1 + max(v[0], 0) if v else 1)
    for count in types[1:]:
        deck.read("(I5,TR5,3(F8.1,4F3.1))")
        deck.read("(3(E10.3,2F5.2))")
        deck.read("(12I5)", max(count, 0))


def open_deck(path, name):
    return Records.from_file(path, name, mode="deck")


def read_eigen_deck(path, name="eigen-d.txt"):
    """The plate grid of the eigenvalue deck (records 1 to 7)."""
    deck = open_deck(path, name)
    deck.read("(12A5)")
    _e, _nu, _rho, _t, _q, _section, spacing, _beams, _masses, _springs = deck.read(
        "(E10.3,3F10.3,6I5)")
    x_length, y_length, nx, ny, _tol, _flag = deck.read("(2F10.3,2I5,F10.3,I5)")
    _check_divisions(deck, nx, ny)
    if spacing == 1:
        columns = _groups(deck)
        rows = _groups(deck)
        return PlateGrid.graded(columns, rows, nx, ny, 0.001, name)
    return PlateGrid.uniform(x_length / 1000.0, y_length / 1000.0, nx, ny, name)


class RespnDeck:
    """What the pictures need of the transient deck."""

    def __init__(self, grid, time_pitch_ms, steps, points):
        self.grid = grid
        self.time_pitch_ms = time_pitch_ms
        self.steps = steps
        self.points = points          # output-point node numbers, as wave0.txt holds them


def read_respn_deck(path, name="respn-d.txt"):
    """The lower slab grid and the output points of the transient deck (records 1 to 14)."""
    deck = open_deck(path, name)
    deck.read("(12A5)")
    control = deck.read("(14I5)")
    (section_mode, spacing_mode, upper_slab, beam_count, region_given, _work, _wave,
     _masses, _springs, _dashpots, connection_list, _upper_resp, _omit_l, _omit_u) = control
    deck.read("(E10.3,3F10.2)")
    if upper_slab == 1:
        deck.read("(E10.3,3F10.2)")
    x_length, y_length, nx, ny = deck.read("(2F10.1,2I5)")
    _check_divisions(deck, nx, ny)
    deck.read("(5F10.3)")
    if region_given != 0:
        deck.read("(6I5)")
    if spacing_mode == 1:
        columns = _groups(deck)
        rows = _groups(deck)
        grid = PlateGrid.graded(columns, rows, nx, ny, 0.001, name)
    else:
        grid = PlateGrid.uniform(x_length / 1000.0, y_length / 1000.0, nx, ny, name)
    if upper_slab == 1:
        point_springs = deck.read("(7I5)")[6]
        _labelled_list(deck, "(A5,3I5,E10.3)")
        _labelled_list(deck, "(A5,3I5)")
        if point_springs != 0:
            _labelled_list(deck, "(A5,3I5,E10.3)")
    if connection_list != 0:
        _labelled_list(deck, "(A5,5I5)")
    if section_mode != 1:
        skip_section_types(deck)
    for _ in range(max(beam_count, 0)):
        rectangles = deck.read("(E10.3,F10.1,E10.3,5I5)")[3]
        for _ in range(max(rectangles, 0)):
            deck.read("(3F10.1)")
    _theta, pitch, steps, _first, count, *nodes = deck.read("(2F10.2,2I5,6I5)")
    # wave0.txt holds the points of record 14: more than five write the first alone, none
    # writes one group of zeros.
    if count > 5:
        points = nodes[:1]
    elif count <= 0:
        points = []
    else:
        points = nodes[:count]
    return RespnDeck(grid, pitch, steps, points)


def _sound_like_grid(deck, plx, ply, nx, ny, grid_type, name):
    _check_divisions(deck, nx, ny)
    if grid_type == 1:
        columns = _groups(deck)
        rows = _groups(deck)
        return PlateGrid.graded(columns, rows, nx, ny, 1.0, name)
    return PlateGrid.uniform(plx, ply, nx, ny, name)


def read_sound_deck(path, name="sound-d.txt"):
    """The plate grid of the room sound deck (records 1 to 8), lengths in metres."""
    deck = open_deck(path, name)
    deck.read("(12A5)")
    _n, _nf, _dt, grid_type, _run_type = deck.read("(2I5,F10.3,2I5)")
    deck.read("(3F10.2)")
    plx, ply, _x0, _y0, nx, ny = deck.read("(4F10.2,2I5)")
    return _sound_like_grid(deck, plx, ply, nx, ny, grid_type, name)


def read_rad_deck(path, name="rad-d.txt"):
    """The plate grid of the radiated power deck (records 1 to 7), lengths in metres."""
    deck = open_deck(path, name)
    deck.read("(12A5)")
    deck.read("(I5,F10.3)")
    plx, ply, nx, ny, grid_type, _source = deck.read("(2F10.2,4I5)")
    return _sound_like_grid(deck, plx, ply, nx, ny, grid_type, name)
