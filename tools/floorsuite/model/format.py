"""The model file: a floor in SI units (m, s, kg, N, Pa, Hz), read from TOML and checked.

Every fault is one line that names the key it is about (`slab.thickness: ...`, `source[2]
.positions[1]: ...`; arrays of tables are counted from 1), raised as ModelError before any
deck is written.  docs/models.md describes every key.
"""

import json
import math
import os

from ..files.tomlfile import read_toml

__all__ = ["ModelError", "Model", "load_model", "parse_model", "EDGES", "SUPPORTS",
           "KINDS", "STANDARD_KINDS", "TOP_BANDS"]

EDGES = ("x0", "x1", "y0", "y1")
SUPPORTS = ("simple", "clamped", "free")
STANDARD_KINDS = ("rubber-ball", "bang-machine", "heel-drop")
KINDS = STANDARD_KINDS + ("half-sine", "table")
TOP_BANDS = (31.5, 63.0, 125.0, 250.0, 500.0, 1000.0)   # the room program's octave bands
MAX_VIBRATION_POINTS = 5       # the output points of the transient program
MAX_ROOM_POINTS = 50           # the calculation points of the room program
MAX_MODES = 92                 # q = modes + 8 iteration vectors, at most 100
MAX_ITEMS = 100                # ribs, point masses, point springs (the programs' beam and
                               # point records, with the screed's lumped masses)


class ModelError(ValueError):
    """A model that cannot be written as decks: one line naming the key."""


class Rib:
    def __init__(self, along, at, width, depth, offset, youngs_modulus, density,
                 torsional_rigidity):
        self.along = along                      # "x" or "y"
        self.at = at                            # the line's other coordinate (m)
        self.width, self.depth, self.offset = width, depth, offset
        self.youngs_modulus = youngs_modulus    # Pa
        self.density = density                  # kg/m3
        self.torsional_rigidity = torsional_rigidity   # G J, N m2


class PointItem:
    """A point mass (kg) or a point spring to the ground (N/m) at (x, y)."""

    def __init__(self, key, at, value):
        self.key = key
        self.at = at
        self.value = value


class Slab:
    pass


class Screed:
    pass


class Damping:
    def __init__(self, ratio, between):
        self.ratio = ratio
        self.between = between

    def rayleigh(self):
        """(alpha 1/s, beta s) that give the damping ratio at both frequencies:
        zeta(w) = alpha / (2 w) + beta w / 2."""
        w1, w2 = (2.0 * math.pi * f for f in self.between)
        return (2.0 * self.ratio * w1 * w2 / (w1 + w2), 2.0 * self.ratio / (w1 + w2))


class Room:
    pass


class Source:
    pass


class Analysis:
    pass


class Model:
    """A checked model.  `data` is the TOML as read, which floorstudy edits per variant."""


# ----------------------------------------------------------------------------------------
# Reading a table's keys

def _is_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def _shown(value):
    if isinstance(value, str):
        return '"%s"' % value
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, dict):
        return "a table"
    return repr(value)


