// Decks at and just beyond every capacity of panelpwl.  At a capacity the run completes; one
// beyond it the run stops with its one diagnostic line, naming the line, the field and the
// limit, before anything is sized or indexed by the value (the sanitizer build runs these too).
// The decks at a capacity are the cheapest that reach it: the unit spectrum of two samples
// where the grid is large, one element where the samples are many.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "deck.hpp"
#include "records.hpp"
#include "test_records.hpp"
#include "test_support.hpp"

namespace {

using testsupport::rec;
using testsupport::recs;
using testsupport::gradedGroups;

// rad-d.txt with the unit spectrum (no accwork0 is read).
struct RadDeck {
  int samples = 2;
  int nx = 1;
  int ny = 1;
  int gridType = 0;
  std::vector<std::string> groups;  // graded grid records

  std::string text() const {
    std::vector<std::string> d = {"CAPACITY TEST PLATE", rec("(I5,F10.3)", samples, 1.0f),
                                  rec("(2F10.2,4I5)", 5.0f, 4.0f, nx, ny, gridType, 1)};
    d.insert(d.end(), groups.begin(), groups.end());
    return testsupport::deck(d);
  }
};

struct CapacityCase {
  const char* name;
  std::function<RadDeck(int)> deck;  // the deck with the bounded quantity set to the value
  int capacity;
  const char* diagnostic;  // one beyond the capacity, after the file name
};

std::vector<CapacityCase> capacityCases() {
  return {
      {"nodes", [](int nodes) {
         RadDeck d;
         d.nx = nodes == panelpwl::kNodeCapacity ? 40 : 17;  // 41 x 61 nodes, or 18 x 139
         d.ny = nodes == panelpwl::kNodeCapacity ? 60 : 138;
         return d;
       },
       panelpwl::kNodeCapacity, "line 3, field nodes (NX+1)*(NY+1): value 2502 is out of range, limit 2501"},
      {"samples", [](int n) {
         RadDeck d;
         d.samples = n == panelpwl::kSampleCapacity ? n : 2 * panelpwl::kSampleCapacity;  // the next power of two
         return d;
       },
       panelpwl::kSampleCapacity, "line 2, field N (number of samples): value 4096 is out of range, limit 1 to 2048"},
      {"column groups", [](int groups) {
         RadDeck d;
         d.gridType = 1;
         d.nx = 36;
         d.groups = gradedGroups(groups, 36, 0.1f);
         for (const std::string& l : gradedGroups(1, 1, 4.0f)) d.groups.push_back(l);
         return d;
       },
       panelpwl::kColumnGroupCapacity, "line 4, field NGX (column groups): value 36 is out of range, limit 1 to 35"},
      {"row groups", [](int groups) {
         RadDeck d;
         d.gridType = 1;
         d.ny = 21;
         d.groups = gradedGroups(1, 1, 5.0f);
         for (const std::string& l : gradedGroups(groups, 21, 0.2f)) d.groups.push_back(l);
         return d;
       },
       panelpwl::kRowGroupCapacity, "line 6, field NGY (row groups): value 21 is out of range, limit 1 to 20"},
  };
}

struct DeckRun {
  int status;
  std::string console;
};

DeckRun run(const RadDeck& deck) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir.file("rad-d.txt"), deck.text());
  const testsupport::RunResult r = testsupport::runIn(dir.path(), std::string(FLOOR_BIN_DIR) + "/panelpwl");
  return {r.status, r.console};
}

TEST(RadiatedPowerCapacity, RunsAtEachCapacityAndStopsJustBeyond) {
  for (const CapacityCase& c : capacityCases()) {
    SCOPED_TRACE(c.name);
    const DeckRun at = run(c.deck(c.capacity));
    EXPECT_EQ(at.status, 0) << at.console;
    EXPECT_EQ(at.console, " SOUND ANALYSIS HAS FINISHED ! \n");
    const DeckRun beyond = run(c.deck(c.capacity + 1));
    EXPECT_NE(beyond.status, 0);
    EXPECT_EQ(beyond.console, "rad-d.txt, " + std::string(c.diagnostic) + "\n");
  }
}

// The element count is bounded by the node count, which is checked first; X- and Y-division
// alone are bounded by the node count of a grid one element wide.
TEST(RadiatedPowerCapacity, DivisionsBeyondAnyGridOfTheNodeCapacity) {
  RadDeck d;
  d.nx = panelpwl::kNodeCapacity / 2;
  const DeckRun r = run(d);
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.console, "rad-d.txt, line 3, field NX (elements along x): value 1250 is out of range, limit 1 to 1249\n");
}

}  // namespace
