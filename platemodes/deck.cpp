// Reading eigen-d.txt: every record in the order of a run, with the conversions into the units
// of the computation and the checks of every count and number against the capacities.

#include <string>
#include <string_view>
#include <vector>

#include "capacities.hpp"
#include "constants.hpp"
#include "deckcheck.hpp"
#include "model.hpp"

namespace platemodes::inline FLOOR_REAL_SPACE {

namespace {

using records::InputFile;

// Serves both the density conversion and the point masses, which the deck gives as weights.
constexpr real kGravity = physics::kGravity<real>;

// t/m³ to kg·s²/m⁴.
real massDensity(real tonnesPerCubicMetre) { return tonnesPerCubicMetre * 1000.0_r / kGravity; }
// kg/cm² to kg/m².
real modulusPerSquareMetre(real perSquareCentimetre) { return perSquareCentimetre * 10000.0_r; }

using records::CountedList;
using records::readCountedList;
using records::requireRange;

// A length that sizes elements must be above zero: a zero side makes the element matrices
// undefined.
void requirePositiveLength(const InputFile& deck, int line, std::string_view field, real value) {
  records::requirePositive(deck, line, field, value);
}

// Range and list blocks of the boundary records, each ending with its labelled record, which
// is applied too.
void readRangeBlock(InputFile& deck, const SlabModel& model, std::vector<int>& codes) {
  // Reads at least one record and goes on until one is labelled HASIA; that record's own range is
  // applied before the loop ends.
  for (;;) {
    records::Text<5> label;
    int first = 0;
    int steps = 0;
    int last = 0;
    int code = 0;
    deck.read("(A5,4I5)", label, first, steps, last, code);
    const int line = deck.firstLineOfLastRead();
    const std::vector<int> nodes = platecore::rangeItems(first, steps, last);
    // Every node of the range is checked before the first code is written, because the node number
    // is used as an index right after.
    for (const int n : nodes) requireRange(deck, line, "node of the range", n, 1, model.nodes());
    // The code replaces what the node had. Later records therefore win over earlier ones, and code
    // 0 frees a node again, even one fixed by the removal block.
    for (const int n : nodes) codes[static_cast<std::size_t>(n - 1)] = code;
    if (label == "HASIA") break;
  }
}

void readListBlock(InputFile& deck, const SlabModel& model, std::vector<int>& codes) {
  for (;;) {
    records::Text<5> label;
    int count = 0;
    std::array<int, 5> nodes{};
    int code = 0;
    deck.read("(A5,TR3,I2,6I5)", label, count, nodes, code);
    // Values are counted from 0 across the record: the label is 0, the count 1 and the nodes start
    // at 2, so the second node of the list is value 3. The count is checked first because it
    // bounds the loops over the five-place array.
    requireRange(deck, deck.lineOfValue(1), "list count", count, 0, kListNodeCapacity);
    for (int k = 0; k < count; ++k) {
      requireRange(deck, deck.lineOfValue(static_cast<std::size_t>(2 + k)), "node of the list",
                   nodes[static_cast<std::size_t>(k)], 1, model.nodes());
    }
    // Only the first count nodes are used; the remaining places are neither checked nor applied.
    // With count 0 the record changes nothing and can serve just to close the block.
    for (int k = 0; k < count; ++k) codes[static_cast<std::size_t>(nodes[static_cast<std::size_t>(k)] - 1)] = code;
    if (label == "HASIB") break;
  }
}

// Shared by masses and springs, which differ only in scale, the divisor applied to the value.
void readPointRecords(InputFile& deck, const SlabModel& model, int recordCount, real scale,
                      std::vector<PointEntry>& entries) {
  for (int r = 1; r <= recordCount; ++r) {
    real value = 0.0_r;
    int count = 0;
    std::array<int, 11> nodes{};
    deck.read("(F10.3,12I5)", value, count, nodes);
    requireRange(deck, deck.lineOfValue(1), "node count", count, 0, kPointNodeCapacity);
    for (int k = 0; k < count; ++k) {
      requireRange(deck, deck.lineOfValue(static_cast<std::size_t>(2 + k)), "node",
                   nodes[static_cast<std::size_t>(k)], 1, model.nodes());
    }
    // Each listed node gets the full value, not a share of it: a record of 980 for 10 nodes adds
    // ten entries of 980 / scale. A node named twice gets two entries.
    for (int k = 0; k < count; ++k) entries.push_back({nodes[static_cast<std::size_t>(k)], value / scale});
  }
}

}  // namespace

// Must run first: the counts, modes and grid divisions stored here decide which records the later
// readers expect. Values are read into locals, and those with limits are checked before they reach
// the model.
void readPlateRecords(InputFile& deck, SlabModel& model) {
  records::warnLongTitle(deck);
  deck.read("(12A5)", model.title);

  real modulus = 0.0_r;
  real poisson = 0.0_r;
  real density = 0.0_r;
  real thickness = 0.0_r;
  int q = 0;
  int sectionMode = 0;
  int spacingMode = 0;
  int beams = 0;
  int masses = 0;
  int springs = 0;
  deck.read("(E10.3,3F10.3,6I5)", modulus, poisson, density, thickness, q, sectionMode,
            spacingMode, beams, masses, springs);
  // lineOfValue takes the position in the read list, from 0 for the modulus to 9 for the springs.
  // Adding or moving a field in the format shifts these numbers.
  requireRange(deck, deck.lineOfValue(4), "q (number of iteration vectors)", q, 1, kVectorCapacity);
  requireRange(deck, deck.lineOfValue(7), "beam count", beams, 0, kBeamCapacity);
  requireRange(deck, deck.lineOfValue(8), "point-mass record count", masses, 0, kPointRecordCapacity);
  requireRange(deck, deck.lineOfValue(9), "point-spring record count", springs, 0, kPointRecordCapacity);
  requirePositiveLength(deck, deck.lineOfValue(3), "plate thickness", thickness);
  model.modulus = modulusPerSquareMetre(modulus);
  model.poisson = poisson;
  model.density = massDensity(density);
  model.thicknessMm = thickness;
  model.vectors = q;
  // Kept now because the next read replaces the positions that lineOfValue answers for.
  model.vectorsLine = deck.lineOfValue(4);
  model.sectionMode = sectionMode;
  model.spacingMode = spacingMode;
  model.beamCount = beams;
  model.massRecords = masses;
  model.springRecords = springs;

  real xLength = 0.0_r;
  real yLength = 0.0_r;
  int nx = 0;
  int ny = 0;
  real tol = 0.0_r;
  int freqListFlag = 0;
  deck.read("(2F10.3,2I5,F10.3,I5)", xLength, yLength, nx, ny, tol, freqListFlag);
  const int line = deck.firstLineOfLastRead();
  // NX and NY are limited one by one before their products are formed. A grid can pass one product
  // and fail the other: 1250 by 1 has 1250 elements but 1251 * 2 = 2502 nodes, one above the
  // limit.
  requireRange(deck, line, "NX (X-division)", nx, 1, kElementCapacity);
  requireRange(deck, line, "NY (Y-division)", ny, 1, kRowCapacity,
               "1 to " + std::to_string(kRowCapacity) + " (band width 5*NY+15 at most " +
                   std::to_string(kBandWidthCapacity) + ")");
  requireRange(deck, line, "NX*NY (elements)", static_cast<long long>(nx) * ny, 1, kElementCapacity);
  requireRange(deck, line, "(NX+1)*(NY+1) (nodes)", static_cast<long long>(nx + 1) * (ny + 1), 1,
               kNodeCapacity);
  // With spacing groups the plate's size comes from the group sizes and these lengths are not
  // used, so they are checked only for a uniform grid.
  if (spacingMode != 1) {
    requirePositiveLength(deck, line, "X-length", xLength);
    requirePositiveLength(deck, line, "Y-length", yLength);
  }
  model.xLength = xLength / 1000.0_r;
  model.yLength = yLength / 1000.0_r;
  model.grid.nx = nx;
  model.grid.ny = ny;
  // A zero or negative tolerance also falls below the threshold and becomes 0.001.
  model.tol = tol < 1.0e-20_r ? 0.001_r : tol;
  model.freqListFlag = freqListFlag;
  // Opposite corners of an element are nodes n and n + NY + 2. With five degrees a node, their
  // numbers differ by at most 5 * (NY + 2) + 4, and the diagonal adds one. For NY = 4, nodes 1 and
  // 7 span degrees 1 to 35, a width of 35.
  model.bandWidth = 5 * ny + 15;
}

// Replaces the whole grid, which until now held only nx and ny. For groups the column records come
// before the row records.
void readSpacing(InputFile& deck, SlabModel& model) {
  const int nx = model.grid.nx;
  const int ny = model.grid.ny;
  if (model.spacingMode == 1) {
    records::SpacingGroupsOf<real> columns = records::readSpacingGroups<real>(
        deck, {"GX (column groups)", "column count", "column width", "NX"}, kSpacingGroupCapacity, nx);
    records::SpacingGroupsOf<real> rows = records::readSpacingGroups<real>(
        deck, {"GY (row groups)", "row count", "row height", "NY"}, kSpacingGroupCapacity, ny);
    for (real& w : columns.sizes) w = w / 1000.0_r;  // mm to m
    for (real& h : rows.sizes) h = h / 1000.0_r;
    model.grid = platecore::groupedGrid(nx, ny, columns.counts, columns.sizes, rows.counts, rows.sizes);
  } else {
    model.grid = platecore::uniformGrid(nx, ny, model.xLength, model.yLength);
  }
}

void readRemoval(InputFile& deck, SlabModel& model) {
  int removalCount = 0;
  int fixedCount = 0;
  deck.read("(2I5)", removalCount, fixedCount);
  // Sized and cleared before the 9999 exit, so that the flags exist for every element either way.
  model.removed.assign(static_cast<std::size_t>(model.elements()), 0);
  model.fixedNodes.clear();
  // 9999 means no removal data: neither list is read, and the next record in the deck belongs to
  // the next block.
  if (removalCount == 9999) {
    model.removalGiven = false;
    return;
  }
  requireRange(deck, deck.lineOfValue(0), "removal count", removalCount, 0, kRemovalCapacity,
               "0 to " + std::to_string(kRemovalCapacity) + ", or 9999");
  requireRange(deck, deck.lineOfValue(1), "fixed-node count", fixedCount, 0, kFixedNodeCapacity);
  model.removalGiven = true;

  std::vector<int> elements(static_cast<std::size_t>(removalCount), 0);
  // The read is made even for a count of 0, and an empty list still takes up one blank record in
  // the deck. Skipping it would put every later record out of step.
  deck.read("(12I5)", elements);
  for (std::size_t k = 0; k < elements.size(); ++k) {
    requireRange(deck, deck.lineOfValue(k), "element to remove", elements[k], 1, model.elements());
  }
  for (const int e : elements) model.removed[static_cast<std::size_t>(e - 1)] = 1;

  std::vector<int> nodes(static_cast<std::size_t>(fixedCount), 0);
  deck.read("(12I5)", nodes);
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    requireRange(deck, deck.lineOfValue(k), "node to fix", nodes[k], 1, model.nodes());
  }
  // Only the numbers are kept here; fixRemovalNodes turns them into support codes later.
  model.fixedNodes = nodes;
}

