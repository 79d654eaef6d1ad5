// --help, --version and the progress line.
#include "console.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(Arguments, HelpAndVersionAnswerAndStopOtherArgumentsAreIgnored) {
  const char* help[] = {"roomspl", "--help"};
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(records::answerArguments(2, help, "roomspl", "usage: roomspl\n  reads sound-d.txt"));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "usage: roomspl\n  reads sound-d.txt\n");

  const char* version[] = {"roomspl", "extra", "--version"};
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(records::answerArguments(3, version, "roomspl", "usage"));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            std::string("roomspl ") + records::kSuiteVersion + "\n");

  const char* other[] = {"roomspl", "-x", "deck.txt"};
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(records::answerArguments(3, other, "roomspl", "usage"));
  EXPECT_TRUE(records::answerArguments(1, other, "roomspl", "usage"));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(Progress, SilentWhenStandardErrorIsNotATerminal) {
  ::testing::internal::CaptureStderr();
  {
    records::Progress progress("platetrans", "step", 2048);
    EXPECT_FALSE(progress.enabled());
    for (long n = 1; n <= 2048; ++n) progress.update(n);
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(Progress, DrawsOneLineAndErasesIt) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  {
    records::Progress progress("platemodes", "iteration", 12, f, true);
    progress.update(1);
    progress.update(2);  // within a quarter second: not redrawn
  }
  std::rewind(f);
  std::string text;
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  std::fclose(f);
  const std::string line = "platemodes: iteration 1 of 12";
  EXPECT_EQ(text, "\r" + line + "\r" + std::string(line.size(), ' ') + "\r");
}

}  // namespace