class _Table:
    """The keys of one TOML table, taken one by one; `done()` refuses the rest."""

    def __init__(self, data, name, known):
        if not isinstance(data, dict):
            raise ModelError("%s: %s is not a table" % (name, _shown(data)))
        self.data = data
        self.name = name
        self.known = known
        unknown = [key for key in data if key not in known]
        if unknown:
            raise ModelError("%s: unknown key (%s takes %s)"
                             % (self.key(unknown[0]), name or "the model",
                                ", ".join(known)))

    def key(self, key):
        return "%s.%s" % (self.name, key) if self.name else key

    def has(self, key):
        return key in self.data

    def fail(self, key, text):
        raise ModelError("%s: %s" % (self.key(key), text))

    def number(self, key, default=None, above=None, at_least=None, below=None,
               required=True):
        if key not in self.data:
            if default is not None or not required:
                return default
            self.fail(key, "missing")
        value = self.data[key]
        if not _is_number(value) or not math.isfinite(value):
            self.fail(key, "%s is not a number" % _shown(value))
        value = float(value)
        if above is not None and not value > above:
            self.fail(key, "%g must be above %g" % (value, above))
        if at_least is not None and value < at_least:
            self.fail(key, "%g must be %g or more" % (value, at_least))
        if below is not None and not value < below:
            self.fail(key, "%g must be below %g" % (value, below))
        return value

    def integer(self, key, default=None, low=None, high=None):
        if key not in self.data:
            if default is not None:
                return default
            self.fail(key, "missing")
        value = self.data[key]
        if not _is_number(value) or value != int(value):
            self.fail(key, "%s is not a whole number" % _shown(value))
        value = int(value)
        if (low is not None and value < low) or (high is not None and value > high):
            self.fail(key, "%d is out of range, %d to %d" % (value, low, high))
        return value

    def choice(self, key, choices, default=None):
        if key not in self.data:
            if default is not None:
                return default
            self.fail(key, "missing (one of %s)" % ", ".join('"%s"' % c for c in choices))
        value = self.data[key]
        if value not in choices:
            self.fail(key, "%s is none of %s" % (_shown(value),
                                                ", ".join('"%s"' % c for c in choices)))
        return value

    def boolean(self, key, default=False):
        value = self.data.get(key, default)
        if not isinstance(value, bool):
            self.fail(key, "%s is neither true nor false" % _shown(value))
        return value

    def numbers(self, key, count, default=None, what="numbers"):
        """A list of `count` numbers (count None: any length of one or more)."""
        if key not in self.data:
            if default is not None:
                return default
            self.fail(key, "missing")
        return _numbers(self.key(key), self.data[key], count, what)

    def table(self, key):
        return self.data.get(key)


def _numbers(name, value, count, what="numbers"):
    if (not isinstance(value, list) or not value
            or not all(_is_number(v) and math.isfinite(v) for v in value)
            or (count is not None and len(value) != count)):
        raise ModelError("%s: %s is not %s" % (name, _shown(value),
                                               "a list of %d %s" % (count, what)
                                               if count else "a list of " + what))
    return [float(v) for v in value]


def _inside(name, point, low, high, what):
    """A plan point (x, y) inside a rectangle [low, high], both ends included."""
    for axis, value, a, b in zip("xy", point, low, high):
        if not a - 1e-9 <= value <= b + 1e-9:
            raise ModelError("%s: %s = %g lies outside %s (%g to %g m)"
                             % (name, axis, value, what, a, b))
    return point


# ----------------------------------------------------------------------------------------
# The tables

def _slab(data):
    table = _Table(data, "slab", ("length_x", "length_y", "thickness", "youngs_modulus",
                                  "poisson", "density", "supports", "element_size", "grid",
                                  "ribs", "masses", "springs"))
    slab = Slab()
    slab.length_x = table.number("length_x", above=0.0)
    slab.length_y = table.number("length_y", above=0.0)
    slab.thickness = table.number("thickness", above=0.0)
    slab.youngs_modulus = table.number("youngs_modulus", above=0.0)
    slab.poisson = table.number("poisson", at_least=0.0, below=0.5)
    slab.density = table.number("density", above=0.0)
    slab.supports = _supports(table)
    if table.has("element_size") and table.has("grid"):
        table.fail("grid", "give element_size or grid, not both")
    slab.element_size = table.number("element_size", above=0.0, required=False)
    slab.grid = None
    if table.has("grid"):
        grid = table.data["grid"]
        if (not isinstance(grid, list) or len(grid) != 2
                or not all(isinstance(n, int) and not isinstance(n, bool) and n >= 1
                           for n in grid)):
            table.fail("grid", "%s is not [NX, NY], two whole numbers of 1 or more"
                       % _shown(grid))
        slab.grid = tuple(grid)
    plan = ((0.0, 0.0), (slab.length_x, slab.length_y))
    slab.ribs = [_rib(entry, "slab.ribs[%d]" % n, slab, plan)
                 for n, entry in enumerate(_array(table, "ribs", MAX_ITEMS), 1)]
    slab.masses = [_point_item(entry, "slab.masses[%d]" % n, "mass", plan)
                   for n, entry in enumerate(_array(table, "masses", MAX_ITEMS), 1)]
    slab.springs = [_point_item(entry, "slab.springs[%d]" % n, "stiffness", plan)
                    for n, entry in enumerate(_array(table, "springs", MAX_ITEMS), 1)]
    return slab


