"""Writers of the files the validation runs read: the four decks in their fixed columns, and
the histories (accwork0, roomwave.txt, wave0.txt) that a case feeds to a program or to
floorrate directly.

Every real is written with its decimal point and as few digits as give back the value, so
that a program reads the number the case means (the decks' rule of implied decimals never
applies).
"""

import math


def real(value, width):
    """A real in a field of `width` columns, with its point, in as many digits as fit; it must
    give the value back to 10⁻⁶ at least (a deck never carries a value rounded further)."""
    value = float(value)
    if value == 0.0:
        return "0.".rjust(width)
    for text in _spellings(value):
        if len(text) <= width and abs(float(text) - value) <= 1e-6 * abs(value):
            return text.rjust(width)
    raise ValueError("%r does not fit a field of %d columns" % (value, width))


def _spellings(value):
    candidates = [repr(value)] + ["%.*g" % (digits, value) for digits in range(16, 0, -1)]
    for text in candidates:
        mantissa, _, exponent = text.lower().partition("e")
        if "." not in mantissa:
            mantissa += "."
        exponent = "E%d" % int(exponent) if exponent else ""
        yield mantissa + exponent
        if mantissa.startswith(("0.", "-0.")):
            yield mantissa.replace("0.", ".", 1) + exponent


def integer(value, width):
    text = str(int(value))
    if len(text) > width:
        raise ValueError("%d does not fit a field of %d columns" % (value, width))
    return text.rjust(width)


def label(text):
    return "%-5.5s" % text


def ints(values, width=5):
    return "".join(integer(v, width) for v in values)


def reals(values, width):
    return "".join(real(v, width) for v in values)


def rows(values, per_row, field):
    """The values `per_row` to a record (one empty record for none)."""
    values = list(values)
    if not values:
        return [""]
    return ["".join(field(v) for v in values[i:i + per_row]) for i in range(0, len(values), per_row)]


_ASCII = {"θ": "theta", "ν": "nu", "λ": "lambda", "×": "x", "–": "-", "—": "-", "·": ".", "²": "2", "³": "3"}


def title(text):
    """A deck title: the case's title in ASCII, at most 60 columns."""
    text = "".join(_ASCII.get(c, c) for c in text)
    return text.encode("ascii", "replace").decode("ascii")[:60]


def text_of(lines):
    return "\n".join(lines) + "\n"


# ---------------------------------------------------------------------------------------------
# Grids and supports (both plate decks number nodes along Y first)

def node(i, j, ny):
    """Node of grid line i (1 .. NX + 1, along X) and row j (1 .. NY + 1, along Y)."""
    return (i - 1) * (ny + 1) + j


def edge_ranges(nx, ny):
    """The four edges as ranges (first, steps, last): X = 0, X = L, Y = 0, Y = L."""
    far = node(nx + 1, 1, ny)
    return [(1, ny, ny + 1), (far, ny, far + ny), (1, nx, far), (ny + 1, nx, far + ny)]


_INPLANE = {"x0": 1, "xl": 1, "y0": 10, "yl": 10}          # v along the edges parallel to Y, u along X
_TANGENTIAL = {"x0": 110, "xl": 110, "y0": 101, "yl": 101}   # w and the rotation along the edge


def _codes(name, kind):
    """(in-plane code, bending code) of the nodes of an edge of the given kind."""
    if kind == "simple":
        return _INPLANE[name], 100
    if kind == "hinged":
        return _INPLANE[name], _TANGENTIAL[name]
    if kind == "clamped":
        return 11, 111
    raise ValueError("an edge is simple, hinged or clamped, not %r" % kind)


def _union(*codes):
    """The code that holds every degree any of the codes holds (digit by digit)."""
    return int("".join(max(digits) for digits in zip(*("%03d" % c for c in codes))))


