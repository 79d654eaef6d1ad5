/*
 * Turns the argument list and one environment variable into an Options value, then settles from it
 * whether the program ends at once. A malformed precision does not stop the reading: readOptions
 * keeps the diagnostic in fault, and answer prints it later. precisionText words the same value
 * for a listing, naming where the precision came from.
 */
#include "arguments.hpp"

#include <cstdio>
#include <cstdlib>

namespace frame {

namespace {

// "32" or "64", else 0.
int precisionOf(std::string_view text) {
  if (text == "32") return 32;
  if (text == "64") return 64;
  return 0;
}

}  // namespace

Options readOptions(int argc, const char* const* argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (options.answer == Options::Answer::none) {
      if (arg == "--help") options.answer = Options::Answer::help;
      if (arg == "--version") options.answer = Options::Answer::version;
    }
    if (arg == "--check") options.check = true;
    if (arg == "--histories") options.histories = true;
    if (arg == "--precision" || arg.substr(0, 12) == "--precision=") {
      std::string_view value;
      // "--precision" has 11 characters, so a longer match is the "=" form with its value from
      // index 12; "--precision=" gives an empty value and a fault.
      if (arg.size() > 11) {
        value = arg.substr(12);
      } else if (i + 1 < argc) {
        // The next argument is consumed whatever it is: in "--precision --help" the second word
        // becomes a malformed value.
        value = argv[++i];
      }
      options.precision = precisionOf(value);
      options.precisionFrom = Options::PrecisionFrom::argument;
      // The last --precision decides, so a valid one clears the fault of an earlier one.
      if (options.precision == 0)
        options.fault = "--precision " + std::string(value) + ": the precision is 32 or 64 (the bits of every real)";
      else
        options.fault.clear();
    }
  }
  // Once the argument is given, a malformed FLOOR_PRECISION cannot stop the run.
  if (options.precisionFrom == Options::PrecisionFrom::standard) {
    if (const char* setting = std::getenv("FLOOR_PRECISION"); setting != nullptr && *setting != '\0') {
      options.precision = precisionOf(setting);
      options.precisionFrom = Options::PrecisionFrom::environment;
      if (options.precision == 0)
        options.fault = "FLOOR_PRECISION=" + std::string(setting) + ": the precision is 32 or 64 (the bits of every real)";
    }
  }
  if (options.precision == 0) options.precision = 32;
  return options;
}

std::optional<int> answer(const Options& options, std::string_view program, std::string_view usage) {
  switch (options.answer) {
    case Options::Answer::none:
      // A fault counts only here, so --help and --version still return 0 beside a malformed
      // precision.
      if (options.fault.empty()) return std::nullopt;
      std::printf("%s\n", options.fault.c_str());
      std::fflush(stdout);
      return 2;
    case Options::Answer::help:
      std::fwrite(usage.data(), 1, usage.size(), stdout);
      if (!usage.empty() && usage.back() != '\n') std::fputc('\n', stdout);
      break;
    case Options::Answer::version:
      // A string_view need not end in a null character, so its length is passed along.
      std::printf("%.*s %s\n", static_cast<int>(program.size()), program.data(), kSuiteVersion);
      break;
  }
  std::fflush(stdout);
  return 0;
}

std::string precisionText(const Options& options) {
  switch (options.precisionFrom) {
    case Options::PrecisionFrom::argument:
      return "every real in " + std::to_string(options.precision) + " bits (--precision " +
             std::to_string(options.precision) + ")";
    case Options::PrecisionFrom::environment:
      return "every real in " + std::to_string(options.precision) + " bits (FLOOR_PRECISION=" +
             std::to_string(options.precision) + ")";
    case Options::PrecisionFrom::standard:
      break;
  }
  return "every real in 32 bits (the default; --precision 64 computes in 64 bits)";
}

}  // namespace frame
