// Decks at and just beyond every capacity of platetrans.  At a capacity the run completes;
// one beyond it the run stops with its one diagnostic line, naming the line, the field and the
// limit, before anything is sized or indexed by the value (the sanitizer build runs these too).
// The decks at a capacity are the cheapest that reach it: every node of a large grid is held
// but one, so that the integration solves five equations a slab.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platetrans/capacities.hpp"
#include "decks.hpp"
#include "records.hpp"
#include "test_records.hpp"
#include "test_support.hpp"

namespace {

using testsupport::rec;
using testsupport::recs;

void append(std::vector<std::string>& to, const std::vector<std::string>& lines) {
  to.insert(to.end(), lines.begin(), lines.end());
}

// A deck of respn-d.txt in its parts, each a list of records in the order read.
struct TransDeck {
  // The cases switch parts of the deck on through these entries, and each entry must agree with
  // the records supplied. Entry 0 set to 0 brings in the section records, entry 1 the width groups
  // and entry 2 the upper slab; entries 3, 7, 8 and 9 are the counts of beams, masses, springs and
  // dashpots.
  std::array<int, 14> control = decks::control();  // plain sections, uniform grid, lower slab only
  int nx = 4;
  int ny = 2;
  std::vector<std::string> grid;      // region, width groups, upper slab and connection records
  std::vector<std::string> sections;  // record 12
  std::vector<std::string> beams;     // records 13
  int steps = 2;
  std::vector<int> points;            // output points
  // The default is one record of zero counts, so no force group follows it.
  std::vector<std::string> forces = {rec("(4I5,4I5)", 0, 0, 0, 0, 0, 0, 0, 0)};
  std::vector<std::string> boundaries;  // held but one node when empty
  std::vector<std::string> pointRecords;

  int nodes() const { return (nx + 1) * (ny + 1); }
  int elements() const { return nx * ny; }
  // A line of nodes along Y holds ny+1 of them, so this is the second node of the second line: 3 +
  // 2 = 5 on the 4 by 2 grid, an inner node. A grid one division wide has no inner node, and node
  // 2 is taken.
  int freeNode() const { return ny >= 2 && nx >= 2 ? (ny + 1) + 2 : 2; }

  // Every node of one slab held, in-plane and in bending, but freeNode().
  std::vector<std::string> heldButOne() const {
    // A range record gives its first node, the number of intervals and its last node, so 1, 14, 15
    // covers all 15 nodes of the default grid. The list record after it, with code 0, takes
    // freeNode() out again and so has to follow its range. The pair is written twice, once for
    // each kind of support.
    return {rec("(A5,4I5)", "HASIA", 1, nodes() - 1, nodes(), 11),
            rec("(A5,I5,6I5)", "HASIB", 1, freeNode(), 0, 0, 0, 0, 0),
            rec("(A5,4I5)", "HASIA", 1, nodes() - 1, nodes(), 111),
            rec("(A5,I5,6I5)", "HASIB", 1, freeNode(), 0, 0, 0, 0, 0)};
  }