def _array(table, key, most):
    value = table.data.get(key, [])
    if not isinstance(value, list) or not all(isinstance(v, dict) for v in value):
        table.fail(key, "%s is not an array of tables ([[%s]])" % (_shown(value),
                                                                  table.key(key)))
    if len(value) > most:
        table.fail(key, "%d entries, more than the %d a model may have" % (len(value), most))
    return value


def _supports(table):
    value = table.data.get("supports")
    if value is None:
        table.fail("supports", 'missing (one of "simple", "clamped", "free" for every '
                               'edge, or a table of x0, x1, y0, y1)')
    if isinstance(value, str):
        kind = table.choice("supports", SUPPORTS)
        return {edge: kind for edge in EDGES}
    edges = _Table(value, "slab.supports", EDGES)
    supports = {edge: edges.choice(edge, SUPPORTS) for edge in EDGES}
    if all(kind == "free" for kind in supports.values()):
        raise ModelError("slab.supports: every edge is free: the slab is held nowhere")
    return supports


def _rib(data, name, slab, plan):
    table = _Table(data, name, ("along", "at", "width", "depth", "offset",
                                "youngs_modulus", "density", "torsional_rigidity"))
    along = table.choice("along", ("x", "y"))
    at = table.number("at")
    span = slab.length_y if along == "x" else slab.length_x
    if not 0.0 <= at <= span + 1e-9:
        table.fail("at", "%g lies outside the slab (0 to %g m across a rib along %s)"
                   % (at, span, along))
    width = table.number("width", above=0.0)
    depth = table.number("depth", above=0.0)
    offset = table.number("offset", default=depth / 2.0)
    modulus = table.number("youngs_modulus", default=slab.youngs_modulus, above=0.0)
    density = table.number("density", default=slab.density, at_least=0.0)
    shear = modulus / (2.0 * (1.0 + slab.poisson))
    rigidity = table.number("torsional_rigidity",
                            default=shear * _torsion_constant(width, depth), above=0.0)
    return Rib(along, at, width, depth, offset, modulus, density, rigidity)


def _torsion_constant(width, depth):
    """Saint-Venant's torsion constant of a solid rectangle (m4), long side a, short b:
    J = a b^3 (1/3 - 0.21 (b/a) (1 - b^4 / (12 a^4)))."""
    a, b = max(width, depth), min(width, depth)
    return a * b ** 3 * (1.0 / 3.0 - 0.21 * (b / a) * (1.0 - b ** 4 / (12.0 * a ** 4)))


def _point_item(data, name, what, plan):
    table = _Table(data, name, ("at", what))
    at = _inside(name + ".at", table.numbers("at", 2), plan[0], plan[1], "the slab")
    return PointItem(name, tuple(at), table.number(what, above=0.0))


def _screed(data, slab, damping):
    table = _Table(data, "screed", ("thickness", "density", "youngs_modulus", "poisson",
                                    "dynamic_stiffness", "area", "layer_damping"))
    screed = Screed()
    screed.thickness = table.number("thickness", above=0.0)
    screed.density = table.number("density", above=0.0)
    screed.youngs_modulus = table.number("youngs_modulus", above=0.0)
    screed.poisson = table.number("poisson", at_least=0.0, below=0.5)
    screed.dynamic_stiffness = table.number("dynamic_stiffness", above=0.0)
    screed.layer_damping = table.number("layer_damping", default=damping.ratio, above=0.0,
                                        below=1.0)
    area = table.numbers("area", 4, default=[0.0, 0.0, slab.length_x, slab.length_y])
    x0, y0, x1, y1 = area
    if not (x1 > x0 and y1 > y0):
        table.fail("area", "[%g, %g, %g, %g] is no rectangle [x0, y0, x1, y1] with x1 > x0 "
                           "and y1 > y0" % tuple(area))
    _inside("screed.area", (x0, y0), (0.0, 0.0), (slab.length_x, slab.length_y), "the slab")
    _inside("screed.area", (x1, y1), (0.0, 0.0), (slab.length_x, slab.length_y), "the slab")
    screed.area = tuple(area)
    return screed


