// What a program shows around its files: the answers to --help and --version, and a one-line
// progress indicator on standard error while a long run goes on at a terminal.
//
// Neither touches a file of the working directory.  The progress line appears only when
// standard error is a terminal, so scripted runs print exactly what they always printed.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

namespace records {

inline constexpr const char* kSuiteVersion = "1.0.0";

// Answers --help (the usage text) and --version (program name and version) on standard output
// and returns false, so that the program ends at once with exit status 0.  Every other argument
// is ignored and the function returns true: the run goes on as it would without arguments.
bool answerArguments(int argc, const char* const* argv, std::string_view program,
                     std::string_view usage);

// "platetrans: step 1200 of 2048" on one line of standard error, redrawn at most four times a
// second and erased when the work is done (or the indicator goes out of scope).
class Progress {
 public:
  Progress(std::string_view program, std::string_view unit, long total);
  // For tests: draws on the given stream whether or not it is a terminal.
  Progress(std::string_view program, std::string_view unit, long total, std::FILE* stream,
           bool enabled);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void update(long done);
  void finish();  // erases the line

  bool enabled() const { return stream_ != nullptr; }

 private:
  void draw(long done);

  std::string prefix_;
  long total_;
  std::FILE* stream_;
  std::size_t drawnWidth_ = 0;
  std::chrono::steady_clock::time_point lastDraw_{};
  bool drawnOnce_ = false;
};

}  // namespace records
