// Bessel function, element spectra, band filter and band levels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bands.hpp"
#include "bessel.hpp"
#include "plategrid.hpp"
#include "records.hpp"
#include "spectra.hpp"

namespace panelpwl {
namespace {

using plategrid::uniformGrid;

// The cases lie on both sides of 3, where the formula changes. Zero must come out exactly. The
// root 3.8317 gets a wider tolerance because it is cut to four decimals: the function there is
// still about 2.4e-6, more than the 1e-6 allowed elsewhere.
TEST(PanelpwlBesselJ1, PublishedValuesOnBothSidesOfThree) {
  struct Case { float x; double expected; double tolerance; };
  const Case cases[] = {
      {0.0f, 0.0, 0.0},           {0.5f, 0.242268, 1.0e-6},   {1.0f, 0.440051, 1.0e-6},
      {2.0f, 0.576725, 1.0e-6},   {3.0f, 0.339059, 1.0e-6},   {3.0001f, 0.339022, 1.0e-6},
      {3.8317f, 0.0, 1.0e-5},     {5.0f, -0.327579, 1.0e-6},  {10.0f, 0.043473, 1.0e-6},
      {20.0f, 0.066833, 1.0e-6},
  };
  for (const Case& c : cases) EXPECT_NEAR(besselJ1(c.x), c.expected, c.tolerance) << "x = " << c.x;
}

TEST(PanelpwlBesselJ1, FollowsTheFunctionAndJoinsWithoutAStepAtThree) {
  // Adding 0.01f repeatedly lets x drift by rounding, which does no harm, as the reference
  // function is taken at the same x.
  for (float x = 0.0f; x <= 40.0f; x += 0.01f) {
    EXPECT_NEAR(besselJ1(x), std::cyl_bessel_j(1.0, static_cast<double>(x)), 1.0e-6) << "x = " << x;
  }
  const float below = 3.0f;
  // The next float above 3 is the closest argument on the other side of the join.
  const float above = std::nextafter(3.0f, 4.0f);
  EXPECT_NEAR(besselJ1(below), besselJ1(above), 1.0e-6);
  // Three itself is taken by the series: x·(sum of the seven terms at t = 1).
  const float series = 0.5f - 0.56249985f + 0.21093573f - 0.03954289f + 0.00443319f - 0.00031761f + 0.00001109f;
  EXPECT_EQ(besselJ1(3.0f), 3.0f * series);
}

TEST(PanelpwlElementSpectra, EqualNodeValuesGiveTheirValueInLineOneOnly) {
  const PlateGrid grid = uniformGrid(2, 2, 2.0f, 2.0f);
  VelocityHistories h;
  h.stepCount = 8;
  h.nodeCount = grid.nodes();
  h.values.assign(static_cast<std::size_t>(h.stepCount * h.nodeCount), 0.5f);
  const ElementSpectra s = spectraFromHistories(grid, h, 5, 2.0f, 2.0f);
  for (int j = 1; j <= 5; ++j) {
    for (const Complex v : s.line(j)) {
      EXPECT_EQ(v.re, j == 1 ? 0.5f : 0.0f);
      EXPECT_EQ(v.im, 0.0f);
    }
  }
  // The square averaged over the area: four elements of 1 m² at 0.5² = 0.25 each, divided by 4 m²,
  // give 0.25.
  EXPECT_EQ(s.q[0], 0.25f);
  for (std::size_t j = 1; j < s.q.size(); ++j) EXPECT_EQ(s.q[j], 0.0f);
}

// Element 1 has the corners 1, 2, 3, 4 and element 2 has 3, 4, 5, 6, so the single moving node
// gives element 2 the mean 2/4 = 0.5 and element 1 nothing.
TEST(PanelpwlElementSpectra, ElementSeriesIsTheMeanOfItsFourCorners) {
  // 2 by 1 elements; one step where only node 6 (a corner of element 2 alone) moves.
  const PlateGrid grid = uniformGrid(2, 1, 2.0f, 1.0f);
  VelocityHistories h;
  h.stepCount = 1;
  h.nodeCount = 6;
  h.values = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f};
  const ElementSpectra s = spectraFromHistories(grid, h, 1, 2.0f, 1.0f);
  EXPECT_EQ(s.line(1)[0].re, 0.0f);
  EXPECT_EQ(s.line(1)[1].re, 0.5f);
  EXPECT_EQ(s.q[0], 0.125f);  // 0.25·1·1 / 2 / 1
}

TEST(PanelpwlBandFilter, EdgesAndOctavesBeyond) {
  for (float centre : kBandCentres) {
    const float low = lowerEdge(centre);
    const float high = upperEdge(centre);
    EXPECT_EQ(bandWeight(centre, low), 1.0f) << centre;
    EXPECT_EQ(bandWeight(centre, high), 1.0f) << centre;
    EXPECT_EQ(bandWeight(centre, centre), 1.0f) << centre;
    // The weight falls 25 dB per octave outside the band: 10^−2.5 = 0.0031623 one octave below the
    // lower edge, 10^−5 two octaves above the upper one.
    EXPECT_NEAR(bandWeight(centre, low / 2.0f), 0.0031623, 0.0031623 * 1.0e-4) << centre;
    EXPECT_NEAR(bandWeight(centre, high * 4.0f), 1.0e-5, 1.0e-9) << centre;
    // One representable step outside either edge must already weigh less than 1, so the flat part
    // ends exactly at the edges.
    EXPECT_LT(bandWeight(centre, std::nextafter(low, 0.0f)), 1.0f);
    EXPECT_LT(bandWeight(centre, std::nextafter(high, 1.0e6f)), 1.0f);
  }
  EXPECT_EQ(lowerEdge(1000.0f), 1000.0f / 1.1225f);
}

// Lays out a row with the label from column 18 and six values of ten columns each. Six values fill
// just one record, which front() returns.
std::string row(const char* label, const std::vector<float>& values) {
  return records::format(std::string("(' ',T18,'") + label + "',6(TR2,F8.2))", values).front();
}

// Bands left at the starting values have equal total and reference power, hence Rad 10·log10(1) =
// 0. The changed bands each take away the argument of some logarithm, and the level concerned must
// then print as 0.00.
TEST(PanelpwlBandLevels, PrintedExamplesAndBandsWithoutALogarithm) {
  BandSums sums;
  sums.meanSquare.fill(1.0f);
  sums.total.fill(1.0e-6f);
  sums.reference.fill(1.0e-6f);
  sums.total[1] = -1.0f;           // 31.5 Hz: a negative efficiency sum
  sums.reference[2] = 0.0f;        // 40 Hz: no reference power
  sums.meanSquare[3] = 0.0f;       // 50 Hz: plate at rest (unit-spectrum runs)
  sums.total[4] = 0.0f;            // 63 Hz: no power
  std::vector<float> rad, vel, acc, pwl;
  for (int b = 1; b <= kBandCount; ++b) {
    const BandLevels l = bandLevels(sums, b);
    rad.push_back(l.radiation);
    vel.push_back(l.velocity);
    acc.push_back(l.acceleration);
    pwl.push_back(l.power);
  }
  const std::vector<float> first(rad.begin(), rad.begin() + 6);
  EXPECT_EQ(row("Rad(dB)", first), "                 Rad(dB)      0.00      0.00      0.00      0.00      0.00      0.00");
  EXPECT_EQ(row("Vel(dB)", std::vector<float>(vel.begin(), vel.begin() + 6)),
            "                 Vel(dB)      0.00      0.00      0.00      0.00      0.00      0.00");
  // With 1e-6 W against 1e-12 W the level is 60 dB. Only bands 2 and 5, whose total is negative or
  // zero, drop to 0.00; a missing reference power or a plate at rest leaves PWL alone.
  EXPECT_EQ(row("PWL(dB)", std::vector<float>(pwl.begin(), pwl.begin() + 6)),
            "                 PWL(dB)     60.00      0.00     60.00     60.00      0.00     60.00");
  // 1000 Hz is band 17: 20·log10(2π·1000/1e-5) = 175.96.
  EXPECT_EQ(records::format("(F8.2)", acc[16]).front(), "  175.96");
  // Index 3 is the 50 Hz band, whose mean square velocity was set to zero.
  EXPECT_EQ(records::format("(F8.2)", acc[3]).front(), "    0.00");
  for (int b = 0; b < kBandCount; ++b) {
    EXPECT_TRUE(std::isfinite(rad[b]) && std::isfinite(vel[b]) && std::isfinite(acc[b]) && std::isfinite(pwl[b]));
  }
}

TEST(PanelpwlBandSums, AbsoluteLineValuesWeightedIntoEveryBand) {
  // One line at 1000 Hz with PT = −2 (a line may radiate negatively), Q = 3, PV = 4.
  const std::vector<float> f = {1000.0f};
  const std::vector<float> pt = {-2.0f}, q = {3.0f}, pv = {4.0f};
  const BandSums s = bandSums(f, pt, q, pv);
  // Index 16 is the 1000 Hz band, where the line has weight 1, so −2 enters as its absolute value
  // 2.
  EXPECT_EQ(s.total[16], 2.0f);
  EXPECT_EQ(s.meanSquare[16], 3.0f);
  EXPECT_EQ(s.reference[16], 4.0f);
  // The line lies above the 800 Hz band, so its absolute power enters there reduced by the filter
  // weight.
  EXPECT_EQ(s.total[15], 2.0f * bandWeight(800.0f, 1000.0f));
  EXPECT_GT(s.total[0], 0.0f);  // every line contributes to every band
}

}  // namespace
}  // namespace panelpwl