  std::string text() const {
    decks::Deck d;
    d.raw("CAPACITY TEST PLATE");
    d.add("(14I5)", control);
    decks::concrete(d, 150.0f);
    if (control[2] == 1) decks::concrete(d, 60.0f);
    // The side lengths grow with the divisions, so elements stay 500 by 500 on any grid, the same
    // width that widthGroups() writes.
    d.add("(2F10.1,2I5)", 500.0f * static_cast<float>(nx), 500.0f * static_cast<float>(ny), nx, ny);
    d.add("(5F10.3)", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    for (const std::string& l : grid) d.raw(l);
    for (const std::string& l : sections) d.raw(l);
    for (const std::string& l : beams) d.raw(l);
    std::array<int, 5> p{};
    // The record has room for five points. A longer list is cut here, while the count written
    // before the points stays the full one.
    for (std::size_t k = 0; k < points.size() && k < 5; ++k) p[k] = points[k];
    d.add("(2F10.2,2I5,6I5)", 1.4f, 1.0f, steps, 1, static_cast<int>(points.size()), p);
    for (const std::string& l : forces) d.raw(l);
    const std::vector<std::string> b = boundaries.empty() ? heldButOne() : boundaries;
    for (const std::string& l : b) d.raw(l);
    // The upper slab repeats the same support records, which fits only because it covers the whole
    // lower slab and so has the same node numbers. A case that fills boundaries itself must supply
    // the records of both slabs.
    if (control[2] == 1 && boundaries.empty()) {
      for (const std::string& l : heldButOne()) d.raw(l);
    }
    for (const std::string& l : pointRecords) d.raw(l);
    return d.text();
  }
};

// An upper slab over the whole lower slab, on springs, every lower node carrying an upper node.
TransDeck fullUpperSlab(int nx, int ny) {
  TransDeck d;
  d.nx = nx;
  d.ny = ny;
  d.control[2] = 1;
  // The size has to be set before this, since elements() and nodes() read it. Each list record
  // runs from 1 to the last number in steps of one, so every element and every node appears once.
  // The last field of the first record is 0 for no point-spring list; one case replaces that
  // record to ask for it.
  d.grid = {rec("(7I5)", 1, 0, 0, 0, nx, ny, 0),
            rec("(A5,3I5,E10.3)", "OWARI", 1, d.elements() - 1, d.elements(), 1.0e6f),
            rec("(A5,3I5)", "OWARI", 1, d.nodes() - 1, d.nodes())};
  return d;
}

TransDeck largeGrid(int nx, int ny) {
  TransDeck d;
  d.nx = nx;
  d.ny = ny;
  return d;
}

// `groups` width groups: the first holds all divisions, the others none.
std::vector<std::string> widthGroups(int groups, int divisions) {
  // After the resize there is one count per group behind the leading group count: 3 groups over 61
  // divisions give 3, 61, 0, 0.
  std::vector<int> counts = {groups, divisions};
  counts.resize(static_cast<std::size_t>(groups) + 1, 0);
  std::vector<std::string> lines = recs("(30I2)", counts);
  append(lines, recs("(7F10.3)", std::vector<float>(static_cast<std::size_t>(groups), 500.0f)));
  return lines;
}

// `types` section types of one layer; the first lists `elements` entries of element 1.
std::vector<std::string> sectionTypes(int types, int elements) {
  std::vector<int> counts = {types};
  // Only the first type lists elements, so many types can be declared on a grid of eight elements.
  for (int t = 0; t < types; ++t) counts.push_back(t == 0 ? elements : 0);
  std::vector<std::string> lines = recs("(14I5)", counts);
  for (int t = 0; t < types; ++t) {
    lines.push_back(rec("(I5,TR5,3(F8.1,4F3.1))", 1, 150.0f, 1.0f, 1.0f, 1.0f, 1.0f));
    lines.push_back(rec("(3(E10.3,2F5.2))", 2.1e5f, 0.2f, 2.4f));
    if (t == 0 && elements > 0) {
      // The same element is repeated, so the length of the list can pass the number of elements in
      // the grid.
      append(lines, recs("(12I5)", std::vector<int>(static_cast<std::size_t>(elements), 1)));
    } else {
      // A type with no elements still takes one list record, here a blank one; without it the next
      // type would be read from the wrong line.
      lines.push_back("");
    }
  }
  return lines;
}

// Force records: `groups` groups of one kind (0 pulse, 1 sine, 2 moving, 3 tabulated), each
// acting on `items` points, nodes or segments at node `node`; the steps give the tabulated values.
std::vector<std::string> forceGroups(int kind, int groups, int items, int node, int steps) {
  std::array<int, 4> g{};
  // Only the chosen kind gets a count; the other kinds and the second set of four stay 0.
  g[static_cast<std::size_t>(kind)] = groups;
  std::vector<std::string> lines = {rec("(4I5,4I5)", g, std::array<int, 4>{})};
  for (int k = 0; k < groups; ++k) {
    if (kind == 0) {
      lines.push_back(rec("(3F10.2,I5)", 2.0f, 100.0f, 10.0f, items));
      for (int p = 0; p < items; ++p) lines.push_back(rec("(2F10.2,I5)", 0.0f, 5.0f, node));
    } else if (kind == 1) {
      lines.push_back(rec("(3F10.2,I5)", 10.0f, 0.0f, 100.0f, items));
      append(lines, recs("(14I5)", std::vector<int>(static_cast<std::size_t>(items), node)));
    } else if (kind == 2) {
      lines.push_back(rec("(F10.2,I5,I5)", 100.0f, 0, items));
      // Each segment spans one step, and a moving group needs as many values as its segments span
      // together, so 30 segments are followed by 30 values.
      for (int s = 0; s < items; ++s) lines.push_back(rec("(2I5,I5)", s, s + 1, node));
      append(lines, recs("(7F10.2)", std::vector<float>(static_cast<std::size_t>(items), 1.0f)));
    } else {
      lines.push_back(rec("(F10.2,I5,I5)", 100.0f, 0, items));
      append(lines, recs("(14I5)", std::vector<int>(static_cast<std::size_t>(items), node)));
      // One value is written for each step and group, so the caller must pass the step count of
      // the deck itself; the cases on a default deck pass 2.
      append(lines, recs("(7F10.2)", std::vector<float>(static_cast<std::size_t>(steps), 1.0f)));
    }
  }
  return lines;
}

struct CapacityCase {
  const char* name;
  std::function<TransDeck(int)> deck;  // the deck with the bounded quantity set to the value
  // This is the number handed to deck, which need not be the limit in the diagnostic. For the band
  // width of 700 it is a Y-division: (700 - 15) / 5 = 137 for one slab, where 138 gives 705, and
  // (700 - 30) / 10 = 67 for two, where 68 gives 710.
  int capacity;
  // The diagnostic one beyond the capacity, after the file name; none where no deck can go
  // beyond (the quantity is bounded by another capacity that is checked first).
  const char* diagnostic;
};

std::vector<CapacityCase> capacityCases() {
  using platetrans::kBandWidthCapacity;
  // The tests pick cases by position, so the five grid cases must stay first. Each grid just
  // beyond breaks one limit alone: 49 by 49 has 2401 elements but only 2500 nodes, and 1250 by 1
  // has 1251 x 2 = 2502 nodes but only 1250 elements. The grid of 40 by 60 reaches both limits at
  // once, with 2400 elements and 41 x 61 = 2501 nodes.
  return {
      {"elements", [](int e) { return e == 2400 ? largeGrid(40, 60) : largeGrid(49, 49); },
       platetrans::kLowerElementCapacity,
       "line 4, field X-division x Y-division (elements): value 2401 is out of range, limit 2400"},
      {"nodes", [](int n) { return n == 2501 ? largeGrid(40, 60) : largeGrid(1250, 1); },
       platetrans::kLowerNodeCapacity,
       "line 4, field (X-division+1) x (Y-division+1) (nodes): value 2502 is out of range, limit 2501"},
      {"nodes and degrees of both slabs", [](int) { return fullUpperSlab(40, 60); },
       platetrans::kCombinedNodeCapacity, nullptr},
      {"band width of one slab (Y-division)", [](int ny) { return largeGrid(1, ny); }, (kBandWidthCapacity - 15) / 5,
       "line 4, field Y-division (band width 5*NY+15): value 705 is out of range, limit 700"},
      {"band width of two slabs (Y-division)", [](int ny) { return fullUpperSlab(1, ny); }, (kBandWidthCapacity - 30) / 10,
       "line 5, field Y-division (band width 10*NY+30): value 710 is out of range, limit 700"},
      {"width groups along X", [](int groups) {
         // With 61 divisions the deck just beyond has as many groups as divisions, and the number
         // still fits the two-column count field.
         TransDeck d = largeGrid(61, 2);
         d.control[1] = 1;
         d.grid = widthGroups(groups, 61);
         append(d.grid, widthGroups(1, 2));
         return d;
       },
       platetrans::kWidthGroupCapacityX, "line 6, field X groups: value 61 is out of range, limit 1 to 60"},
      {"width groups along Y", [](int groups) {
         TransDeck d = largeGrid(2, 41);
         d.control[1] = 1;
         d.grid = widthGroups(1, 2);
         append(d.grid, widthGroups(groups, 41));
         return d;
       },
       platetrans::kWidthGroupCapacityY, "line 8, field Y groups: value 41 is out of range, limit 1 to 40"},
      {"layers", [](int layers) {
         TransDeck d;
         d.control[0] = 0;
         // The record always describes three layers, all it has room for; only the count in front
         // of them changes. A count of 4 therefore has no fourth layer behind it and must be
         // refused from the count itself.
         d.sections = {rec("(14I5)", 1, 1),
                       rec("(I5,TR5,3(F8.1,4F3.1))", layers, std::vector<float>{
                           50.0f, 1, 1, 1, 1, 50.0f, 1, 1, 1, 1, 50.0f, 1, 1, 1, 1}),
                       rec("(3(E10.3,2F5.2))", std::vector<float>{2.1e5f, 0.2f, 2.4f, 2.1e5f, 0.2f, 2.4f,
                                                                  2.1e5f, 0.2f, 2.4f}),
                       rec("(12I5)", 1)};
         return d;
       },
       platetrans::kLayerCapacity, "line 7, field layer count: value 4 is out of range, limit 1 to 3"},
      {"section types", [](int types) {
         TransDeck d;
         d.control[0] = 0;
         d.sections = sectionTypes(types, 1);
         return d;
       },
       platetrans::kSectionTypeCapacity,
       "line 6, field number of section types: value 101 is out of range, limit 0 to 100"},
      {"elements of a section type", [](int elements) {
         TransDeck d;
         d.control[0] = 0;
         d.sections = sectionTypes(1, elements);
         return d;
       },
       platetrans::kLowerElementCapacity,
       "line 6, field elements of a section type: value 2401 is out of range, limit 0 to 2400"},
      {"beams", [](int beams) {
         TransDeck d;
         d.control[3] = beams;
         // Every beam is the same one, from node 1 over 2 segments to node 3. The count in the
         // control record and the number of records change together.
         d.beams.assign(static_cast<std::size_t>(beams), rec("(E10.3,F10.1,E10.3,5I5)", 2.1e5f, 2.4f, 0.0f, 0, 1, 2, 3, 0));
         return d;
       },
       platetrans::kBeamCapacity, "line 2, field number of beams: value 201 is out of range, limit 0 to 200"},
      {"segments of a beam", [](int segments) {
         // With one division along Y a line along X meets every second node, so a beam of 61
         // segments ends at node 1 + 2 x 61 = 123. The grid has 62 divisions so that the beam of
         // 62 segments still ends on it, at node 125, and only its segment count is at fault.
         TransDeck d = largeGrid(62, 1);
         d.control[3] = 1;
         d.beams = {rec("(E10.3,F10.1,E10.3,5I5)", 2.1e5f, 2.4f, 0.0f, 0, 1, segments, 1 + 2 * segments, 0)};
         return d;
       },
       platetrans::kBeamSegmentCapacity, "line 6, field beam segments: value 62 is out of range, limit 1 to 61"},
      {"point masses", [](int records) {
         TransDeck d;
         d.control[7] = records;
         // Each record names node 8 alone, so the number of list entries equals the number of
         // records, and the repeated node is accepted.
         d.pointRecords.assign(static_cast<std::size_t>(records), rec("(F10.3,12I5)", 1.0f, 0, 1, 8));
         return d;
       },
       platetrans::kListEntryCapacity,
       "line 2, field number of point masses: value 2502 is out of range, limit 0 to 2501"},
      {"point springs", [](int records) {
         TransDeck d;
         d.control[8] = records;
         d.pointRecords.assign(static_cast<std::size_t>(records), rec("(E10.3,12I5)", 1.0f, 0, 1, 8));
         return d;
       },
       platetrans::kListEntryCapacity,
       "line 2, field number of point springs: value 2502 is out of range, limit 0 to 2501"},
      {"dashpots", [](int records) {
         TransDeck d;
         // These records look just like those of the springs; only the control entry that counts
         // them tells the two apart.
         d.control[9] = records;
         d.pointRecords.assign(static_cast<std::size_t>(records), rec("(E10.3,12I5)", 1.0f, 0, 1, 8));
         return d;
       },
       platetrans::kListEntryCapacity, "line 2, field number of dashpots: value 2502 is out of range, limit 0 to 2501"},
      {"point-spring list", [](int entries) {
         TransDeck d = fullUpperSlab(4, 2);
         // The 1 at the end announces the list, whose record goes after those of the connections.
         // Running from node 8 to node 8 in entries - 1 intervals, a single record yields all the
         // entries: 2500 intervals make 2501.
         d.grid[0] = rec("(7I5)", 1, 0, 0, 0, 4, 2, 1);
         d.grid.push_back(rec("(A5,3I5,E10.3)", "OWARI", 8, entries - 1, 8, 1.0e3f));
         return d;
       },
       platetrans::kListEntryCapacity,
       "line 10, field point-spring list (entries): value 2502 is out of range, limit 2501"},
      {"connection list", [](int entries) {
         TransDeck d = fullUpperSlab(4, 2);
         // Here the list is announced in the control record, so the region record stays as it was
         // built.
         d.control[10] = 1;
         d.grid.push_back(rec("(A5,5I5)", "OWARI", 8, entries - 1, 8, 11, 0));
         return d;
       },
       platetrans::kListEntryCapacity,
       "line 10, field connection list (entries): value 2502 is out of range, limit 2501"},
      {"pulse groups", [](int groups) { TransDeck d; d.forces = forceGroups(0, groups, 1, 8, 0); return d; },
       platetrans::kForceGroupCapacity,
       "line 7, field number of pulse groups: value 101 is out of range, limit 0 to 100"},
      {"sine groups", [](int groups) { TransDeck d; d.forces = forceGroups(1, groups, 1, 8, 0); return d; },
       platetrans::kForceGroupCapacity,
       "line 7, field number of sine groups: value 101 is out of range, limit 0 to 100"},
      {"moving groups", [](int groups) { TransDeck d; d.forces = forceGroups(2, groups, 1, 8, 0); return d; },
       platetrans::kForceGroupCapacity,
       "line 7, field number of moving groups: value 101 is out of range, limit 0 to 100"},
      {"tabulated groups", [](int groups) { TransDeck d; d.forces = forceGroups(3, groups, 1, 8, 2); return d; },
       platetrans::kForceGroupCapacity,
       "line 7, field number of tabulated groups: value 101 is out of range, limit 0 to 100"},
      {"points of a pulse group", [](int items) { TransDeck d; d.forces = forceGroups(0, 1, items, 8, 0); return d; },
       platetrans::kForceGroupItemCapacity,
       "line 8, field points of a pulse group: value 31 is out of range, limit 0 to 30"},
      {"nodes of a sine group", [](int items) { TransDeck d; d.forces = forceGroups(1, 1, items, 8, 0); return d; },
       platetrans::kForceGroupItemCapacity,
       "line 8, field nodes of a sine group: value 31 is out of range, limit 0 to 30"},
      {"segments of a moving group", [](int items) { TransDeck d; d.forces = forceGroups(2, 1, items, 8, 0); return d; },
       platetrans::kForceGroupItemCapacity,
       "line 8, field segments of a moving group: value 31 is out of range, limit 0 to 30"},
      {"nodes of a tabulated group", [](int items) { TransDeck d; d.forces = forceGroups(3, 1, items, 8, 2); return d; },
       platetrans::kForceGroupItemCapacity,
       "line 8, field nodes of a tabulated group: value 31 is out of range, limit 0 to 30"},
      {"tabulated values (steps)", [](int steps) {
         TransDeck d;
         // The steps and the values grow together, one value a step, so this deck at capacity also
         // integrates 2048 steps.
         d.steps = steps;
         d.forces = forceGroups(3, 1, 1, 8, steps);
         return d;
       },
       platetrans::kForceValueCapacity,
       "line 8, field tabulated force values (CAL. NUMBER): value 2049 is out of range, limit 2048"},
      {"values of a moving group", [](int values) {
         TransDeck d;
         // One segment from 0 to the full count needs that many values, whatever the number of
         // steps, so the run stays at 4 steps. The unit segments of forceGroups() could reach only
         // 30 values within the limit on segments.
         d.steps = 4;
         d.forces = {rec("(4I5,4I5)", 0, 0, 1, 0, 0, 0, 0, 0), rec("(F10.2,I5,I5)", 100.0f, 0, 1),
                     rec("(2I5,I5)", 0, values, 8)};
         append(d.forces, recs("(7F10.2)", std::vector<float>(static_cast<std::size_t>(values), 1.0f)));
         return d;
       },
       platetrans::kForceValueCapacity,
       "line 9, field force values of a moving group (sum of last - first): value 2049 is out of range, limit 2048"},
      {"output points", [](int points) {
         TransDeck d;
         d.points.assign(static_cast<std::size_t>(points), 8);
         return d;
       },
       platetrans::kOutputPointCapacity, nullptr},  // more points write the first alone
      {"nodes of a work-file record", [](int) {
         // The argument is ignored: this grid is already at the limits for elements and nodes, so
         // no larger work-file record can be asked for.
         TransDeck d = largeGrid(40, 60);
         d.control[5] = 1;
         return d;
       },
       platetrans::kRegionNodeCapacity, nullptr},
      {"nodes of a boundary list", [](int count) {
         TransDeck d;
         d.boundaries = d.heldButOne();
         // All five node slots are filled, so a count of 5 is valid and 6 points past the last
         // slot. The record replaces the one that released node 5 and releases node 8 instead; the
         // second pair still releases node 5.
         d.boundaries[1] = rec("(A5,I5,6I5)", "HASIB", count, 8, 8, 8, 8, 8, 0);
         return d;
       },
       platetrans::kBoundaryListNodeCapacity,
       "line 9, field nodes of a boundary node-list record: value 6 is out of range, limit 0 to 5"},
      {"nodes of a point record", [](int count) {
         TransDeck d;
         d.control[7] = 1;
         d.pointRecords = {rec("(F10.3,12I5)", 1.0f, 0, count, std::vector<int>(10, 8))};
         return d;
       },
       platetrans::kPointRecordNodeCapacity,
       "line 12, field nodes of a point record: value 11 is out of range, limit 0 to 10"},
  };
}

struct DeckRun {
  int status;
  std::string console;
};

DeckRun run(const TransDeck& deck) {
  testsupport::TempDir dir;
  // The program reads its deck from the working directory, so the file has to be there before the
  // program starts.
  testsupport::writeFile(dir.file("respn-d.txt"), deck.text());
  const testsupport::RunResult r = testsupport::runIn(dir.path(), std::string(FLOOR_BIN_DIR) + "/platetrans");
  return {r.status, r.console};
}

void expectCapacities(std::size_t from, std::size_t to) {
  const std::vector<CapacityCase> cases = capacityCases();
  // The upper bound is cut to the size of the table, so a caller may pass any large number to mean
  // the rest of it.
  for (std::size_t k = from; k < to && k < cases.size(); ++k) {
    const CapacityCase& c = cases[k];
    SCOPED_TRACE(c.name);
    const DeckRun at = run(c.deck(c.capacity));
    EXPECT_EQ(at.status, 0) << at.console;
    // These decks load nodes that their supports hold: the runs may warn of that, no more.
    EXPECT_TRUE(testsupport::onlyWarnings(at.console)) << at.console;
    // This has to come before the diagnostic is used, as a std::string cannot be built from a null
    // pointer.
    if (c.diagnostic == nullptr) continue;
    const DeckRun beyond = run(c.deck(c.capacity + 1));
    EXPECT_NE(beyond.status, 0);
    // The whole console text is compared, so a warning or a second message beside the diagnostic
    // fails the case too.
    EXPECT_EQ(beyond.console, "respn-d.txt, " + std::string(c.diagnostic) + "\n");
  }
}

// The first five cases: the grid and band of one and of two slabs.
TEST(PlatetransCapacity, GridsRunAtTheirCapacityAndStopJustBeyond) { expectCapacities(0, 5); }

// Starts where the grid test ends; 100 is simply past the end of the table, so a case appended
// there is run without a change here.
TEST(PlatetransCapacity, ListsRunAtTheirCapacityAndStopJustBeyond) { expectCapacities(5, 100); }

}  // namespace
