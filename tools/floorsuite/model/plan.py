"""From a model to what its decks hold: one grid, the nodes of every coordinate, the supports'
codes, the time steps and record lengths, the room's modes and walls, and the chains.

Every choice is made here once, so that the decks of all chains agree by construction; each
warning is one line naming the key it is about.
"""

import math

from ..files.decks import G
from ..rate import room as room_rating
from ..rate import vibration as vibration_rating
from .format import ModelError, STANDARD_KINDS
from . import sources

__all__ = ["Plan", "Grid", "Chain", "make_plan", "G", "SPEED_OF_SOUND", "bending_wavelength",
           "diffuse_absorption", "wall_conductance"]

SPEED_OF_SOUND = 340.0       # the room and radiation programs' c (m/s)
ELEMENTS_PER_WAVELENGTH = 6  # about 3 % on the frequencies of modes at the top of the band
ROOM_MODE_CAPACITY = 6000
ROOM_SAMPLES = 2048          # the room and radiation programs' largest record
IMPACT_RECORD_S = 1.0        # the Fast maximum and a line spacing of 1 Hz
VIBRATION_RECORD_S = 2.0     # the 1 s running RMS of the MTVV, and the decay after it
NICE_STEPS_MS = (1.0, 0.5, 0.25, 0.2, 0.1, 0.05, 0.025, 0.02, 0.01)
THETA = 1.4                  # Wilson's theta: unconditionally stable
WALL_DISTANCE = 0.5          # standard receiver positions: from the walls and the room's floor
SLAB_DISTANCE = 1.0          # ... from the slab (the floor under test)
POINT_SPACING = 0.7          # ... from each other
STANDARD_POINTS = 5
STANDARD_POSITIONS = ((0.42, 0.38), (0.68, 0.62), (0.27, 0.71))   # fractions of the spans

# Capacities of the programs (their deck pages).
MAX_ELEMENTS = 2400          # platemodes, platetrans, roomspl
MAX_LOWER_NODES = 2501       # platemodes, platetrans, panelpwl
MAX_ROOM_NODES = 2400        # roomspl's nodes per time step
MAX_BOTH_NODES = 5002        # platetrans, both slabs
MAX_BAND = 700               # band width 5 NY + 15, 10 NY + 30 with an upper slab
MAX_FORCE_VALUES = 2048      # values of a moving force group


def _octave(top_band):
    """Mid-band frequency 10^(n/10) Hz of a nominal octave band."""
    nominal = (31.5, 63.0, 125.0, 250.0, 500.0, 1000.0)
    return 10.0 ** ((15 + 3 * nominal.index(top_band)) / 10.0)


def band_top(top_band):
    """The upper edge (Hz) of the octave band, as floorrate forms it."""
    return _octave(top_band) * 10.0 ** 0.15


def flat_top(top_band):
    """The top (Hz) of the band's flat weighting in the room program: sqrt(2) fc / 1.06."""
    return math.sqrt(2.0) * top_band / 1.06


def bending_wavelength(modulus, poisson, density, thickness, frequency):
    """Bending wavelength (m) of a plate at a frequency: 2 pi / (w^2 m'' / D)^(1/4),
    D = E t^3 / (12 (1 - nu^2)), m'' = rho t."""
    stiffness = modulus * thickness ** 3 / (12.0 * (1.0 - poisson ** 2))
    omega = 2.0 * math.pi * frequency
    return 2.0 * math.pi / (omega ** 2 * density * thickness / stiffness) ** 0.25


def diffuse_absorption(conductance):
    """The statistical (diffuse-field) absorption coefficient of a locally reacting surface
    of real normalised admittance G, normalised impedance xi = 1/G:
    alpha = (8 / xi) (1 + 1 / (1 + xi) - (2 / xi) ln(1 + xi))."""
    xi = 1.0 / conductance
    return 8.0 / xi * (1.0 + 1.0 / (1.0 + xi) - 2.0 / xi * math.log1p(xi))


# The real admittance of the largest statistical absorption, 0.951 at xi = 1.567.
_MOST_ABSORBING = 1.0 / 1.5673


