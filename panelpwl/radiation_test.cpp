// Piston radiation: closed forms of one and two pistons and the unit-spectrum identity (the
// fast pair sums against the plain formulas digit for digit: pair_sums_test.cpp).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "radiation.hpp"
#include "records.hpp"
#include "test_grids.hpp"
#include "test_support.hpp"

namespace panelpwl {
namespace {

using plategrid::uniformGrid;

constexpr double kPi = 3.14159265358979323846;
// ρc0 = 1.2·340, kept apart from air() so that the expected powers do not lean on the code under
// test.
constexpr double kImpedance = 408.0;

double j1(double x) { return std::cyl_bessel_j(1.0, x); }

// A lone element has no partner, so the mutual sum stays exactly 0 and the total is the self power
// alone; both checks can therefore ask for equal bits. The velocity cancels in the efficiency and
// leaves the closed piston formula.
TEST(PanelpwlPistonRadiation, OneElementIsTheWholePlatePiston) {
  const PlateGrid grid = uniformGrid(1, 1, 1.2f, 0.8f);
  const float df = 4.0f;
  const LinePowers p = radiatedPowers(grid, constantSpectra(1, 400, {{0.3f, -0.2f}}), df);
  const double a = std::sqrt(1.2 * 0.8 / kPi);
  for (int j = 1; j <= 400; ++j) {
    const std::size_t i = static_cast<std::size_t>(j - 1);
    EXPECT_EQ(p.mutual[i], 0.0f);
    EXPECT_EQ(p.sigmaTotal[i], p.sigmaSelf[i]);
    // The piston has the plate's area, a = √(0.96/π) ≈ 0.553 m, so ka runs from about 0.041 at 4
    // Hz to about 16.3 at 1600 Hz.
    const double ka = 2.0 * kPi * df * j / 340.0 * a;
    EXPECT_NEAR(p.sigmaSelf[i], 1.0 - j1(2.0 * ka) / ka, 2.0e-6) << "line " << j;
    const float plate = plateEfficiency(lineFrequency(j, df), 1.2f, 0.8f);
    EXPECT_NEAR(p.sigmaTotal[i], plate, 4.0e-7f * plate);
    // Compared as text, so the deviation must round to 0.0 and also carry no minus sign.
    EXPECT_EQ(records::format("(F10.1)", efficiencyDeviation(p.sigmaTotal[i], plate)).front(), "       0.0");
  }
  // Small pistons radiate like (ka)²/2, large ones with efficiency 1.
  const double ka1 = 2.0 * kPi * df / 340.0 * a;
  EXPECT_NEAR(p.sigmaSelf[0] / (ka1 * ka1 / 2.0), 1.0, 1.0e-3);
  // At ka ≈ 16.3 the Bessel term is at most about 0.0085, well inside the margin of 0.02.
  EXPECT_NEAR(p.sigmaSelf[399], 1.0, 0.02);
}

TEST(PanelpwlPistonRadiation, TwoElementsInAndOutOfPhase) {
  // 2 by 1 elements of 0.5 m by 0.5 m, centres 0.5 m apart; k·r < π up to about 340 Hz.
  const PlateGrid grid = uniformGrid(2, 1, 1.0f, 0.5f);
  const float df = 10.0f;
  const int lines = 30;
  const Complex v{0.02f, 0.01f};
  const LinePowers same = radiatedPowers(grid, constantSpectra(2, lines, {v, v}), df);
  // Negating one velocity flips the sign of the pair's velocity product but leaves each |V|² as it
  // was: the mutual power changes sign, while self and reference powers must stay equal to the
  // bit.
  const LinePowers opposite = radiatedPowers(grid, constantSpectra(2, lines, {v, {-v.re, -v.im}}), df);
  const double s = 0.25;
  const double a = std::sqrt(s / kPi);
  const double v2 = 0.02 * 0.02 + 0.01 * 0.01;
  for (int j = 1; j <= lines; ++j) {
    const std::size_t i = static_cast<std::size_t>(j - 1);
    const double k = 2.0 * kPi * df * j / 340.0;
    const double kr = k * 0.5;
    const double directivity = 2.0 * j1(k * a) / (k * a);
    // The leading 2 counts the pair in both orders. Each piston contributes one directivity
    // factor, hence its square, and sin(kr)/kr carries the effect of the centre distance.
    const double mutual = 2.0 * v2 * std::sin(kr) / kr * k * k * kImpedance * s * s / (2.0 * kPi) *
                          directivity * directivity;
    const double self = 2.0 * kImpedance * s * (1.0 - j1(2.0 * k * a) / (k * a)) * v2;
    EXPECT_NEAR(same.mutual[i], mutual, 2.0e-5 * std::fabs(mutual) + 1.0e-12) << "line " << j;
    EXPECT_NEAR(opposite.mutual[i], -mutual, 2.0e-5 * std::fabs(mutual) + 1.0e-12) << "line " << j;
    // The margin scales with the reference power 2·ρc0·S·|v|² ≈ 0.102, not with the much smaller
    // self power of the low lines.
    EXPECT_NEAR(same.self[i], self, 2.0e-6 * 2.0 * kImpedance * s * v2);  // 1 − J1(2ka)/(ka) cancels at low ka
    EXPECT_EQ(same.self[i], opposite.self[i]);
    EXPECT_EQ(same.reference[i], opposite.reference[i]);
    // The total is accumulated term by term in its own order, so it may round differently from
    // self plus mutual; only closeness can be asked.
    EXPECT_NEAR(same.total[i], same.self[i] + same.mutual[i], 1.0e-6 * same.total[i]);
    // Below π sin(kr)/kr is positive, so motion in phase raises the efficiency above the self part
    // and opposite motion lowers it. The top line, 300 Hz, has kr ≈ 2.77.
    if (kr < kPi) {
      EXPECT_GT(same.sigmaTotal[i], same.sigmaSelf[i]) << "line " << j;
      EXPECT_LT(opposite.sigmaTotal[i], opposite.sigmaSelf[i]) << "line " << j;
      EXPECT_LT(opposite.sigmaMutual[i], 0.0f);
    }
  }
}

TEST(PanelpwlPistonRadiation, UnitSpectrumReferencePowerIsImpedanceTimesPlateArea) {
  const PlateGrid uniform = uniformGrid(18, 14, 5.4f, 4.2f);
  // Columns 2·0.4 + 3·0.6 = 2.6 m, rows 0.5 + 2·0.25 = 1.0 m: unequal elements, so each must be
  // weighted by its own area.
  const PlateGrid graded = gradedGrid(5, 3, {{2, 0.4f}, {3, 0.6f}}, {{1, 0.5f}, {2, 0.25f}});
  struct Case { const PlateGrid* grid; double area; };
  for (const Case c : {Case{&uniform, 5.4 * 4.2}, Case{&graded, 2.6 * 1.0}}) {
    const int n = c.grid->elements();
    const LinePowers p = radiatedPowers(*c.grid, constantSpectra(n, 20, std::vector<Complex>(static_cast<std::size_t>(n), {1.0f, 0.0f})), 7.0f);
    // With |V|² = 1 the sum of S·|V|² is the plate area, whatever the frequency; for the uniform
    // grid the power is 408·22.68 ≈ 9253.
    for (float pv : p.reference) EXPECT_NEAR(pv, kImpedance * c.area, 2.0e-5 * kImpedance * c.area);
  }
}

}  // namespace
// The progress hook of the loop is called from the calling thread only, with rising counts,
// and changes no digit.
TEST(ProgressHooks, RadiatedPowerReportsLinesFromTheCallingThread) {
  const panelpwl::PlateGrid grid = plategrid::uniformGrid(6, 5, 1.8f, 1.5f);
  panelpwl::ElementSpectra spectra;
  spectra.elementCount = 30;
  spectra.lineCount = 200;
  // The real part cycles with period 11 against 30 elements per line, so neighbouring lines
  // differ; the constant imaginary part keeps every element moving and every reference power above
  // 0.
  for (int k = 0; k < 30 * 200; ++k) spectra.values.push_back({0.01f * static_cast<float>(k % 11), 0.002f});
  spectra.q.assign(200, 0.0f);
  using panelpwl::PairMethod;
  for (const PairMethod method : {PairMethod::sharedFactors, PairMethod::distanceClasses}) {
    // The run without a hook is made anew for each method, so the comparison below isolates the
    // hook and the number of workers.
    const panelpwl::LinePowers quiet = panelpwl::radiatedPowers(grid, spectra, 5.0f, 3, method);
    for (const int workers : {1, 3}) {
      SCOPED_TRACE(workers);
      testsupport::HookHeard heard;
      const panelpwl::LinePowers p = panelpwl::radiatedPowers(grid, spectra, 5.0f, workers, method, heard.hook());
      testsupport::expectRisingTo(heard, 200, workers == 1);
      // Exact vector comparison: the total gathers self and mutual terms, so a changed digit in
      // the summation would show here.
      EXPECT_TRUE(p.total == quiet.total && p.sigmaMutual == quiet.sigmaMutual);
    }
  }
}

}  // namespace panelpwl
