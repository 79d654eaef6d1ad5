// The frame around a program's body: its command line, its exit status and one diagnostic
// line.
#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <string>

#include "arguments.hpp"
#include "program.hpp"
#include "run_error.hpp"

namespace {

TEST(Arguments, HelpAndVersionAnswerAndStopOtherArgumentsAreIgnored) {
  const char* help[] = {"roomspl", "--help"};
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(frame::answerArguments(2, help, "roomspl", "usage: roomspl\n  reads sound-d.txt"));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "usage: roomspl\n  reads sound-d.txt\n");

  const char* version[] = {"roomspl", "extra", "--version"};
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(frame::answerArguments(3, version, "roomspl", "usage"));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            std::string("roomspl ") + frame::kSuiteVersion + "\n");

  const char* other[] = {"roomspl", "-x", "deck.txt"};
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(frame::answerArguments(3, other, "roomspl", "usage"));
  EXPECT_TRUE(frame::answerArguments(1, other, "roomspl", "usage"));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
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