// Every element starts with the plate's own section, and the section types then overwrite the
// elements they list. An element in no type keeps the plate's section.
void readSections(InputFile& deck, SlabModel& model) {
  Section plate;
  plate.layers = 1;
  plate.layer[0] = {model.thicknessMm / 1000.0_r, 1.0_r, 1.0_r, 1.0_r, 1.0_r,
                    model.modulus, model.poisson, model.density};
  model.sections.assign(static_cast<std::size_t>(model.elements()), plate);
  if (model.sectionMode == 1) return;

  // The list may run over several records: 100 types make 101 numbers, eight records of 14. Each
  // count therefore carries its own line for the diagnostics.
  const CountedList types =
      readCountedList(deck, "(14I5)", "G (section types)", 0, kSectionTypeCapacity);
  for (std::size_t k = 0; k < types.values.size(); ++k) {
    requireRange(deck, types.lines[k], "element count of a section type", types.values[k], 0,
                 kTypeElementCapacity);
  }
  // A type is three reads in fixed order: geometry, material, element numbers. All counts have
  // passed their check by now, so each can size its element list.
  for (const int count : types.values) {
    int layers = 0;
    std::array<real, 15> geometry{};  // per layer: thickness (mm), f1, f2, f3, f4
    deck.read("(I5,TR5,3(F8.1,4F3.1))", layers, geometry);
    requireRange(deck, deck.lineOfValue(0), "layer count", layers, 1, kLayerCapacity);
    real total = 0.0_r;
    // Each layer takes five places, so the thicknesses are at 0, 5 and 10. Only the total must be
    // above zero.
    for (int l = 0; l < layers; ++l) total += geometry[static_cast<std::size_t>(5 * l)];
    requirePositiveLength(deck, deck.lineOfValue(0), "thickness of the section", total);
    std::array<real, 9> material{};  // per layer: modulus (kg/cm²), Poisson's ratio, density
    // The record has room for three layers whatever the layer count; the places beyond it are read
    // but not used.
    deck.read("(3(E10.3,2F5.2))", material);
    std::vector<int> elements(static_cast<std::size_t>(count), 0);
    deck.read("(12I5)", elements);
    for (std::size_t k = 0; k < elements.size(); ++k) {
      requireRange(deck, deck.lineOfValue(k), "element of a section type", elements[k], 1,
                   model.elements());
    }
    for (const int e : elements) {
      // An element listed more than once ends up with the last type. If that type has fewer
      // layers, older entries stay in the array behind it, so only the first section.layers
      // entries count.
      Section& section = model.sections[static_cast<std::size_t>(e - 1)];
      section.layers = layers;
      for (int l = 0; l < layers; ++l) {
        // For the third layer, l = 2, the geometry starts at place 10 and the material at place 6.
        const std::size_t g = static_cast<std::size_t>(5 * l);
        const std::size_t m = static_cast<std::size_t>(3 * l);
        section.layer[static_cast<std::size_t>(l)] = {
            geometry[g] / 1000.0_r, geometry[g + 1], geometry[g + 2], geometry[g + 3], geometry[g + 4],
            modulusPerSquareMetre(material[m]), material[m + 1], massDensity(material[m + 2])};
      }
    }
  }
}

