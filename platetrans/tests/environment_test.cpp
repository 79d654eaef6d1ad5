// Faults of the working directory around a transient run: the report, wave0.txt or accwork0
// cannot be created (a directory of that name) or written (a link to /dev/full, a full disk).
// Each ends the run with its one diagnostic line and a non-zero status and leaves the deck as
// it was.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "decks.hpp"
#include "test_support.hpp"

namespace {

using testsupport::readFile;
using testsupport::TempDir;

using testsupport::Streams;

// Runs the program in dir with standard output and standard error kept apart.
Streams runSplit(const TempDir& dir) { return testsupport::runInSplit(dir.path(), std::string(FLOOR_BIN_DIR) + "/platetrans"); }

// A 4 by 2 element plate, simply supported, a short pulse at its centre for 4 steps, with
// wave0.txt and accwork0 (accelerations of a 2 by 1 element region) written at every step.
std::string plateDeck() {
  decks::Deck d;
  std::array<int, 14> c = decks::control();
  c[4] = 1;  // region record
  c[5] = 1;  // work-file mode: accelerations
  c[6] = 1;  // wave0.txt
  d.raw("SMALL TEST PLATE");
  d.add("(14I5)", c);
  decks::concrete(d, 150.0f);
  d.add("(2F10.1,2I5)", 4000.0f, 2000.0f, 4, 2);
  d.add("(5F10.3)", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  d.add("(6I5)", std::array<int, 6>{5, 0, 0, 0, 2, 1});
  d.add("(2F10.2,2I5,6I5)", 1.4f, 1.0f, 4, 1, 2, 8, 5, 0, 0, 0);
  d.add("(4I5,4I5)", 0, 0, 0, 1, 0, 0, 0, 0);
  d.add("(F10.2,I5,I5)", 100.0f, 0, 1);
  d.add("(14I5)", 5);  // the free node in the middle of the second grid line
  d.add("(7F10.2)", std::array<float, 4>{1.0f, 2.0f, 0.0f, 0.0f});
  decks::simplySupported(d, 4, 2);
  return d.text();
}

struct FaultCase {
  const char* file;
  const char* fault;  // "directory" or "full" (a link to /dev/full)
  const char* diagnostic;
};

TEST(PlatetransEnvironment, OutputFaultsEndTheRunAndLeaveTheDeckAlone) {
  const FaultCase cases[] = {
      {"respn-r.txt", "directory", "open failure, unit 3, file respn-r.txt\n"},
      {"respn-r.txt", "full", "error during write, unit 3, file respn-r.txt\n"},
      {"wave0.txt", "directory", "open failure, unit 4, file wave0.txt\n"},
      {"wave0.txt", "full", "error during write, unit 4, file wave0.txt\n"},
      {"accwork0", "directory", "open failure, unit 9, file accwork0\n"},
      {"accwork0", "full", "error during write, unit 9, file accwork0\n"},
  };
  const std::string deck = plateDeck();
  {
    TempDir dir;
    testsupport::writeFile(dir.file("respn-d.txt"), deck);
    const Streams s = runSplit(dir);
    ASSERT_EQ(s.status, 0) << "the deck itself runs: " << s.out;
  }
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.fault);
    TempDir dir;
    testsupport::writeFile(dir.file("respn-d.txt"), deck);
    const std::string fault = c.fault;
    if (fault == "directory") std::filesystem::create_directory(dir.file(c.file));
    if (fault == "full") std::filesystem::create_symlink("/dev/full", dir.file(c.file));
    const Streams s = runSplit(dir);
    EXPECT_NE(s.status, 0);
    EXPECT_EQ(s.out, c.diagnostic);
    EXPECT_EQ(s.err, "");
    EXPECT_EQ(readFile(dir.file("respn-d.txt")), deck);
    if (fault == "full") {
      EXPECT_TRUE(std::filesystem::is_symlink(dir.file(c.file)));
    }
  }
}

}  // namespace
