// Faults of the working directory around the two sound programs, which read accwork0 alike: an
// output that cannot be created or written, a work file with fewer records than the deck asks
// for, and one whose records are shorter or longer than the grid.  Every fault ends the run
// with its one diagnostic line and a non-zero status and leaves the deck and the work file as
// they were; records of another length are read by the rules and said once on standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "accwork.hpp"
#include "records.hpp"
#include "test_support.hpp"

namespace {

using testsupport::readFile;
using testsupport::Streams;
using testsupport::TempDir;

// One sound program and its small test deck.
struct SoundProgram {
  const char* name;
  const char* deck;     // its deck's file name
  int samples;          // N of the deck
  int nodes;            // the nodes of its grid
  float scale;          // node n of step i holds scale·((n + i) mod 7)
  std::vector<std::string> outputs;  // the files it writes, with their units: "3 rad-r.txt"
  void (*writeDeck)(const TempDir&);
};

// A 4 by 3 element floor (20 nodes), N = 128, both parts of the report, accelerations in m/s².
void roomDeck(const TempDir& dir) {
  std::filesystem::copy_file(std::string(FLOOR_SOURCE_DIR) + "/roomspl/testdata/sound-d.txt", dir.file("sound-d.txt"));
}

// A plate of 2 by 1 elements (6 nodes), N = 64 samples of 1 ms, velocities in m/s.
void powerDeck(const TempDir& dir) {
  testsupport::writeFile(dir.file("rad-d.txt"), testsupport::deck({"TWO PANELS", "   64     1.000",
                                                                   "      1.00      0.50    2    1    0    0"}));
}

const SoundProgram kPrograms[] = {
    {"roomspl", "sound-d.txt", 128, 20, 0.01f, {"3 sound-r.txt"}, roomDeck},
    {"panelpwl", "rad-d.txt", 64, 6, 0.001f, {"3 rad-r.txt", "5 radfil.txt"}, powerDeck},
};

Streams runSplit(const SoundProgram& p, const TempDir& dir) {
  return testsupport::runInSplit(dir.path(), std::string(FLOOR_BIN_DIR) + "/" + p.name);
}

// `records` records of `values` values each; with `zeroLast` the last value of each is 0.
void writeWork(const SoundProgram& p, const TempDir& dir, int records, int values, bool zeroLast = false) {
  records::OutputFile work(9, dir.file("accwork0"));
  std::vector<float> v(static_cast<std::size_t>(values));
  for (int i = 1; i <= records; ++i) {
    for (int n = 1; n <= values; ++n) v[static_cast<std::size_t>(n - 1)] = p.scale * static_cast<float>((n + i) % 7);
    if (zeroLast) v.back() = 0.0f;
    records::writeWorkRecord(work, v);
  }
  work.close();
}

// p's deck and a work file for it whose record 3 holds `value` (ten columns) as node value 2;
// returns the work file's text.
std::string writeDeckAndWork(const SoundProgram& p, const TempDir& dir, const char* value) {
  p.writeDeck(dir);
  writeWork(p, dir, p.samples, p.nodes);
  std::vector<std::string> lines = testsupport::readLines(dir.file("accwork0"));
  lines[2].replace(10, 10, value);
  std::string work;
  for (const std::string& line : lines) work += line + "\r\n";
  testsupport::writeFile(dir.file("accwork0"), work);
  return work;
}

// The warning of records of another length than the grid of p's deck.
std::string lengthWarning(const SoundProgram& p, bool shorter) {
  return std::string("warning: accwork0 record 1 holds ") + (shorter ? "fewer" : "more") + " than the " +
         std::to_string(p.nodes) + " node values of the grid of " + p.deck + "; " +
         (shorter ? "the missing values read as 0" : "the values beyond them are not read") +
         ": the decks of platetrans and " + p.name + " seem not to agree (output region, X- and Y-division)\n";
}

// Standard error without the one warning, which must be there.
std::string without(const std::string& err, const std::string& warning) {
  const std::size_t at = err.find(warning);
  EXPECT_NE(at, std::string::npos) << err;
  return at == std::string::npos ? err : std::string(err).erase(at, warning.size());
}

TEST(SoundEnvironment, FaultsEndTheRunAndLeaveTheInputsAlone) {
  for (const SoundProgram& p : kPrograms) {
    struct Case {
      std::string name;
      int workRecords;
      std::string output;  // the output at fault, "" for none
      std::string fault;   // "directory" or "full" (a link to /dev/full)
      std::string diagnostic;
    };
    std::vector<Case> cases = {
        {"work file one record short", p.samples - 1, "", "", "end-of-file during read, unit 4, file accwork0\n"},
        {"work file empty", 0, "", "", "end-of-file during read, unit 4, file accwork0\n"},
    };
    for (const std::string& unitAndName : p.outputs) {
      const std::string unit = unitAndName.substr(0, unitAndName.find(' '));
      const std::string file = unitAndName.substr(unitAndName.find(' ') + 1);
      cases.push_back({file + " is a directory", p.samples, file, "directory",
                       "open failure, unit " + unit + ", file " + file + "\n"});
      cases.push_back({file + " on a full disk", p.samples, file, "full",
                       "error during write, unit " + unit + ", file " + file + "\n"});
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(p.name) + ": " + c.name);
      TempDir dir;
      p.writeDeck(dir);
      writeWork(p, dir, c.workRecords, p.nodes);
      if (c.fault == "directory") std::filesystem::create_directory(dir.file(c.output));
      if (c.fault == "full") std::filesystem::create_symlink("/dev/full", dir.file(c.output));
      const std::string deckBefore = readFile(dir.file(p.deck));
      const std::string workBefore = readFile(dir.file("accwork0"));

      const Streams s = runSplit(p, dir);
      EXPECT_NE(s.status, 0);
      EXPECT_EQ(s.out, c.diagnostic);
      EXPECT_TRUE(testsupport::onlyWarnings(s.err)) << s.err;  // the deck's own, such as its 1 ms step
      EXPECT_EQ(readFile(dir.file(p.deck)), deckBefore);
      EXPECT_EQ(readFile(dir.file("accwork0")), workBefore);
      if (c.fault == "full") {
        EXPECT_TRUE(std::filesystem::is_symlink(dir.file(c.output)));
      }
    }
  }
}

