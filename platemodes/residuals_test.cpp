// The 64-bit check of a run's modes against residuals and cancellations formed here from the
// full matrices in long double.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "residuals.hpp"

namespace platemodes {
namespace {

// A chain of five masses in band storage (band width 2): K with 2.5 + i/10 on the diagonal and
// -1 beside it, M with 1 + i/4 on the diagonal.
constexpr int kN = 5;
constexpr int kNb = 2;

std::vector<float> bandOf(bool stiffness) {
  std::vector<float> v(kN * kNb, 0.0f);
  for (int i = 0; i < kN; ++i) {
    v[static_cast<std::size_t>(i * kNb)] = stiffness ? 2.5f + 0.1f * static_cast<float>(i) : 1.0f + 0.25f * static_cast<float>(i);
    if (stiffness && i + 1 < kN) v[static_cast<std::size_t>(i * kNb + 1)] = -1.0f;
  }
  return v;
}

long double fullEntry(const std::vector<float>& band, int i, int j) {
  if (j < i) std::swap(i, j);
  return j - i < kNb ? static_cast<long double>(band[static_cast<std::size_t>(i * kNb + (j - i))]) : 0.0L;
}

TEST(ModeAccuracy, ResidualAndCancellationOfEachModeInEitherPrecision) {
  const std::vector<float> k = bandOf(true), m = bandOf(false);
  // Two trial modes: a smooth one and an alternating one, with eigenvalues that miss.
  const std::vector<float> shapes = {1.0f, 1.5f, 1.75f, 1.5f, 1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 0.5f};
  const std::vector<float> lambda = {0.5f, 3.25f};
  const ModeAccuracy a = modeAccuracy(BandEntries<float>{kN, kNb, k}, BandEntries<float>{kN, kNb, m},
                                      ModeBlock<float>{2, shapes, lambda}, 1);
  ASSERT_EQ(a.residual.size(), 2u);
  ASSERT_EQ(a.cancellation.size(), 2u);
  for (int j = 0; j < 2; ++j) {
    long double stiff = 0, rest = 0, bound = 0;
    for (int i = 0; i < kN; ++i) {
      long double kphi = 0, mphi = 0, kabs = 0;
      for (int c = 0; c < kN; ++c) {
        const long double phi = shapes[static_cast<std::size_t>(j * kN + c)];
        kphi += fullEntry(k, i, c) * phi;
        mphi += fullEntry(m, i, c) * phi;
        kabs += std::fabs(fullEntry(k, i, c)) * std::fabs(phi);
      }
      const long double r = kphi - static_cast<long double>(lambda[static_cast<std::size_t>(j)]) * mphi;
      stiff += kphi * kphi;
      rest += r * r;
      bound += kabs * kabs;
    }
    EXPECT_NEAR(a.residual[static_cast<std::size_t>(j)], static_cast<double>(std::sqrt(rest / stiff)), 1e-14) << j;
    EXPECT_NEAR(a.cancellation[static_cast<std::size_t>(j)], static_cast<double>(std::sqrt(bound / stiff)), 1e-14) << j;
  }
  // The smooth mode's stiffness product cancels (|K|·|φ| well above K·φ), the alternating one's
  // hardly.
  EXPECT_GT(a.cancellation[0], 3.0 * a.cancellation[1]);

  // The same values given as doubles give the same bits, on any thread count.
  const std::vector<double> k64(k.begin(), k.end()), m64(m.begin(), m.end());
  const std::vector<double> shapes64(shapes.begin(), shapes.end()), lambda64(lambda.begin(), lambda.end());
  const ModeAccuracy b = modeAccuracy(BandEntries<double>{kN, kNb, k64}, BandEntries<double>{kN, kNb, m64},
                                      ModeBlock<double>{2, shapes64, lambda64}, 3);
  EXPECT_EQ(b.residual, a.residual);
  EXPECT_EQ(b.cancellation, a.cancellation);
}

TEST(ModeAccuracy, ExactPairHasNoResidualAndZeroModeNone) {
  // K diagonal, M the identity: e1 with λ = K(1, 1) is exact.
  const std::vector<float> k = {4.0f, 0.0f, 9.0f, 0.0f}, m = {1.0f, 0.0f, 1.0f, 0.0f};
  const std::vector<float> shapes = {1.0f, 0.0f, 0.0f, 0.0f};
  const std::vector<float> lambda = {4.0f, 1.0f};
  const ModeAccuracy a =
      modeAccuracy(BandEntries<float>{2, 2, k}, BandEntries<float>{2, 2, m}, ModeBlock<float>{2, shapes, lambda});
  EXPECT_EQ(a.residual[0], 0.0);
  EXPECT_EQ(a.cancellation[0], 1.0);
  EXPECT_EQ(a.residual[1], std::numeric_limits<double>::infinity());
  EXPECT_THROW(modeAccuracy(BandEntries<float>{2, 2, k}, BandEntries<float>{2, 1, m}, ModeBlock<float>{2, shapes, lambda}),
               std::invalid_argument);
  EXPECT_THROW(modeAccuracy(BandEntries<float>{2, 2, k}, BandEntries<float>{2, 2, m}, ModeBlock<float>{3, shapes, lambda}),
               std::invalid_argument);
}

}  // namespace
}  // namespace platemodes