def _damping(data):
    if data is None:
        raise ModelError("damping: missing (ratio and between = [f_low, f_high])")
    table = _Table(data, "damping", ("ratio", "between"))
    ratio = table.number("ratio", above=0.0, below=1.0)
    between = table.numbers("between", 2, what="frequencies (Hz)")
    if not 0.0 < between[0] < between[1]:
        table.fail("between", "[%g, %g] is not two frequencies 0 < f_low < f_high"
                   % tuple(between))
    return Damping(ratio, tuple(between))


def _room(data, slab):
    table = _Table(data, "room", ("length_x", "length_y", "height", "origin",
                                  "reverberation_time", "points"))
    room = Room()
    room.length_x = table.number("length_x", default=slab.length_x, above=0.0)
    room.length_y = table.number("length_y", default=slab.length_y, above=0.0)
    room.height = table.number("height", above=0.0)
    room.origin = tuple(table.numbers("origin", 2, default=[0.0, 0.0]))
    room.reverberation_time = table.number("reverberation_time", above=0.0)
    a, b = room.origin
    for axis, low, span, length in (("x", a, room.length_x, slab.length_x),
                                    ("y", b, room.length_y, slab.length_y)):
        if low > 1e-9 or low + span < length - 1e-9:
            raise ModelError("room: its plan (%s from %g to %g m) does not hold the slab "
                             "(0 to %g m)" % (axis, low, low + span, length))
    points = data.get("points", "standard")
    if points == "standard":
        room.points = None
    else:
        if not isinstance(points, list) or not 1 <= len(points) <= MAX_ROOM_POINTS:
            table.fail("points", '%s is neither "standard" nor a list of 1 to %d points '
                                 '[x, y, z]' % (_shown(points), MAX_ROOM_POINTS))
        room.points = []
        for n, point in enumerate(points, 1):
            name = "room.points[%d]" % n
            x, y, z = _numbers(name, point, 3, "coordinates [x, y, z] (m)")
            _inside(name, (x, y), (a, b), (a + room.length_x, b + room.length_y), "the room")
            if not 0.0 <= z <= room.height:
                raise ModelError("%s: z = %g lies outside the room (0 to %g m above its "
                                 "floor)" % (name, z, room.height))
            room.points.append((x, y, z))
    return room


def _source(data, number, slab):
    name = "source[%d]" % number
    table = _Table(data, name, ("kind", "peak", "duration", "times", "forces", "positions"))
    source = Source()
    source.number = number
    source.name = name
    source.kind = table.choice("kind", KINDS)
    takes = {"half-sine": ("peak", "duration"), "table": ("times", "forces")}.get(
        source.kind, ())
    for key in ("peak", "duration", "times", "forces"):
        if table.has(key) and key not in takes:
            table.fail(key, 'a source of kind "%s" takes no %s' % (source.kind, key))
    source.peak = source.duration = source.times = source.forces = None
    if source.kind == "half-sine":
        source.peak = table.number("peak", above=0.0)
        source.duration = table.number("duration", above=0.0)
    elif source.kind == "table":
        source.times = table.numbers("times", None, what="times (s)")
        source.forces = table.numbers("forces", len(source.times), what="forces (N), one "
                                      "per time")
        if source.times[0] < 0.0 or any(b <= a for a, b in zip(source.times,
                                                                source.times[1:])):
            table.fail("times", "the times must start at 0 s or later and rise")
        if not any(f != 0.0 for f in source.forces):
            table.fail("forces", "every force is 0")
    positions = data.get("positions", "standard")
    plan = ((0.0, 0.0), (slab.length_x, slab.length_y))
    if positions == "standard":
        source.positions = None
    else:
        if not isinstance(positions, list) or not positions:
            table.fail("positions", '%s is neither "standard" nor a list of points [x, y]'
                       % _shown(positions))
        source.positions = [
            tuple(_inside("%s.positions[%d]" % (name, n),
                          _numbers("%s.positions[%d]" % (name, n), p, 2,
                                   "coordinates [x, y] (m)"),
                          plan[0], plan[1], "the slab"))
            for n, p in enumerate(positions, 1)]
    return source


