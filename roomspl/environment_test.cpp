// Faults of the working directory around a sound run: a report that cannot be created or
// written, a work file with fewer records than the deck asks for, and one whose records are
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

const std::string kProgram = std::string(FLOOR_BIN_DIR) + "/roomspl";

// The small test deck: a 4 by 3 element floor (20 nodes), N = 128, both parts of the report.
constexpr int kSamples = 128;
constexpr int kNodes = 20;

using testsupport::Streams;

// Runs the program in dir with standard output and standard error kept apart.
Streams runSplit(const TempDir& dir) { return testsupport::runInSplit(dir.path(), kProgram); }

// `records` records of `values` values each: node n of step i holds 0.01·((n + i) mod 7) m/s².
void writeWork(const TempDir& dir, int records, int values) {
  records::OutputFile work(9, dir.file("accwork0"));
  std::vector<float> v(static_cast<std::size_t>(values));
  for (int i = 1; i <= records; ++i) {
    for (int n = 1; n <= values; ++n) v[static_cast<std::size_t>(n - 1)] = 0.01f * static_cast<float>((n + i) % 7);
    records::writeWorkRecord(work, v);
  }
  work.close();
}

void writeDeck(const TempDir& dir) {
  std::filesystem::copy_file(std::string(FLOOR_SOURCE_DIR) + "/roomspl/testdata/sound-d.txt", dir.file("sound-d.txt"));
}

struct FaultCase {
  const char* name;
  int workRecords;
  const char* report;  // "file", "directory" or "full" (a link to /dev/full)
  const char* diagnostic;
};

TEST(RoomSoundEnvironment, FaultsEndTheRunAndLeaveTheInputsAlone) {
  const FaultCase cases[] = {
      {"report is a directory", kSamples, "directory", "open failure, unit 3, file sound-r.txt\n"},
      {"report on a full disk", kSamples, "full", "error during write, unit 3, file sound-r.txt\n"},
      {"work file one record short", kSamples - 1, "file", "end-of-file during read, unit 4, file accwork0\n"},
      {"work file empty", 0, "file", "end-of-file during read, unit 4, file accwork0\n"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeDeck(dir);
    writeWork(dir, c.workRecords, kNodes);
    if (std::string(c.report) == "directory") std::filesystem::create_directory(dir.file("sound-r.txt"));
    if (std::string(c.report) == "full") std::filesystem::create_symlink("/dev/full", dir.file("sound-r.txt"));
    const std::string deckBefore = readFile(dir.file("sound-d.txt"));
    const std::string workBefore = readFile(dir.file("accwork0"));

    const Streams s = runSplit(dir);
    EXPECT_NE(s.status, 0);
    EXPECT_EQ(s.out, c.diagnostic);
    EXPECT_TRUE(testsupport::onlyWarnings(s.err)) << s.err;  // the 1 ms step of the deck is warned of
    EXPECT_EQ(readFile(dir.file("sound-d.txt")), deckBefore);
    EXPECT_EQ(readFile(dir.file("accwork0")), workBefore);
    if (std::string(c.report) == "full") {
      EXPECT_TRUE(std::filesystem::is_symlink(dir.file("sound-r.txt")));
    }
  }
}

// Records of 19 values for a grid of 20 nodes: the last node reads as 0 on every record, as
// before, and one warning on standard error says the decks seem not to agree.  The report is
// the one of a work file holding that 0 outright, and standard output is the closing line.
TEST(RoomSoundEnvironment, ShortWorkRecordsReadAsZeroWithOneWarning) {
  TempDir full;
  writeDeck(full);
  {
    records::OutputFile work(9, full.file("accwork0"));
    std::vector<float> v(static_cast<std::size_t>(kNodes));
    for (int i = 1; i <= kSamples; ++i) {
      for (int n = 1; n < kNodes; ++n) v[static_cast<std::size_t>(n - 1)] = 0.01f * static_cast<float>((n + i) % 7);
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
  // The work file is read before the room records: its warning stands among those of the deck.
  const std::string warning =
      "warning: accwork0 record 1 holds fewer than the 20 node values of the grid of sound-d.txt; "
      "the missing values read as 0: the decks of platetrans and roomspl seem not to agree "
      "(output region, X- and Y-division)\n";
  const std::size_t at = s.err.find(warning);
  ASSERT_NE(at, std::string::npos) << s.err;
  EXPECT_EQ(std::string(s.err).erase(at, warning.size()), expected.err);
  EXPECT_EQ(readFile(shortRecords.file("sound-r.txt")), readFile(full.file("sound-r.txt")));
  EXPECT_EQ(readFile(shortRecords.file("accwork0")), workBefore);
}

// Longer records (a larger output region) are read as before, the values beyond the grid left
// unread, and said once on standard error, after the warnings of the deck itself.
TEST(RoomSoundEnvironment, LongerWorkRecordsRunWithOneWarning) {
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
  const std::string warning =
      "warning: accwork0 record 1 holds more than the 20 node values of the grid of sound-d.txt; "
      "the values beyond them are not read: the decks of platetrans and roomspl seem not to agree "
      "(output region, X- and Y-division)\n";
  const std::size_t at = s.err.find(warning);
  ASSERT_NE(at, std::string::npos) << s.err;
  EXPECT_EQ(std::string(s.err).erase(at, warning.size()), deckOnly.err);
}

}  // namespace
