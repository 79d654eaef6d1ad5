"""The decks of a plan, written record by record through the package's one writer of the
record layouts, in the decks' units: mm, ms, kg/cm2, t/m3 and kgf with g = 9.8 m/s2 (a mass
of 1 kg weighs 1 kgf, a force of 9.8 N is 1 kgf, 1 kg/cm2 is 98000 Pa).

The record numbers in the comments are those of the deck pages in docs/decks/.
"""

import os
import shutil

from ..files.layout import DeckWriter
from . import sources
from .plan import G, THETA, Chain, edge_range

__all__ = ["chains", "write_chains", "MARKER", "kgf_per_cm2", "weight_kgf"]

MARKER = ".floormodel"          # a folder floormodel wrote, and may write again
EDGE_LABELS = {"x0": "X=0", "x1": "X=L", "y0": "Y=0", "y1": "Y=L"}
TITLE_WIDTH = 60


def kgf_per_cm2(pascal):
    """A modulus in the decks' kg/cm2: 1 kg/cm2 = 10000 kgf/m2 = 98000 Pa."""
    return pascal / (G * 1.0e4)


def weight_kgf(newton):
    """A force, stiffness or rigidity in the decks' kgf (kgf/m, ...): newtons / 9.8."""
    return newton / G


def _title(label, model):
    text = " ".join((label + " " + model.title).split())
    return text[:TITLE_WIDTH].rstrip()


# ----------------------------------------------------------------------------------------
# Parts shared by the two plate decks

def _boundary_lists(deck, grid, supports, codes, list_layout):
    """The four boundary lists: in-plane ranges ... HASIA, in-plane node lists ... HASIB,
    bending ranges ... HASIA, bending node lists ... HASIB.  Each supported edge is one range
    record with its own code; the nodes where two edges meet, and the ends of an edge, then
    get their combined codes by node-list records, which the programs apply after the
    ranges."""
    edges = [edge for edge in ("x0", "x1", "y0", "y1") if supports[edge] != "free"]
    for part in (0, 1):
        ranges = []
        after = {}
        for edge in edges:
            first, steps, last = edge_range(grid, edge)
            if part == 0:
                code = 1 if edge in ("x0", "x1") else 10
            else:
                code = 111 if supports[edge] == "clamped" else 100
            ranges.append((EDGE_LABELS[edge], first, steps, last, code))
            step = (last - first) // steps
            for node in range(first, last + 1, step):
                after[node] = code
        _labelled(deck, "(A5,4I5)", ranges, "HASIA", ("HASIA", 0, -1, 0, 0))
        listed = {}
        for node, both in sorted(codes.items()):
            if after.get(node) != both[part]:
                listed.setdefault(both[part], []).append(node)
        records = []
        for code, nodes in sorted(listed.items()):
            for k in range(0, len(nodes), 5):
                chunk = nodes[k:k + 5]
                records.append(("ENDS", len(chunk)) + tuple(chunk + [0] * (5 - len(chunk)))
                               + (code,))
        _labelled(deck, list_layout, records, "HASIB", ("HASIB", 0, 0, 0, 0, 0, 0, 0))


def _labelled(deck, layout, records, label, empty):
    """A list ended by the record labelled `label`: that record carries data too; a list with
    nothing to say is its labelled record alone, naming no node."""
    if not records:
        deck.write(layout, *empty)
        return
    for record in records[:-1]:
        deck.write(layout, *record)
    deck.write(layout, label, *records[-1][1:])


def _rib_nodes(grid, rib, line):
    """(first node, segments, last node) of a rib along its grid line."""
    if rib.along == "x":
        return grid.node(1, line), grid.nx, grid.node(grid.nx + 1, line)
    return grid.node(line, 1), grid.ny, grid.node(line, grid.ny + 1)


def _ribs(deck, plan, beam_layout, slab_field):
    for rib, line in zip(plan.model.slab.ribs, plan.rib_lines):
        first, segments, last = _rib_nodes(plan.grid, rib, line)
        head = (kgf_per_cm2(rib.youngs_modulus), rib.density / 1000.0,
                weight_kgf(rib.torsional_rigidity) * 1.0e4, 1, first, segments, last)
        deck.write(beam_layout, *(head + slab_field))
        deck.write("(3F10.1)", rib.width * 1000.0, rib.depth * 1000.0, rib.offset * 1000.0)


