// Every real literal of the sources written over the real type (`9.8_r`) is read by the
// compiler into a long double and rounded from it to the real of the build.  Rounding twice can
// miss the nearest value in rare cases, so this test reads each literal's text from the sources
// and checks, in both precisions, that the twice-rounded value is the correctly rounded one
// (strtof and strtod round decimal text correctly).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// The literals `DIGITS[.DIGITS][e[+-]DIGITS]_r` of a text, not preceded by a letter, digit, '_'
// or '.' (so that a name such as x1_r is no literal).
void addLiterals(const std::string& s, std::set<std::string>& found) {
  auto digit = [&](std::size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; };
  auto word = [&](std::size_t i) {
    const char c = s[i];
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (!(digit(i) || (s[i] == '.' && digit(i + 1)))) continue;
    if (i > 0 && (word(i - 1) || s[i - 1] == '.')) {
      while (i < s.size() && (word(i) || s[i] == '.')) ++i;  // the rest of a name or number
      continue;
    }
    std::size_t j = i;
    while (digit(j)) ++j;
    if (j < s.size() && s[j] == '.') {
      ++j;
      while (digit(j)) ++j;
    }
    if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
      std::size_t k = j + 1;
      if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
      if (digit(k)) {
        while (digit(k)) ++k;
        j = k;
      }
    }
    if (s.compare(j, 2, "_r") == 0 && (j + 2 == s.size() || !word(j + 2))) found.insert(s.substr(i, j - i));
    i = j;
  }
}

std::set<std::string> literalsOfSources(const std::filesystem::path& root) {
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
    addLiterals(text.str(), found);
  }
  return found;
}

TEST(RealLiterals, TheScanFindsLiteralsAndNothingElse) {
  std::set<std::string> found;
  addLiterals("x = 9.8_r * a1_r + 2_r - 1e-5_r / .5_r + 3.0e+2_r; y = v2.0_r; z = 0x1_r; w = 7.5_rad;", found);
  EXPECT_EQ(found, (std::set<std::string>{"9.8", "2", "1e-5", ".5", "3.0e+2"}));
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
