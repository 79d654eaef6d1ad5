// The command line of a program.  Every program takes --help, --version, --check and
// --precision, and roomspl --histories; any other argument is ignored, so that a run goes on as
// it would without it.  The answers to --help and --version touch no file of the working
// directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace frame {

inline constexpr const char* kSuiteVersion = "1.0.0";

// What the command line asks of a program.
struct Options {
  enum class Answer { none, help, version };
  Answer answer = Answer::none;  // the first of --help and --version given
  bool check = false;            // --check: list what the deck says instead of running it
  bool histories = false;        // --histories: roomspl also writes roomwave.txt

  // The bits of every real of the run: 32 (the default, whose digits are the suite's
  // reference) or 64.  `--precision 64` (or `--precision=64`) sets it; without the argument
  // the environment's FLOOR_PRECISION does, so that a whole chain or a study runs in one
  // precision; the argument wins.
  enum class PrecisionFrom { standard, argument, environment };
  int precision = 32;
  PrecisionFrom precisionFrom = PrecisionFrom::standard;

  // A malformed --precision or FLOOR_PRECISION: the diagnostic line the program stops with.
  std::string fault;
};

// Reads the command line (argv[1] to argv[argc - 1]) and FLOOR_PRECISION: the one place the
// options are parsed.
Options readOptions(int argc, const char* const* argv);

// Answers what the frame answers itself, before any file is opened: --help (the usage text) or
// --version (program name and version) on standard output, exit status 0; a malformed precision
// as its diagnostic line on standard output, exit status 2.  Returns that exit status when the
// program is to end at once, nothing when the run goes on.  Call it first in main.
std::optional<int> answer(const Options& options, std::string_view program, std::string_view usage);

// How the listing of a check run names the run's arithmetic, e.g. "every real in 64 bits
// (--precision 64)".
std::string precisionText(const Options& options);

}  // namespace frame
