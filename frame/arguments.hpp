// The command line of a program: the answers to --help and --version, which touch no file of
// the working directory.
#pragma once

#include <string_view>

namespace frame {

inline constexpr const char* kSuiteVersion = "1.0.0";

// Answers --help (the usage text) and --version (program name and version) on standard output
// and returns false, so that the program ends at once with exit status 0.  Every other argument
// is ignored and the function returns true: the run goes on as it would without arguments.
// Call it first in main, before any file is opened.
bool answerArguments(int argc, const char* const* argv, std::string_view program,
                     std::string_view usage);

}  // namespace frame