def wall_conductance(volume, surface, reverberation_time):
    """(mean absorption, G): Sabine's T = 24 ln 10 V / (c S alpha) gives the mean
    absorption coefficient of the room's surfaces; G is the real admittance whose
    statistical absorption coefficient equals it.  None for G when no admittance can."""
    alpha = 24.0 * math.log(10.0) * volume / (SPEED_OF_SOUND * surface * reverberation_time)
    if alpha >= diffuse_absorption(_MOST_ABSORBING):
        return alpha, None
    low, high = 0.0, _MOST_ABSORBING
    for _ in range(200):
        middle = 0.5 * (low + high)
        if middle == low or middle == high:
            break
        if diffuse_absorption(middle) < alpha:
            low = middle
        else:
            high = middle
    return alpha, 0.5 * (low + high)


class Grid:
    """The one grid of every deck: NX by NY equal elements, nodes and elements numbered
    along Y first (node (i, j) = (i - 1)(NY + 1) + j, element (i, j) = (i - 1) NY + j, i and
    j from 1), lines at x = (i - 1) dx and y = (j - 1) dy."""

    def __init__(self, length_x, length_y, nx, ny):
        self.length_x, self.length_y = length_x, length_y
        self.nx, self.ny = nx, ny
        self.dx, self.dy = length_x / nx, length_y / ny

    @property
    def nodes(self):
        return (self.nx + 1) * (self.ny + 1)

    def node(self, i, j):
        return (i - 1) * (self.ny + 1) + j

    def element(self, i, j):
        return (i - 1) * self.ny + j

    def lines(self, node):
        return divmod(node - 1, self.ny + 1)[0] + 1, (node - 1) % (self.ny + 1) + 1

    def xy(self, node):
        i, j = self.lines(node)
        return (i - 1) * self.dx, (j - 1) * self.dy

    def line_x(self, x):
        return min(max(int(math.floor(x / self.dx + 0.5)) + 1, 1), self.nx + 1)

    def line_y(self, y):
        return min(max(int(math.floor(y / self.dy + 0.5)) + 1, 1), self.ny + 1)

    def nearest(self, x, y):
        return self.node(self.line_x(x), self.line_y(y))

    def edges_of(self, node):
        i, j = self.lines(node)
        return {edge for edge, on in (("x0", i == 1), ("x1", i == self.nx + 1),
                                      ("y0", j == 1), ("y1", j == self.ny + 1)) if on}


class Position:
    """A node a source, an output point, a mass or a spring acts at."""

    def __init__(self, node, xy, asked=None):
        self.node = node
        self.xy = xy            # the node's coordinates (m)
        self.asked = asked      # the coordinates the model gave, when they were moved


class Chain:
    """One working folder: its decks, the steps run in it, and what it answers."""

    def __init__(self, folder, kind, title, decks, steps, source=None, position=None,
                 bare=False):
        self.folder = folder
        self.kind = kind            # "modes", "sound" (impact and vibration) or "power"
        self.title = title
        self.decks = decks          # name -> text
        self.steps = steps          # [(command, [options])]
        self.source = source        # the model's Source, None for the modes
        self.position = position    # its position number, from 1
        self.bare = bare            # the slab without its screed


class Plan:
    pass


def _shown_xy(xy):
    return "(%.4g, %.4g)" % xy


def _place(plan, key, xy):
    """The node nearest (x, y); a warning names both when they differ."""
    node = plan.grid.nearest(*xy)
    at = plan.grid.xy(node)
    if math.hypot(at[0] - xy[0], at[1] - xy[1]) > 1e-6:
        plan.warn("%s: %s m is off the grid: moved to node %d at %s m"
                  % (key, _shown_xy(xy), node, _shown_xy(at)))
        return Position(node, at, xy)
    return Position(node, at)


def _free_in_w(plan, key, position, what):
    held = [edge for edge in plan.grid.edges_of(position.node)
            if plan.model.slab.supports[edge] != "free"]
    if held:
        raise ModelError("%s: node %d at %s m lies on the supported edge %s, where w is held: "
                         "%s" % (key, position.node, _shown_xy(position.xy), held[0], what))
    return position


# ----------------------------------------------------------------------------------------
# The grid