def _point_records(items, per_record):
    """[(value, [nodes])] grouped: one value, up to `per_record` nodes a record."""
    grouped = {}
    for value, node in items:
        grouped.setdefault(value, []).append(node)
    records = []
    for value, nodes in grouped.items():
        for k in range(0, len(nodes), per_record):
            records.append((value, nodes[k:k + per_record]))
    return records


def _masses_and_springs(plan, with_screed_mass):
    """(mass records, spring records) as [(weight kgf or stiffness kgf/m, nodes)]."""
    model = plan.model
    masses = [(item.value, pos.node) for item, pos in zip(model.slab.masses, plan.masses)]
    if with_screed_mass:
        masses.extend(_screed_masses(plan))
    springs = [(weight_kgf(item.value), pos.node)
               for item, pos in zip(model.slab.springs, plan.springs)]
    return masses, springs


def _screed_masses(plan):
    """The screed lumped at the nodes it covers: rho t times each node's share of the area,
    in kg, which the decks take as its weight in kgf."""
    screed = plan.model.screed
    grid = plan.grid
    i0, j0, i1, j1 = plan.screed_lines
    per_area = screed.density * screed.thickness
    found = []
    for i in range(i0, i1 + 1):
        wx = grid.dx / (2.0 if i in (i0, i1) else 1.0)
        for j in range(j0, j1 + 1):
            wy = grid.dy / (2.0 if j in (j0, j1) else 1.0)
            found.append((per_area * wx * wy, grid.node(i, j)))
    return found


# ----------------------------------------------------------------------------------------
# eigen-d.txt

def eigen_deck(plan, title):
    model = plan.model
    slab = model.slab
    grid = plan.grid
    masses, springs = _masses_and_springs(plan, model.screed is not None)
    mass_records = _point_records(masses, 11)
    spring_records = _point_records(springs, 11)
    deck = DeckWriter("eigen-d.txt")
    deck.title(title)
    deck.write("(E10.3,3F10.3,6I5)", kgf_per_cm2(slab.youngs_modulus), slab.poisson,
               slab.density / 1000.0, slab.thickness * 1000.0, plan.q, 1, 0, len(slab.ribs),
               len(mass_records), len(spring_records))
    deck.write("(2F10.3,2I5,F10.3,I5)", slab.length_x * 1000.0, slab.length_y * 1000.0,
               grid.nx, grid.ny, 0.001, 1)
    deck.write("(2I5)", 9999, 0)
    _ribs(deck, plan, "(E10.3,F10.1,E10.3,4I5)", ())
    _boundary_lists(deck, grid, slab.supports, plan.codes, "(A5,TR3,I2,6I5)")
    for value, nodes in mass_records + spring_records:
        deck.write("(F10.3,12I5)", value, len(nodes), *nodes)
    return deck


# ----------------------------------------------------------------------------------------
# respn-d.txt

