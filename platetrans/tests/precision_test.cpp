// The arithmetic of platetrans on the slab of 5.0 by 3.5 m by 150 mm, simply supported, under
// a half sine of 100 kgf and 20 ms at its centre (1 ms steps, theta 1.4), over grids from 20 by
// 14 to 60 by 40 elements: a 32-bit run says when its rounding may have cost more than 1 % of
// the response, and --check says so from the deck.
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decks.hpp"
#include "test_support.hpp"

namespace {

using decks::Deck;

struct Slab {
  int nx = 20, ny = 14;
  float beta = 2.0e-4f;
  int steps = 256;
  bool omitLower = false;  // the lower slab's element matrices left out: nothing holds the plate
};

std::string slabDeck(const Slab& s) {
  Deck d;
  d.raw("SLAB 5.0 X 3.5 M");
  std::array<int, 14> c = decks::control();
  c[6] = 1;  // wave0.txt
  c[12] = s.omitLower ? 1 : 0;
  d.add("(14I5)", c);
  decks::concrete(d, 150.0f);
  d.add("(2F10.1,2I5)", 5000.0f, 3500.0f, s.nx, s.ny);
  d.add("(F10.3,F10.4,3F10.3)", 0.0f, s.beta, 0.0f, 0.0f, 0.0f);
  const int centre = (s.nx / 2) * (s.ny + 1) + s.ny / 2 + 1;
  d.add("(2F10.2,2I5,6I5)", 1.4f, 1.0f, s.steps, 1, 1, centre, 0, 0, 0, 0);
  d.add("(4I5,4I5)", 0, 0, 0, 1, 0, 0, 0, 0);
  d.add("(F10.2,I5,I5)", 100.0f, 0, 1);
  d.add("(14I5)", centre);
  std::vector<float> values(static_cast<std::size_t>(s.steps), 0.0f);
  for (int i = 1; i < 20 && i <= s.steps; ++i)
    values[static_cast<std::size_t>(i - 1)] = static_cast<float>(100.0 * std::sin(3.14159265358979 * i / 20.0));
  d.add("(7F10.2)", values);
  decks::simplySupported(d, s.nx, s.ny);
  return d.text();
}

struct SlabRun {
  testsupport::Streams streams;
  double largestDisplacement = 0.0;  // micron, as the report prints it
  std::vector<std::string> warnings;  // lines of standard error
};

SlabRun runSlab(const testsupport::TempDir& dir, const Slab& s, const std::string& arguments = "") {
  testsupport::writeFile(dir.file("respn-d.txt"), slabDeck(s));
  SlabRun r;
  r.streams = testsupport::runInSplit(dir.path(), std::string(FLOOR_BIN_DIR) + "/platetrans", arguments);
  for (const std::string& line : testsupport::readLines(dir.file("respn-r.txt")))
    if (line.find("VALUE     I") != std::string::npos) r.largestDisplacement = std::stod(line.substr(35, 25));
  std::size_t start = 0;
  const std::string& err = r.streams.err;
  while (start < err.size()) {
    const std::size_t end = err.find('\n', start);
    r.warnings.push_back(err.substr(start, end - start));
    start = end == std::string::npos ? err.size() : end + 1;
  }
  return r;
}

struct GridCase {
  int nx, ny;
  bool warned;
};

TEST(PlatetransPrecision, ThirtyTwoBitsWarnOnTheGridsWhereTheyLoseTheResponse) {
  const GridCase cases[] = {{20, 14, false}, {40, 28, true}, {60, 40, true}};
  for (const GridCase& g : cases) {
    SCOPED_TRACE(std::to_string(g.nx) + " x " + std::to_string(g.ny));
    testsupport::TempDir dir;
    const SlabRun r = runSlab(dir, Slab{g.nx, g.ny});
    ASSERT_EQ(r.streams.status, 0) << r.streams.out << r.streams.err;
    if (g.warned) {
      ASSERT_EQ(r.warnings.size(), 1u) << r.streams.err;
      EXPECT_EQ(r.warnings[0].rfind("warning: respn-d.txt: the 32-bit arithmetic may have lost up to ", 0), 0u);
      EXPECT_NE(r.warnings[0].find("; run again with --precision 64"), std::string::npos) << r.warnings[0];
    } else {
      EXPECT_EQ(r.streams.err, "");
    }
    const testsupport::Streams check =
        testsupport::runInSplit(dir.path(), std::string(FLOOR_BIN_DIR) + "/platetrans", "--check");
    EXPECT_EQ(check.status, 0) << check.out;
    const std::string fine = "on a grid this fine (" + std::to_string(g.nx) + " by " + std::to_string(g.ny) +
                             " elements) a 32-bit run may lose about ";
    EXPECT_EQ(check.out.find(fine) != std::string::npos, g.warned) << check.out;
  }
}

TEST(PlatetransPrecision, AFailedFactorNamesThe64BitModeOnAFineGridOnly) {
  for (const GridCase& g : {GridCase{20, 14, false}, GridCase{40, 28, true}}) {
    SCOPED_TRACE(std::to_string(g.nx) + " x " + std::to_string(g.ny));
    testsupport::TempDir dir;
    Slab s{g.nx, g.ny};
    s.omitLower = true;
    s.steps = 4;
    const SlabRun r = runSlab(dir, s);
    EXPECT_NE(r.streams.status, 0);
    EXPECT_NE(r.streams.out.find("effective stiffness not positive definite"), std::string::npos) << r.streams.out;
    EXPECT_EQ(r.streams.out.find("run again with --precision 64") != std::string::npos, g.warned) << r.streams.out;
  }
}

}  // namespace