def _grid(plan):
    model = plan.model
    slab = model.slab
    plan.wavelength = bending_wavelength(slab.youngs_modulus, slab.poisson, slab.density,
                                         slab.thickness, plan.top_frequency)
    wanted = plan.wavelength / ELEMENTS_PER_WAVELENGTH
    upper = model.screed is not None
    if slab.grid:
        nx, ny = slab.grid
    else:
        size = slab.element_size or wanted
        nx, ny = (max(4, 2 * int(math.ceil(length / size / 2.0 - 1e-9)))
                  for length in (slab.length_x, slab.length_y))
        if slab.element_size is None:
            nx, ny = _within_capacity(plan, nx, ny, upper)
    _check_capacity(plan, nx, ny, upper)
    plan.grid = Grid(slab.length_x, slab.length_y, nx, ny)
    size = max(plan.grid.dx, plan.grid.dy)
    key = "slab.grid" if slab.grid else "slab.element_size"
    if size > wanted * 1.0001:
        plan.warn("%s: elements of %.3g m are more than 1/%d of the slab's bending wavelength "
                  "%.3g m at %.0f Hz (the top of the %g Hz band): the modes near that band are "
                  "modelled stiff" % (key, size, ELEMENTS_PER_WAVELENGTH, plan.wavelength,
                                      plan.top_frequency, model.analysis.top_band))
    if upper:
        screed = model.screed
        length = bending_wavelength(screed.youngs_modulus, screed.poisson, screed.density,
                                    screed.thickness, plan.top_frequency)
        if size > length / ELEMENTS_PER_WAVELENGTH * 1.0001:
            plan.warn("screed: its bending wavelength at %.0f Hz is %.3g m, which elements of "
                      "%.3g m resolve with %.1f a wavelength (%d wanted; the grid follows the "
                      "slab, which radiates into the room)"
                      % (plan.top_frequency, length, size, length / size,
                         ELEMENTS_PER_WAVELENGTH))


def _fits(nx, ny, upper, analysis):
    lower = (nx + 1) * (ny + 1)
    band = 10 * ny + 30 if upper else 5 * ny + 15
    both = lower + (lower if upper else 0)
    room = lower <= MAX_ROOM_NODES or not analysis.impact
    return (nx * ny <= MAX_ELEMENTS and lower <= MAX_LOWER_NODES and band <= MAX_BAND
            and both <= MAX_BOTH_NODES and room)


def _within_capacity(plan, nx, ny, upper):
    """The grid of the wanted element size, or the finest of its aspect that the programs
    hold (with a warning)."""
    analysis = plan.model.analysis
    if _fits(nx, ny, upper, analysis):
        return nx, ny
    wanted = (nx, ny)
    scale = 1.0
    while not _fits(nx, ny, upper, analysis):
        scale *= 0.98
        nx = max(4, 2 * int(wanted[0] * scale / 2.0))
        ny = max(4, 2 * int(wanted[1] * scale / 2.0))
        if (nx, ny) == (4, 4):
            break
    plan.warn("slab.element_size: 1/%d of the bending wavelength %.3g m at %.0f Hz would "
              "need %d x %d elements, beyond the programs' capacity: the grid is %d x %d"
              % (ELEMENTS_PER_WAVELENGTH, plan.wavelength, plan.top_frequency, wanted[0],
                 wanted[1], nx, ny))
    return nx, ny


def _check_capacity(plan, nx, ny, upper):
    key = "slab.grid" if plan.model.slab.grid else "slab.element_size"
    lower = (nx + 1) * (ny + 1)
    band = 10 * ny + 30 if upper else 5 * ny + 15
    for what, value, limit in (("elements", nx * ny, MAX_ELEMENTS),
                               ("nodes", lower, MAX_LOWER_NODES),
                               ("band width (NY = %d)" % ny, band, MAX_BAND),
                               ("nodes of slab and screed", lower * (2 if upper else 1),
                                MAX_BOTH_NODES)):
        if value > limit:
            raise ModelError("%s: a grid of %d x %d elements has %d %s, beyond the programs' "
                             "limit %d" % (key, nx, ny, value, what, limit))
    if plan.model.analysis.impact and lower > MAX_ROOM_NODES:
        raise ModelError("%s: a grid of %d x %d elements has %d nodes, beyond the room "
                         "program's limit %d" % (key, nx, ny, lower, MAX_ROOM_NODES))