def support_lists(nx, ny, edges, point_format):
    """The four boundary lists of a plate deck.

    edges maps an edge name ("x0", "xl", "y0", "yl") to "simple" (w held, and the in-plane
    displacement along the edge), "hinged" (as simple, and the rotation along the edge) or
    "clamped" (every degree held); an edge left out is free.  point_format is the layout of a
    node-list record (the two decks differ in it).  A corner of two held edges holds what both
    hold.
    """
    names = ("x0", "xl", "y0", "yl")
    inplane, bending, corners = [], [], {}
    for name, (first, steps, last) in zip(names, edge_ranges(nx, ny)):
        if name not in edges:
            continue
        codes = _codes(name, edges[name])
        inplane.append((name, first, steps, last, codes[0]))
        bending.append((name, first, steps, last, codes[1]))
        for corner in (first, last):
            corners.setdefault(corner, []).append(codes)
    # Where two held edges meet, the node holds what both hold.
    corners = {node: (_union(*[c[0] for c in both]), _union(*[c[1] for c in both]))
               for node, both in corners.items() if len(both) > 1}
    lines = _range_block(inplane)
    lines += _list_block(sorted(corners), [corners[c][0] for c in sorted(corners)], point_format)
    lines += _range_block(bending)
    lines += _list_block(sorted(corners), [corners[c][1] for c in sorted(corners)], point_format)
    return lines


def _range_block(records):
    if not records:
        return [label("HASIA") + ints((0, -1, 0, 0))]
    out = []
    for k, (name, first, steps, last, code) in enumerate(records):
        tag = "HASIA" if k == len(records) - 1 else name.upper()
        out.append(label(tag) + ints((first, steps, last, code)))
    return out


def _list_block(nodes, codes, point_format):
    """Node-list records: nodes of equal code five to a record, the last labelled HASIB."""
    groups = []
    for at, code in zip(nodes, codes):
        if groups and groups[-1][1] == code and len(groups[-1][0]) < 5:
            groups[-1][0].append(at)
        else:
            groups.append(([at], code))
    if not groups:
        groups = [([], 0)]
    out = []
    for k, (group, code) in enumerate(groups):
        tag = "HASIB" if k == len(groups) - 1 else "CORNR"
        out.append(point_format(tag, len(group), list(group) + [0] * (5 - len(group)), code))
    return out


def _eigen_point(tag, count, fields, code):
    return label(tag) + "   " + integer(count, 2) + ints(fields) + integer(code, 5)


def _respn_point(tag, count, fields, code):
    return label(tag) + integer(count, 5) + ints(fields) + integer(code, 5)


# ---------------------------------------------------------------------------------------------
# eigen-d.txt (platemodes)

def eigen_deck(deck_title, modulus, poisson, density, thickness_mm, vectors, lx_mm, ly_mm, nx, ny,
               edges, beams=(), masses=(), springs=(), tol=0.0):
    """A platemodes deck of one uniform slab.  beams: dicts with modulus, density, gj (kg.cm2),
    first, segments, last and parts [(width, height, offset) mm]."""
    lines = [title(deck_title),
             real(modulus, 10) + reals((poisson, density, thickness_mm), 10) +
             ints((vectors, 1, 0, len(beams), len(masses), len(springs))),
             reals((lx_mm, ly_mm), 10) + ints((nx, ny)) + real(tol, 10) + integer(1, 5),
             ints((9999, 0))]
    for beam in beams:
        lines.append(real(beam["modulus"], 10) + real(beam["density"], 10) + real(beam["gj"], 10) +
                     ints((len(beam["parts"]), beam["first"], beam["segments"], beam["last"])))
        for part in beam["parts"]:
            lines.append(reals(part, 10))
    lines += support_lists(nx, ny, edges, _eigen_point)
    for weight, nodes in masses:
        lines.append(real(weight, 10) + ints([len(nodes)] + list(nodes)))
    for stiffness, nodes in springs:
        lines.append(real(stiffness, 10) + ints([len(nodes)] + list(nodes)))
    return text_of(lines)


# ---------------------------------------------------------------------------------------------
# respn-d.txt (platetrans)

