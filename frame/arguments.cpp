#include "arguments.hpp"

#include <cstdio>

namespace frame {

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
  }
  return options;
}

bool answered(const Options& options, std::string_view program, std::string_view usage) {
  switch (options.answer) {
    case Options::Answer::none:
      return false;
    case Options::Answer::help:
      std::fwrite(usage.data(), 1, usage.size(), stdout);
      if (!usage.empty() && usage.back() != '\n') std::fputc('\n', stdout);
      break;
    case Options::Answer::version:
      std::printf("%.*s %s\n", static_cast<int>(program.size()), program.data(), kSuiteVersion);
      break;
  }
  std::fflush(stdout);
  return true;
}

}  // namespace frame