# ----------------------------------------------------------------------------------------
# Supports

def _support_codes(grid, supports):
    """{lower node: (in-plane code, bending code)}: along a supported edge w held (and, when
    clamped, both rotations), the in-plane displacement along the edge held (v along x0 and
    x1, u along y0 and y1) and both at its two ends, so that the face cannot slide."""
    digits = {}

    def add(node, inplane, bending):
        u, v = digits.get(node, ((0, 0), (0, 0, 0)))[0]
        w, t1, t2 = digits.get(node, ((0, 0), (0, 0, 0)))[1]
        digits[node] = ((u | inplane[0], v | inplane[1]),
                        (w | bending[0], t1 | bending[1], t2 | bending[2]))

    for edge, kind in supports.items():
        if kind == "free":
            continue
        nodes = _edge_nodes(grid, edge)
        tangential = (0, 1) if edge in ("x0", "x1") else (1, 0)
        bending = (1, 1, 1) if kind == "clamped" else (1, 0, 0)
        for node in nodes:
            add(node, tangential, bending)
        for node in (nodes[0], nodes[-1]):
            add(node, (1, 1), bending)
    return {node: (10 * u + v, 100 * w + 10 * t1 + t2)
            for node, ((u, v), (w, t1, t2)) in digits.items()}


def _edge_nodes(grid, edge):
    if edge == "x0":
        return [grid.node(1, j) for j in range(1, grid.ny + 2)]
    if edge == "x1":
        return [grid.node(grid.nx + 1, j) for j in range(1, grid.ny + 2)]
    if edge == "y0":
        return [grid.node(i, 1) for i in range(1, grid.nx + 2)]
    return [grid.node(i, grid.ny + 1) for i in range(1, grid.nx + 2)]


def edge_range(grid, edge):
    """(first node, steps, last node) of an edge."""
    nodes = _edge_nodes(grid, edge)
    return nodes[0], len(nodes) - 1, nodes[-1]


def _held(plan):
    """The slab must be held against rigid motion in w, as the transient program checks."""
    supports = plan.model.slab.supports
    supported = [edge for edge, kind in supports.items() if kind != "free"]
    if any(supports[edge] == "clamped" for edge in supported) or len(supported) > 1:
        return
    edge = supported[0]
    on_line = set(_edge_nodes(plan.grid, edge))
    if any(spring.node not in on_line for spring in plan.springs):
        return
    raise ModelError("slab.supports: only edge %s holds the slab, simply: it would turn "
                     "about that edge (support another edge, clamp it, or add a spring)"
                     % edge)


# ----------------------------------------------------------------------------------------
# Positions

def _mirror_images(xy, centre):
    x, y = xy
    cx, cy = centre
    return ((2 * cx - x, y), (x, 2 * cy - y), (2 * cx - x, 2 * cy - y))


def _standard_positions(plan):
    """Three nodes near fixed fractions of the spans: interior, off the slab's lines of
    symmetry and, where the grid has nodes enough, no two each other's mirror images."""
    for mirrors in (True, False):
        chosen = _positions_near(plan.grid, mirrors)
        if len(chosen) == len(STANDARD_POSITIONS):
            return chosen
    raise ModelError("slab.grid: a grid of %d x %d elements has too few nodes off the lines of "
                     "symmetry for the standard positions" % (plan.grid.nx, plan.grid.ny))


def _positions_near(grid, mirrors):
    centre = (grid.length_x / 2.0, grid.length_y / 2.0)
    interior = [grid.node(i, j) for i in range(2, grid.nx + 1) for j in range(2, grid.ny + 1)]
    chosen = []
    for fx, fy in STANDARD_POSITIONS:
        target = (fx * grid.length_x, fy * grid.length_y)
        for node in sorted(interior, key=lambda n: (math.dist(grid.xy(n), target), n)):
            x, y = grid.xy(node)
            if abs(x - centre[0]) < 1e-9 or abs(y - centre[1]) < 1e-9:
                continue
            if any(node == p.node for p in chosen):
                continue
            if mirrors and any(math.dist(m, p.xy) < 1e-9 for p in chosen
                               for m in _mirror_images((x, y), centre)):
                continue
            chosen.append(Position(node, (x, y)))
            break
    return chosen


