// Decks at and just beyond every capacity of the two sound programs, one table for both.  At a
// capacity the run completes; one beyond it the run stops with its one diagnostic line, naming
// the deck, the line, the field and the limit, before anything is sized or indexed by the
// value (the sanitizer build runs these too).  The decks at a capacity are the cheapest that
// reach it: one or two samples where the grid is large (panelpwl's unit spectrum reads no
// accwork0), one element where the samples or the room modes are many.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "accwork.hpp"
#include "panelpwl/panelpwl.hpp"
#include "records.hpp"
#include "roomspl/roomspl.hpp"
#include "test_records.hpp"
#include "test_support.hpp"

namespace {

using testsupport::rec;
using testsupport::recs;
using testsupport::gradedGroups;

struct DeckRun {
  int status;
  std::string console;
};

// sound-d.txt in its parts, and the accwork0 that goes with it.
struct SoundDeck {
  int samples = 2;
  int lines = 1;
  int gridType = 0;
  int runType = 0;  // the vibration part alone unless the room is asked for
  int nx = 1;
  int ny = 1;
  std::vector<std::string> groups;  // graded grid records
  int points = 1;
  int nmx = 1, nmy = 1, nmz = 1;

  std::string text() const {
    std::vector<std::string> d = {"CAPACITY TEST FLOOR", rec("(2I5,F10.3,2I5)", samples, lines, 1.0f, gridType, runType),
                                  rec("(3F10.2)", 3.0f, 2.4f, 2.5f),
                                  rec("(4F10.2,2I5)", 2.0f, 1.5f, 0.5f, 0.45f, nx, ny)};
    d.insert(d.end(), groups.begin(), groups.end());
    if (runType == 1 || runType == 2) {
      d.push_back(rec("(4I5)", points, nmx, nmy, nmz));
      for (int p = 0; p < points; ++p) d.push_back(rec("(3F10.3)", 1.0f, 1.0f, 1.2f));
      d.push_back(rec("(4E10.3)", 0.05f, 0.0f, 0.02f, 0.0f));
    }
    return testsupport::deck(d);
  }
};

// Runs the deck on an accwork0 of as many records as its samples, each as long as its grid.
DeckRun runRoom(const SoundDeck& deck) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir.file("sound-d.txt"), deck.text());
  {
    records::OutputFile work(records::kWorkFileUnitWriter, dir.file(records::kWorkFileName));
    const int nodes = (deck.nx + 1) * (deck.ny + 1);
    std::vector<float> values(static_cast<std::size_t>(nodes > 0 && nodes <= 2501 ? nodes : 1), 0.01f);
    for (int i = 0; i < deck.samples && i < 2048; ++i) records::writeWorkRecord(work, values);
    work.close();
  }
  const testsupport::RunResult r = testsupport::runIn(dir.path(), std::string(FLOOR_BIN_DIR) + "/roomspl");
  return {r.status, r.console};
}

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

DeckRun runPower(const RadDeck& deck) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir.file("rad-d.txt"), deck.text());
  const testsupport::RunResult r = testsupport::runIn(dir.path(), std::string(FLOOR_BIN_DIR) + "/panelpwl");
  return {r.status, r.console};
}

struct CapacityCase {
  const char* program;
  const char* name;
  std::function<DeckRun(int)> run;  // runs the deck with the bounded quantity set to the value
  int capacity;
  const char* diagnostic;  // one beyond the capacity, after the file name
};

