// The progress line.
#include "console.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

TEST(Progress, SilentWhenStandardErrorIsNotATerminal) {
  ::testing::internal::CaptureStderr();
  {
    records::Progress progress("platetrans", "step", 2048);
    EXPECT_FALSE(progress.enabled());
    // The capture points standard error at a file, so isatty fails even when the tests run at a
    // terminal.
    for (long n = 1; n <= 2048; ++n) progress.update(n);
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Closes the stream as well, so it can be called only once per file, after the last write.
std::string contents(std::FILE* f) {
  std::rewind(f);
  std::string text;
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  std::fclose(f);
  return text;
}

TEST(Progress, DrawsOneLineAtOnceAtMostOncePerIntervalAndErasesIt) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  {
    records::Progress progress("platemodes", "iteration step", 52, records::Progress::Total::atMost, f,
                               true, std::chrono::hours(1));
    // The constructor has already drawn step 0, which started the hour.
    progress.update(1);  // within the interval: not redrawn
  }
  const std::string line = "platemodes: iteration step 0 of at most 52";
  EXPECT_EQ(contents(f), "\r" + line + "\r" + std::string(line.size(), ' ') + "\r");
}

TEST(Progress, RedrawBlanksWhatALongerLineLeftAndFinishErasesOnce) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  // With a zero interval no elapsed time is too short, so each update draws.
  records::Progress progress("panelpwl", "line", 1000, records::Progress::Total::exact, f, true,
                             std::chrono::milliseconds(0));
  const records::ProgressHook hook = progress.hook();
  hook(999);
  hook(1000);
  progress.update(7);
  // Needed before contents() closes f: it leaves stream_ null, so the destructor, which runs
  // later, does not write to a closed stream.
  progress.finish();
  progress.update(8);  // after the end: nothing more
  progress.finish();
  EXPECT_FALSE(progress.enabled());
  const std::string longest = "panelpwl: line 1000 of 1000";
  // The line for 7 has 24 characters against 27 for 1000, hence three blanks; the erasure still
  // covers all 27.
  EXPECT_EQ(contents(f), "\rpanelpwl: line 0 of 1000\rpanelpwl: line 999 of 1000\r" + longest +
                             "\rpanelpwl: line 7 of 1000   \r" + std::string(longest.size(), ' ') + "\r");
}

}  // namespace
