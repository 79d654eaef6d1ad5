// The fast pair sums of the radiation model against the plain element-by-element formulas,
// digit for digit, for every method, vector width and worker count.  Built in both precisions:
// panelpwl_test over the 32-bit build, panelpwl_test_r64 over the 64-bit one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "radiation.hpp"
#include "test_grids.hpp"

namespace panelpwl {
namespace {

using plategrid::uniformGrid;

void expectSameBits(const std::vector<real>& a, const std::vector<real>& b, const char* what) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(std::memcmp(&a[i], &b[i], sizeof(real)), 0) << what << " line " << i + 1 << ": " << a[i] << " vs " << b[i];
  }
}

// Spectra of `lines` lines for `elements` elements, the parts of each value drawn in turn from
// (-amplitude, amplitude).
ElementSpectra randomSpectra(int elements, int lines, std::mt19937& random, real amplitude) {
  ElementSpectra s;
  s.elementCount = elements;
  s.lineCount = lines;
  std::uniform_real_distribution<real> value(-amplitude, amplitude);
  for (int k = 0; k < elements * lines; ++k) s.values.push_back({value(random), value(random)});
  return s;
}

void expectSamePowers(const LinePowers& a, const LinePowers& b) {
  expectSameBits(a.reference, b.reference, "PV");
  expectSameBits(a.self, b.self, "PS");
  expectSameBits(a.mutual, b.mutual, "PM");
  expectSameBits(a.total, b.total, "PT");
  expectSameBits(a.sigmaTotal, b.sigmaTotal, "sigmaT");
  expectSameBits(a.sigmaSelf, b.sigmaSelf, "sigmaS");
  expectSameBits(a.sigmaMutual, b.sigmaMutual, "sigmaM");
}

TEST(PanelpwlPistonRadiation, FastPairSumGivesThePlainFormulasDigitForDigit) {
  const PlateGrid grid = gradedGrid(7, 5, {{2, 0.31_r}, {4, 0.47_r}, {1, 0.9_r}}, {{3, 0.23_r}, {2, 0.61_r}});
  const int n = grid.elements();
  const int lines = 37;
  std::mt19937 random(7);
  ElementSpectra s = randomSpectra(n, lines, random, 1.0e-3_r);
  s.values[5] = {0.0_r, 0.0_r};
  const LinePowers plain = radiatedPowersPlain(grid, s, 13.0_r);
  for (PairMethod method : {PairMethod::sharedFactors, PairMethod::distanceClasses}) {
    for (int workers : {1, 3, 8}) expectSamePowers(radiatedPowers(grid, s, 13.0_r, workers, method), plain);
  }
}

TEST(PanelpwlPistonRadiation, UniformGridTakesDistanceClassesWithTheSameDigits) {
  const PlateGrid grid = uniformGrid(9, 6, 2.7_r, 1.8_r);
  const int n = grid.elements();
  const int lines = 23;  // not a whole number of line groups
  std::mt19937 random(3);
  ElementSpectra s = randomSpectra(n, lines, random, 1.0_r);
  const LinePowers plain = radiatedPowersPlain(grid, s, 11.0_r);
  expectSamePowers(radiatedPowers(grid, s, 11.0_r), plain);
  expectSamePowers(radiatedPowers(grid, s, 11.0_r, 2, PairMethod::sharedFactors), plain);
}