// Each beam record is followed directly by its part records. The model must already have its grid
// and plate thickness.
void readBeams(InputFile& deck, SlabModel& model) {
  const int lineStep = model.grid.ny + 1;  // node step of a beam along X
  model.beams.clear();
  for (int b = 1; b <= model.beamCount; ++b) {
    real modulus = 0.0_r;
    real density = 0.0_r;
    real gj = 0.0_r;
    int parts = 0;
    Beam beam;
    deck.read("(E10.3,F10.1,E10.3,4I5)", modulus, density, gj, parts, beam.first, beam.segments,
              beam.last);
    const int line = deck.firstLineOfLastRead();
    requireRange(deck, line, "number of parts", parts, 0, kBeamPartCapacity);
    requireRange(deck, line, "first node of the beam", beam.first, 1, model.nodes());
    // The last node must lie above the first, so the difference is at least 1. With the segments
    // limited to that difference, the division below has no zero divisor and gives a step of at
    // least 1.
    requireRange(deck, line, "last node of the beam", beam.last, beam.first + 1, model.nodes(),
                 "above the first node " + std::to_string(beam.first) + ", at most " +
                     std::to_string(model.nodes()));
    requireRange(deck, line, "number of segments", beam.segments, 1, beam.last - beam.first);
    // A beam runs along one grid line: node step 1 along Y within one grid line, or NY + 1
    // along X.  Any other step leaves the band or gives segments without length.
    const int step = (beam.last - beam.first) / beam.segments;
    const int end = beam.first + beam.segments * step;
    const bool alongY = step == 1 && (beam.first - 1) / lineStep == (end - 1) / lineStep;
    // NY is at least 1, so lineStep is at least 2 and a step of 1 can pass only through alongY.
    if (!alongY && step != lineStep) {
      records::rejectValue(deck, line, "number of segments", beam.segments,
                           "a node step (last - first) / segments of 1 along one grid line in Y, or " +
                               std::to_string(lineStep) + " (NY+1) along X; the step is " +
                               std::to_string(step));
    }
    beam.modulus = modulusPerSquareMetre(modulus);
    beam.density = massDensity(density);
    beam.gj = gj / 10000.0_r;
    // Each part adds to beam.section, which is new for every beam, and needs beam.modulus set
    // beforehand. With 0 parts no record is read.
    for (int p = 1; p <= parts; ++p) {
      real width = 0.0_r;
      real height = 0.0_r;
      real offset = 0.0_r;
      deck.read("(3F10.1)", width, height, offset);
      // The part's centre lies offset mm beyond the plate face opposite the reference face,
      // that is offset + t mm above the reference face.
      const real bm = width / 1000.0_r;
      const real hm = height / 1000.0_r;
      // Uses the plate's thickness from the second record, not that of a section type: offset 50
      // and thickness 100 give 0.15 m.
      const real em = (offset + model.thicknessMm) / 1000.0_r;
      platecore::addBeamPart(beam.section, beam.modulus, bm, hm, em, platecore::BendingGrouping::secondMomentFirst);
    }
    model.beams.push_back(beam);
  }
}