// Records one value short of the grid: the last node reads as 0 on every record, as before, and
// one warning says the decks seem not to agree.  Every output is that of a work file holding the
// 0 outright, and standard output is the closing line.
TEST(SoundEnvironment, ShortWorkRecordsReadAsZeroWithOneWarning) {
  for (const SoundProgram& p : kPrograms) {
    SCOPED_TRACE(p.name);
    TempDir full;
    p.writeDeck(full);
    writeWork(p, full, p.samples, p.nodes, true);
    const Streams expected = runSplit(p, full);
    ASSERT_EQ(expected.status, 0) << expected.out;
    EXPECT_TRUE(testsupport::onlyWarnings(expected.err)) << expected.err;  // of the deck alone

    TempDir shortRecords;
    p.writeDeck(shortRecords);
    writeWork(p, shortRecords, p.samples, p.nodes - 1);
    const std::string workBefore = readFile(shortRecords.file("accwork0"));
    const Streams s = runSplit(p, shortRecords);
    ASSERT_EQ(s.status, 0) << s.out;
    EXPECT_EQ(s.out, " SOUND ANALYSIS HAS FINISHED ! \n");
    EXPECT_EQ(without(s.err, lengthWarning(p, true)), expected.err);
    for (const std::string& unitAndName : p.outputs) {
      const std::string file = unitAndName.substr(unitAndName.find(' ') + 1);
      EXPECT_EQ(readFile(shortRecords.file(file)), readFile(full.file(file))) << file;
    }
    EXPECT_EQ(readFile(shortRecords.file("accwork0")), workBefore);
  }
}

// Longer records (a larger output region) and more of them are read as before, the values beyond
// the grid left unread, and said once.
TEST(SoundEnvironment, LongerWorkRecordsRunWithOneWarning) {
  for (const SoundProgram& p : kPrograms) {
    SCOPED_TRACE(p.name);
    TempDir exact;
    p.writeDeck(exact);
    writeWork(p, exact, p.samples, p.nodes);
    const Streams deckOnly = runSplit(p, exact);
    ASSERT_TRUE(testsupport::onlyWarnings(deckOnly.err)) << deckOnly.err;
    TempDir dir;
    p.writeDeck(dir);
    writeWork(p, dir, p.samples + 3, p.nodes + 5);
    const Streams s = runSplit(p, dir);
    ASSERT_EQ(s.status, 0) << s.out;
    EXPECT_EQ(s.out, " SOUND ANALYSIS HAS FINISHED ! \n");
    EXPECT_EQ(without(s.err, lengthWarning(p, false)), deckOnly.err);
    for (const std::string& unitAndName : p.outputs) {
      const std::string file = unitAndName.substr(unitAndName.find(' ') + 1);
      EXPECT_EQ(readFile(dir.file(file)), readFile(exact.file(file))) << file;
    }
  }
}