def _sources(plan):
    positions = []
    standard = None
    for source in plan.model.sources:
        if source.positions is None:
            if standard is None:
                standard = _standard_positions(plan)
            found = standard
        else:
            found = [_free_in_w(plan, "%s.positions[%d]" % (source.name, n),
                                _place(plan, "%s.positions[%d]" % (source.name, n), xy),
                                "a force there would not act")
                     for n, xy in enumerate(source.positions, 1)]
        positions.append(found)
    return positions


def _halton(index, base):
    result, fraction = 0.0, 1.0
    while index > 0:
        fraction /= base
        result += fraction * (index % base)
        index //= base
    return result


def _symmetric(p, q, room, tolerance):
    """True when q lies within `tolerance` of a mirror image of p in the room's centre
    planes (or their combinations)."""
    centre = (room.origin[0] + room.length_x / 2.0, room.origin[1] + room.length_y / 2.0,
              room.height / 2.0)
    for mask in range(1, 8):
        image = [2 * c - v if mask >> axis & 1 else v
                 for axis, (v, c) in enumerate(zip(p, centre))]
        if math.dist(image, q) < tolerance:
            return True
    return False


def _room_points(plan):
    room = plan.model.room
    if room.points is not None:
        for a in range(len(room.points)):
            for b in range(a + 1, len(room.points)):
                if _symmetric(room.points[a], room.points[b], room, 0.05):
                    plan.warn("room.points[%d], room.points[%d]: they lie symmetric about "
                              "the room's centre, so a source at its centre gives both the "
                              "same level" % (a + 1, b + 1))
        return list(room.points)
    low = (room.origin[0] + WALL_DISTANCE, room.origin[1] + WALL_DISTANCE, WALL_DISTANCE)
    high = (room.origin[0] + room.length_x - WALL_DISTANCE,
            room.origin[1] + room.length_y - WALL_DISTANCE, room.height - SLAB_DISTANCE)
    centre = (room.origin[0] + room.length_x / 2.0, room.origin[1] + room.length_y / 2.0,
              room.height / 2.0)
    points = []
    if all(h > l for l, h in zip(low, high)):
        for index in range(1, 4000):
            p = tuple(l + (h - l) * _halton(index, base)
                      for l, h, base in zip(low, high, (2, 3, 5)))
            if any(abs(v - c) < 0.1 for v, c in zip(p, centre)):
                continue
            if any(math.dist(p, q) < POINT_SPACING or _symmetric(p, q, room, 0.5)
                   for q in points):
                continue
            points.append(tuple(round(v, 3) for v in p))
            if len(points) == STANDARD_POINTS:
                return points
    raise ModelError("room.points: a room of %g x %g x %g m leaves no space for %d standard "
                     "positions (%g m from the walls and its floor, %g m below the slab, %g m "
                     "apart, no two symmetric): give the points"
                     % (room.length_x, room.length_y, room.height, STANDARD_POINTS,
                        WALL_DISTANCE, SLAB_DISTANCE, POINT_SPACING))


# ----------------------------------------------------------------------------------------
# Time steps, record lengths, room modes

def _nice_step(limit_ms):
    for step in NICE_STEPS_MS:
        if step <= limit_ms * (1.0 + 1e-9):
            return step
    return NICE_STEPS_MS[-1]


def _vibration_step_limit():
    """The largest time step (ms) at which floorrate's weightings follow the analogue
    curves without a note."""
    for step in NICE_STEPS_MS:
        if not vibration_rating.vibration_notes(step / 1000.0):
            return step
    return NICE_STEPS_MS[-1]


