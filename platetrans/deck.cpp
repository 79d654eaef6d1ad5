/*
 * Reads the transient deck record by record into the study, turns mm, ms and kg/cm2 into metres,
 * seconds and kgf/m2, and refuses bad values with the line they stand on. readStudy fixes the
 * order: control values decide which later records exist, the divisions of the grid bound node and
 * element numbers, and the combined numbering must stand before beams, forces and supports refer
 * to it. Reading the boundaries settles the equations. Lines and force nodes are remembered on the
 * way, because the closing warnings about restrained nodes and rigid motion need the finished
 * model.
 */
#include "deck.hpp"
#include "real.hpp"

#include <algorithm>
#include <string>

#include "capacities.hpp"
#include "constants.hpp"
#include "deckcheck.hpp"
#include "integration.hpp"

namespace platetrans::inline FLOOR_REAL_SPACE {

namespace {

// Turns a weight in kgf into a mass in kgf.s2/m, the mass unit that goes with metres, seconds and
// kgf.
constexpr real kGravity = physics::kGravity<real>;

// Deck units to the gravitational metre system.
real fromMillimetres(real v) { return v / 1000.0_r; }
real fromMilliseconds(real v) { return v / 1000.0_r; }
// A square metre has 10^4 cm2, so 2.1e5 kg/cm2 becomes 2.1e9 kgf/m2.
real fromKgPerCm2(real v) { return v * 10000.0_r; }
// For a rigidity, force times area, the factor goes the other way: 5.0e6 kg.cm2 becomes 500
// kgf.m2.
real fromKgCm2(real v) { return v / 10000.0_r; }
// 2.4 t/m3 is 2400 kgf of weight per m3, and dividing by gravity gives about 245 kgf.s2/m4.
real massDensity(real tonnesPerM3) { return tonnesPerM3 * 1000.0_r / kGravity; }

std::string upTo(int limit) { return std::to_string(limit); }
// Both ends are allowed values; between(0, 20) gives "0 to 20".
std::string between(int lo, int hi) { return std::to_string(lo) + " to " + std::to_string(hi); }

// The keyword fills the label of five characters completely. The record that bears it is the last
// of its list but still carries data, so the loops test it after applying the record.
bool endsList(const records::Text<5>& label, std::string_view keyword) { return label == keyword; }

// Keeps the density twice, as mass density for the matrices and as read for the listing. The
// thickness is not checked here, because it may be zero for a slab whose matrices are left out,
// which the caller knows.
SlabMaterial readMaterial(records::InputFile& deck) {
  real modulus = 0.0_r, poisson = 0.0_r, density = 0.0_r, thickness = 0.0_r;
  deck.read("(E10.3,3F10.2)", modulus, poisson, density, thickness);
  SlabMaterial m;
  m.modulus = fromKgPerCm2(modulus);
  m.poisson = poisson;
  m.density = massDensity(density);
  m.densityRead = density;
  m.thickness = fromMillimetres(thickness);
  return m;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Diagnostics

void DeckReader::reject(std::size_t value, std::string_view field, long long got, std::string_view limit) {
  // `value` is the position, counted from 0, in the record just read, and the deck turns it into a
  // line. It has to be called before the next read, or the position would refer to another record.
  records::rejectValue(deck_, deck_.lineOfValue(value), field, got, limit);
}

void DeckReader::rejectReal(std::size_t value, std::string_view field, real got, std::string_view limit) {
  records::rejectReal(deck_, deck_.lineOfValue(value), field, got, limit);
}

// Zero and the capacity itself pass. Counts are later cast to unsigned sizes or used to index
// fixed arrays, so a negative or too large one has to stop here.
void DeckReader::checkCount(std::size_t value, std::string_view field, int got, int capacity) {
  if (got < 0 || got > capacity) reject(value, field, got, between(0, capacity));
}

// Node numbers start at 1 and follow the lower slab, also where an upper node is meant. Callers
// index lists by the number once it has passed.
void DeckReader::checkNode(std::size_t value, std::string_view field, int node) {
  if (node < 1 || node > m_.lowerNodes()) reject(value, field, node, between(1, m_.lowerNodes()));
}

void DeckReader::checkUpperNode(std::size_t value, std::string_view field, int node) {
  // The range comes first, since the next test looks the node up in carriesUpper. That list is
  // sized by readUpperSlab, so this check has no use before it.
  checkNode(value, field, node);
  if (!m_.hasUpper || at(m_.carriesUpper, node) == 0)
    reject(value, field, node, "a node that carries an upper node");
}

void DeckReader::checkPositive(std::size_t value, std::string_view field, real got) {
  // Written as a negation so that a NaN, for which the comparison is false, is refused too.
  if (!(got > 0.0_r)) rejectReal(value, field, got, "above 0");
}

// Places the first node in the grid and checks that the rectangle ends inside it. Nodes run down
// columns of ny + 1: with ny = 3, node 6 lies in column 5 / 4 + 1 = 2 and row 5 % 4 + 1 = 2. In a
// grid with nx = 4 it leaves room for 4 + 1 - 2 = 3 divisions in X. A size of zero passes.
void DeckReader::checkInGrid(std::size_t value, std::string_view field, const Rectangle& r) {
  checkNode(value, std::string(field) + " first node", r.first);
  const int ny = m_.grid.ny;
  const int column = (r.first - 1) / (ny + 1) + 1;
  const int row = (r.first - 1) % (ny + 1) + 1;
  if (r.rx < 0 || column + r.rx > m_.grid.nx + 1)
    reject(value, std::string(field) + " X-division", r.rx, between(0, m_.grid.nx + 1 - column));
  if (r.ry < 0 || row + r.ry > ny + 1)
    reject(value, std::string(field) + " Y-division", r.ry, between(0, ny + 1 - row));
}

// ---------------------------------------------------------------------------------------------
// Records 1 and 2

void DeckReader::readTitleAndControl() {
  records::warnLongTitle(deck_);
  deck_.read("(12A5)", s_.title);
  // The index in this array is also the position that the checks below pass on: the beam count is
  // f[3] and is checked as value 3.
  std::array<int, 14> f{};
  deck_.read("(14I5)", f);
  Control& c = m_.control;
  c.sectionMode = f[0];
  c.spacingMode = f[1];
  c.upperSlab = f[2];
  c.beamCount = f[3];
  c.regionGiven = f[4];
  c.workFileMode = f[5];
  c.waveFile = f[6];
  c.massCount = f[7];
  c.springCount = f[8];
  c.dashpotCount = f[9];
  c.connectionList = f[10];
  c.upperResponse = f[11];
  c.omitLower = f[12];
  c.omitUpper = f[13];
  // Later code compares the flag with 1, and the two checks of dependent flags below do so too, so
  // a value other than 0 and 1 has no meaning.
  if (c.upperSlab != 0 && c.upperSlab != 1) reject(2, "upper slab", c.upperSlab, "0 or 1");
  checkCount(3, "number of beams", c.beamCount, kBeamCapacity);
  checkCount(7, "number of point masses", c.massCount, kListEntryCapacity);
  checkCount(8, "number of point springs", c.springCount, kListEntryCapacity);
  checkCount(9, "number of dashpots", c.dashpotCount, kListEntryCapacity);
  if (c.upperResponse != 0 && c.upperResponse != 1) reject(11, "upper response", c.upperResponse, "0 or 1");
  // Upper responses and connections refer to upper nodes, so both are refused when no upper slab
  // is asked for. Later code can then rely on the slab when either flag is set.
  if (c.upperResponse == 1 && c.upperSlab != 1) reject(11, "upper response", c.upperResponse, "0 without an upper slab");
  if (c.connectionList != 0 && c.upperSlab != 1)
    reject(10, "connection list", c.connectionList, "0 without an upper slab");
  m_.hasUpper = c.upperSlab == 1;
}

// ---------------------------------------------------------------------------------------------
// Records 3 to 8

void DeckReader::readWidthGroups(std::string_view field, int capacity, int divisions, std::vector<int>& counts,
                                 std::vector<real>& widths) {
  const std::string name(field);
  records::SpacingGroupsOf<real> groups = records::readSpacingGroups<real>(
      deck_, {name + " groups", name + " group count", name + " group width", name + "-division"}, capacity,
      divisions);
  counts = groups.counts;
  widths = groups.sizes;
  // Sizes alone change unit; the counts are numbers of columns or rows and stay as read.
  for (real& w : widths) w = fromMillimetres(w);
}

void DeckReader::readLowerSlab() {
  // A slab whose matrices are formed needs a thickness: its mass density is averaged over it.
  m_.lower = readMaterial(deck_);
  if (m_.control.omitLower == 0) checkPositive(3, "thickness (lower slab)", m_.lower.thickness);
  if (m_.hasUpper) {
    // The upper material follows the lower one directly in the deck, so it is read here and not
    // with the geometry of the upper slab.
    m_.upperMaterial = readMaterial(deck_);
    if (m_.control.omitUpper == 0) checkPositive(3, "thickness (upper slab)", m_.upperMaterial.thickness);
  }

  real xLength = 0.0_r, yLength = 0.0_r;
  int nx = 0, ny = 0;
  deck_.read("(2F10.1,2I5)", xLength, yLength, nx, ny);
  if (nx < 1) reject(2, "X-division", nx, "1 or more");
  if (ny < 1) reject(3, "Y-division", ny, "1 or more");
  if (m_.control.spacingMode != 1) {  // with width groups the lengths are only printed
    checkPositive(0, "X-length", xLength);
    checkPositive(1, "Y-length", yLength);
  }
  // Each division is compared alone first, so the product is formed only from two numbers within
  // the capacity. Fields of five digits could reach 99999 x 99999, which does not fit an int; the
  // message therefore multiplies as long long.
  if (nx > kLowerElementCapacity || ny > kLowerElementCapacity || nx * ny > kLowerElementCapacity)
    reject(2, "X-division x Y-division (elements)", static_cast<long long>(nx) * ny, upTo(kLowerElementCapacity));
  // Nodes need a limit of their own: a strip of 1 x 100 elements has 2 x 101 = 202 nodes, twice
  // its elements.
  if ((nx + 1) * (ny + 1) > kLowerNodeCapacity)
    reject(2, "(X-division+1) x (Y-division+1) (nodes)", (nx + 1) * (ny + 1), upTo(kLowerNodeCapacity));
  // Nodes are numbered along Y first, so the band width grows with the Y-division and not with the
  // X-division. NY = 20 gives 5 * 20 + 15 = 115 with one slab and 10 * 20 + 30 = 230 with two.
  const int bandWidth = bandWidthFor(ny, m_.hasUpper);
  if (bandWidth > kBandWidthCapacity)
    reject(3, m_.hasUpper ? "Y-division (band width 10*NY+30)" : "Y-division (band width 5*NY+15)", bandWidth,
           upTo(kBandWidthCapacity));
  m_.bandWidth = bandWidth;
  m_.xLength = fromMillimetres(xLength);
  m_.yLength = fromMillimetres(yLength);

  Damping& d = m_.damping;
  deck_.read("(5F10.3)", d.alphaLower, d.betaLower, d.alphaUpper, d.betaUpper, d.springFactor);

  // The numbering of the grid is known from its divisions: nodes and the output region are
  // checked against it from here on.
  m_.grid.nx = nx;
  m_.grid.ny = ny;
  // The default region is the whole grid from node 1. The region record below replaces it, or
  // later the rectangle of the upper slab in readUpperSlab.
  m_.region = Rectangle{1, nx, ny};
  if (m_.control.regionGiven != 0) {
    std::array<int, 6> r{};
    deck_.read("(6I5)", r);
    // Kept because the warning about a fully restrained region is given after the whole deck has
    // been read, when the deck stands at another record.
    regionLine_ = deck_.firstLineOfLastRead();
    m_.region = Rectangle{r[0], r[4], r[5]};
    checkInGrid(0, "output region", m_.region);
  }

  // Either branch replaces the grid as a whole, now with element sides. The divisions are the same
  // as before, so the region checked above still holds.
  if (m_.control.spacingMode == 1) {
    std::vector<int> columnCounts, rowCounts;
    std::vector<real> columnWidths, rowHeights;
    readWidthGroups("X", kWidthGroupCapacityX, nx, columnCounts, columnWidths);
    readWidthGroups("Y", kWidthGroupCapacityY, ny, rowCounts, rowHeights);
    m_.grid = platecore::groupedGrid(nx, ny, columnCounts, columnWidths, rowCounts, rowHeights);
  } else {
    m_.grid = platecore::uniformGrid(nx, ny, m_.xLength, m_.yLength);
  }
}

// ---------------------------------------------------------------------------------------------
// Records 9 to 11

void DeckReader::readUpperSlab() {
  // Runs for one slab as well: the lists get their sizes and stay zero, so the numbering below and
  // later lookups work without a special case.
  const int nodes = m_.lowerNodes();
  m_.carriesUpper.assign(static_cast<std::size_t>(nodes), 0);
  m_.covered.assign(static_cast<std::size_t>(m_.elements()), 0);
  m_.coverStiffness.assign(static_cast<std::size_t>(m_.elements()), 0.0_r);
  if (m_.hasUpper) {
    std::array<int, 7> r{};
    deck_.read("(7I5)", r);
    m_.upperRectangle = Rectangle{r[0], r[4], r[5]};
    m_.pointSpringFlag = r[6];
    checkInGrid(0, "upper slab rectangle", m_.upperRectangle);
    // A rectangle of 4 x 3 divisions has 5 x 4 = 20 nodes. Both slabs share one numbering, so the
    // limit is put on their sum.
    const int upperNodes = (r[4] + 1) * (r[5] + 1);
    if (nodes + upperNodes > kCombinedNodeCapacity)
      reject(4, "upper divisions (nodes of both slabs)", nodes + upperNodes, upTo(kCombinedNodeCapacity));

    // Cover list: elements carrying the upper slab, with their spring stiffness per area.
    records::Text<5> label;
    do {
      int first = 0, steps = 0, last = 0;
      real stiffness = 0.0_r;
      deck_.read("(A5,3I5,E10.3)", label, first, steps, last, stiffness);
      for (int e : platecore::rangeItems(first, steps, last)) {
        // Numbers of a range outside the grid are passed over without a message. An element named
        // again takes the stiffness of the later record.
        if (e < 1 || e > m_.elements()) continue;
        at(m_.covered, e) = 1;
        at(m_.coverStiffness, e) = stiffness;
      }
    } while (!endsList(label, "OWARI"));

    // Upper-node list: lower nodes that carry an upper node.
    int listLine = 0;
    do {
      int first = 0, steps = 0, last = 0;
      deck_.read("(A5,3I5)", label, first, steps, last);
      // After the loop this is the line of the closing record, which the two checks on the whole
      // list name.
      listLine = deck_.firstLineOfLastRead();
      for (int n : platecore::rangeItems(first, steps, last))
        if (n >= 1 && n <= nodes) at(m_.carriesUpper, n) = 1;
    } while (!endsList(label, "OWARI"));
    // Counts marked nodes and not entries, so a node named twice counts once and cannot make up
    // for one left out.
    const int listed = static_cast<int>(std::count(m_.carriesUpper.begin(), m_.carriesUpper.end(), 1));
    if (listed != upperNodes)
      records::rejectValue(deck_, listLine, "upper-node list (nodes named)", listed,
                           upTo(upperNodes) + " = (upper X-division+1) x (upper Y-division+1)");
    // The right number of nodes can still lie in the wrong place, so the four corners of each
    // covered element are looked up one by one.
    for (int e = 1; e <= m_.elements(); ++e) {
      if (!at(m_.covered, e)) continue;
      for (int c = 1; c <= 4; ++c) {
        const int n = m_.grid.corner(e, c);
        if (!at(m_.carriesUpper, n))
          records::rejectValue(deck_, listLine, "upper-node list: corner of covered element " + std::to_string(e), n,
                               "every corner of a covered element carries an upper node");
      }
    }

    // The flag of the rectangle record tells whether this list is in the deck at all; reading it
    // without the flag would take the records of the next list.
    if (m_.pointSpringFlag != 0) {
      do {
        int first = 0, steps = 0, last = 0;
        real stiffness = 0.0_r;
        deck_.read("(A5,3I5,E10.3)", label, first, steps, last, stiffness);
        for (int n : platecore::rangeItems(first, steps, last)) {
          // Nodes off the grid are dropped before the capacity is tested, so only entries that are
          // kept count towards it.
          if (n < 1 || n > nodes) continue;
          if (static_cast<int>(m_.pointSprings.size()) >= kListEntryCapacity)
            reject(1, "point-spring list (entries)", static_cast<long long>(m_.pointSprings.size()) + 1,
                   upTo(kListEntryCapacity));
          m_.pointSprings.push_back({n, stiffness});
        }
      } while (!endsList(label, "OWARI"));
    }
  }
  // Needs the finished carriesUpper list, and the restraint codes need its result, since they hold
  // one entry for each combined node. Without an upper slab no node is marked.
  m_.numbering = numberCombinedNodes(m_.carriesUpper);
  m_.codes = RestraintCodes(m_.numbering.nodes);

  if (m_.control.connectionList != 0) {
    records::Text<5> label;
    do {
      int first = 0, steps = 0, last = 0, inPlane = 0, bending = 0;
      deck_.read("(A5,5I5)", label, first, steps, last, inPlane, bending);
      for (int n : platecore::rangeItems(first, steps, last)) {
        // Only a node with an upper node above it can be tied.
        if (n < 1 || n > nodes || !at(m_.carriesUpper, n)) continue;
        if (static_cast<int>(m_.connections.size()) >= kListEntryCapacity)
          reject(1, "connection list (entries)", static_cast<long long>(m_.connections.size()) + 1,
                 upTo(kListEntryCapacity));
        m_.connections.push_back({n, inPlane, bending});
      }
    } while (!endsList(label, "OWARI"));
  }

  // Output region: record 7's, else the upper slab's rectangle for upper responses, else the
  // whole lower slab (already set).
  if (m_.control.regionGiven == 0 && m_.hasUpper && m_.control.upperResponse == 1) m_.region = m_.upperRectangle;
}

// ---------------------------------------------------------------------------------------------
// Records 12 and 13

void DeckReader::readSections() {
  // Every element starts as one layer of the lower slab's material with full thickness and all
  // four factors 1. In section mode 1 that is the result; otherwise elements that no section type
  // names keep it.
  Section plain;
  plain.layers = 1;
  plain.layer[0] = Layer{m_.lower.thickness, 1.0_r, 1.0_r, 1.0_r, 1.0_r, m_.lower.modulus, m_.lower.poisson,
                         m_.lower.density};
  m_.sections.assign(static_cast<std::size_t>(m_.elements()), plain);
  if (m_.control.sectionMode == 1) return;

  const std::vector<int> counts =
      records::readCountedList(deck_, "(14I5)", "number of section types", 0, kSectionTypeCapacity).values;
  const int types = static_cast<int>(counts.size());
  // Value 0 of this list is the number of types itself, so the count of type t stands at t + 1.
  for (std::size_t t = 0; t < counts.size(); ++t)
    checkCount(t + 1, "elements of a section type", counts[t], kLowerElementCapacity);
  for (int t = 0; t < types; ++t) {
    int layers = 0;
    // Five numbers for each of three layers, a thickness and four factors. Layer k starts at 5 * k
    // in the array and at 1 + 5 * k in the record, where the layer count is value 0: the second
    // thickness is geometry[5] and value 6.
    std::array<real, 15> geometry{};
    deck_.read("(I5,TR5,3(F8.1,4F3.1))", layers, geometry);
    // Has to pass before the loops, which index the geometry and material arrays by layer.
    if (layers < 1 || layers > kLayerCapacity) reject(0, "layer count", layers, between(1, kLayerCapacity));
    for (int k = 0; k < layers; ++k)
      checkPositive(static_cast<std::size_t>(1 + 5 * k), "layer thickness", geometry[static_cast<std::size_t>(5 * k)]);
    // Three numbers for each layer: modulus, Poisson's ratio and density. The third layer uses
    // entries 6, 7 and 8.
    std::array<real, 9> material{};
    deck_.read("(3(E10.3,2F5.2))", material);
    Section section;
    section.layers = layers;
    for (int k = 0; k < layers; ++k) {
      const std::size_t g = static_cast<std::size_t>(5 * k);
      const std::size_t q = static_cast<std::size_t>(3 * k);
      section.layer[static_cast<std::size_t>(k)] =
          Layer{fromMillimetres(geometry[g]), geometry[g + 1], geometry[g + 2], geometry[g + 3], geometry[g + 4],
                fromKgPerCm2(material[q]), material[q + 1], massDensity(material[q + 2])};
    }
    std::vector<int> elements(static_cast<std::size_t>(counts[static_cast<std::size_t>(t)]), 0);
    deck_.read("(12I5)", elements);
    for (std::size_t i = 0; i < elements.size(); ++i) {
      const int e = elements[i];
      // Unlike the ranges of the cover list, a wrong number here is refused. An element named by
      // two types keeps the section of the later one.
      if (e < 1 || e > m_.elements()) reject(i, "element of a section type", e, between(1, m_.elements()));
      at(m_.sections, e) = section;
    }
  }
}

// Reads for each beam one record of stiffness and course, then its rectangles. The course is
// checked node by node before the beam is stored, so later code can walk the segments without
// testing them again.
void DeckReader::readBeams() {
  for (int b = 0; b < m_.control.beamCount; ++b) {
    real modulus = 0.0_r, density = 0.0_r, torsion = 0.0_r;
    int rectangles = 0;
    Beam beam;
    deck_.read("(E10.3,F10.1,E10.3,5I5)", modulus, density, torsion, rectangles, beam.first, beam.segments,
               beam.last, beam.slab);
    if (rectangles < 0) reject(3, "number of beam rectangles", rectangles, "0 or more");
    checkNode(4, "beam first node", beam.first);
    // The segment count is settled before step(), which spreads the distance from first to last
    // node over the segments.
    if (beam.segments < 1 || beam.segments > kBeamSegmentCapacity)
      reject(5, "beam segments", beam.segments, between(1, kBeamSegmentCapacity));
    checkNode(6, "beam last node", beam.last);
    // The nodes must advance by at least one a segment: first node 10 with 4 segments needs a last
    // node of 14 or more.
    if (beam.step() <= 0)
      reject(6, "beam last node", beam.last, "first node + segments or more (a step of one node or more)");
    // Good end nodes say nothing of those between. On the upper slab each node of the course has
    // to carry an upper node, so both ends of every segment are checked.
    for (int s = 1; s <= beam.segments; ++s) {
      checkNode(6, "beam segment end node", beam.segmentEnd(s));
      if (beam.upper()) {
        checkUpperNode(4, "node of a beam on the upper slab", beam.segmentStart(s));
        checkUpperNode(6, "node of a beam on the upper slab", beam.segmentEnd(s));
      }
    }
    beam.modulus = fromKgPerCm2(modulus);
    beam.density = massDensity(density);
    beam.gj = fromKgCm2(torsion);
    // The thickness of the slab the beam belongs to goes along with each rectangle.
    const real slabThickness = beam.upper() ? m_.upperMaterial.thickness : m_.lower.thickness;
    // Each record adds its rectangle to the same beam, so the beam is stored only after the last
    // one. With no rectangles the loop is skipped.
    for (int r = 0; r < rectangles; ++r) {
      real width = 0.0_r, height = 0.0_r, offset = 0.0_r;
      deck_.read("(3F10.1)", width, height, offset);
      addBeamRectangle(beam, slabThickness,
                       BeamRectangle{fromMillimetres(width), fromMillimetres(height), fromMillimetres(offset)});
    }
    m_.beams.push_back(beam);
  }
}

// ---------------------------------------------------------------------------------------------
// Record 14

void DeckReader::readTimeControl() {
  TimeControl& t = s_.time;
  deck_.read("(2F10.2,2I5,6I5)", t.theta, t.pitchMs, t.steps, t.firstStep, t.pointCount, t.pointFields);
  // The line is kept for warnings given after the deck has moved on: an output point turns out to
  // be restrained only once the equations are settled.
  pointLine_ = deck_.firstLineOfLastRead();
  t.line = pointLine_;
  checkPositive(0, "theta", t.theta);
  // A warning and not a refusal: a theta below the limit can still serve with a short pitch, so
  // the run goes on.
  if (t.theta < kUnconditionallyStableTheta)
    records::warn(records::fieldPlace(deck_, t.line, "theta") + "value " + records::shown(t.theta) + " is below " +
                  records::shown(kUnconditionallyStableTheta) +
                  ", where the Wilson method is no longer unconditionally stable: the response may grow without "
                  "bound unless the time pitch is far below the shortest period of the model; use theta 1.4");
  checkPositive(1, "time pitch", t.pitchMs);
  if (t.steps < 1) reject(2, "CAL. NUMBER (steps)", t.steps, "1 or more");
  // More points than the record holds: wave0.txt gets the first point alone, by (3E12.4).
  const int listed = t.pointCount > kOutputPointCapacity ? 1 : t.pointCount;
  if (t.pointCount > kOutputPointCapacity) {
    records::warn(records::fieldPlace(deck_, pointLine_, "number of output points") + "value " +
                  std::to_string(t.pointCount) + " is above " + std::to_string(kOutputPointCapacity) +
                  ": wave0.txt holds the first point alone (node " + std::to_string(t.pointFields[0]) + ")");
  }
  // Theta, pitch, steps, first step and count are values 0 to 4, so the points start at value 5
  // and the third is value 7. A count of zero or less keeps no point.
  for (int p = 0; p < listed; ++p) {
    const int node = t.pointFields[static_cast<std::size_t>(p)];
    checkNode(static_cast<std::size_t>(5 + p), "output point", node);
    t.points.push_back(node);
  }
  // Both forms stay in the study: seconds for the integration, and the milliseconds as read for
  // the listing and for comparison with the decks of the programs that read accwork0.
  t.pitch = fromMilliseconds(t.pitchMs);
}

// ---------------------------------------------------------------------------------------------
// Records 15 to 19

ForceTarget DeckReader::forceTarget(std::size_t value, int kind, int node) {
  // Turns a node of the deck into the degree its force acts on. The kinds are 0 pulse, 1 sine, 2
  // moving and 3 tabulated, and each has its own slab flag. Needs the combined numbering and the
  // connection list.
  checkNode(value, "force node", node);
  ForceTarget target;
  if (s_.forces.slab[static_cast<std::size_t>(kind)] != 0 && m_.hasUpper) {
    checkUpperNode(value, "force node on the upper slab", node);
    target.degree = m_.wDegree(node, true);
    // A force on an upper node that is in the connection list also gets the w of the lower node
    // beneath as transfer degree. One match is enough, so the search stops there.
    if (m_.control.connectionList != 0) {
      for (const Connection& c : m_.connections) {
        if (c.node == node) {
          target.transferDegree = m_.wDegree(node, false);
          break;
        }
      }
    }
  } else {
    target.degree = m_.wDegree(node, false);
  }
  return target;
}

// Appends one target for each node in the order of the record and leaves the numbers in
// forceNodes_. Callers pass an empty list, so that target i and forceNodes_[i] belong together.
// The count must have been checked, because it sizes the list.
void DeckReader::readForceNodes(int kind, int count, std::vector<ForceTarget>& targets) {
  std::vector<int> nodes(static_cast<std::size_t>(count), 0);
  deck_.read("(14I5)", nodes);
  for (std::size_t i = 0; i < nodes.size(); ++i) targets.push_back(forceTarget(i, kind, nodes[i]));
  forceNodes_ = nodes;
}

void DeckReader::noteForce(std::size_t value, const std::string& group, int node, const ForceTarget& target) {
  // The line is looked up at once, as the position is good only until the next read. Callers note
  // the nodes before they read the values that follow.
  forceUses_.push_back({deck_.lineOfValue(value), group, node, target});
}

void DeckReader::readValueList(int count, std::vector<real>& values) {
  // Old contents are replaced. The list has its full length before the read, since that length
  // tells how many values to take, seven to a line.
  values.assign(static_cast<std::size_t>(count), 0.0_r);
  deck_.read("(7F10.2)", values);
}

// Reads the groups kind by kind, as the counts in the first record announce them. For each force
// it notes line, group and node, from which the check listing and the warnings about restrained
// nodes are made. Steps, nodes and connections must be known before.
void DeckReader::readForces() {
  std::array<int, 4> groups{};
  deck_.read("(4I5,4I5)", groups, s_.forces.slab);
  const char* kinds[4] = {"number of pulse groups", "number of sine groups", "number of moving groups",
                          "number of tabulated groups"};
  for (std::size_t k = 0; k < 4; ++k) checkCount(k, kinds[k], groups[k], kForceGroupCapacity);

  for (int g = 0; g < groups[0]; ++g) {
    PulseGroup group;
    int points = 0;
    deck_.read("(3F10.2,I5)", group.duration, group.amplitude, group.period, points);
    // Checked before the conversion, so a message shows the milliseconds that stand in the deck.
    checkPositive(0, "pulse duration", group.duration);
    checkPositive(2, "pulse period", group.period);
    checkCount(3, "points of a pulse group", points, kForceGroupItemCapacity);
    group.duration = fromMilliseconds(group.duration);
    group.period = fromMilliseconds(group.period);
    for (int p = 0; p < points; ++p) {
      PulsePoint point;
      int node = 0;
      deck_.read("(2F10.2,I5)", point.start, point.end, node);
      point.start = fromMilliseconds(point.start);
      point.end = fromMilliseconds(point.end);
      point.at = forceTarget(2, 0, node);
      noteForce(2, "pulse group " + std::to_string(g + 1), node, point.at);
      group.points.push_back(point);
    }
    s_.forces.pulse.push_back(group);
  }

  for (int g = 0; g < groups[1]; ++g) {
    SineGroup group;
    int nodes = 0;
    deck_.read("(3F10.2,I5)", group.period, group.phase, group.amplitude, nodes);
    checkPositive(0, "sine period", group.period);
    checkCount(3, "nodes of a sine group", nodes, kForceGroupItemCapacity);
    group.period = fromMilliseconds(group.period);
    readForceNodes(1, nodes, group.nodes);
    // Runs while the node record is still the last one read, so that i gives the right line.
    for (std::size_t i = 0; i < group.nodes.size(); ++i)
      noteForce(i, "sine group " + std::to_string(g + 1), forceNodes_[i], group.nodes[i]);
    s_.forces.sine.push_back(group);
  }

  for (int g = 0; g < groups[2]; ++g) {
    MovingGroup group;
    int segments = 0;
    deck_.read("(F10.2,I5,I5)", group.amplitude, group.normalisation, segments);
    checkCount(2, "segments of a moving group", segments, kForceGroupItemCapacity);
    long long total = 0;
    for (int s = 0; s < segments; ++s) {
      MovingSegment segment;
      int node = 0;
      deck_.read("(2I5,I5)", segment.firstStep, segment.lastStep, node);
      // Equal steps pass and add no value to the total.
      if (segment.lastStep < segment.firstStep)
        reject(1, "last step of a moving segment", segment.lastStep, "first step or more");
      // A segment takes last less first values: steps 1 to 11 and 11 to 31 give 10 + 20 = 30. The
      // sum is tested after each segment, before a list of that length is made.
      total += segment.lastStep - segment.firstStep;
      if (total > kForceValueCapacity)
        reject(1, "force values of a moving group (sum of last - first)", total, upTo(kForceValueCapacity));
      segment.at = forceTarget(2, 2, node);
      noteForce(2, "moving group " + std::to_string(g + 1), node, segment.at);
      group.segments.push_back(segment);
    }
    // The values of all segments follow as one list after the last segment record.
    readValueList(static_cast<int>(total), group.values);
    normaliseValues(group.values, group.amplitude, group.normalisation);
    s_.forces.moving.push_back(group);
  }

  for (int g = 0; g < groups[3]; ++g) {
    TabulatedGroup group;
    int nodes = 0;
    deck_.read("(F10.2,I5,I5)", group.amplitude, group.normalisation, nodes);
    checkCount(2, "nodes of a tabulated group", nodes, kForceGroupItemCapacity);
    // A tabulated force has one value a step, and the steps come from the time control record,
    // which sets no upper limit itself. The line named is that of the group, since the number is
    // not in this record.
    if (s_.time.steps > kForceValueCapacity)
      records::rejectValue(deck_, deck_.firstLineOfLastRead(), "tabulated force values (CAL. NUMBER)",
                           s_.time.steps, upTo(kForceValueCapacity));
    readForceNodes(3, nodes, group.nodes);
    for (std::size_t i = 0; i < group.nodes.size(); ++i)
      noteForce(i, "tabulated group " + std::to_string(g + 1), forceNodes_[i], group.nodes[i]);
    readValueList(s_.time.steps, group.values);
    normaliseValues(group.values, group.amplitude, group.normalisation);
    s_.forces.tabulated.push_back(group);
  }
}

// ---------------------------------------------------------------------------------------------
// Records 20 and 21

void DeckReader::readBoundarySide(bool upper) {
  // Reads for one slab the in-plane lists and then the bending lists. Either part has range
  // records up to HASIA and then records of single nodes up to HASIB. Codes are stored by combined
  // node, and a later record overrides an earlier one.
  const int nodes = m_.lowerNodes();
  writeBoundaryHeading(report_, upper);
  // The combined node a lower node number names on this side, or 0 when there is none.
  auto target = [&](int n) { return upper ? at(m_.numbering.upper, n) : at(m_.numbering.lower, n); };
  for (int part = 0; part < 2; ++part) {
    std::vector<int>& codes = part == 0 ? m_.codes.inPlane : m_.codes.bending;
    if (part == 0) {
      writeInPlaneHeading(report_);
    } else {
      writeBendingHeading(report_);
    }
    records::Text<5> label;
    do {
      int first = 0, steps = 0, last = 0, code = 0;
      deck_.read("(A5,4I5)", label, first, steps, last, code);
      writeRangeEcho(report_, label, first, steps, last, code);
      for (int n : platecore::rangeItems(first, steps, last)) {
        // A range may run over nodes with no counterpart on this side, as the upper slab covers
        // only part of the grid; those are passed over.
        if (n < 1 || n > nodes || target(n) == 0) continue;
        at(codes, target(n)) = code;
      }
    } while (!endsList(label, "HASIA"));
    do {
      int count = 0, code = 0;
      std::array<int, 5> listed{};
      deck_.read("(A5,I5,6I5)", label, count, listed, code);
      writeNodeListEcho(report_, label, listed, code);
      // Must pass before the loop, which reads `listed`, an array of five.
      checkCount(1, "nodes of a boundary node-list record", count, kBoundaryListNodeCapacity);
      for (int i = 0; i < count; ++i) {
        const int n = listed[static_cast<std::size_t>(i)];
        // Nodes named one by one are refused when wrong, where a range would skip them. After the
        // check target(n) is not 0, so it can be used as an index. Label and count are values 0
        // and 1, so the nodes start at 2.
        if (upper) {
          checkUpperNode(static_cast<std::size_t>(2 + i), "boundary node (upper slab)", n);
        } else {
          checkNode(static_cast<std::size_t>(2 + i), "boundary node", n);
        }
        at(codes, target(n)) = code;
      }
    } while (!endsList(label, "HASIB"));
  }
}

void DeckReader::readBoundaries() {
  readBoundarySide(false);
  if (m_.hasUpper) readBoundarySide(true);
  // Needs the codes of both slabs and the output points, hence its place after both sides and
  // after the time control record.
  settleEquations(m_, s_.time.points);
}

// ---------------------------------------------------------------------------------------------
// Records 22 to 24

void DeckReader::readPointRecords() {
  struct Kind {
    int count;
    const char* layout;
    std::vector<PointRecord>* records;
    const char* field;
  };
  // The three kinds share one record shape and differ in the format of the value, the list they go
  // to and the name in messages. Index 0, the masses, is singled out below.
  const Kind kinds[3] = {
      {m_.control.massCount, "(F10.3,12I5)", &m_.masses, "point-mass node"},
      {m_.control.springCount, "(E10.3,12I5)", &m_.springs, "point-spring node"},
      {m_.control.dashpotCount, "(E10.3,12I5)", &m_.dashpots, "dashpot node"},
  };
  for (std::size_t k = 0; k < 3; ++k) {
    for (int r = 0; r < kinds[k].count; ++r) {
      real value = 0.0_r;
      int slab = 0, count = 0;
      std::array<int, 10> nodes{};
      deck_.read(kinds[k].layout, value, slab, count, nodes);
      // Value, slab and count are values 0, 1 and 2, so the nodes start at 3. The count is checked
      // before it indexes the array of ten.
      checkCount(2, "nodes of a point record", count, kPointRecordNodeCapacity);
      PointRecord record;
      // The deck gives a point mass as a weight in kgf; springs and dashpots are stored as read.
      record.value = k == 0 ? value / kGravity : value;
      record.slab = slab;
      for (int i = 0; i < count; ++i) {
        const int n = nodes[static_cast<std::size_t>(i)];
        if (slab == 1) {
          checkUpperNode(static_cast<std::size_t>(3 + i), kinds[k].field, n);
        } else {
          checkNode(static_cast<std::size_t>(3 + i), kinds[k].field, n);
        }
        record.nodes.push_back(n);
      }
      kinds[k].records->push_back(record);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Warnings once the whole deck is known

void DeckReader::warnOfMistakes() {
  // Both checks wait for the last record: the first needs the settled equations, the second also
  // the point springs, which are read after the boundaries.
  warnOfRestrainedTargets();
  warnOfRigidMotion();
}

void DeckReader::warnOfRestrainedTargets() {
  const EquationLists& eq = m_.equations;
  // Degree 0 stands for no degree, as for a force without a transfer degree, and must not reach
  // the lookup, which counts from 1.
  auto solved = [&](int degree) { return degree != 0 && at(eq.solvedOfDegree, degree) != 0; };
  // A force whose own w is restrained still acts when the lower node it is passed on to is free.
  auto acts = [&](const ForceTarget& t) { return solved(t.degree) || solved(t.transferDegree); };
  // Every force node on a restrained w, then every group none of whose nodes is free.
  for (const ForceUse& use : forceUses_) {
    if (!acts(use.target)) {
      records::warn(records::fieldPlace(deck_, use.line, "force node") + "value " + std::to_string(use.node) +
                    " (" + use.group + "): its w is restrained, so this force does not act");
    }
  }
  // Uses of one group lie next to each other, because readForces notes a group completely before
  // the next. With three uses of "pulse group 1" first, i = 0 runs to end = 3, where the next
  // group starts. The first comparison always matches, so the loop moves on.
  for (std::size_t i = 0; i < forceUses_.size();) {
    std::size_t end = i;
    bool any = false;
    while (end < forceUses_.size() && forceUses_[end].group == forceUses_[i].group) {
      any = any || acts(forceUses_[end].target);
      ++end;
    }
    if (!any) {
      records::warn(deck_.fileName() + ", line " + std::to_string(forceUses_[i].line) + ": " + forceUses_[i].group +
                    " acts on no free degree: every node it names has its w restrained");
    }
    i = end;
  }
  const TimeControl& t = s_.time;
  for (std::size_t p = 0; p < t.points.size(); ++p) {
    if (at(m_.maps.point, static_cast<int>(p + 1)) == 0) {
      records::warn(records::fieldPlace(deck_, pointLine_, "output point " + std::to_string(p + 1)) + "value " +
                    std::to_string(t.points[p]) + ": its w is restrained, so wave0.txt writes three zeros for it");
    }
  }
  // A region on a supported plate takes in its supported edges; only a region with no free w
  // at all writes nothing but zeros.
  if (m_.control.workFileMode != 0 && !m_.maps.region.empty()) {
    bool anyFree = false;
    for (const int k : m_.maps.region) anyFree = anyFree || k != 0;
    if (!anyFree) {
      // A line is named only when the deck has a region record; a default region stands on no
      // line.
      const std::string where = regionLine_ > 0 ? ", line " + std::to_string(regionLine_) : std::string();
      records::warn(deck_.fileName() + where + ": every node of the output region has its w restrained, so " +
                    "every value written to accwork0 is zero");
    }
  }
}

// Rigid motion in w: the plate translates unless some w is held (a support or a point spring
// to the ground), and rotates about a line when every held w lies on one line and no rotation
// is held.  The factor of the effective stiffness does not fail then (the masses keep it
// positive definite): the plate drifts.
void DeckReader::warnOfRigidMotion() {
  const platecore::PlateGrid& grid = m_.grid;
  const int ny = grid.ny;
  std::vector<int> held;  // lower nodes whose w is held
  bool rotationHeld = false;
  for (int n = 1; n <= m_.lowerNodes(); ++n) {
    const int node = at(m_.numbering.lower, n);
    if (at(m_.physical, degreeOf(node, kW)) != 0) held.push_back(n);
    // Degrees 4 and 5 are the rotations. One held rotation at one node is enough to skip the test
    // for a common line below.
    if (at(m_.physical, degreeOf(node, 4)) != 0 || at(m_.physical, degreeOf(node, 5)) != 0) rotationHeld = true;
  }
  // A spring to the ground holds w as a support does, unless its value is zero or it stands on the
  // upper slab. A node can enter the list twice this way, which the test below allows for.
  for (const PointRecord& r : m_.springs)
    if (r.slab != 1 && r.value != 0.0_r) held.insert(held.end(), r.nodes.begin(), r.nodes.end());
  if (held.empty()) {
    records::warn(deck_.fileName() + ": no node of the lower slab has its w held (no support, no point spring): " +
                  "the plate is not held against rigid motion in w and drifts");
    return;
  }
  if (rotationHeld) return;
  // Collinear in the grid: all in one column, all in one row, or on one line through the
  // first two distinct held nodes (column and row indices as coordinates).
  auto column = [&](int n) { return (n - 1) / (ny + 1); };
  auto row = [&](int n) { return (n - 1) % (ny + 1); };
  const int a = held.front();
  int b = 0;
  // Looks for a second node different from the first, since the list may repeat nodes. If there is
  // none, b stays 0, which is no node number, and the single held node counts as lying on one
  // line.
  for (const int n : held)
    if (n != a) {
      b = n;
      break;
    }
  bool oneLine = true;
  if (b != 0) {
    // A node lies on the line through a and b when the cross product is zero. With ny = 3 and
    // nodes 1 and 6, dx = dy = 1; node 11 gives 1 * 2 - 1 * 2 = 0 and is on the line, node 12
    // gives 1 * 3 - 1 * 2 = 1 and is not.
    const long long dx = column(b) - column(a), dy = row(b) - row(a);
    for (const int n : held) {
      const long long ex = column(n) - column(a), ey = row(n) - row(a);
      if (dx * ey - dy * ex != 0) {
        oneLine = false;
        break;
      }
    }
  }
  if (oneLine) {
    records::warn(deck_.fileName() + ": every node of the lower slab whose w is held lies on one line (node " +
                  std::to_string(a) + (b != 0 ? " to node " + std::to_string(b) : std::string()) +
                  ") and no rotation is held: the plate is not held against rigid motion in w and turns about it");
  }
}

// Reads the deck in its fixed order and reports each block once it is complete, so the callback
// may use that block and the earlier ones. The calls cannot change places, because each reader
// relies on sizes, flags or numbering left by those before it. The closing warnings come after the
// last report.
void readStudy(DeckReader& reader, const std::function<void(DeckBlock)>& afterBlock) {
  // The callback may be empty, as when a deck is read without being listed; calling an empty
  // std::function would throw.
  auto heard = [&afterBlock](DeckBlock block) {
    if (afterBlock) afterBlock(block);
  };
  reader.readTitleAndControl();
  heard(DeckBlock::control);
  reader.readLowerSlab();
  heard(DeckBlock::lowerSlab);
  reader.readUpperSlab();
  heard(DeckBlock::upperSlab);
  reader.readSections();
  heard(DeckBlock::sections);
  reader.readBeams();
  heard(DeckBlock::beams);
  reader.readTimeControl();
  heard(DeckBlock::timeControl);
  reader.readForces();
  heard(DeckBlock::forces);
  reader.readBoundaries();
  heard(DeckBlock::boundaries);
  reader.readPointRecords();
  heard(DeckBlock::points);
  reader.warnOfMistakes();
}

}  // namespace platetrans::inline FLOOR_REAL_SPACE
