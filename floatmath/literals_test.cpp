// Every real literal of the sources written over the real type (`9.8_r`) is read by the
// compiler into a long double and rounded from it to the real of the build.  Rounding twice can
// miss the nearest value in rare cases, so this test reads each literal's text from the sources
// and checks, in both precisions, that the twice-rounded value is the correctly rounded one
// (strtof and strtod round decimal text correctly).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

std::set<std::string> literalsOfSources(const std::filesystem::path& root) {
  static const std::regex literal(R"((^|[^A-Za-z0-9_.])((\d+\.\d*|\.\d+|\d+)([eE][-+]?\d+)?)_r\b)");
  std::set<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const auto& path = entry.path();
    const std::string ext = path.extension().string();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) continue;
    const std::string relative = std::filesystem::relative(path, root).string();
    if (relative.rfind("build", 0) == 0 || relative.find("/.") != std::string::npos) continue;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    for (auto it = std::sregex_iterator(s.begin(), s.end(), literal); it != std::sregex_iterator(); ++it) {
      found.insert((*it)[2].str());
    }
  }
  return found;
}

TEST(RealLiterals, EveryLiteralRoundsOnceInBothPrecisions) {
  const auto literals = literalsOfSources(FLOOR_SOURCE_DIR);
  ASSERT_FALSE(literals.empty()) << "no literal _r found below " << FLOOR_SOURCE_DIR;
  for (const std::string& text : literals) {
    const long double wide = std::strtold(text.c_str(), nullptr);
    EXPECT_EQ(static_cast<float>(wide), std::strtof(text.c_str(), nullptr)) << text << "_r in 32 bits";
    EXPECT_EQ(static_cast<double>(wide), std::strtod(text.c_str(), nullptr)) << text << "_r in 64 bits";
  }
}

}  // namespace
