#include "arguments.hpp"

#include <cstdio>

namespace frame {

bool answerArguments(int argc, const char* const* argv, std::string_view program,
                     std::string_view usage) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg == "--help") {
      std::fwrite(usage.data(), 1, usage.size(), stdout);
      if (!usage.empty() && usage.back() != '\n') std::fputc('\n', stdout);
      std::fflush(stdout);
      return false;
    }
    if (arg == "--version") {
      std::printf("%.*s %s\n", static_cast<int>(program.size()), program.data(), kSuiteVersion);
      std::fflush(stdout);
      return false;
    }
  }
  return true;
}

}  // namespace frame