def _steps(plan):
    analysis = plan.model.analysis
    plan.sound_dt_ms = plan.power_dt_ms = None
    plan.samples = plan.sound_steps = None
    if analysis.impact or analysis.vibration:
        limits = []
        if analysis.impact:
            band = (31.5, 63.0, 125.0, 250.0, 500.0, 1000.0).index(analysis.top_band)
            limits.append(room_rating.dt_needed_ms(max(band, 4)))
            # the room program's bands reach 1000 Hz (its lower edge 707 Hz) below Nyquist
            limits.append(1000.0 / (2.0 * 1000.0 / math.sqrt(2.0)))
        if analysis.vibration:
            limits.append(_vibration_step_limit())
        plan.sound_dt_ms = _nice_step(min(limits))
        steps = 0
        if analysis.impact:
            samples = 1
            while samples < ROOM_SAMPLES and samples * plan.sound_dt_ms / 1000.0 < \
                    IMPACT_RECORD_S - 1e-9:
                samples *= 2
            plan.samples = samples
            record = samples * plan.sound_dt_ms / 1000.0
            if record < IMPACT_RECORD_S - 1e-9:
                plan.warn("analysis.top_band: at a time step of %g ms the room program's %d "
                          "samples hold %g s, less than the %g s the impact ratings want (a "
                          "response that has not died away wraps round to the record's start)"
                          % (plan.sound_dt_ms, samples, record, IMPACT_RECORD_S))
            steps = samples
        if analysis.vibration:
            steps = max(steps, int(math.ceil(VIBRATION_RECORD_S * 1000.0 / plan.sound_dt_ms
                                             - 1e-9)))
        plan.sound_steps = steps
    if analysis.power:
        # panelpwl's highest band, 5000 Hz, from its lower edge 5000/1.1225 Hz below Nyquist
        plan.power_dt_ms = _nice_step(1000.0 / (2.0 * 5000.0 / 1.1225))
        plan.power_samples = ROOM_SAMPLES


def _room_modes(plan):
    """Mode orders per axis that reach the top of the top band's flat range along each axis
    (and at least the room program's 707 Hz check along the diagonal), within the room
    program's 6000 modes."""
    room = plan.model.room
    lengths = (room.length_x, room.length_y, room.height)
    wanted = max(flat_top(plan.model.analysis.top_band), 1000.0 / math.sqrt(2.0) / math.sqrt(3.0))

    def orders(frequency):
        return [int(math.ceil(2.0 * length * frequency / SPEED_OF_SOUND - 1e-9)) + 1
                for length in lengths]

    frequency = wanted
    counts = orders(frequency)
    while counts[0] * counts[1] * counts[2] > ROOM_MODE_CAPACITY:
        frequency -= 1.0
        counts = orders(frequency)
    plan.room_modes = counts
    plan.room_mode_frequency = frequency
    if frequency < wanted - 1e-9:
        highest = SPEED_OF_SOUND / 2.0 * math.sqrt(sum(((n - 1) / length) ** 2
                                                      for n, length in zip(counts, lengths)))
        plan.warn("room: the room program's %d modes reach %.0f Hz along each axis, short of "
                  "%.0f Hz (the top of the %g Hz band), in a room of %g x %g x %g m: the upper "
                  "bands read low%s"
                  % (ROOM_MODE_CAPACITY, frequency, wanted, plan.model.analysis.top_band,
                     room.length_x, room.length_y, room.height,
                     "" if highest >= 1000.0 / math.sqrt(2.0) else
                     "; the room program warns of it"))


def _walls(plan):
    room = plan.model.room
    lx, ly, lz = room.length_x, room.length_y, room.height
    volume = lx * ly * lz
    surface = 2.0 * (lx * ly + lx * lz + ly * lz)
    plan.mean_absorption, plan.conductance = wall_conductance(volume, surface,
                                                              room.reverberation_time)
    if plan.conductance is None:
        raise ModelError("room.reverberation_time: %g s asks for a mean absorption "
                         "coefficient of %.2f in a room of %g m3, more than locally reacting "
                         "walls can give (0.95)" % (room.reverberation_time,
                                                    plan.mean_absorption, volume))


# ----------------------------------------------------------------------------------------
# The plan

