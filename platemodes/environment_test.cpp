// Faults of the working directory around an eigenvalue run: the report cannot be created (a
// directory of that name) or written (a link to /dev/full, a full disk).  Each ends the run
// with its one diagnostic line and a non-zero status and leaves the deck as it was.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "eigen_test_deck.hpp"

namespace platemodes {
namespace {

using testsupport::readFile;
using testsupport::TempDir;

using testsupport::Streams;

// Runs the program in dir with standard output and standard error kept apart.
Streams runSplit(const TempDir& dir) { return testsupport::runInSplit(dir.path(), std::string(FLOOR_BIN_DIR) + "/platemodes"); }

TEST(EigenEnvironment, ReportFaultsEndTheRunAndLeaveTheDeckAlone) {
  struct FaultCase {
    const char* fault;  // "directory" or "full" (a link to /dev/full)
    const char* diagnostic;
  };
  const FaultCase cases[] = {
      {"directory", "open failure, unit 3, file eigen-r.txt\n"},
      {"full", "error during write, unit 3, file eigen-r.txt\n"},
  };
  const std::string deck = testdeck::Deck{}.text();
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.fault);
    TempDir dir;
    testsupport::writeFile(dir.file("eigen-d.txt"), deck);
    const std::string fault = c.fault;
    if (fault == "directory") std::filesystem::create_directory(dir.file("eigen-r.txt"));
    if (fault == "full") std::filesystem::create_symlink("/dev/full", dir.file("eigen-r.txt"));
    const Streams s = runSplit(dir);
    EXPECT_NE(s.status, 0);
    EXPECT_EQ(s.out, c.diagnostic);
    EXPECT_EQ(s.err, "");
    EXPECT_EQ(readFile(dir.file("eigen-d.txt")), deck);
  }
}

}  // namespace
}  // namespace platemodes
