// Piston radiation: closed forms of one and two pistons, the unit-spectrum identity, and
// the fast pair sum against the plain formulas digit for digit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "radiation.hpp"
#include "records.hpp"
#include "test_support.hpp"

namespace panelpwl {
namespace {

using plategrid::uniformGrid;

// A graded grid from the (count, size) groups of its columns and of its rows.
struct Group { int count; float size; };
PlateGrid gradedGrid(int nx, int ny, const std::vector<Group>& columns, const std::vector<Group>& rows) {
  std::vector<int> columnCounts, rowCounts;
  std::vector<float> widths, heights;
  for (const Group& g : columns) columnCounts.push_back(g.count), widths.push_back(g.size);
  for (const Group& g : rows) rowCounts.push_back(g.count), heights.push_back(g.size);
  return plategrid::groupedGrid(nx, ny, columnCounts, widths, rowCounts, heights);
}

constexpr double kPi = 3.14159265358979323846;
constexpr double kImpedance = 408.0;

double j1(double x) { return std::cyl_bessel_j(1.0, x); }

// Spectra of the given line count with the same value for every line of every element.
ElementSpectra constantSpectra(int elements, int lines, const std::vector<Complex>& byElement) {
  ElementSpectra s;
  s.elementCount = elements;
  s.lineCount = lines;
  for (int j = 0; j < lines; ++j) s.values.insert(s.values.end(), byElement.begin(), byElement.end());
  s.q.assign(static_cast<std::size_t>(lines), 0.0f);
  return s;
}

TEST(PanelpwlPistonRadiation, OneElementIsTheWholePlatePiston) {
  const PlateGrid grid = uniformGrid(1, 1, 1.2f, 0.8f);
  const float df = 4.0f;
  const LinePowers p = radiatedPowers(grid, constantSpectra(1, 400, {{0.3f, -0.2f}}), df);
  const double a = std::sqrt(1.2 * 0.8 / kPi);
  for (int j = 1; j <= 400; ++j) {
    const std::size_t i = static_cast<std::size_t>(j - 1);
    EXPECT_EQ(p.mutual[i], 0.0f);
    EXPECT_EQ(p.sigmaTotal[i], p.sigmaSelf[i]);
    const double ka = 2.0 * kPi * df * j / 340.0 * a;
    EXPECT_NEAR(p.sigmaSelf[i], 1.0 - j1(2.0 * ka) / ka, 2.0e-6) << "line " << j;
    const float plate = plateEfficiency(lineFrequency(j, df), 1.2f, 0.8f);
    EXPECT_NEAR(p.sigmaTotal[i], plate, 4.0e-7f * plate);
    EXPECT_EQ(records::format("(F10.1)", efficiencyDeviation(p.sigmaTotal[i], plate)).front(), "       0.0");
  }
  // Small pistons radiate like (ka)²/2, large ones with efficiency 1.
  const double ka1 = 2.0 * kPi * df / 340.0 * a;
  EXPECT_NEAR(p.sigmaSelf[0] / (ka1 * ka1 / 2.0), 1.0, 1.0e-3);
  EXPECT_NEAR(p.sigmaSelf[399], 1.0, 0.02);
}

TEST(PanelpwlPistonRadiation, TwoElementsInAndOutOfPhase) {
  // 2 by 1 elements of 0.5 m by 0.5 m, centres 0.5 m apart; k·r < π up to about 340 Hz.
  const PlateGrid grid = uniformGrid(2, 1, 1.0f, 0.5f);
  const float df = 10.0f;
  const int lines = 30;
  const Complex v{0.02f, 0.01f};
  const LinePowers same = radiatedPowers(grid, constantSpectra(2, lines, {v, v}), df);
  const LinePowers opposite = radiatedPowers(grid, constantSpectra(2, lines, {v, {-v.re, -v.im}}), df);
  const double s = 0.25;
  const double a = std::sqrt(s / kPi);
  const double v2 = 0.02 * 0.02 + 0.01 * 0.01;
  for (int j = 1; j <= lines; ++j) {
    const std::size_t i = static_cast<std::size_t>(j - 1);
    const double k = 2.0 * kPi * df * j / 340.0;
    const double kr = k * 0.5;
    const double directivity = 2.0 * j1(k * a) / (k * a);
    const double mutual = 2.0 * v2 * std::sin(kr) / kr * k * k * kImpedance * s * s / (2.0 * kPi) *
                          directivity * directivity;
    const double self = 2.0 * kImpedance * s * (1.0 - j1(2.0 * k * a) / (k * a)) * v2;
    EXPECT_NEAR(same.mutual[i], mutual, 2.0e-5 * std::fabs(mutual) + 1.0e-12) << "line " << j;
    EXPECT_NEAR(opposite.mutual[i], -mutual, 2.0e-5 * std::fabs(mutual) + 1.0e-12) << "line " << j;
    EXPECT_NEAR(same.self[i], self, 2.0e-6 * 2.0 * kImpedance * s * v2);  // 1 − J1(2ka)/(ka) cancels at low ka
    EXPECT_EQ(same.self[i], opposite.self[i]);
    EXPECT_EQ(same.reference[i], opposite.reference[i]);
    EXPECT_NEAR(same.total[i], same.self[i] + same.mutual[i], 1.0e-6 * same.total[i]);
    if (kr < kPi) {
      EXPECT_GT(same.sigmaTotal[i], same.sigmaSelf[i]) << "line " << j;
      EXPECT_LT(opposite.sigmaTotal[i], opposite.sigmaSelf[i]) << "line " << j;
      EXPECT_LT(opposite.sigmaMutual[i], 0.0f);
    }
  }
}

TEST(PanelpwlPistonRadiation, UnitSpectrumReferencePowerIsImpedanceTimesPlateArea) {
  const PlateGrid uniform = uniformGrid(18, 14, 5.4f, 4.2f);
  const PlateGrid graded = gradedGrid(5, 3, {{2, 0.4f}, {3, 0.6f}}, {{1, 0.5f}, {2, 0.25f}});
  struct Case { const PlateGrid* grid; double area; };
  for (const Case c : {Case{&uniform, 5.4 * 4.2}, Case{&graded, 2.6 * 1.0}}) {
    const int n = c.grid->elements();
    const LinePowers p = radiatedPowers(*c.grid, constantSpectra(n, 20, std::vector<Complex>(static_cast<std::size_t>(n), {1.0f, 0.0f})), 7.0f);
    for (float pv : p.reference) EXPECT_NEAR(pv, kImpedance * c.area, 2.0e-5 * kImpedance * c.area);
  }
}

void expectSameBits(const std::vector<float>& a, const std::vector<float>& b, const char* what) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(std::memcmp(&a[i], &b[i], sizeof(float)), 0) << what << " line " << i + 1 << ": " << a[i] << " vs " << b[i];
  }
}