def respn_deck(plan, title, source, position, work_mode, bare):
    """The transient deck of one source at one position: accelerations (work-file mode 1)
    for the room, velocities (2) for the radiated power, or none (0); wave0.txt at the
    vibration points."""
    model = plan.model
    slab = model.slab
    grid = plan.grid
    screed = None if bare else model.screed
    power = work_mode == 2
    dt_ms = plan.power_dt_ms if power else plan.sound_dt_ms
    steps = plan.power_samples if power else plan.sound_steps
    outputs = [] if power else [p.node for p in plan.vibration]
    masses, springs = _masses_and_springs(plan, False)
    mass_records = _point_records(masses, 10)
    spring_records = _point_records(springs, 10)
    deck = DeckWriter("respn-d.txt")
    deck.title(title)
    # record 2: section mode 1 (one material), equal widths, the screed as the upper slab,
    # the whole lower slab as the output region, its responses (upper response 0)
    deck.write("(14I5)", 1, 0, 1 if screed else 0, len(slab.ribs), 0, work_mode,
               1 if outputs else 0, len(mass_records), len(spring_records), 0, 0, 0, 0, 0)
    deck.write("(E10.3,3F10.2)", kgf_per_cm2(slab.youngs_modulus), slab.poisson,
               slab.density / 1000.0, slab.thickness * 1000.0)
    if screed:
        deck.write("(E10.3,3F10.2)", kgf_per_cm2(screed.youngs_modulus), screed.poisson,
                   screed.density / 1000.0, screed.thickness * 1000.0)
    deck.write("(2F10.1,2I5)", slab.length_x * 1000.0, slab.length_y * 1000.0, grid.nx,
               grid.ny)
    deck.write("(5F10.3)", plan.alpha, plan.beta, plan.alpha if screed else 0.0,
               plan.beta if screed else 0.0, plan.gamma if screed else 0.0)
    on_screed = False
    if screed:
        i0, j0, i1, j1 = plan.screed_lines
        corners = (grid.node(i0, j0), grid.node(i0, j1), grid.node(i1, j0), grid.node(i1, j1))
        deck.write("(7I5)", *corners, i1 - i0, j1 - j0, 0)
        springs_per_area = weight_kgf(screed.dynamic_stiffness)
        cover = [("", grid.element(i, j0), j1 - 1 - j0, grid.element(i, j1 - 1),
                  springs_per_area) for i in range(i0, i1)]
        _labelled(deck, "(A5,3I5,E10.3)", cover, "OWARI", None)
        upper = [("", grid.node(i, j0), j1 - j0, grid.node(i, j1)) for i in range(i0, i1 + 1)]
        _labelled(deck, "(A5,3I5)", upper, "OWARI", None)
        i, j = grid.lines(position.node)
        on_screed = i0 <= i <= i1 and j0 <= j <= j1
    _ribs(deck, plan, "(E10.3,F10.1,E10.3,5I5)", (0,))
    deck.write("(2F10.2,2I5,6I5)", THETA, dt_ms, steps, 1, len(outputs),
               *(outputs + [0] * (5 - len(outputs))))
    slab_of_force = 1 if on_screed else 0
    if source.kind == "half-sine":
        deck.write("(4I5,4I5)", 1, 0, 0, 0, slab_of_force, 0, 0, 0)
        duration_ms = source.duration * 1000.0
        period_ms = 2.0 * steps * dt_ms + duration_ms
        deck.write("(3F10.2,I5)", duration_ms, weight_kgf(source.peak), period_ms, 1)
        deck.write("(2F10.2,I5)", 0.0, duration_ms, position.node)
    else:
        # A tabulated pulse as one segment of a moving group that stands at one node: its
        # values last as long as the pulse, whatever the number of steps.
        values = [float("%.7g" % weight_kgf(f))
                  for f in sources.tabulate(plan.pulses[source.number], dt_ms / 1000.0)]
        peak = max(abs(v) for v in values)
        deck.write("(4I5,4I5)", 0, 0, 1, 0, 0, 0, slab_of_force, 0)
        deck.write("(F10.2,I5,I5)", peak, 0, 1)
        deck.write("(2I5,I5)", 0, len(values), position.node)
        deck.write("(7F10.2)", *values)
    _boundary_lists(deck, grid, slab.supports, plan.codes, "(A5,I5,6I5)")
    if screed:
        # The floating screed held in-plane at two opposite corners, so that it cannot slide
        # or turn; in w it rests on its springs alone.
        _labelled(deck, "(A5,4I5)", [], "HASIA", ("HASIA", 0, -1, 0, 0))
        deck.write("(A5,I5,6I5)", "HASIB", 2, corners[0], corners[3], 0, 0, 0, 11)
        _labelled(deck, "(A5,4I5)", [], "HASIA", ("HASIA", 0, -1, 0, 0))
        _labelled(deck, "(A5,I5,6I5)", [], "HASIB", ("HASIB", 0, 0, 0, 0, 0, 0, 0))
    for value, nodes in mass_records:
        deck.write("(F10.3,12I5)", value, 0, len(nodes), *nodes)
    for value, nodes in spring_records:
        deck.write("(E10.3,12I5)", value, 0, len(nodes), *nodes)
    return deck


# ----------------------------------------------------------------------------------------
# sound-d.txt and rad-d.txt

