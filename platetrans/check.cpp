// platetrans --check: reads respn-d.txt as a run does and lists what it understood, in the
// deck's units and in SI side by side; opens no report, wave0.txt or accwork0.
#include <array>
#include <string>
#include <vector>

#include "accwork.hpp"
#include "real.hpp"
#include "constants.hpp"
#include "deckcheck.hpp"
#include "rounding.hpp"
#include "run.hpp"

namespace platetrans::inline FLOOR_REAL_SPACE {

namespace {

using records::shown;
using records::sideBySide;
using records::understood;
using records::understoodHeading;

std::string mm(real metres) { return records::lengthMm(metres); }
// Takes seconds, the unit the study holds, and works back to the deck's milliseconds: 0.005 s is
// shown as 5 ms beside 0.005 s.
std::string ms(real seconds) { return sideBySide(seconds * 1000.0_r, "ms", seconds, "s"); }
using records::densityTm3;
using records::forceKgf;
using records::modulusKgCm2;
// Nonzero values other than 1 are listed as on too, so a flag of 2 reads "on".
std::string flag(int value) { return value != 0 ? "on" : "off"; }

// The sizes are divisions, not nodes: a rectangle of 4 x 3 divisions covers 5 x 4 nodes, counted
// from its first node.
std::string rectangle(const Rectangle& r) {
  return "first node " + std::to_string(r.first) + ", " + std::to_string(r.rx) + " x " + std::to_string(r.ry) +
         " divisions";
}

// Runs right after the control block, when the rest of the model is still unread, so it may use
// the title and the control values alone. The words in parentheses follow the tests of the reader:
// section mode 1 means one material, spacing mode 1 means width groups, and other values take the
// second meaning.
void listControl(const Study& s) {
  const Control& c = s.model.control;
  understoodHeading("respn-d.txt, as platetrans reads it");
  understood("title " + records::quotedTitle(s.title));
  understoodHeading("control");
  understood("section mode " + std::to_string(c.sectionMode) + (c.sectionMode == 1 ? " (one material)" : " (section types)") +
             ", spacing mode " + std::to_string(c.spacingMode) + (c.spacingMode == 1 ? " (groups)" : " (uniform)") +
             ", upper slab " + flag(c.upperSlab) + ", beams " + std::to_string(c.beamCount));
  // Mode 0 writes no file and mode 2 means velocities; the remaining values are listed as
  // accelerations.
  const char* work = c.workFileMode == 0 ? "none" : c.workFileMode == 2 ? "velocities (m/s) for panelpwl"
                                                                        : "accelerations (m/s2) for roomspl";
  understood("work file accwork0: mode " + std::to_string(c.workFileMode) + ", " + work + "; wave0.txt " +
             flag(c.waveFile) + "; output region record " + flag(c.regionGiven));
  understood("point-mass records " + std::to_string(c.massCount) + ", point-spring records " +
             std::to_string(c.springCount) + ", dashpot records " + std::to_string(c.dashpotCount) +
             ", connection list " + flag(c.connectionList) + ", upper response " + flag(c.upperResponse) +
             ", lower slab matrices " + (c.omitLower != 0 ? "left out" : "formed") + ", upper slab matrices " +
             (c.omitUpper != 0 ? "left out" : "formed"));
}

// The density comes from densityRead, the t/m3 of the deck, because m.density has already been
// divided by gravity. A deck value of 2.4 is listed as 2.4 t/m3 and 2400 kg/m3.
void listMaterial(const char* name, const SlabMaterial& m) {
  understood(std::string(name) + ": E " + modulusKgCm2(m.modulus) + ", Poisson's ratio " + shown(m.poisson) +
             ", density " + sideBySide(m.densityRead, "t/m3", m.densityRead * 1000.0_r, "kg/m3") + ", thickness " +
             mm(m.thickness));
}

// Both materials belong to this block: readLowerSlab reads the upper one straight after the lower
// one, well before the rectangle of the upper slab is known.
void listSlabs(const TwoSlabModel& m) {
  understoodHeading("materials");
  listMaterial("lower slab", m.lower);
  if (m.hasUpper) listMaterial("upper slab", m.upperMaterial);
  const Damping& d = m.damping;
  understood("damping: lower alpha " + shown(d.alphaLower) + " beta " + shown(d.betaLower) + ", upper alpha " +
             shown(d.alphaUpper) + " beta " + shown(d.betaUpper) + ", spring factor " + shown(d.springFactor));
  const platecore::PlateGrid& g = m.grid;
  understoodHeading("grid");
  understood("X-division " + std::to_string(g.nx) + ", Y-division " + std::to_string(g.ny) + ": " +
             std::to_string(g.elements()) + " elements, " + std::to_string(g.nodes()) + " lower nodes");
  // These are the lengths of the deck, which the grid does not use when the spacing comes from
  // width groups; the sums of the columns and rows below can then differ from them.
  understood("X-length " + mm(m.xLength) + ", Y-length " + mm(m.yLength) + " (as read)");
  std::vector<std::string> columns, rows;
  // Elements are numbered down one column after another, so column i starts at element (i - 1) *
  // ny + 1. With ny = 3 the second column starts at element 4, and its width stands for the whole
  // column.
  for (int i = 1; i <= g.nx; ++i) columns.push_back("width " + mm(at(g.dx, (i - 1) * g.ny + 1)));
  // Elements 1 to ny make up the first column, so their heights are the heights of the rows.
  for (int j = 1; j <= g.ny; ++j) rows.push_back("height " + mm(at(g.dy, j)));
  records::understoodRuns("element columns", columns);
  records::understoodRuns("element rows", rows);
}

// The reader announces this block for a deck with one slab as well, hence the early return.
void listUpperSlab(const TwoSlabModel& m) {
  if (!m.hasUpper) return;
  understoodHeading("upper slab");
  understood("rectangle: " + rectangle(m.upperRectangle) + ", combined nodes " + std::to_string(m.numbering.nodes));
  std::vector<std::string> cover;
  // One entry is pushed for each element, an empty one where there is no cover, so that the
  // position in the list stays the element number less one.
  for (int e = 1; e <= m.elements(); ++e)
    cover.push_back(at(m.covered, e) != 0 ? "springs " + shown(at(m.coverStiffness, e)) + " kgf/m per m2 = " +
                                                shown(at(m.coverStiffness, e) * records::kNewtonPerKgfIn<real>) + " N/m per m2"
                                          : std::string());
  records::understoodRuns("covered elements", cover);
  // Stiffnesses stay in kgf/m in the model, as the deck gives them; the newtons are worked out for
  // the listing alone.
  for (const PointSpring& p : m.pointSprings)
    understood("point spring at node " + std::to_string(p.node) + ": " + shown(p.stiffness) + " kgf/m = " +
               shown(p.stiffness * records::kNewtonPerKgfIn<real>) + " N/m");
  for (const Connection& c : m.connections)
    understood("connection at node " + std::to_string(c.node) + ": codes " + std::to_string(c.inPlaneCode) + " " +
               std::to_string(c.bendingCode));
}

// With section mode 1 the elements share the single layer that readSections builds from the lower
// slab's material, and that material is already listed.
void listSections(const TwoSlabModel& m) {
  if (m.control.sectionMode != 1) records::understoodSections(m.sections);
}

void listBeams(const TwoSlabModel& m) {
  records::understoodBeams(m.beams, [](const Beam& beam) { return std::string(beam.upper() ? " (upper slab)" : " (lower slab)"); });
}

void listTime(const TimeControl& t) {
  understoodHeading("time integration");
  // The total duration is the pitch in seconds times the steps: 5 ms over 200 steps gives 1000 ms,
  // or 1 s.
  understood("theta " + shown(t.theta) + ", time pitch " + sideBySide(t.pitchMs, "ms", t.pitch, "s") + ", " +
             std::to_string(t.steps) + " steps (" + ms(t.pitch * static_cast<real>(t.steps)) +
             "), statistics from step " + std::to_string(t.firstStep));
  std::string points;
  for (const int n : t.points) points += " " + std::to_string(n);
  // P is the count as read, while the nodes are those the reader kept. When P is above the
  // capacity of the record one node alone is kept, so P can exceed the number of nodes named.
  understood("output points: P = " + std::to_string(t.pointCount) + ", wave0.txt writes" +
             (t.points.empty() ? std::string(" three zeros") : " node" + std::string(t.points.size() > 1 ? "s" : "") + points));
}

// The groups hold their targets as degrees of freedom, so the node numbers have to come from
// `uses`, which the reader collects while it reads the forces. A deck without forces prints no
// heading.
void listForces(const Study& s, const std::vector<DeckReader::ForceUse>& uses) {
  const ForceSet& f = s.forces;
  if (uses.empty() && f.pulse.empty() && f.sine.empty() && f.moving.empty() && f.tabulated.empty()) return;
  understoodHeading("forces");
  // Finds nodes by comparing the group's name as text. The names formed below must therefore stay
  // spelled exactly as readForces spells them for noteForce, for example "pulse group 1";
  // otherwise the listing says "none".
  auto nodesOf = [&](const std::string& group) {
    std::string text;
    for (const DeckReader::ForceUse& u : uses)
      if (u.group == group) text += " " + std::to_string(u.node);
    return text.empty() ? std::string(" none") : text;
  };
  const char* slabs[4];
  // The four kinds stand in the order pulse, sine, moving, tabulated. The upper slab is named
  // under the same condition by which forceTarget picks it: the flag of the kind is set and there
  // is an upper slab.
  for (std::size_t k = 0; k < 4; ++k) slabs[k] = f.slab[k] != 0 && s.model.hasUpper ? "upper slab" : "lower slab";
  for (std::size_t g = 0; g < f.pulse.size(); ++g) {
    const PulseGroup& p = f.pulse[g];
    const std::string name = "pulse group " + std::to_string(g + 1);
    // The times were turned into seconds by the reader, so ms() gets the unit it expects.
    understood(name + " (" + slabs[0] + "): half sines of " + ms(p.duration) + " every " + ms(p.period) +
               ", peak " + forceKgf(p.amplitude) + ", nodes" + nodesOf(name));
    for (const PulsePoint& point : p.points)
      understood("  window " + ms(point.start) + " to " + ms(point.end));
  }
  for (std::size_t g = 0; g < f.sine.size(); ++g) {
    const SineGroup& p = f.sine[g];
    const std::string name = "sine group " + std::to_string(g + 1);
    understood(name + " (" + slabs[1] + "): period " + ms(p.period) + ", phase " + shown(p.phase) + " rad, peak " +
               forceKgf(p.amplitude) + ", nodes" + nodesOf(name));
  }
  for (std::size_t g = 0; g < f.moving.size(); ++g) {
    const MovingGroup& p = f.moving[g];
    const std::string name = "moving group " + std::to_string(g + 1);
    std::string segments;
    for (const MovingSegment& m : p.segments)
      segments += " steps " + std::to_string(m.firstStep) + "-" + std::to_string(m.lastStep) + ";";
    // The number of values is the sum of last step less first step over the segments. A nonzero
    // normalisation scales them to an RMS of the amplitude, zero to a peak.
    understood(name + " (" + slabs[2] + "): " + std::to_string(p.values.size()) + " values scaled to " +
               (p.normalisation != 0 ? "an RMS of " : "a peak of ") + forceKgf(p.amplitude) + ", nodes" + nodesOf(name) +
               ", segments" + segments);
  }
  for (std::size_t g = 0; g < f.tabulated.size(); ++g) {
    const TabulatedGroup& p = f.tabulated[g];
    const std::string name = "tabulated group " + std::to_string(g + 1);
    understood(name + " (" + slabs[3] + "): " + std::to_string(p.values.size()) + " values (one a step) scaled to " +
               (p.normalisation != 0 ? "an RMS of " : "a peak of ") + forceKgf(p.amplitude) + ", nodes" + nodesOf(name));
  }
}

// Needs the settled equations. Both passes go through the lower node numbers, since upper nodes
// are named in the deck by the lower node beneath them; the numbering turns each into its combined
// node.
void listSupports(const TwoSlabModel& m) {
  for (int side = 0; side < (m.hasUpper ? 2 : 1); ++side) {
    understoodHeading(side == 0 ? "supports per node (lower slab)" : "supports per node (upper slab)");
    std::vector<std::string> text;
    for (int n = 1; n <= m.lowerNodes(); ++n) {
      const int node = side == 0 ? at(m.numbering.lower, n) : at(m.numbering.upper, n);
      // A zero means that this lower node carries no upper node. The empty entry keeps the
      // following nodes at their own positions.
      if (node == 0) {
        text.emplace_back();
        continue;
      }
      std::array<int, 5> flags{};
      // Degrees count from 1 and the array from 0, so degree c lands in flags[c - 1].
      for (int c = 1; c <= 5; ++c) flags[static_cast<std::size_t>(c - 1)] = at(m.physical, degreeOf(node, c));
      text.push_back(records::heldDegrees(flags));
    }
    records::understoodRuns("nodes", text);
  }
  understood(std::to_string(m.equations.solved.size()) + " solved equations, " +
             std::to_string(m.equations.reported.size()) + " reported");
}

void listRegion(const TwoSlabModel& m) {
  understoodHeading("output region");
  // The size of the region map is the number of values in one record: a region of 4 x 3 divisions
  // has 5 x 4 = 20 nodes.
  understood(rectangle(m.region) + ": " + std::to_string(m.maps.region.size()) + " nodes a record of accwork0" +
             (m.control.workFileMode == 0 ? " (not written)" : ""));
}

void listPointRecords(const TwoSlabModel& m) {
  struct Kind {
    const std::vector<PointRecord>* records;
    const char* name;
  };
  const Kind kinds[3] = {{&m.masses, "point mass"}, {&m.springs, "point spring"}, {&m.dashpots, "dashpot"}};
  for (const Kind& k : kinds) {
    for (const PointRecord& r : *k.records) {
      std::string nodes;
      for (const int n : r.nodes) nodes += " " + std::to_string(n);
      std::string value;
      // The address of the list tells the kinds apart, because the three share one record type but
      // not one unit.
      if (k.records == &m.masses) {
        // The reader stored the weight divided by gravity, and the product restores it. A weight
        // in kgf and its mass in kg are the same number, so one value serves both: 100 kgf is 100
        // kg.
        const real weight = r.value * physics::kGravity<real>;
        value = "weight " + forceKgf(weight) + " (mass " + shown(weight) + " kg)";
      } else if (k.records == &m.springs) {
        value = shown(r.value) + " kgf/m = " + shown(r.value * records::kNewtonPerKgfIn<real>) + " N/m";
      } else {
        value = shown(r.value) + " kgf.s/m = " + shown(r.value * records::kNewtonPerKgfIn<real>) + " N.s/m";
      }
      understood(std::string(k.name) + " " + value + " on w of" + (r.slab == 1 ? " upper" : "") + " nodes" + nodes);
    }
  }
}

}  // namespace

// Drives the whole listing from the callback of readStudy. A block is listed as soon as it has
// been read, so when a later record is refused the blocks before it have already been printed.
void checkPlatetrans() {
  records::InputFile deck(2, "respn-d.txt");
  // The echo is formed as the run forms it, and dropped; so are the per-step files.
  records::OutputFile report(3, "respn-r.txt", frame::OnFailure::keepWritten, records::Destination::nowhere);
  // The reader writes its boundary echo to this report as well, so the heading goes in before
  // reading starts.
  writeHeading(report);

  // The reader fills this study by reference and the callback reads the same object, so a case may
  // use only what its own block and earlier ones have filled.
  Study study;
  TwoSlabModel& model = study.model;
  DeckReader reader(deck, report, study);
  StepFiles files;
  readStudy(reader, [&](DeckBlock block) {
    switch (block) {
      case DeckBlock::control:
        listControl(study);
        // Which step files there are depends on the control values, so opening them has to wait
        // for this block.
        files.open(model.control, records::Destination::nowhere);
        break;
      case DeckBlock::lowerSlab: listSlabs(model); break;
      case DeckBlock::upperSlab: listUpperSlab(model); break;
      case DeckBlock::sections: listSections(model); break;
      case DeckBlock::beams: listBeams(model); break;
      case DeckBlock::timeControl:
        listTime(study.time);
        // The first block at which grid, sections, beams, theta and pitch are all known. The
        // constants take the pitch in seconds, while the data list below takes it in milliseconds.
        warnOfFineGrid(model, wilsonConstants(study.time.theta, study.time.pitch));
        writeInputDataList(report, study.title, model, study.time.pitchMs, study.time.steps);
        break;
      case DeckBlock::forces: listForces(study, reader.forceUses()); break;
      case DeckBlock::boundaries:
        // Supports and region share this block because readBoundaries ends by settling the
        // equations, and both listings read what depends on them.
        listSupports(model);
        listRegion(model);
        break;
      case DeckBlock::points: listPointRecords(model); break;
    }
  });
}

}  // namespace platetrans::inline FLOOR_REAL_SPACE