// Spectra of `lines` lines for `elements` elements, the parts of each value drawn in turn from
// (-amplitude, amplitude).
ElementSpectra randomSpectra(int elements, int lines, std::mt19937& random, float amplitude) {
  ElementSpectra s;
  s.elementCount = elements;
  s.lineCount = lines;
  std::uniform_real_distribution<float> value(-amplitude, amplitude);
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
  const PlateGrid grid = gradedGrid(7, 5, {{2, 0.31f}, {4, 0.47f}, {1, 0.9f}}, {{3, 0.23f}, {2, 0.61f}});
  const int n = grid.elements();
  const int lines = 37;
  std::mt19937 random(7);
  ElementSpectra s = randomSpectra(n, lines, random, 1.0e-3f);
  s.values[5] = {0.0f, 0.0f};
  const LinePowers plain = radiatedPowersPlain(grid, s, 13.0f);
  for (PairMethod method : {PairMethod::sharedFactors, PairMethod::distanceClasses}) {
    for (int workers : {1, 3, 8}) expectSamePowers(radiatedPowers(grid, s, 13.0f, workers, method), plain);
  }
}

TEST(PanelpwlPistonRadiation, UniformGridTakesDistanceClassesWithTheSameDigits) {
  const PlateGrid grid = uniformGrid(9, 6, 2.7f, 1.8f);
  const int n = grid.elements();
  const int lines = 23;  // not a whole number of line groups
  std::mt19937 random(3);
  ElementSpectra s = randomSpectra(n, lines, random, 1.0f);
  const LinePowers plain = radiatedPowersPlain(grid, s, 11.0f);
  expectSamePowers(radiatedPowers(grid, s, 11.0f), plain);
  expectSamePowers(radiatedPowers(grid, s, 11.0f, 2, PairMethod::sharedFactors), plain);
}

