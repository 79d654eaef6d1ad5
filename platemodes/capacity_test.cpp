// Decks at and just beyond every capacity of platemodes.  At a capacity the run completes;
// one beyond it the run stops with its one diagnostic line, naming the field and the limit,
// before anything is sized or indexed by the value (the sanitizer build runs these too).
// The decks at a capacity are the cheapest that reach it: a large grid is held at every node
// but one, so that its eigen solution has five degrees.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "capacities.hpp"
#include "eigen_test_deck.hpp"

namespace platemodes {
namespace {

using testdeck::Deck;
using testdeck::rec;

// Every node of an nx by ny grid held, in-plane and in bending, but the interior node of
// grid line 2, row 2, which keeps its five degrees.
std::vector<std::string> heldButOneNode(int nx, int ny) {
  const int nodes = (nx + 1) * (ny + 1);
  const int free = (ny + 1) + 2;
  return {
      rec("(A5,4I5)", "HASIA", 1, nodes - 1, nodes, 11),
      rec("(A5,TR3,I2,6I5)", "HASIB", 1, free, 0, 0, 0, 0, 0),
      rec("(A5,4I5)", "HASIA", 1, nodes - 1, nodes, 111),
      rec("(A5,TR3,I2,6I5)", "HASIB", 1, free, 0, 0, 0, 0, 0),
  };
}

Deck largeGrid(int nx, int ny) {
  Deck d;
  d.nx = nx;
  d.ny = ny;
  d.q = 1;
  d.xLength = 100.0f * static_cast<float>(nx);
  d.yLength = 100.0f * static_cast<float>(ny);
  d.boundaries = heldButOneNode(nx, ny);
  return d;
}

// n records of one layout, repeated.
std::vector<std::string> repeat(int n, const std::string& record) {
  return std::vector<std::string>(static_cast<std::size_t>(n), record);
}

// A list of n element (or node) numbers, all `item`, twelve I5 fields a record.
std::vector<std::string> list12(int n, int item) {
  std::vector<std::string> lines;
  for (int left = n; left > 0; left -= 12) lines.push_back(rec("(12I5)", std::vector<int>(static_cast<std::size_t>(std::min(left, 12)), item)));
  if (lines.empty()) lines.push_back("");
  return lines;
}

// One list of the spacing records: `groups` groups, the first holding all `divisions`, the
// rest none.
std::vector<std::string> spacingGroups(int groups, int divisions, float size) {
  std::vector<int> counts(static_cast<std::size_t>(groups), 0);
  counts[0] = divisions;
  std::vector<int> first = {groups};
  first.insert(first.end(), counts.begin(), counts.end());
  std::vector<float> sizes(static_cast<std::size_t>(groups), size);
  std::vector<std::string> lines = records::format("(30I2)", first);
  for (const std::string& s : records::format("(7F10.3)", sizes)) lines.push_back(s);
  return lines;
}

// G section types of one layer; the first lists `elements` entries of element 1, the others none.
std::vector<std::string> sectionTypes(int types, int elements) {
  std::vector<int> counts = {types};
  for (int t = 0; t < types; ++t) counts.push_back(t == 0 ? elements : 0);
  std::vector<std::string> lines = records::format("(14I5)", counts);
  for (int t = 0; t < types; ++t) {
    lines.push_back(rec("(I5,TR5,3(F8.1,4F3.1))", 1, 150.0f, 1.0f, 1.0f, 1.0f, 1.0f));
    lines.push_back(rec("(3(E10.3,2F5.2))", 2.1e5f, 0.2f, 2.4f));
    for (const std::string& l : list12(t == 0 ? elements : 0, 1)) lines.push_back(l);
  }
  return lines;
}

// A hundred iteration vectors need a hundred free degrees whose subspace stays independent
// in 32 bits after the first inverse iteration: a 9 by 9 element grid of a nearly weightless
// plate of little stiffness, every node free in w alone, carrying equal masses on springs of
// well separated stiffness, so that K is close to a multiple of M in every direction.
Deck hundredSpringMasses(int q) {
  Deck d;
  d.nx = 9;
  d.ny = 9;
  d.q = q;
  d.modulus = 1.0f;
  d.density = 0.001f;
  d.xLength = 9000.0f;
  d.yLength = 9000.0f;
  d.boundaries = {rec("(A5,4I5)", "HASIA", 1, 99, 100, 11), rec("(A5,TR3,I2,6I5)", "HASIB", 0, 0, 0, 0, 0, 0, 0),
                  rec("(A5,4I5)", "HASIA", 1, 99, 100, 11), rec("(A5,TR3,I2,6I5)", "HASIB", 0, 0, 0, 0, 0, 0, 0)};
  d.massCount = 10;
  d.springCount = 100;
  for (int r = 0; r < 10; ++r) {
    std::vector<int> nodes;
    for (int k = 1; k <= 10; ++k) nodes.push_back(10 * r + k);
    d.masses.push_back(rec("(F10.3,12I5)", 980.0f, 10, nodes));
  }
  for (int n = 1; n <= 100; ++n) {
    d.springs.push_back(rec("(F10.3,12I5)", 1000.0f + 500.0f * static_cast<float>(n), 1, n));
  }
  return d;
}

struct CapacityCase {
  const char* name;
  std::function<Deck(int)> deck;  // the deck with the bounded quantity set to the value
  int capacity;
  // The diagnostic one beyond the capacity, after the file name; none where the deck's field
  // cannot hold the value beyond (the group counts are two-digit fields: 99 at most).
  const char* diagnostic;
};

std::vector<CapacityCase> capacityCases() {
  return {
      {"iteration vectors", hundredSpringMasses, kVectorCapacity,
       "line 2, field q (number of iteration vectors): value 101 is out of range, limit 1 to 100"},
      {"elements", [](int e) { return e == kElementCapacity ? largeGrid(48, 50) : largeGrid(49, 49); },
       kElementCapacity, "line 3, field NX*NY (elements): value 2401 is out of range, limit 1 to 2400"},
      {"nodes", [](int n) { return n == kNodeCapacity ? largeGrid(40, 60) : largeGrid(1250, 1); },
       kNodeCapacity, "line 3, field (NX+1)*(NY+1) (nodes): value 2502 is out of range, limit 1 to 2501"},
      {"band width", [](int ny) { return largeGrid(1, ny); }, kRowCapacity,
       "line 3, field NY (Y-division): value 138 is out of range, limit 1 to 137 (band width 5*NY+15 at most 700)"},
      {"layers", [](int layers) {
         Deck d;
         d.sectionMode = 0;
         d.sections = {rec("(14I5)", 1, 24),
                       rec("(I5,TR5,3(F8.1,4F3.1))", layers, std::vector<float>{
                           50.0f, 1, 1, 1, 1, 50.0f, 1, 1, 1, 1, 50.0f, 1, 1, 1, 1}),
                       rec("(3(E10.3,2F5.2))", std::vector<float>{2.1e5f, 0.2f, 2.4f, 2.1e5f, 0.2f, 2.4f,
                                                                  2.1e5f, 0.2f, 2.4f})};
         for (int e = 1; e <= 24; e += 12) {
           std::vector<int> row;
           for (int k = e; k < e + 12; ++k) row.push_back(k);
           d.sections.push_back(rec("(12I5)", row));
         }
         return d;
       },
       kLayerCapacity, "line 6, field layer count: value 4 is out of range, limit 1 to 3"},
      {"nodes of a boundary list", [](int count) {
         Deck d;
         d.boundaries = testdeck::simplySupported(6, 4);
         d.boundaries[4] = rec("(A5,TR3,I2,6I5)", "HASIB", count, 1, 5, 31, 35, 3, 11);
         return d;
       },
       kListNodeCapacity, "line 9, field list count: value 6 is out of range, limit 0 to 5"},
      {"nodes of a point record", [](int count) {
         Deck d;
         d.massCount = 1;
         d.masses = {rec("(F10.3,12I5)", 10.0f, count, std::vector<int>(11, 13))};
         return d;
       },
       kPointNodeCapacity, "line 15, field node count: value 12 is out of range, limit 0 to 11"},
      {"column groups", [](int groups) {
         Deck d = largeGrid(99, 2);
         d.spacingMode = 1;
         d.spacing = spacingGroups(groups, 99, 100.0f);
         for (const std::string& s : spacingGroups(1, 2, 100.0f)) d.spacing.push_back(s);
         return d;
       },
       kSpacingGroupCapacity, nullptr},
      {"row groups", [](int groups) {
         Deck d = largeGrid(2, 99);
         d.spacingMode = 1;
         d.spacing = spacingGroups(1, 2, 100.0f);
         for (const std::string& s : spacingGroups(groups, 99, 100.0f)) d.spacing.push_back(s);
         return d;
       },
       kSpacingGroupCapacity, nullptr},
      {"section types", [](int types) {
         Deck d;
         d.sectionMode = 0;
         d.sections = sectionTypes(types, 1);
         return d;
       },
       kSectionTypeCapacity, "line 5, field G (section types): value 101 is out of range, limit 0 to 100"},
      {"elements of a section type", [](int elements) {
         Deck d;
         d.sectionMode = 0;
         d.sections = sectionTypes(1, elements);
         return d;
       },
       kTypeElementCapacity, "line 5, field element count of a section type: value 2401 is out of range, limit 0 to 2400"},
      {"beams", [](int beams) {
         Deck d;
         d.beamCount = beams;
         d.beams = repeat(beams, rec("(E10.3,F10.1,E10.3,4I5)", 2.1e5f, 2.4f, 0.0f, 0, 1, 4, 5));
         return d;
       },
       kBeamCapacity, "line 2, field beam count: value 101 is out of range, limit 0 to 100"},
      {"parts of a beam", [](int parts) {
         Deck d;
         d.beamCount = 1;
         d.beams = {rec("(E10.3,F10.1,E10.3,4I5)", 2.1e5f, 2.4f, 0.0f, parts, 1, 4, 5)};
         for (const std::string& s : repeat(parts, rec("(3F10.1)", 10.0f, 10.0f, 0.0f))) d.beams.push_back(s);
         return d;
       },
       kBeamPartCapacity, "line 5, field number of parts: value 21 is out of range, limit 0 to 20"},
      {"point-mass records", [](int records) {
         Deck d;
         d.massCount = records;
         d.masses = repeat(records, rec("(F10.3,12I5)", 1.0f, 1, 13));
         return d;
       },
       kPointRecordCapacity, "line 2, field point-mass record count: value 501 is out of range, limit 0 to 500"},
      {"point-spring records", [](int records) {
         Deck d;
         d.springCount = records;
         d.springs = repeat(records, rec("(F10.3,12I5)", 1.0f, 1, 13));
         return d;
       },
       kPointRecordCapacity, "line 2, field point-spring record count: value 501 is out of range, limit 0 to 500"},
      {"elements to remove", [](int count) {
         Deck d;
         d.removal = {rec("(2I5)", count, 0)};
         for (const std::string& s : list12(count, 1)) d.removal.push_back(s);
         d.removal.push_back("");
         return d;
       },
       kRemovalCapacity, "line 4, field removal count: value 2401 is out of range, limit 0 to 2400, or 9999"},
      {"nodes to fix", [](int count) {
         Deck d;
         d.removal = {rec("(2I5)", 0, count), ""};
         for (const std::string& s : list12(count, 13)) d.removal.push_back(s);
         return d;
       },
       kFixedNodeCapacity, "line 4, field fixed-node count: value 2502 is out of range, limit 0 to 2501"},
  };
}

TEST(EigenCapacity, RunsAtEachCapacityAndStopsJustBeyond) {
  for (const CapacityCase& c : capacityCases()) {
    SCOPED_TRACE(c.name);
    const testdeck::RunOutput at = testdeck::run(c.deck(c.capacity));
    EXPECT_EQ(at.status, 0) << at.console;
    EXPECT_FALSE(testdeck::frequencies(at).empty()) << "no frequency table";

    if (c.diagnostic == nullptr) continue;
    const testdeck::RunOutput beyond = testdeck::run(c.deck(c.capacity + 1));
    EXPECT_NE(beyond.status, 0);
    EXPECT_EQ(beyond.console, "eigen-d.txt, " + std::string(c.diagnostic) + "\n");
  }
}

}  // namespace
}  // namespace platemodes
