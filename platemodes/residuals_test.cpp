// The 64-bit check of a run's modes against residuals and cancellations formed here from the
// full matrices in long double.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "band.hpp"
#include "residuals.hpp"

namespace platemodes {
namespace {

// A chain of n masses in band storage (band width nb): K with 2.5 + (i mod 7)/10 on the
// diagonal, -1 beside it and -1/4 at the band's edge, M with 1 + (i mod 3)/4 on the diagonal.
struct Chain {
  int n, nb;
  std::vector<float> k, m;
  Chain(int order, int width) : n(order), nb(width), k(static_cast<std::size_t>(order * width)), m(k.size()) {
    for (int i = 0; i < n; ++i) {
      const std::size_t d = static_cast<std::size_t>(i * nb);
      k[d] = 2.5f + 0.1f * static_cast<float>(i % 7);
      if (i + 1 < n) k[d + 1] = -1.0f;
      if (nb > 2 && i + nb - 1 < n) k[d + static_cast<std::size_t>(nb - 1)] = -0.25f;
      m[d] = 1.0f + 0.25f * static_cast<float>(i % 3);
    }
  }
  long double entry(const std::vector<float>& band, int i, int j) const {
    if (j < i) std::swap(i, j);
    return j - i < nb ? static_cast<long double>(band[static_cast<std::size_t>(i * nb + (j - i))]) : 0.0L;
  }
};

// Long chains run through several windows of the band; the values must not show where one
// window ends.
TEST(ModeAccuracy, ResidualAndCancellationOfEachModeInEitherPrecision) {
  for (const auto& [n, nb] : {std::pair{5, 2}, {3000, 3}, {2600, 700}}) {
    const Chain c(n, nb);
    // Two trial modes, a smooth one and an alternating one, with eigenvalues that miss.
    std::vector<float> shapes;
    for (int i = 0; i < n; ++i) shapes.push_back(std::sin(3.0f * static_cast<float>(i + 1) / static_cast<float>(n)));
    for (int i = 0; i < n; ++i) shapes.push_back(i % 2 == 0 ? 1.0f : -0.75f);
    const std::vector<float> lambda = {0.5f, 3.25f};
    const ModeAccuracy a = modeAccuracy(BandEntries<float>{n, nb, c.k}, BandEntries<float>{n, nb, c.m},
                                        ModeBlock<float>{2, shapes, lambda}, 1);
    ASSERT_EQ(a.residual.size(), 2u);
    ASSERT_EQ(a.cancellation.size(), 2u);
    for (int j = 0; j < 2; ++j) {
      long double stiff = 0, rest = 0, bound = 0;
      for (int i = 0; i < n; ++i) {
        long double kphi = 0, mphi = 0, kabs = 0;
        for (int col = std::max(0, i - nb + 1); col < std::min(n, i + nb); ++col) {
          const long double phi = shapes[static_cast<std::size_t>(j * n + col)];
          kphi += c.entry(c.k, i, col) * phi;
          mphi += c.entry(c.m, i, col) * phi;
          kabs += std::fabs(c.entry(c.k, i, col)) * std::fabs(phi);
        }
        const long double r = kphi - static_cast<long double>(lambda[static_cast<std::size_t>(j)]) * mphi;
        stiff += kphi * kphi;
        rest += r * r;
        bound += kabs * kabs;
      }
      const double residual = static_cast<double>(std::sqrt(rest / stiff));
      const double cancellation = static_cast<double>(std::sqrt(bound / stiff));
      EXPECT_NEAR(a.residual[static_cast<std::size_t>(j)], residual, 1e-13 * residual) << n << " " << j;
      EXPECT_NEAR(a.cancellation[static_cast<std::size_t>(j)], cancellation, 1e-13 * cancellation) << n << " " << j;
    }
    // The smooth mode's stiffness product cancels (|K|·|φ| well above K·φ), the alternating
    // one's hardly.
    EXPECT_GT(a.cancellation[0], 3.0 * a.cancellation[1]) << n;

    // With the band's lists of nonzero entries the products read them instead of the band,
    // to the same bits.
    band::BandMatrix kb(n, nb), mb(n, nb);
    std::copy(c.k.begin(), c.k.end(), kb.data());
    std::copy(c.m.begin(), c.m.end(), mb.data());
    kb.indexNonzeros();
    mb.indexNonzeros();
    if (nb > 3) {
      ASSERT_NE(kb.nonzeros(), nullptr) << n;
    }
    auto listsOf = [](const band::BandMatrix& a) {
      const band::BandMatrix::Nonzeros* z = a.nonzeros();
      if (z == nullptr) return NonzeroLists<float>{};
      return NonzeroLists<float>{band::BandMatrix::kNonzeroGroup, z->start, z->length,
                                 {z->column.data(), z->column.size()}, {z->value.data(), z->value.size()}};
    };
    const ModeAccuracy listed = modeAccuracy(BandEntries<float>{n, nb, c.k, listsOf(kb)},
                                             BandEntries<float>{n, nb, c.m, listsOf(mb)},
                                             ModeBlock<float>{2, shapes, lambda}, 2);
    EXPECT_EQ(listed.residual, a.residual) << n;
    EXPECT_EQ(listed.cancellation, a.cancellation) << n;

    // The same values given as doubles give the same bits, on any thread count.
    const std::vector<double> k64(c.k.begin(), c.k.end()), m64(c.m.begin(), c.m.end());
    const std::vector<double> shapes64(shapes.begin(), shapes.end()), lambda64(lambda.begin(), lambda.end());
    const ModeAccuracy b = modeAccuracy(BandEntries<double>{n, nb, k64}, BandEntries<double>{n, nb, m64},
                                        ModeBlock<double>{2, shapes64, lambda64}, 3);
    EXPECT_EQ(b.residual, a.residual) << n;
    EXPECT_EQ(b.cancellation, a.cancellation) << n;
  }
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