def respn_deck(deck_title, modulus, poisson, density, thickness_mm, lx_mm, ly_mm, nx, ny, edges,
               theta, pitch_ms, steps, points, damping=(0.0, 0.0), pulses=(), tabulated=(),
               masses=(), springs=(), work_file=0, wave_file=True, inplane_free=None):
    """A platetrans deck of one uniform lower slab.

    pulses: groups (duration ms, amplitude kg, period ms, [(start ms, end ms, node)]);
    tabulated: groups (amplitude kg, [nodes], [values]), each list scaled to its peak;
    masses, springs: (value, [nodes]) on the lower slab; edges as for support_lists.
    """
    lines = [title(deck_title),
             ints((1, 0, 0, 0, 0, work_file, 1 if wave_file else 0, len(masses), len(springs),
                   0, 0, 0, 0, 0)),
             real(modulus, 10) + reals((poisson, density, thickness_mm), 10),
             reals((lx_mm, ly_mm), 10) + ints((nx, ny)),
             reals((damping[0], damping[1], 0.0, 0.0, 0.0), 10),
             reals((theta, pitch_ms), 10) + ints((steps, 1, len(points))) +
             ints(list(points) + [0] * (5 - len(points))),
             ints((len(pulses), 0, 0, len(tabulated), 0, 0, 0, 0))]
    for duration, amplitude, period, entries in pulses:
        lines.append(reals((duration, amplitude, period), 10) + integer(len(entries), 5))
        for start, end, at in entries:
            lines.append(reals((start, end), 10) + integer(at, 5))
    for amplitude, nodes, values in tabulated:
        lines.append(real(amplitude, 10) + ints((0, len(nodes))))
        lines += rows(nodes, 14, lambda v: integer(v, 5))
        lines += rows(values, 7, lambda v: real(v, 10))
    if inplane_free is None:
        lines += support_lists(nx, ny, edges, _respn_point)
    else:
        lines += inplane_free
    for weight, nodes in masses:
        lines.append(real(weight, 10) + ints([0, len(nodes)] + list(nodes)))
    for stiffness, nodes in springs:
        lines.append(real(stiffness, 10) + ints([0, len(nodes)] + list(nodes)))
    return text_of(lines)


# ---------------------------------------------------------------------------------------------
# sound-d.txt (roomspl) and rad-d.txt (panelpwl)

def sound_deck(deck_title, samples, lines_used, dt_ms, room, plate, offsets, nx, ny, points, modes,
               admittance, run_type=1):
    out = [title(deck_title),
           ints((samples, lines_used)) + real(dt_ms, 10) + ints((0, run_type)),
           reals(room, 10),
           reals((plate[0], plate[1], offsets[0], offsets[1]), 10) + ints((nx, ny))]
    if run_type in (1, 2):
        out.append(ints((len(points),) + tuple(modes)))
        for p in points:
            out.append(reals(p, 10))
        out.append(reals(admittance, 10))
    return text_of(out)


def rad_deck(deck_title, samples, dt_ms, plate, nx, ny, unit_spectrum=False):
    return text_of([title(deck_title),
                    integer(samples, 5) + real(dt_ms, 10),
                    reals(plate, 10) + ints((nx, ny, 0, 1 if unit_spectrum else 0))])


# ---------------------------------------------------------------------------------------------
# Histories

def _e_field(value, width, decimals):
    """Value in Ew.d: a sign, 0., d digits, the exponent (the layout the programs print)."""
    value = float(value)
    if value == 0.0 or not math.isfinite(value):
        mantissa, exponent = 0.0, 0
    else:
        exponent = math.floor(math.log10(abs(value))) + 1
        mantissa = value / 10.0 ** exponent
        if round(abs(mantissa), decimals) >= 1.0:
            exponent += 1
            mantissa = value / 10.0 ** exponent
    digits = "%.*f" % (decimals, abs(mantissa))
    text = ("-" if mantissa < 0 and float(digits) != 0 else "") + digits + "E%+03d" % exponent
    return text.rjust(width)


def history_records(columns, width, decimals):
    """Records of one history file: columns[k][n] is column k at step n."""
    steps = len(columns[0])
    return ["".join(_e_field(c[n], width, decimals) for c in columns) for n in range(steps)]


def accwork0(node_values):
    """accwork0 from node_values[n][step]: one record per step, (2501E10.3)."""
    return text_of(history_records(node_values, 10, 3))


def roomwave(pressures):
    """roomwave.txt from pressures[p][step]: (50E12.4), as roomspl --histories writes it."""
    return text_of(history_records(pressures, 12, 4))


def wave0(points):
    """wave0.txt from points[p] = (acceleration, velocity, displacement) histories."""
    columns = []
    for a, v, d in points:
        columns += [a, v, d]
    return text_of(history_records(columns, 12, 4))
