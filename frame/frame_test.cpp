// The frame around a program's body: its command line, its exit status and one diagnostic
// line.
#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

#include "arguments.hpp"
#include "program.hpp"
#include "run_error.hpp"

namespace {

// Every command line the programs meet: the options it sets, and what the frame answers for it
// before any file is touched (nothing, the usage, or the version).
TEST(Arguments, OneReadingOfTheCommandLineAndItsAnswers) {
  using Answer = frame::Options::Answer;
  struct Case {
    std::vector<const char*> argv;  // after the program's name
    Answer answer;
    bool check, histories;
  };
  const Case cases[] = {
      {{}, Answer::none, false, false},
      {{"-x", "deck.txt", "--helpful", "-h"}, Answer::none, false, false},  // ignored
      {{"--help"}, Answer::help, false, false},
      {{"extra", "--version"}, Answer::version, false, false},
      {{"--version", "--help"}, Answer::version, false, false},  // the first answer given
      {{"--check", "--help"}, Answer::help, true, false},        // an answer stops before the check
      {{"--histories", "--check"}, Answer::none, true, true},
      {{"--histories"}, Answer::none, false, true},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"roomspl"};
    argv.insert(argv.end(), c.argv.begin(), c.argv.end());
    std::string line;
    for (const char* a : c.argv) line += std::string(" ") + a;
    SCOPED_TRACE("roomspl" + line);
    const frame::Options options = frame::readOptions(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(options.answer, c.answer);
    EXPECT_EQ(options.check, c.check);
    EXPECT_EQ(options.histories, c.histories);
    ::testing::internal::CaptureStdout();
    const bool answered = frame::answered(options, "roomspl", "usage: roomspl\n  reads sound-d.txt");
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(answered, c.answer != Answer::none);
    EXPECT_EQ(printed, c.answer == Answer::help      ? "usage: roomspl\n  reads sound-d.txt\n"
                       : c.answer == Answer::version ? std::string("roomspl ") + frame::kSuiteVersion + "\n"
                                                     : std::string());
  }
}

TEST(Program, AGuardThatFiresEndsTheRunWithOneLine) {
  ::testing::internal::CaptureStdout();
  const int status = frame::runProgram([] { throw std::invalid_argument("node 0 out of range"); });
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(console, "internal error: node 0 out of range; please report the deck that gave it\n");
}

// The superuser is never refused a file, so the test of a read-only output (records'
// NoPermissionIsItsOwnDiagnostic) cannot run as root (CI); the mapping it rests on is checked
// here on every machine.
TEST(OpenFailure, PermissionFaultsAreNamedAndEveryOtherIsAnOpenFailure) {
  struct Case { int error; const char* reason; };
  const Case cases[] = {
      {EACCES, "permission to access file denied"}, {EPERM, "permission to access file denied"},
      {ENOENT, "open failure"}, {EISDIR, "open failure"}, {EROFS, "open failure"},
      {ENOSPC, "open failure"}, {EMFILE, "open failure"}, {0, "open failure"},
  };
  for (const Case& c : cases) EXPECT_STREQ(frame::openFailureReason(c.error), c.reason) << c.error;
}

}  // namespace