std::vector<CapacityCase> capacityCases() {
  namespace capacity = roomspl::capacity;
  return {
      {"roomspl", "nodes", [](int nodes) {
         SoundDeck d;
         d.samples = 1;
         d.nx = nodes == capacity::kNodes ? 47 : 48;  // 48 x 50 nodes, or 49 x 49
         d.ny = nodes == capacity::kNodes ? 49 : 48;
         return runRoom(d);
       },
       capacity::kNodes, "line 4, field NX, NY (nodes (NX+1)*(NY+1)): value 2401 is out of range, limit 2400"},
      {"roomspl", "samples", [](int n) {
         SoundDeck d;
         d.samples = n == capacity::kSamples ? n : 2 * capacity::kSamples;  // the next power of two
         return runRoom(d);
       },
       capacity::kSamples, "line 2, field N (time steps): value 4096 is out of range, limit 1 to 2048"},
      {"roomspl", "spectrum lines", [](int lines) {
         SoundDeck d;
         d.samples = capacity::kSamples;
         d.lines = lines;
         return runRoom(d);
       },
       capacity::kSamples, "line 2, field NF (spectrum lines): value 2049 is out of range, limit 1 to N = 2048"},
      {"roomspl", "column groups", [](int groups) {
         SoundDeck d;
         d.gridType = 1;
         d.nx = 61;
         d.groups = gradedGroups(groups, 61, 0.03f);
         for (const std::string& l : gradedGroups(1, 1, 1.5f)) d.groups.push_back(l);
         return runRoom(d);
       },
       capacity::kColumnGroups, "line 5, field NGX (groups): value 61 is out of range, limit 1 to 60"},
      {"roomspl", "row groups", [](int groups) {
         SoundDeck d;
         d.gridType = 1;
         d.ny = 41;
         d.groups = gradedGroups(1, 1, 2.0f);
         for (const std::string& l : gradedGroups(groups, 41, 0.03f)) d.groups.push_back(l);
         return runRoom(d);
       },
       capacity::kRowGroups, "line 7, field NGY (groups): value 41 is out of range, limit 1 to 40"},
      {"roomspl", "calculation points", [](int points) {
         SoundDeck d;
         d.runType = 1;
         d.points = points;
         return runRoom(d);
       },
       capacity::kPoints, "line 5, field NP (calculation points): value 51 is out of range, limit 1 to 50"},
      {"roomspl", "room modes", [](int slots) {
         SoundDeck d;
         d.runType = 1;
         d.nmx = slots == capacity::kModeSlots ? 20 : slots;  // 20 x 20 x 15 modes, or 6001 x 1 x 1
         d.nmy = slots == capacity::kModeSlots ? 20 : 1;
         d.nmz = slots == capacity::kModeSlots ? 15 : 1;
         return runRoom(d);
       },
       capacity::kModeSlots, "line 5, field NMX, NMY, NMZ (modes NMX*NMY*NMZ): value 6001 is out of range, limit 6000"},
      {"panelpwl", "nodes", [](int nodes) {
         RadDeck d;
         d.nx = nodes == panelpwl::kNodeCapacity ? 40 : 17;  // 41 x 61 nodes, or 18 x 139
         d.ny = nodes == panelpwl::kNodeCapacity ? 60 : 138;
         return runPower(d);
       },
       panelpwl::kNodeCapacity, "line 3, field nodes (NX+1)*(NY+1): value 2502 is out of range, limit 2501"},
      {"panelpwl", "samples", [](int n) {
         RadDeck d;
         d.samples = n == panelpwl::kSampleCapacity ? n : 2 * panelpwl::kSampleCapacity;  // the next power of two
         return runPower(d);
       },
       panelpwl::kSampleCapacity, "line 2, field N (number of samples): value 4096 is out of range, limit 1 to 2048"},
      {"panelpwl", "column groups", [](int groups) {
         RadDeck d;
         d.gridType = 1;
         d.nx = 36;
         d.groups = gradedGroups(groups, 36, 0.1f);
         for (const std::string& l : gradedGroups(1, 1, 4.0f)) d.groups.push_back(l);
         return runPower(d);
       },
       panelpwl::kColumnGroupCapacity, "line 4, field NGX (column groups): value 36 is out of range, limit 1 to 35"},
      {"panelpwl", "row groups", [](int groups) {
         RadDeck d;
         d.gridType = 1;
         d.ny = 21;
         d.groups = gradedGroups(1, 1, 5.0f);
         for (const std::string& l : gradedGroups(groups, 21, 0.2f)) d.groups.push_back(l);
         return runPower(d);
       },
       panelpwl::kRowGroupCapacity, "line 6, field NGY (row groups): value 21 is out of range, limit 1 to 20"},
  };
}

TEST(SoundCapacity, RunsAtEachCapacityAndStopsJustBeyond) {
  for (const CapacityCase& c : capacityCases()) {
    SCOPED_TRACE(std::string(c.program) + ": " + c.name);
    const std::string deck = std::string(c.program) == "roomspl" ? "sound-d.txt" : "rad-d.txt";
    // The room decks earn the warnings of their 1 ms step against the upper bands; the power
    // decks none.
    auto seen = [&c](const std::string& console) {
      return std::string(c.program) == "roomspl" ? testsupport::withoutWarnings(console) : console;
    };
    const DeckRun at = c.run(c.capacity);
    EXPECT_EQ(at.status, 0) << at.console;
    EXPECT_EQ(seen(at.console), " SOUND ANALYSIS HAS FINISHED ! \n");
    const DeckRun beyond = c.run(c.capacity + 1);
    EXPECT_NE(beyond.status, 0);
    EXPECT_EQ(seen(beyond.console), deck + ", " + std::string(c.diagnostic) + "\n");
  }
}

// The element count is bounded by the node count, which is checked first; X- and Y-division
// alone are bounded by the node count of a grid one element wide.
TEST(SoundCapacity, DivisionsBeyondAnyGridOfTheNodeCapacity) {
  RadDeck d;
  d.nx = panelpwl::kNodeCapacity / 2;
  const DeckRun r = runPower(d);
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.console, "rad-d.txt, line 3, field NX (elements along x): value 1250 is out of range, limit 1 to 1249\n");
}

}  // namespace