// Sizes both code lists and must run before readBoundaries, which writes into them by node number.
// Without removal data every code stays 0, meaning nothing is held.
void fixRemovalNodes(SlabModel& model) {
  model.inPlaneCode.assign(static_cast<std::size_t>(model.nodes()), 0);
  model.bendingCode.assign(static_cast<std::size_t>(model.nodes()), 0);
  if (!model.removalGiven) return;
  for (const int n : model.fixedNodes) {
    // Together the two codes hold all five degrees, two in the plane and three in bending.
    // Boundary records read afterwards can still replace them.
    model.inPlaneCode[static_cast<std::size_t>(n - 1)] = 11;
    model.bendingCode[static_cast<std::size_t>(n - 1)] = 111;
  }
}

// The order is fixed by the deck: ranges then lists for the plane, then the same for bending. Each
// of the four blocks needs its own closing record, so there are at least four records.
void readBoundaries(InputFile& deck, SlabModel& model) {
  readRangeBlock(deck, model, model.inPlaneCode);
  readListBlock(deck, model, model.inPlaneCode);
  readRangeBlock(deck, model, model.bendingCode);
  readListBlock(deck, model, model.bendingCode);
}

void readPoints(InputFile& deck, SlabModel& model) {
  model.masses.clear();
  model.springs.clear();
  // The mass records hold weights and are divided by gravity to give masses. The spring stiffness
  // is kept as read, with scale 1.
  readPointRecords(deck, model, model.massRecords, kGravity, model.masses);
  readPointRecords(deck, model, model.springRecords, 1.0_r, model.springs);
}