// Every vector width of the class path against the plain formulas: rows of every length
// 0 .. n − 1 (so every tail of the pairs formed several at a time), 37 lines (groups of one
// register's lines and a short last one), one worker and several.  The shifted centres give
// every pair its own distance, so the distance table grows several times on the way.
TEST(PanelpwlPistonRadiation, EveryVectorWidthGivesThePlainFormulasDigitForDigit) {
  PlateGrid shifted = uniformGrid(10, 6, 3.0_r, 1.8_r);
  for (std::size_t e = 0; e < shifted.xe.size(); ++e) {
    shifted.xe[e] += 0.0007_r * static_cast<real>((e * 7) % 11);
    shifted.ye[e] += 0.0003_r * static_cast<real>((e * 5) % 13);
  }
  const PlateGrid uniform = uniformGrid(9, 7, 2.7_r, 2.1_r);
  const int lines = 37;
  for (const PlateGrid* grid : {static_cast<const PlateGrid*>(&shifted), static_cast<const PlateGrid*>(&uniform)}) {
    const int n = grid->elements();
    std::mt19937 random(5);
    ElementSpectra s = randomSpectra(n, lines, random, 1.0e-2_r);
    const LinePowers plain = radiatedPowersPlain(*grid, s, 9.0_r);
    for (const PairWidth width : {PairWidth::automatic, PairWidth::bits512, PairWidth::bits256, PairWidth::plain}) {
      if (!pairWidthAvailable(width)) continue;
      for (const int workers : {1, 3}) {
        SCOPED_TRACE(testing::Message() << "elements " << n << ", width " << static_cast<int>(width) << ", workers "
                                        << workers);
        expectSamePowers(radiatedPowers(*grid, s, 9.0_r, workers, PairMethod::distanceClasses, {}, width), plain);
      }
    }
  }
  EXPECT_TRUE(pairWidthAvailable(PairWidth::plain));
}

// More distinct distances than 16 bits can number (about 72,000 pairs of 380 elements moved
// off their grid at random): the classes are numbered in 32 bits, with the same digits.
TEST(PanelpwlPistonRadiation, ClassesBeyondSixteenBitsGiveThePlainFormulasDigitForDigit) {
  PlateGrid grid = uniformGrid(20, 19, 4.0_r, 3.8_r);
  std::mt19937 random(13);
  std::uniform_real_distribution<real> shift(0.0_r, 0.01_r);
  for (std::size_t e = 0; e < grid.xe.size(); ++e) {
    grid.xe[e] += shift(random);
    grid.ye[e] += shift(random);
  }
  const int n = grid.elements();
  const int lines = 17;
  ElementSpectra s = randomSpectra(n, lines, random, 1.0e-2_r);
  expectSamePowers(radiatedPowers(grid, s, 6.0_r, 2, PairMethod::distanceClasses), radiatedPowersPlain(grid, s, 6.0_r));
}

TEST(PanelpwlPistonRadiation, ElementsWithTheSameCentreAndLinesAtRestStayFinite) {
  PlateGrid grid = uniformGrid(3, 1, 0.9_r, 0.3_r);
  grid.xe[2] = grid.xe[1];  // two pistons with the same centre
  const int lines = 12;
  ElementSpectra s = constantSpectra(3, lines, {{0.1_r, 0.0_r}, {0.2_r, 0.1_r}, {-0.1_r, 0.3_r}});
  for (std::size_t e = 0; e < 3; ++e) s.values[e] = {0.0_r, 0.0_r};  // line 1 at rest
  const LinePowers fast = radiatedPowers(grid, s, 25.0_r);
  expectSamePowers(fast, radiatedPowersPlain(grid, s, 25.0_r));
  expectSamePowers(radiatedPowers(grid, s, 25.0_r, 1, PairMethod::sharedFactors), fast);
  expectSamePowers(radiatedPowers(grid, s, 25.0_r, 1, PairMethod::distanceClasses), fast);
  for (const auto* v : {&fast.total, &fast.sigmaTotal, &fast.sigmaSelf, &fast.sigmaMutual}) {
    for (real x : *v) EXPECT_TRUE(std::isfinite(x));
  }
  EXPECT_EQ(fast.reference[0], 0.0_r);
  EXPECT_EQ(fast.sigmaTotal[0], 0.0_r);
  EXPECT_EQ(fast.sigmaSelf[0], 0.0_r);
}

}  // namespace
}  // namespace panelpwl