// Every vector width of the class path against the plain formulas: rows of every length
// 0 .. n − 1 (so every tail of the pairs formed several at a time), line groups of 16, 16 and
// 5, one worker and several.  The shifted centres give every pair its own distance, so the
// distance table grows several times on the way.
TEST(PanelpwlPistonRadiation, EveryVectorWidthGivesThePlainFormulasDigitForDigit) {
  PlateGrid shifted = uniformGrid(10, 6, 3.0f, 1.8f);
  for (std::size_t e = 0; e < shifted.xe.size(); ++e) {
    shifted.xe[e] += 0.0007f * static_cast<float>((e * 7) % 11);
    shifted.ye[e] += 0.0003f * static_cast<float>((e * 5) % 13);
  }
  const PlateGrid uniform = uniformGrid(9, 7, 2.7f, 2.1f);
  const int lines = 37;
  for (const PlateGrid* grid : {static_cast<const PlateGrid*>(&shifted), static_cast<const PlateGrid*>(&uniform)}) {
    const int n = grid->elements();
    std::mt19937 random(5);
    ElementSpectra s = randomSpectra(n, lines, random, 1.0e-2f);
    const LinePowers plain = radiatedPowersPlain(*grid, s, 9.0f);
    for (const PairWidth width : {PairWidth::automatic, PairWidth::bits512, PairWidth::bits256, PairWidth::plain}) {
      if (!pairWidthAvailable(width)) continue;
      for (const int workers : {1, 3}) {
        SCOPED_TRACE(testing::Message() << "elements " << n << ", width " << static_cast<int>(width) << ", workers "
                                        << workers);
        expectSamePowers(radiatedPowers(*grid, s, 9.0f, workers, PairMethod::distanceClasses, {}, width), plain);
      }
    }
  }
  EXPECT_TRUE(pairWidthAvailable(PairWidth::plain));
}

// More distinct distances than 16 bits can number (about 72,000 pairs of 380 elements moved
// off their grid at random): the classes are numbered in 32 bits, with the same digits.
TEST(PanelpwlPistonRadiation, ClassesBeyondSixteenBitsGiveThePlainFormulasDigitForDigit) {
  PlateGrid grid = uniformGrid(20, 19, 4.0f, 3.8f);
  std::mt19937 random(13);
  std::uniform_real_distribution<float> shift(0.0f, 0.01f);
  for (std::size_t e = 0; e < grid.xe.size(); ++e) {
    grid.xe[e] += shift(random);
    grid.ye[e] += shift(random);
  }
  const int n = grid.elements();
  const int lines = 17;
  ElementSpectra s = randomSpectra(n, lines, random, 1.0e-2f);
  expectSamePowers(radiatedPowers(grid, s, 6.0f, 2, PairMethod::distanceClasses), radiatedPowersPlain(grid, s, 6.0f));
}

TEST(PanelpwlPistonRadiation, ElementsWithTheSameCentreAndLinesAtRestStayFinite) {
  PlateGrid grid = uniformGrid(3, 1, 0.9f, 0.3f);
  grid.xe[2] = grid.xe[1];  // two pistons with the same centre
  const int lines = 12;
  ElementSpectra s = constantSpectra(3, lines, {{0.1f, 0.0f}, {0.2f, 0.1f}, {-0.1f, 0.3f}});
  for (std::size_t e = 0; e < 3; ++e) s.values[e] = {0.0f, 0.0f};  // line 1 at rest
  const LinePowers fast = radiatedPowers(grid, s, 25.0f);
  expectSamePowers(fast, radiatedPowersPlain(grid, s, 25.0f));
  expectSamePowers(radiatedPowers(grid, s, 25.0f, 1, PairMethod::sharedFactors), fast);
  expectSamePowers(radiatedPowers(grid, s, 25.0f, 1, PairMethod::distanceClasses), fast);
  for (const auto* v : {&fast.total, &fast.sigmaTotal, &fast.sigmaSelf, &fast.sigmaMutual}) {
    for (float x : *v) EXPECT_TRUE(std::isfinite(x));
  }
  EXPECT_EQ(fast.reference[0], 0.0f);
  EXPECT_EQ(fast.sigmaTotal[0], 0.0f);
  EXPECT_EQ(fast.sigmaSelf[0], 0.0f);
}

}  // namespace
// The progress hook of the loop is called from the calling thread only, with rising counts,
// and changes no digit.
TEST(ProgressHooks, RadiatedPowerReportsLinesFromTheCallingThread) {
  const panelpwl::PlateGrid grid = plategrid::uniformGrid(6, 5, 1.8f, 1.5f);
  panelpwl::ElementSpectra spectra;
  spectra.elementCount = 30;
  spectra.lineCount = 200;
  for (int k = 0; k < 30 * 200; ++k) spectra.values.push_back({0.01f * static_cast<float>(k % 11), 0.002f});
  spectra.q.assign(200, 0.0f);
  using panelpwl::PairMethod;
  for (const PairMethod method : {PairMethod::sharedFactors, PairMethod::distanceClasses}) {
    const panelpwl::LinePowers quiet = panelpwl::radiatedPowers(grid, spectra, 5.0f, 3, method);
    for (const int workers : {1, 3}) {
      SCOPED_TRACE(workers);
      testsupport::HookHeard heard;
      const panelpwl::LinePowers p = panelpwl::radiatedPowers(grid, spectra, 5.0f, workers, method, heard.hook());
      testsupport::expectRisingTo(heard, 200, workers == 1);
      EXPECT_TRUE(p.total == quiet.total && p.sigmaMutual == quiet.sigmaMutual);
    }
  }
}

}  // namespace panelpwl