// The order is that of the deck, and each step uses what earlier ones stored: the removal and
// section lists are sized by the grid, and the boundaries need the code lists from
// fixRemovalNodes.
void readSlabDeck(InputFile& deck, SlabModel& model, const std::function<void(DeckBlock)>& afterBlock) {
  auto heard = [&afterBlock](DeckBlock block) {
    // The callback may be empty, for a caller that only wants the model filled.
    if (afterBlock) afterBlock(block);
  };
  readPlateRecords(deck, model);
  heard(DeckBlock::plate);
  readSpacing(deck, model);
  heard(DeckBlock::spacing);
  readRemoval(deck, model);
  heard(DeckBlock::removal);
  readSections(deck, model);
  heard(DeckBlock::sections);
  readBeams(deck, model);
  fixRemovalNodes(model);
  heard(DeckBlock::beams);
  readBoundaries(deck, model);
  heard(DeckBlock::boundaries);
  readPoints(deck, model);
  heard(DeckBlock::points);
}

// Degrees are numbered from 1, five to a node, and returned in ascending order. Call it only after
// the boundaries are read, since it relies on the final codes.
std::vector<int> freeDegrees(const SlabModel& model) {
  std::vector<int> free;
  for (int n = 1; n <= model.nodes(); ++n) {
    const std::array<int, 5> flags =
        platecore::restraintFlags(model.inPlaneCode[static_cast<std::size_t>(n - 1)],
                                  model.bendingCode[static_cast<std::size_t>(n - 1)]);
    for (int c = 0; c < 5; ++c) {
      // Node n has degrees 5n - 4 to 5n: node 2 has 6 to 10, and node 63 has 311 to 315.
      if (flags[static_cast<std::size_t>(c)] == 0) free.push_back(5 * n - 4 + c);
    }
  }
  return free;
}

}  // namespace platemodes::inline FLOOR_REAL_SPACE