def _screed_area(plan):
    """The screed's rectangle of grid lines (i0, j0, i1, j1)."""
    x0, y0, x1, y1 = plan.model.screed.area
    grid = plan.grid
    lines = (grid.line_x(x0), grid.line_y(y0), grid.line_x(x1), grid.line_y(y1))
    at = ((lines[0] - 1) * grid.dx, (lines[1] - 1) * grid.dy, (lines[2] - 1) * grid.dx,
          (lines[3] - 1) * grid.dy)
    if lines[2] <= lines[0] or lines[3] <= lines[1]:
        raise ModelError("screed.area: [%g, %g, %g, %g] covers no whole element of the grid "
                         "(elements of %.3g x %.3g m)" % (x0, y0, x1, y1, grid.dx, grid.dy))
    if max(abs(a - b) for a, b in zip(at, (x0, y0, x1, y1))) > 1e-6:
        plan.warn("screed.area: [%g, %g, %g, %g] m is off the grid: moved to the grid lines "
                  "[%.4g, %.4g, %.4g, %.4g] m" % (x0, y0, x1, y1, *at))
    return lines


def _screed_damping(plan):
    """The factor gamma (s) of the dashpot gamma k beside each spring of the resilient
    layer: the layer's damping ratio at the screed's resonance on a rigid base,
    f0 = sqrt(s' / m'') / (2 pi), gives gamma = 2 zeta / (2 pi f0)."""
    screed = plan.model.screed
    plan.screed_resonance = math.sqrt(screed.dynamic_stiffness
                                      / (screed.density * screed.thickness)) / (2.0 * math.pi)
    return 2.0 * screed.layer_damping / (2.0 * math.pi * plan.screed_resonance)


def make_plan(model):
    """The plan of a checked model; ModelError for what no deck can hold."""
    plan = Plan()
    plan.model = model
    plan.warnings = []
    plan.warn = plan.warnings.append
    analysis = model.analysis
    plan.top_frequency = band_top(analysis.top_band)
    _grid(plan)
    grid = plan.grid
    plan.codes = _support_codes(grid, model.slab.supports)
    plan.masses = [_place(plan, item.key + ".at", item.at) for item in model.slab.masses]
    plan.springs = [_place(plan, item.key + ".at", item.at) for item in model.slab.springs]
    _held(plan)
    plan.rib_lines = []
    for n, rib in enumerate(model.slab.ribs, 1):
        if rib.along == "x":
            line = grid.line_y(rib.at)
            at = (line - 1) * grid.dy
        else:
            line = grid.line_x(rib.at)
            at = (line - 1) * grid.dx
        if abs(at - rib.at) > 1e-6:
            plan.warn("slab.ribs[%d].at: %g m is off the grid: moved to the grid line at %.4g m"
                      % (n, rib.at, at))
        plan.rib_lines.append(line)
    plan.alpha, plan.beta = model.damping.rayleigh()
    plan.screed_lines = None
    plan.gamma = 0.0
    if model.screed is not None:
        plan.screed_lines = _screed_area(plan)
        plan.gamma = _screed_damping(plan)
    plan.positions = _sources(plan)
    plan.vibration = [
        _free_in_w(plan, "analysis.vibration[%d]" % n,
                   _place(plan, "analysis.vibration[%d]" % n, xy),
                   "its response would be zero")
        for n, xy in enumerate(analysis.vibration, 1)]
    plan.q = min(analysis.modes + 8, 100) if analysis.modes else 0
    _steps(plan)
    if analysis.impact:
        plan.room_points = _room_points(plan)
        _room_modes(plan)
        _walls(plan)
    plan.pulses = {}
    for source in model.sources:
        if source.kind in STANDARD_KINDS:
            plan.pulses[source.number] = sources.standard_pulse(source.kind)
        elif source.kind == "table":
            plan.pulses[source.number] = sources.Pulse(
                "table", source.times[-1], sources.table_force(source.times, source.forces),
                "the model's table")
            _table_fits(plan, source)
    return plan


def _table_fits(plan, source):
    """A table travels as the values of a moving force group, at most 2048 of them."""
    for dt_ms in (plan.sound_dt_ms, plan.power_dt_ms):
        if dt_ms is None:
            continue
        count = len(sources.tabulate(plan.pulses[source.number], dt_ms / 1000.0))
        if count > MAX_FORCE_VALUES:
            raise ModelError("%s.times: a table of %g s takes %d values at a time step of %g "
                             "ms, more than the %d of a force table"
                             % (source.name, source.times[-1], count, dt_ms,
                                MAX_FORCE_VALUES))