def sound_deck(plan, title):
    """The room below: its plan at origin (a, b) in the slab's coordinates; the room
    program's x runs from the wall at x = a + lx towards x = a."""
    model = plan.model
    room = model.room
    grid = plan.grid
    a, b = room.origin
    deck = DeckWriter("sound-d.txt")
    deck.title(title)
    deck.write("(2I5,F10.3,2I5)", plan.samples, plan.samples // 2, plan.sound_dt_ms, 0, 1)
    deck.write("(3F10.2)", room.length_x, room.length_y, room.height)
    deck.write("(4F10.2,2I5)", grid.length_x, grid.length_y, -a, -b, grid.nx, grid.ny)
    deck.write("(4I5)", len(plan.room_points), *plan.room_modes)
    for x, y, z in plan.room_points:
        deck.write("(3F10.3)", a + room.length_x - x, y - b, z)
    deck.write("(4E10.3)", plan.conductance, 0.0, 0.0, 0.0)
    return deck


def rad_deck(plan, title):
    grid = plan.grid
    deck = DeckWriter("rad-d.txt")
    deck.title(title)
    deck.write("(I5,F10.3)", plan.power_samples, plan.power_dt_ms)
    deck.write("(2F10.2,4I5)", grid.length_x, grid.length_y, grid.nx, grid.ny, 0, 0)
    return deck


# ----------------------------------------------------------------------------------------
# The chains

def _program(plan, name, *options):
    if plan.model.analysis.precision == 64:
        options = options + ("--precision", "64")
    return (name, list(options))


SHORT_KINDS = {"rubber-ball": "BALL", "bang-machine": "BANG", "heel-drop": "HEEL",
               "half-sine": "SINE", "table": "TABLE"}


def _position_label(source, number):
    """The start of a chain's titles: the source's kind, number and position, short, so that
    the model's title (a study variant's values first) has the rest of the 60 characters."""
    return "%s S%dP%d" % (SHORT_KINDS[source.kind], source.number, number)


def chains(plan):
    """Every chain of the plan, with its decks."""
    model = plan.model
    analysis = model.analysis
    found = []
    if analysis.modes:
        title = _title("MODES", model)
        found.append(Chain("modes", "modes", title,
                           {"eigen-d.txt": eigen_deck(plan, title)},
                           [_program(plan, "platemodes")]))
    variants = [False] + ([True] if analysis.without_screed else [])
    for source, positions in zip(model.sources, plan.positions):
        for number, position in enumerate(positions, 1):
            stem = "s%d-%s-p%d" % (source.number, source.kind, number)
            label = _position_label(source, number)
            for bare in variants:
                suffix = "-bare" if bare else ""
                tag = " BARE" if bare else ""
                if analysis.impact or analysis.vibration:
                    title = _title(label + tag, model)
                    decks = {"respn-d.txt": respn_deck(plan, title, source, position,
                                                       1 if analysis.impact else 0, bare)}
                    steps = [_program(plan, "platetrans")]
                    if analysis.impact:
                        decks["sound-d.txt"] = sound_deck(plan, title)
                        steps.append(_program(plan, "roomspl", "--histories"))
                    steps.append(("floorrate", ["--no-plots"]))
                    found.append(Chain(stem + suffix, "sound", title, decks, steps, source,
                                       number, bare))
                if analysis.power:
                    title = _title(label + " POWER" + tag, model)
                    decks = {"respn-d.txt": respn_deck(plan, title, source, position, 2, bare),
                             "rad-d.txt": rad_deck(plan, title)}
                    found.append(Chain(stem + "-power" + suffix, "power", title, decks,
                                       [_program(plan, "platetrans"),
                                        _program(plan, "panelpwl")], source, number, bare))
    return found


def write_chains(found, directory):
    """Writes every chain's folder under `directory`: its decks, the file `programs` (the
    steps, one a line, as the examples hold them) and the marker of a folder floormodel wrote.
    A folder of that name that floormodel did not write is refused (OSError)."""
    os.makedirs(directory, exist_ok=True)
    for chain in found:
        folder = os.path.join(directory, chain.folder)
        if os.path.lexists(folder):
            if not os.path.isfile(os.path.join(folder, MARKER)) or os.path.islink(folder):
                raise FileExistsError(
                    "%s exists and was not written by floormodel: write into another folder"
                    % folder)
            shutil.rmtree(folder)
        os.makedirs(folder)
        for name, deck in chain.decks.items():
            with open(os.path.join(folder, name), "w", encoding="ascii") as handle:
                handle.write(deck.text())
        with open(os.path.join(folder, "programs"), "w", encoding="ascii") as handle:
            handle.write("".join(" ".join([command] + options) + "\n"
                                 for command, options in chain.steps))
        with open(os.path.join(folder, MARKER), "w", encoding="ascii") as handle:
            handle.write(chain.title + "\n")
