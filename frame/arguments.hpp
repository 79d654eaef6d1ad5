// The command line of a program.  Every program takes --help, --version and --check, and
// roomspl --histories; any other argument is ignored, so that a run goes on as it would
// without it.  The answers to --help and --version touch no file of the working directory.
#pragma once

#include <string_view>

namespace frame {

inline constexpr const char* kSuiteVersion = "1.0.0";

// What the command line asks of a program.
struct Options {
  enum class Answer { none, help, version };
  Answer answer = Answer::none;  // the first of --help and --version given
  bool check = false;            // --check: list what the deck says instead of running it
  bool histories = false;        // --histories: roomspl also writes roomwave.txt
};

// Reads the command line (argv[1] to argv[argc - 1]): the one place the options are parsed.
Options readOptions(int argc, const char* const* argv);

// Answers --help (the usage text) or --version (program name and version) on standard output
// when the options ask for one, and returns true: the program then ends at once with exit
// status 0.  Returns false, printing nothing, otherwise.  Call it first in main, before any
// file is opened.
bool answered(const Options& options, std::string_view program, std::string_view usage);

}  // namespace frame