// A work file value beyond the largest real, and one within it whose sums overflow, in each
// sound program: the first stops the run and the check alike, naming its record and node
// value; the second passes the check (which reads values, not sums) and stops the run at the
// result it makes infinite or not a number, before any line of a report is written.  Either
// way no report or table is made and the work file stays as it was.
TEST(SoundEnvironment, WorkValuesBeyondTheRealsStopTheRunNeverALevel) {
  const std::string beyond = "accwork0, record 3, node value 2 (columns 11-20): value 0.400E+39 is out of range, "
                             "limit 3.4028235e+38 (the largest 32-bit real)";
  struct Case {
    const SoundProgram& program;
    const char* value;  // the text of record 3, node value 2
    std::string run;    // the run's line
    std::string check;  // the check listing's last line
  };
  const Case cases[] = {
      {kPrograms[0], " 0.400E+39", beyond, "the run would stop: " + beyond},
      {kPrograms[1], " 0.400E+39", beyond, "the run would stop: " + beyond},
      {kPrograms[0], " 0.300E+39",
       "sound-r.txt: the vibration level of element 1 in the 31.5 Hz band is not finite (inf): the accelerations "
       "in accwork0 are too large for 32-bit sums; check that platetrans wrote it for this deck (work-file mode 1, "
       "accelerations in m/s2)",
       "the deck would run"},
      {kPrograms[1], " 0.300E+39",
       "radfil.txt: the reference power of line 1 (15.62 Hz) is not finite (inf): the velocities in accwork0 are "
       "too large for 32-bit sums; check that platetrans wrote it for this deck (work-file mode 2, velocities in "
       "m/s)",
       "the deck would run"},
      // Lines that hold their powers, a band that cannot: PWL = 10·log10(PTB / 1e-12) overflows.
      {kPrograms[1], " 0.100E+17",
       "rad-r.txt: the PWL(dB) of the 25 Hz band is not finite (inf): the velocities in accwork0 are too large for "
       "32-bit sums; check that platetrans wrote it for this deck (work-file mode 2, velocities in m/s)",
       "the deck would run"},
  };
  for (const Case& c : cases) {
    const SoundProgram& p = c.program;
    SCOPED_TRACE(std::string(p.name) + " " + c.value);
    TempDir dir;
    const std::string work = writeDeckAndWork(p, dir, c.value);

    const Streams check = testsupport::runInSplit(dir.path(), std::string(FLOOR_BIN_DIR) + "/" + p.name, "--check");
    const std::vector<std::string> listing = testsupport::linesOf(check.out);
    ASSERT_FALSE(listing.empty());
    EXPECT_EQ(listing.back(), c.check);
    EXPECT_EQ(check.status, c.check == "the deck would run" ? 0 : 1);

    const Streams s = runSplit(p, dir);
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.out, c.run + "\n");
    EXPECT_TRUE(testsupport::onlyWarnings(s.err)) << s.err;
    for (const std::string& unitAndName : p.outputs)
      EXPECT_FALSE(std::filesystem::exists(dir.file(unitAndName.substr(unitAndName.find(' ') + 1)))) << unitAndName;
    EXPECT_EQ(readFile(dir.file("accwork0")), work);
  }
}

// In 64 bits the work file's reals reach as far as doubles do: 0.400E+39, beyond the largest
// float, is an ordinary value; a field beyond the largest double stops the read with its limit,
// and sums that overflow the doubles stop the run as they do in 32 bits, naming 64-bit sums.
TEST(SoundEnvironment, SixtyFourBitRunsReadAndSumWhatDoublesHold) {
  const std::string beyond = "accwork0, record 3, node value 2 (columns 11-20): value 0.200+309 is out of range, "
                             "limit 1.7976931348623157e+308 (the largest 64-bit real)";
  struct Case {
    const SoundProgram& program;
    const char* value;  // the text of record 3, node value 2
    std::string run;    // the run's line; empty for a complete run
  };
  const Case cases[] = {
      {kPrograms[0], " 0.400E+39", ""},
      {kPrograms[1], " 0.400E+39", ""},
      {kPrograms[0], " 0.200+309", beyond},
      {kPrograms[1], " 0.200+309", beyond},
      {kPrograms[0], " 0.100+200",
       "sound-r.txt: the vibration level of element 1 in the 31.5 Hz band is not finite (inf): the accelerations "
       "in accwork0 are too large for 64-bit sums; check that platetrans wrote it for this deck (work-file mode 1, "
       "accelerations in m/s2)"},
      {kPrograms[1], " 0.100+200",
       "radfil.txt: the reference power of line 1 (15.62 Hz) is not finite (inf): the velocities in accwork0 are "
       "too large for 64-bit sums; check that platetrans wrote it for this deck (work-file mode 2, velocities in "
       "m/s)"},
      {kPrograms[1], " 0.100+155",
       "rad-r.txt: the PWL(dB) of the 25 Hz band is not finite (inf): the velocities in accwork0 are too large for "
       "64-bit sums; check that platetrans wrote it for this deck (work-file mode 2, velocities in m/s)"},
  };
  for (const Case& c : cases) {
    const SoundProgram& p = c.program;
    SCOPED_TRACE(std::string(p.name) + " " + c.value);
    TempDir dir;
    const std::string work = writeDeckAndWork(p, dir, c.value);

    const Streams s = testsupport::runInSplit(dir.path(), std::string(FLOOR_BIN_DIR) + "/" + p.name, "--precision 64");
    EXPECT_TRUE(testsupport::onlyWarnings(s.err)) << s.err;
    const bool complete = c.run.empty();
    EXPECT_EQ(s.status, complete ? 0 : 1);
    EXPECT_EQ(s.out, complete ? std::string(" SOUND ANALYSIS HAS FINISHED ! \n") : c.run + "\n");
    for (const std::string& unitAndName : p.outputs)
      EXPECT_EQ(std::filesystem::exists(dir.file(unitAndName.substr(unitAndName.find(' ') + 1))), complete)
          << unitAndName;
  }
}

}  // namespace
