"""The structure a deck describes, for drawing on the maps and for the overview page.

The eigenvalue deck (eigen-d.txt) and the transient deck (respn-d.txt) are walked record by
record to their end, by the layouts the programs read them with: supports (nodes whose
transverse displacement is held), beams, point masses and springs, the upper slab's
rectangle, force points and output points, and the key values of the slab in SI units.
"""

from .decks import DeckError, _labelled_list as _labelled, open_deck, skip_section_types

__all__ = ["Structure", "read_eigen_structure", "read_respn_structure", "span_nodes"]

G = 9.8     # the decks' kilogram-force, in newtons


class Structure:
    def __init__(self, source):
        self.source = source
        self.title = ""
        self.supports = []        # lower-slab nodes whose w is held
        self.beams = []           # (first node, last node, on the upper slab)
        self.masses = []          # nodes carrying a point mass
        self.springs = []         # nodes on a point spring
        self.upper_corners = []   # lower-slab nodes at the upper slab's corners
        self.forces = []          # nodes where a force acts
        self.outputs = []         # output-point nodes, in their order
        self.values = []          # (what, value, unit) of the deck, in SI
        self.plain = False        # a plain rectangle: one section, nothing added to it
        self.slab = None          # (E Pa, nu, rho kg/m3, t m, a m, b m) of the slab

    def value(self, what, value, unit):
        self.values.append((what, value, unit))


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


def _boundary_lists(deck, list_layout, codes):
    """The four boundary lists; bending codes (lists 3 and 4) go into `codes`."""
    for number, layout in enumerate(("(A5,4I5)", list_layout, "(A5,4I5)", list_layout)):
        label = "HASIA" if number % 2 == 0 else "HASIB"
        while True:
            last = deck.peek()[:5] == label
            values = deck.read(layout)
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


def _slab_values(structure, e, nu, density, thickness_mm, x_m, y_m, nx, ny, what="slab"):
    structure.value("%s Young's modulus E" % what, e * 1.0e4 * G, "Pa")
    structure.value("%s Poisson's ratio ν" % what, nu, "–")
    structure.value("%s density ρ" % what, density * 1000.0, "kg/m³")
    structure.value("%s thickness t" % what, thickness_mm / 1000.0, "m")
    if x_m is not None:
        structure.value("plate lengths a × b", "%g × %g" % (x_m, y_m), "m")
        structure.value("grid", "%d × %d elements" % (nx, ny), "")


def read_eigen_structure(path, name="eigen-d.txt"):
    deck = open_deck(path, name)
    structure = Structure(name)
    structure.title = "".join(deck.read("(12A5)")).strip()
    e, nu, density, thickness, q, section, spacing, beams, masses, springs = deck.read(
        "(E10.3,3F10.3,6I5)")
    x_mm, y_mm, nx, ny, _tol, _flag = deck.read("(2F10.3,2I5,F10.3,I5)")
    if nx < 1 or ny < 1:
        raise DeckError("%s, line 3: grid of %d by %d elements has no area" % (name, nx, ny))
    _slab_values(structure, e, nu, density, thickness, x_mm / 1000.0, y_mm / 1000.0, nx, ny)
    structure.value("iteration vectors q", q, "")
    if spacing == 1:
        for _ in range(2):
            counts = deck.read("(30I2)", lambda v: 1 + max(v[0], 0) if v else 1)
            deck.read("(7F10.3)", max(counts[0], 0))
    removal, fixed = deck.read("(2I5)")
    codes = {}
    if removal != 9999:
        removed = deck.read("(12I5)", max(removal, 0))
        for node in deck.read("(12I5)", max(fixed, 0))[:max(fixed, 0)]:
            codes[node] = 111
    else:
        removed = []
    if section != 1:
        skip_section_types(deck)
    for _ in range(max(beams, 0)):
        _e, _rho, _gj, parts, first, _segments, last = deck.read("(E10.3,F10.1,E10.3,4I5)")
        structure.beams.append((first, last, False))
        for _ in range(max(parts, 0)):
            deck.read("(3F10.1)")
    _boundary_lists(deck, "(A5,TR3,I2,6I5)", codes)
    structure.supports = _supports(codes)
    for target, count in ((structure.masses, masses), (structure.springs, springs)):
        for _ in range(max(count, 0)):
            _value, listed, *nodes = deck.read("(F10.3,12I5)")
            target.extend(nodes[:max(0, min(listed, 11))])
    structure.plain = (section == 1 and beams == 0 and masses == 0 and springs == 0
                       and not [n for n in removed if n])
    structure.slab = (e * 1.0e4 * G, nu, density * 1000.0, thickness / 1000.0,
                      x_mm / 1000.0, y_mm / 1000.0)
    return structure


