// The frame around a program's body: its command line, its exit status and one diagnostic
// line.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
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
    const char* environment;        // FLOOR_PRECISION, or null for none
    Answer answer;
    bool check, histories;
    int precision;
    std::optional<int> status;  // what the frame answers: an exit status, or the run goes on
    const char* printed;        // what it prints then ("" for the usage and version texts)
  };
  const Case cases[] = {
      {{}, nullptr, Answer::none, false, false, 32, {}, ""},
      {{"-x", "deck.txt", "--helpful", "-h"}, nullptr, Answer::none, false, false, 32, {}, ""},  // ignored
      {{"--help"}, nullptr, Answer::help, false, false, 32, 0, ""},
      {{"extra", "--version"}, nullptr, Answer::version, false, false, 32, 0, ""},
      {{"--version", "--help"}, nullptr, Answer::version, false, false, 32, 0, ""},  // the first answer given
      {{"--check", "--help"}, nullptr, Answer::help, true, false, 32, 0, ""},        // an answer stops before the check
      {{"--histories", "--check"}, nullptr, Answer::none, true, true, 32, {}, ""},
      {{"--histories"}, nullptr, Answer::none, false, true, 32, {}, ""},
      // The precision: the argument, else the environment, else 32.
      {{"--precision", "64"}, nullptr, Answer::none, false, false, 64, {}, ""},
      {{"--precision=64", "--check"}, nullptr, Answer::none, true, false, 64, {}, ""},
      {{"--precision", "32"}, "64", Answer::none, false, false, 32, {}, ""},
      {{}, "64", Answer::none, false, false, 64, {}, ""},
      {{"--precision", "64", "--precision", "32"}, nullptr, Answer::none, false, false, 32, {}, ""},
      {{"--precision", "16"}, nullptr, Answer::none, false, false, 32, 2,
       "--precision 16: the precision is 32 or 64 (the bits of every real)\n"},
      {{"--precision"}, nullptr, Answer::none, false, false, 32, 2,
       "--precision : the precision is 32 or 64 (the bits of every real)\n"},
      {{}, "double", Answer::none, false, false, 32, 2,
       "FLOOR_PRECISION=double: the precision is 32 or 64 (the bits of every real)\n"},
      {{"--precision", "64"}, "double", Answer::none, false, false, 64, {}, ""},  // the argument wins
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"roomspl"};
    argv.insert(argv.end(), c.argv.begin(), c.argv.end());
    std::string line;
    for (const char* a : c.argv) line += std::string(" ") + a;
    SCOPED_TRACE(std::string(c.environment ? "FLOOR_PRECISION=" : "") + (c.environment ? c.environment : "") +
                 " roomspl" + line);
    if (c.environment) ::setenv("FLOOR_PRECISION", c.environment, 1);
    else ::unsetenv("FLOOR_PRECISION");
    const frame::Options options = frame::readOptions(static_cast<int>(argv.size()), argv.data());
    ::unsetenv("FLOOR_PRECISION");
    EXPECT_EQ(options.answer, c.answer);
    EXPECT_EQ(options.check, c.check);
    EXPECT_EQ(options.histories, c.histories);
    EXPECT_EQ(options.precision, c.precision);
    ::testing::internal::CaptureStdout();
    const std::optional<int> status = frame::answer(options, "roomspl", "usage: roomspl\n  reads sound-d.txt");
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(printed, c.answer == Answer::help      ? "usage: roomspl\n  reads sound-d.txt\n"
                       : c.answer == Answer::version ? std::string("roomspl ") + frame::kSuiteVersion + "\n"
                                                     : std::string(c.printed));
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