def _analysis(data, slab):
    if data is None:
        raise ModelError("analysis: missing (modes, impact, vibration, power)")
    table = _Table(data, "analysis", ("modes", "impact", "vibration", "power", "precision",
                                      "top_band", "without_screed"))
    analysis = Analysis()
    analysis.modes = table.integer("modes", default=0, low=0, high=MAX_MODES)
    analysis.impact = table.boolean("impact")
    analysis.power = table.boolean("power")
    analysis.without_screed = table.boolean("without_screed")
    # 64 unless the model asks for the 32-bit digits: the grids a model chooses for the bands it
    # answers are fine enough for 32-bit rounding to cost a part of the answer.
    analysis.precision = table.integer("precision", default=64, low=32, high=64)
    if analysis.precision not in (32, 64):
        table.fail("precision", "%d is neither 32 nor 64" % analysis.precision)
    # The highest octave band the answers are for: the heavy impact rating's 500 Hz band
    # where sound is asked for, else 125 Hz (the floor's modes and its vibration).
    sound = table.boolean("impact") or table.boolean("power")
    analysis.top_band = table.number("top_band", default=500.0 if sound else 125.0)
    if analysis.top_band not in TOP_BANDS:
        table.fail("top_band", "%g is none of the octave bands %s Hz"
                   % (analysis.top_band, ", ".join("%g" % b for b in TOP_BANDS)))
    vibration = data.get("vibration", False)
    if vibration is False:
        analysis.vibration = []
    elif vibration is True:
        analysis.vibration = [(slab.length_x / 2.0, slab.length_y / 2.0)]
    else:
        if (not isinstance(vibration, list) or not vibration
                or len(vibration) > MAX_VIBRATION_POINTS):
            table.fail("vibration", "%s is neither true, false nor a list of 1 to %d points "
                                    "[x, y]" % (_shown(vibration), MAX_VIBRATION_POINTS))
        analysis.vibration = [
            tuple(_inside("analysis.vibration[%d]" % n,
                          _numbers("analysis.vibration[%d]" % n, p, 2,
                                   "coordinates [x, y] (m)"),
                          (0.0, 0.0), (slab.length_x, slab.length_y), "the slab"))
            for n, p in enumerate(vibration, 1)]
    if not (analysis.modes or analysis.impact or analysis.vibration or analysis.power):
        raise ModelError("analysis: asks for nothing (modes, impact, vibration, power)")
    return analysis


def parse_model(data, path):
    """The checked model of the TOML tables `data` read from `path`."""
    top = _Table(data, "", ("title", "slab", "screed", "damping", "room", "source",
                            "analysis"))
    model = Model()
    model.path = path
    model.data = data
    title = data.get("title", os.path.splitext(os.path.basename(path))[0])
    if not isinstance(title, str):
        top.fail("title", "%s is not a text" % _shown(title))
    model.title = " ".join(title.split())
    if any(not " " <= c <= "~" for c in model.title):
        top.fail("title", "%s holds characters other than printable ASCII, which the decks' "
                          "titles cannot hold" % json.dumps(title))
    if "slab" not in data:
        raise ModelError("slab: missing")
    model.slab = _slab(data["slab"])
    model.damping = _damping(data.get("damping"))
    model.screed = (_screed(data["screed"], model.slab, model.damping)
                    if "screed" in data else None)
    model.room = _room(data["room"], model.slab) if "room" in data else None
    sources = data.get("source", [])
    if not isinstance(sources, list) or not all(isinstance(s, dict) for s in sources):
        top.fail("source", "%s is not an array of tables ([[source]])" % _shown(sources))
    model.sources = [_source(entry, n, model.slab) for n, entry in enumerate(sources, 1)]
    model.analysis = _analysis(data.get("analysis"), model.slab)
    analysis = model.analysis
    if (analysis.impact or analysis.vibration or analysis.power) and not model.sources:
        raise ModelError("source: the analysis asks for impact, vibration or power, and no "
                         "[[source]] drives the floor")
    if analysis.impact and model.room is None:
        raise ModelError("room: the impact analysis needs the [room] below the slab")
    if analysis.without_screed and model.screed is None:
        raise ModelError("analysis.without_screed: the model has no [screed]")
    return model


def load_model(path):
    """The checked model in the TOML file `path`; ModelError names what is wrong."""
    return parse_model(read_toml(path, "model", ModelError), path)
