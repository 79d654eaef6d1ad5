// Faults of the working directory around a radiated power run: a report or the efficiency
// table that cannot be created or written, a work file with fewer records than the deck asks for, and one whose records are
// shorter than the grid.  Every fault ends the run with its one diagnostic line and a non-zero
// status, and leaves the deck and the work file as they were.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "accwork.hpp"
#include "records.hpp"
#include "test_support.hpp"

namespace {

using testsupport::readFile;
using testsupport::TempDir;

const std::string kProgram = std::string(FLOOR_BIN_DIR) + "/panelpwl";

// A plate of 2 by 1 elements (6 nodes), N = 64 samples of 1 ms, velocities from accwork0.
constexpr int kSamples = 64;
constexpr int kNodes = 6;

using testsupport::Streams;

// Runs the program in dir with standard output and standard error kept apart.
Streams runSplit(const TempDir& dir) { return testsupport::runInSplit(dir.path(), kProgram); }

// `records` records of `values` values each: node n of step i holds 0.001·((n + i) mod 7) m/s.
void writeWork(const TempDir& dir, int records, int values) {
  records::OutputFile work(9, dir.file("accwork0"));
  std::vector<float> v(static_cast<std::size_t>(values));
  for (int i = 1; i <= records; ++i) {
    for (int n = 1; n <= values; ++n) v[static_cast<std::size_t>(n - 1)] = 0.001f * static_cast<float>((n + i) % 7);
    records::writeWorkRecord(work, v);
  }
  work.close();
}

void writeDeck(const TempDir& dir) {
  testsupport::writeFile(dir.file("rad-d.txt"),
                         testsupport::deck({"TWO PANELS", "   64     1.000",
                                            "      1.00      0.50    2    1    0    0"}));
}

struct FaultCase {
  const char* name;
  int workRecords;
  const char* output;  // the output file at fault, or "" for none
  const char* fault;   // "directory" or "full" (a link to /dev/full)
  const char* diagnostic;
};

TEST(RadiatedPowerEnvironment, FaultsEndTheRunAndLeaveTheInputsAlone) {
  const FaultCase cases[] = {
      {"report is a directory", kSamples, "rad-r.txt", "directory", "open failure, unit 3, file rad-r.txt\n"},
      {"report on a full disk", kSamples, "rad-r.txt", "full", "error during write, unit 3, file rad-r.txt\n"},
      {"table is a directory", kSamples, "radfil.txt", "directory", "open failure, unit 5, file radfil.txt\n"},
      {"table on a full disk", kSamples, "radfil.txt", "full", "error during write, unit 5, file radfil.txt\n"},
      {"work file one record short", kSamples - 1, "", "", "end-of-file during read, unit 4, file accwork0\n"},
      {"work file empty", 0, "", "", "end-of-file during read, unit 4, file accwork0\n"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeDeck(dir);
    writeWork(dir, c.workRecords, kNodes);
    const std::string fault = c.fault;
    if (fault == "directory") std::filesystem::create_directory(dir.file(c.output));
    if (fault == "full") std::filesystem::create_symlink("/dev/full", dir.file(c.output));
    const std::string deckBefore = readFile(dir.file("rad-d.txt"));
    const std::string workBefore = readFile(dir.file("accwork0"));

    const Streams s = runSplit(dir);
    EXPECT_NE(s.status, 0);
    EXPECT_EQ(s.out, c.diagnostic);
    EXPECT_TRUE(testsupport::onlyWarnings(s.err)) << s.err;  // the 1 ms step of the deck is warned of
    EXPECT_EQ(readFile(dir.file("rad-d.txt")), deckBefore);
    EXPECT_EQ(readFile(dir.file("accwork0")), workBefore);
    if (fault == "full") {
      EXPECT_TRUE(std::filesystem::is_symlink(dir.file(c.output)));
    }
  }
}

// Records of 5 values for a grid of 6 nodes: the last node reads as 0 on every record, as
// before, and one warning on standard error says the decks seem not to agree.  The report is
// the one of a work file holding that 0 outright, and standard output is the closing line.
TEST(RadiatedPowerEnvironment, ShortWorkRecordsReadAsZeroWithOneWarning) {
  TempDir full;
  writeDeck(full);
  {
    records::OutputFile work(9, full.file("accwork0"));
    std::vector<float> v(static_cast<std::size_t>(kNodes));
    for (int i = 1; i <= kSamples; ++i) {
      for (int n = 1; n < kNodes; ++n) v[static_cast<std::size_t>(n - 1)] = 0.001f * static_cast<float>((n + i) % 7);
      v.back() = 0.0f;
      records::writeWorkRecord(work, v);
    }
    work.close();
  }
  const Streams expected = runSplit(full);
  ASSERT_EQ(expected.status, 0) << expected.out;
  EXPECT_TRUE(testsupport::onlyWarnings(expected.err)) << expected.err;  // of the deck alone

  TempDir shortRecords;
  writeDeck(shortRecords);
  writeWork(shortRecords, kSamples, kNodes - 1);
  const std::string workBefore = readFile(shortRecords.file("accwork0"));
  const Streams s = runSplit(shortRecords);
  ASSERT_EQ(s.status, 0) << s.out;
  EXPECT_EQ(s.out, " SOUND ANALYSIS HAS FINISHED ! \n");
  EXPECT_EQ(s.err,
            expected.err +
            "warning: accwork0 record 1 holds fewer than the 6 node values of the grid of rad-d.txt; "
            "the missing values read as 0: the decks of platetrans and panelpwl seem not to agree "
            "(output region, X- and Y-division)\n");
  EXPECT_EQ(readFile(shortRecords.file("rad-r.txt")), readFile(full.file("rad-r.txt")));
  EXPECT_EQ(readFile(shortRecords.file("radfil.txt")), readFile(full.file("radfil.txt")));
  EXPECT_EQ(readFile(shortRecords.file("accwork0")), workBefore);
}

// Longer records (a larger output region) are read as before, the values beyond the grid left
// unread, and said once on standard error, after the warnings of the deck itself.
TEST(RadiatedPowerEnvironment, LongerWorkRecordsRunWithOneWarning) {
  TempDir exact;
  writeDeck(exact);
  writeWork(exact, kSamples, kNodes);
  const Streams deckOnly = runSplit(exact);
  ASSERT_TRUE(testsupport::onlyWarnings(deckOnly.err)) << deckOnly.err;
  TempDir dir;
  writeDeck(dir);
  writeWork(dir, kSamples + 3, kNodes + 5);
  const Streams s = runSplit(dir);
  ASSERT_EQ(s.status, 0) << s.out;
  EXPECT_EQ(s.out, " SOUND ANALYSIS HAS FINISHED ! \n");
  EXPECT_EQ(s.err, deckOnly.err +
                       "warning: accwork0 record 1 holds more than the 6 node values of the grid of rad-d.txt; "
                       "the values beyond them are not read: the decks of platetrans and panelpwl seem not to agree "
                       "(output region, X- and Y-division)\n");
}

}  // namespace