def read_respn_structure(path, name="respn-d.txt"):
    deck = open_deck(path, name)
    structure = Structure(name)
    structure.title = "".join(deck.read("(12A5)")).strip()
    (section, spacing, upper, beams, region, _work, _wave, masses, springs, dashpots,
     connections, _upper_response, _omit_l, _omit_u) = deck.read("(14I5)")
    lower = deck.read("(E10.3,3F10.2)")
    upper_slab = deck.read("(E10.3,3F10.2)") if upper == 1 else None
    x_mm, y_mm, nx, ny = deck.read("(2F10.1,2I5)")
    if nx < 1 or ny < 1:
        raise DeckError("%s, line 5: grid of %d by %d elements has no area" % (name, nx, ny))
    _slab_values(structure, *lower, x_mm / 1000.0, y_mm / 1000.0, nx, ny, what="lower slab")
    if upper_slab is not None:
        _slab_values(structure, *upper_slab, None, None, 0, 0, what="upper slab")
    damping = deck.read("(5F10.3)")
    structure.value("damping α, β (lower slab)", "%g, %g" % tuple(damping[:2]), "")
    if region != 0:
        deck.read("(6I5)")
    if spacing == 1:
        for _ in range(2):
            counts = deck.read("(30I2)", lambda v: 1 + max(v[0], 0) if v else 1)
            deck.read("(7F10.3)", max(counts[0], 0))
    if upper == 1:
        *corners, _ux, _uy, point_springs = deck.read("(7I5)")
        structure.upper_corners = corners
        _labelled(deck, "(A5,3I5,E10.3)")
        _labelled(deck, "(A5,3I5)")
        if point_springs != 0:
            _labelled(deck, "(A5,3I5,E10.3)")
    if connections != 0:
        _labelled(deck, "(A5,5I5)")
    if section != 1:
        skip_section_types(deck)
    for _ in range(max(beams, 0)):
        _e, _rho, _gj, parts, first, _segments, last, slab = deck.read(
            "(E10.3,F10.1,E10.3,5I5)")
        structure.beams.append((first, last, slab == 1))
        for _ in range(max(parts, 0)):
            deck.read("(3F10.1)")
    theta, pitch, steps, _first, count, *outputs = deck.read("(2F10.2,2I5,6I5)")
    structure.outputs = outputs[:max(0, min(count, 5))]
    structure.value("time step Δt", pitch / 1000.0, "s")
    structure.value("steps N", steps, "")
    structure.value("θ of the time integration", theta, "")
    pulses, sines, moving, tabulated, *_slabs = deck.read("(4I5,4I5)")
    for _ in range(max(pulses, 0)):
        points = deck.read("(3F10.2,I5)")[3]
        for _ in range(max(points, 0)):
            structure.forces.append(deck.read("(2F10.2,I5)")[2])
    for _ in range(max(sines, 0)):
        nodes = deck.read("(3F10.2,I5)")[3]
        structure.forces.extend(deck.read("(14I5)", max(nodes, 0))[:max(nodes, 0)])
    for _ in range(max(moving, 0)):
        segments = deck.read("(F10.2,I5,I5)")[2]
        values = 0
        for _ in range(max(segments, 0)):
            first, last, node = deck.read("(2I5,I5)")
            structure.forces.append(node)
            values += max(last - first, 0)
        deck.read("(7F10.2)", values)
    for _ in range(max(tabulated, 0)):
        nodes = deck.read("(F10.2,I5,I5)")[2]
        structure.forces.extend(deck.read("(14I5)", max(nodes, 0))[:max(nodes, 0)])
        deck.read("(7F10.2)", max(steps, 0))
    codes = {}
    _boundary_lists(deck, "(A5,I5,6I5)", codes)
    structure.supports = _supports(codes)
    if upper == 1:
        _boundary_lists(deck, "(A5,I5,6I5)", {})
    for target, number in ((structure.masses, masses), (structure.springs, springs),
                           (None, dashpots)):
        for _ in range(max(number, 0)):
            _value, _slab, listed, *nodes = deck.read("(F10.3,12I5)")
            if target is not None:
                target.extend(nodes[:max(0, min(listed, 10))])
    return structure


def read_sound_values(path, name="sound-d.txt"):
    """The key values of the room sound deck (records 1 to 4), in SI."""
    deck = open_deck(path, name)
    found = Structure(name)
    found.title = "".join(deck.read("(12A5)")).strip()
    n, nf, dt_ms, _grid_type, _run_type = deck.read("(2I5,F10.3,2I5)")
    room = deck.read("(3F10.2)")
    plx, ply, x0, y0, nx, ny = deck.read("(4F10.2,2I5)")
    found.value("record length N, spectrum lines NF", "%d, %d" % (n, nf), "")
    found.value("time step Δt", dt_ms / 1000.0, "s")
    if dt_ms > 0:
        found.value("Nyquist frequency 1/(2Δt)", 500.0 / dt_ms, "Hz")
    found.value("room lengths x × y × z", "%g × %g × %g" % tuple(room), "m")
    found.value("floor plate a × b, at (x, y)", "%g × %g at (%g, %g)" % (plx, ply, x0, y0), "m")
    found.value("plate grid", "%d × %d elements" % (nx, ny), "")
    return found


def read_rad_values(path, name="rad-d.txt"):
    """The key values of the radiated power deck (records 1 to 3), in SI."""
    deck = open_deck(path, name)
    found = Structure(name)
    found.title = "".join(deck.read("(12A5)")).strip()
    n, dt_ms = deck.read("(I5,F10.3)")
    plx, ply, nx, ny, _grid_type, source = deck.read("(2F10.2,4I5)")
    found.value("record length N", n, "")
    found.value("time step Δt", dt_ms / 1000.0, "s")
    if dt_ms > 0:
        found.value("Nyquist frequency 1/(2Δt)", 500.0 / dt_ms, "Hz")
    found.value("plate a × b", "%g × %g" % (plx, ply), "m")
    found.value("plate grid", "%d × %d elements" % (nx, ny), "")
    found.value("spectrum source", source, "")
    return found
