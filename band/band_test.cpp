#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "band.hpp"
#include "band_kernels.hpp"
#include "vector_width.hpp"

using namespace band;

namespace {

// A symmetric band matrix whose off-diagonal entries `entry(rng, i, m)` draws, made positive
// definite by a dominant diagonal.
template <class Entry>
BandMatrix dominantBand(int n, int nb, unsigned seed, const Entry& entry) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<real> d(-1.0_r, 1.0_r);
  BandMatrix a(n, nb);
  std::vector<real> rowSum(n, 0.0_r);
  for (int i = 1; i <= n; ++i) {
    for (int m = 2; m <= nb && i + m - 1 <= n; ++m) {
      const real v = entry(rng, d, i, m);
      a.at(i, m) = v;
      rowSum[i - 1] += std::fabs(v);
      rowSum[i + m - 2] += std::fabs(v);
    }
  }
  for (int i = 1; i <= n; ++i) a.at(i, 1) = rowSum[i - 1] + 0.5_r + 0.5_r * std::fabs(d(rng));
  return a;
}

// A random symmetric band matrix made positive definite by a dominant diagonal.
BandMatrix randomBand(int n, int nb, unsigned seed) {
  BandMatrix a = dominantBand(n, nb, seed, [](std::mt19937& rng, std::uniform_real_distribution<real>& d, int, int) {
    return d(rng);
  });
  // Entries outside the matrix may hold anything and must never be read: poison them.
  for (int i = 1; i <= n; ++i)
    for (int m = 1; m <= nb; ++m)
      if (i + m - 1 > n) a.at(i, m) = std::numeric_limits<real>::quiet_NaN();
  return a;
}

// Full entry (i, j) of a symmetric band matrix.
real full(const BandMatrix& a, int i, int j) {
  if (j < i) std::swap(i, j);
  return j - i < a.nb() ? a.at(i, j - i + 1) : 0.0_r;
}

// The factorisation written as the formulas read, one entry at a time.
int literalFactor(BandMatrix& a) {
  const int n = a.n(), nb = a.nb();
  for (int i = 1; i <= n; ++i) {
    real sum = 0.0_r;
    for (int k = std::max(1, i - nb + 1); k <= i - 1; ++k) sum += a.at(k, i - k + 1) * a.at(k, i - k + 1);
    const real s = a.at(i, 1) - sum;
    if (!(s > 0.0_r)) return i;
    a.at(i, 1) = std::sqrt(s);
    for (int j = i + 1; j <= std::min(n, i + nb - 1); ++j) {
      real sj = 0.0_r;
      for (int k = std::max(1, j - nb + 1); k <= i - 1; ++k) sj += a.at(k, i - k + 1) * a.at(k, j - k + 1);
      a.at(i, j - i + 1) = (a.at(i, j - i + 1) - sj) / a.at(i, 1);
    }
  }
  return 0;
}

void literalSolve(const BandMatrix& u, std::vector<real>& x, std::vector<real>& b) {
  const int n = u.n(), nb = u.nb();
  for (int i = 1; i <= n; ++i) {
    real s = 0.0_r;
    for (int k = std::max(1, i - nb + 1); k <= i - 1; ++k) s += u.at(k, i - k + 1) * b[k - 1];
    b[i - 1] = (b[i - 1] - s) / u.at(i, 1);
  }
  for (int i = n; i >= 1; --i) {
    real s = 0.0_r;
    for (int j = i + 1; j <= std::min(n, i + nb - 1); ++j) s += u.at(i, j - i + 1) * x[j - 1];
    x[i - 1] = (b[i - 1] - s) / u.at(i, 1);
  }
}

std::vector<real> literalProduct(const BandMatrix& a, const std::vector<real>& x) {
  const int n = a.n(), nb = a.nb();
  std::vector<real> y(n);
  for (int i = 1; i <= n; ++i) {
    real s = 0.0_r;
    for (int k = std::max(1, i - nb + 1); k <= i; ++k) s += a.at(k, i - k + 1) * x[k - 1];
    for (int j = i + 1; j <= std::min(n, i + nb - 1); ++j) s += a.at(i, j - i + 1) * x[j - 1];
    y[i - 1] = s;
  }
  return y;
}

std::vector<real> randomVector(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<real> d(-1.0_r, 1.0_r);
  std::vector<real> v(n);
  for (real& e : v) e = d(rng);
  return v;
}

bool sameBits(const real* a, const real* b, int n) { return std::memcmp(a, b, sizeof(real) * n) == 0; }

struct Shape { int n, nb; };
const Shape shapes[] = {{1, 1}, {5, 1}, {9, 2}, {20, 7}, {3, 5}, {6, 6}, {7, 4},
                        {40, 13}, {70, 33}, {129, 41}, {300, 64}, {503, 120}};

}  // namespace

TEST(BandMatrix, StorageIsRowByRow) {
  BandMatrix a(6, 3);
  a.at(2, 3) = 7.0_r;
  EXPECT_EQ(a.data()[1 * 3 + 2], 7.0_r);
  a.setOrder(4);
  EXPECT_EQ(a.n(), 4);
  EXPECT_EQ(a.nb(), 3);
  EXPECT_EQ(a.at(2, 3), 7.0_r);
  EXPECT_THROW(a.setOrder(7), std::invalid_argument);
}

TEST(BandFactor, MatchesDenseCholeskyAndTheFormulasBitForBit) {
  for (const Shape& s : shapes) {
    const BandMatrix k = randomBand(s.n, s.nb, 17u + static_cast<unsigned>(s.n));
    BandMatrix u = k, ref = k;
    ASSERT_EQ(bandFactor(u), 0);
    ASSERT_EQ(literalFactor(ref), 0);
    EXPECT_TRUE(sameBits(u.data(), ref.data(), s.n * s.nb)) << s.n << " " << s.nb;

    // Dense Cholesky of the full matrix in wide arithmetic.
    const int n = s.n;
    std::vector<double> c(static_cast<std::size_t>(n) * n, 0.0);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) c[(i - 1) * n + (j - 1)] = full(k, i, j);
    for (int i = 0; i < n; ++i) {
      for (int k2 = 0; k2 < i; ++k2) c[i * n + i] -= c[k2 * n + i] * c[k2 * n + i];
      c[i * n + i] = std::sqrt(c[i * n + i]);
      for (int j = i + 1; j < n; ++j) {
        for (int k2 = 0; k2 < i; ++k2) c[i * n + j] -= c[k2 * n + i] * c[k2 * n + j];
        c[i * n + j] /= c[i * n + i];
      }
    }
    for (int i = 1; i <= n; ++i) {
      for (int j = i; j <= n; ++j) {
        const double band = j - i < s.nb ? u.at(i, j - i + 1) : 0.0;
        EXPECT_NEAR(band, c[(i - 1) * n + (j - 1)], 2e-5 * std::sqrt(std::fabs(k.at(i, 1))))
            << s.n << " " << s.nb << " (" << i << ", " << j << ")";
      }
    }
  }
}

TEST(BandFactor, DiagonalMatrixFactorsToRoots) {
  BandMatrix a(4, 1);
  const real d[] = {4.0_r, 9.0_r, 2.0_r, 0.25_r};
  for (int i = 1; i <= 4; ++i) a.at(i, 1) = d[i - 1];
  ASSERT_EQ(bandFactor(a), 0);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(a.at(i, 1), std::sqrt(d[i - 1]));
  std::vector<real> x(4), b{8.0_r, 9.0_r, 2.0_r, 1.0_r};
  bandSolve(a, x, b);
  const real rhs[] = {8.0_r, 9.0_r, 2.0_r, 1.0_r};
  for (int i = 0; i < 4; ++i) {
    const real r = std::sqrt(d[i]);
    EXPECT_EQ(b[i], rhs[i] / r) << i;
    EXPECT_EQ(x[i], (rhs[i] / r) / r) << i;
  }
}

TEST(BandFactor, NamesTheEquationWhosePivotFails) {
  // A free-free bar: the stiffness is singular, its last pivot is zero in exact arithmetic.
  BandMatrix a(3, 2);
  a.at(1, 1) = 1.0_r; a.at(1, 2) = -1.0_r;
  a.at(2, 1) = 2.0_r; a.at(2, 2) = -1.0_r;
  a.at(3, 1) = 1.0_r;
  EXPECT_EQ(bandFactor(a), 3);
  BandMatrix b(2, 2);
  b.at(1, 1) = 1.0_r; b.at(1, 2) = 2.0_r; b.at(2, 1) = 1.0_r;  // indefinite
  EXPECT_EQ(bandFactor(b), 2);
  BandMatrix c(2, 1);
  c.at(1, 1) = -1.0_r;
  EXPECT_EQ(bandFactor(c), 1);
  // Deep inside a wide band, in the middle of a block of rows formed together.
  BandMatrix d = randomBand(60, 19, 2u);
  d.at(38, 1) = -1.0_r;
  EXPECT_EQ(bandFactor(d), 38);
}

TEST(BandSolve, MatchesTheFormulasAndInvertsTheProduct) {
  for (const Shape& s : shapes) {
    const BandMatrix k = randomBand(s.n, s.nb, 5u + static_cast<unsigned>(s.nb));
    BandMatrix u = k;
    ASSERT_EQ(bandFactor(u), 0);
    const std::vector<real> rhs = randomVector(s.n, 99u);
    std::vector<real> x(s.n), b = rhs, xr(s.n), br = rhs;
    bandSolve(u, x, b);
    literalSolve(u, xr, br);
    EXPECT_TRUE(sameBits(x.data(), xr.data(), s.n)) << s.n << " " << s.nb;
    EXPECT_TRUE(sameBits(b.data(), br.data(), s.n)) << "intermediate vector " << s.n << " " << s.nb;
    std::vector<real> y = x;
    bandProduct(k, y);
    for (int i = 0; i < s.n; ++i) EXPECT_NEAR(y[i], rhs[i], 1e-5 * (1.0 + std::fabs(rhs[i]))) << s.n << " " << s.nb << " " << i;
  }
}

TEST(BandProduct, RunsAlongTheFullRowAndReadsItsInputWhole) {
  for (const Shape& s : shapes) {
    const BandMatrix k = randomBand(s.n, s.nb, 3u);
    const std::vector<real> x = randomVector(s.n, 11u);
    std::vector<real> y = x;
    bandProduct(k, y);
    const std::vector<real> ref = literalProduct(k, x);
    EXPECT_TRUE(sameBits(y.data(), ref.data(), s.n)) << s.n << " " << s.nb;
  }
}

TEST(BandSolverBlocks, ManyVectorsEqualOneAtATime) {
  const BandMatrix k = randomBand(57, 12, 8u);
  BandMatrix u = k;
  ASSERT_EQ(bandFactor(u), 0);
  for (int count : {1, 2, 3, 7, 8, 13, 20}) {
    VectorBlock x(60, 21), b(60, 21), y(60, 21);  // more rows and columns than used
    for (int j = 1; j <= 21; ++j) {
      const std::vector<real> v = randomVector(60, 1000u + static_cast<unsigned>(j));
      std::copy(v.begin(), v.end(), b.column(j));
    }
    const VectorBlock rhs = b;
    bandSolve(u, x, b, count);
    bandProduct(k, x, y, count);
    for (int j = 1; j <= count; ++j) {
      std::vector<real> xs(57), bs(rhs.column(j), rhs.column(j) + 57);
      bandSolve(u, xs, bs);
      EXPECT_TRUE(sameBits(x.column(j), xs.data(), 57)) << count << " " << j;
      EXPECT_TRUE(sameBits(b.column(j), bs.data(), 57)) << count << " " << j;
      std::vector<real> ys = xs;
      bandProduct(k, ys);
      EXPECT_TRUE(sameBits(y.column(j), ys.data(), 57)) << count << " " << j;
    }
    // Vectors beyond the count are untouched.
    for (int j = count + 1; j <= 21; ++j) {
      EXPECT_TRUE(sameBits(b.column(j), rhs.column(j), 60));
      EXPECT_EQ(x.column(j)[0], 0.0_r);
    }
  }
  VectorBlock small(10, 2), other(57, 2);
  EXPECT_THROW(bandSolve(u, small, other, 1), std::invalid_argument);
  EXPECT_THROW(bandProduct(k, other, other, 3), std::invalid_argument);
}

TEST(BandCondense, InPlaceToTheFreeDegrees) {
  const int n = 20, nb = 7;
  const BandMatrix k = randomBand(n, nb, 21u);
  struct Case { std::vector<int> free; };
  const Case cases[] = {
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
      {{1, 2, 3, 4, 5, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},  // node 2 held in full
      {{2, 5, 6, 9, 13, 14, 20}},
      {{3, 10, 17}},  // every gap at least the band width
      {{20}},
  };
  for (const Case& c : cases) {
    BandMatrix a = k;
    condense(a, c.free);
    const int m = static_cast<int>(c.free.size());
    ASSERT_EQ(a.n(), m);
    ASSERT_EQ(a.nb(), nb);
    for (int r = 1; r <= m; ++r) {
      for (int col = 1; col <= nb && r + col - 1 <= m; ++col) {
        EXPECT_EQ(a.at(r, col), full(k, c.free[r - 1], c.free[r + col - 2])) << m << " (" << r << ", " << col << ")";
      }
    }
  }
  BandMatrix a = k;
  const std::vector<int> unordered{3, 2};
  EXPECT_THROW(condense(a, unordered), std::invalid_argument);
}

// Every routine on 1 thread and on several, against the formulas row by row: the threads share
// out tiles of a factor's rows, vectors of a solution and rows of a product, and no count may
// move a bit.  The band 700 at the end is the capacity's, on a short matrix.
TEST(BandSolverThreads, EveryCountGivesTheSameBits) {
  std::vector<Shape> cases(std::begin(shapes), std::end(shapes));
  cases.push_back({90, 700});
  cases.push_back({400, 97});
  cases.push_back({1100, 24});  // more rows than one chunk of a product
  for (const Shape& s : cases) {
    const BandMatrix k = randomBand(s.n, s.nb, 31u + static_cast<unsigned>(s.n));
    BandMatrix ref = k;
    ASSERT_EQ(literalFactor(ref), 0);
    constexpr int kVectors = 19;
    VectorBlock rhs(s.n, kVectors);
    for (int j = 1; j <= kVectors; ++j) {
      const std::vector<real> v = randomVector(s.n, 500u + static_cast<unsigned>(j));
      std::copy(v.begin(), v.end(), rhs.column(j));
    }
    VectorBlock x1, b1, y1;
    std::vector<real> p1;
    for (int threads : {1, 2, 3, 5, 16}) {
      BandMatrix u = k;
      ASSERT_EQ(bandFactor(u, threads), 0);
      EXPECT_TRUE(sameBits(u.data(), ref.data(), s.n * s.nb)) << s.n << " " << s.nb << " on " << threads;
      VectorBlock x(s.n, kVectors), b = rhs, y(s.n, kVectors);
      bandSolve(u, x, b, kVectors, threads);
      bandProduct(k, x, y, kVectors, threads);
      std::vector<real> p(rhs.column(1), rhs.column(1) + s.n);
      bandProduct(k, p, threads);
      // Two products side by side equal each on its own.
      std::vector<real> p2(rhs.column(1), rhs.column(1) + s.n), q2(rhs.column(2), rhs.column(2) + s.n);
      std::vector<real> q1 = q2;
      bandProducts(k, p2, ref, q2, threads);
      bandProduct(ref, q1, 1);
      EXPECT_TRUE(sameBits(p2.data(), p.data(), s.n)) << s.n << " " << s.nb << " on " << threads;
      EXPECT_TRUE(sameBits(q2.data(), q1.data(), s.n)) << s.n << " " << s.nb << " on " << threads;
      if (threads == 1) {
        x1 = x, b1 = b, y1 = y, p1 = p;
        std::vector<real> xs(s.n), bs(rhs.column(kVectors), rhs.column(kVectors) + s.n);
        literalSolve(ref, xs, bs);
        EXPECT_TRUE(sameBits(x.column(kVectors), xs.data(), s.n)) << s.n << " " << s.nb;
        const std::vector<real> literal = literalProduct(k, std::vector<real>(rhs.column(1), rhs.column(1) + s.n));
        EXPECT_TRUE(sameBits(p.data(), literal.data(), s.n)) << s.n << " " << s.nb;
        continue;
      }
      const int all = s.n * kVectors;
      EXPECT_TRUE(sameBits(x.v.data(), x1.v.data(), all)) << s.n << " " << s.nb << " on " << threads;
      EXPECT_TRUE(sameBits(b.v.data(), b1.v.data(), all)) << s.n << " " << s.nb << " on " << threads;
      EXPECT_TRUE(sameBits(y.v.data(), y1.v.data(), all)) << s.n << " " << s.nb << " on " << threads;
      EXPECT_TRUE(sameBits(p.data(), p1.data(), s.n)) << s.n << " " << s.nb << " on " << threads;
    }
  }
  // A failing pivot in the middle of the rows formed together is named on any count.
  for (int threads : {1, 4}) {
    BandMatrix d = randomBand(300, 90, 2u);
    d.at(138, 1) = -1.0_r;
    EXPECT_EQ(bandFactor(d, threads), 138) << threads;
  }
}

namespace {

// A band matrix whose entries are mostly exact zeros, of either sign, as an assembled plate's
// are, made positive definite by a dominant diagonal; the last rows end early.
BandMatrix sparseBand(int n, int nb, unsigned seed) {
  return dominantBand(n, nb, seed, [nb](std::mt19937& rng, std::uniform_real_distribution<real>& d, int i, int m) {
    const real pick = d(rng);
    return std::fabs(pick) < 0.1_r && m < nb - i % 3 ? d(rng) : (pick < 0.0_r ? -0.0_r : 0.0_r);
  });
}

// The same matrix without its lists of nonzero entries (any change through data() drops them).
BandMatrix withoutLists(const BandMatrix& a) {
  BandMatrix plain = a;
  plain.data();
  return plain;
}

enum class Fill { finite, infinity, nan, overflowing };

std::vector<real> vectorOf(Fill fill, int n, unsigned seed) {
  std::vector<real> v = randomVector(n, seed);
  if (n > 2) v[2] = -0.0_r;
  const int at = n / 2;
  if (fill == Fill::infinity) v[at] = -std::numeric_limits<real>::infinity();
  if (fill == Fill::nan) v[at] = std::numeric_limits<real>::quiet_NaN();
  // z and x run out of range in the solution.
  if (fill == Fill::overflowing) v[at] = 0.88_r * std::numeric_limits<real>::max();
  return v;
}

}  // namespace

// Products and solutions that leave out the zero entries give the bits of the full band: the
// literal formulas for finite vectors, and the band's own kernels where a vector holds, or a
// solution runs into, an infinity or a NaN.  The lists are formed by blocks of rows: the last
// shapes span several, and a band wider than a block.
TEST(BandZeros, LeavingOutZeroEntriesKeepsEveryBit) {
  const Shape sparseShapes[] = {{1, 1}, {9, 3}, {40, 13}, {129, 41}, {300, 64}, {503, 120}, {700, 300}};
  for (const Shape& s : sparseShapes) {
    BandMatrix k = sparseBand(s.n, s.nb, 21u + static_cast<unsigned>(s.n));
    BandMatrix u = k;
    ASSERT_EQ(bandFactor(u), 0);
    ASSERT_EQ(u.rowEnds().size(), static_cast<std::size_t>(s.n));
    k.indexNonzeros();
    if (s.n > 20) {
      ASSERT_NE(k.nonzeros(), nullptr) << s.n;
    }
    const BandMatrix& kl = k;
    const BandMatrix kp = withoutLists(k), up = withoutLists(u);
    for (Fill fill : {Fill::finite, Fill::infinity, Fill::nan, Fill::overflowing}) {
      const std::vector<real> x = vectorOf(fill, s.n, 7u);
      std::vector<real> y = x, yp = x, z = x, zp = x;
      bandProduct(kl, y);
      bandProduct(kp, yp);
      bandProducts(kl, z, kp, zp);
      EXPECT_TRUE(sameBits(y.data(), yp.data(), s.n)) << s.n << " fill " << static_cast<int>(fill);
      EXPECT_TRUE(sameBits(z.data(), yp.data(), s.n) && sameBits(zp.data(), yp.data(), s.n)) << s.n;
      std::vector<real> sx(s.n), sb = x, px(s.n), pb = x;
      bandSolve(u, sx, sb);
      bandSolve(up, px, pb);
      EXPECT_TRUE(sameBits(sx.data(), px.data(), s.n) && sameBits(sb.data(), pb.data(), s.n))
          << s.n << " fill " << static_cast<int>(fill);
      if (fill == Fill::finite) {
        EXPECT_TRUE(sameBits(y.data(), literalProduct(kl, x).data(), s.n)) << s.n;
        std::vector<real> lx(s.n), lb = x;
        literalSolve(u, lx, lb);
        EXPECT_TRUE(sameBits(sx.data(), lx.data(), s.n)) << s.n;
      }
    }
    // Many vectors: one finite group of 16 and a group holding each kind of fault.
    for (Fill fill : {Fill::finite, Fill::infinity, Fill::nan, Fill::overflowing}) {
      VectorBlock xb(s.n, 19), bb(s.n, 19), yb(s.n, 19), xq(s.n, 19), bq(s.n, 19), yq(s.n, 19);
      for (int j = 1; j <= 19; ++j) {
        const std::vector<real> v = vectorOf(j == 17 ? fill : Fill::finite, s.n, 300u + static_cast<unsigned>(j));
        std::copy(v.begin(), v.end(), bb.column(j));
      }
      bq = bb;
      bandSolve(u, xb, bb, 19);
      bandSolve(up, xq, bq, 19);
      EXPECT_TRUE(sameBits(xb.v.data(), xq.v.data(), s.n * 19) && sameBits(bb.v.data(), bq.v.data(), s.n * 19))
          << s.n << " fill " << static_cast<int>(fill);
      bandProduct(kl, bb, yb, 19);
      bandProduct(kp, bb, yq, 19);
      EXPECT_TRUE(sameBits(yb.v.data(), yq.v.data(), s.n * 19)) << s.n << " fill " << static_cast<int>(fill);
    }
  }
  // A fuller band keeps no lists, and a change to an indexed matrix drops them.
  BandMatrix dense = randomBand(300, 64, 4u);
  dense.indexNonzeros();
  EXPECT_EQ(dense.nonzeros(), nullptr);
  EXPECT_FALSE(dense.rowEnds().empty());
  BandMatrix k = sparseBand(129, 41, 5u);
  k.indexNonzeros();
  ASSERT_NE(k.nonzeros(), nullptr);
  k.at(3, 2) = 1.0_r;
  EXPECT_EQ(static_cast<const BandMatrix&>(k).nonzeros(), nullptr);
  EXPECT_TRUE(k.rowEnds().empty());
}

// The solution followed by its two products, with the products trailing the back step: the
// bits of the three made apart on one thread, for vector counts that make one group or
// several, of every width (each group a part on its own thread), on thread counts below and
// above the number of parts and their trailing chunks, with lists of
// nonzero entries and without (the second matrix keeps its band), and with one vector that
// holds or runs into an infinity or a NaN, whose solution is formed again in full and whose
// products go over the band.  The right-hand sides are only read; the work space is kept
// from call to call, as an iteration keeps it, over orders and counts that differ.
TEST(BandSolveProducts, EqualTheSolutionAndProductsMadeApart) {
  const Shape sparseShapes[] = {{1, 1}, {40, 13}, {300, 64}, {503, 120}};
  SolveWork work;
  for (const Shape& s : sparseShapes) {
    BandMatrix k = sparseBand(s.n, s.nb, 41u + static_cast<unsigned>(s.n));
    BandMatrix u = k;
    ASSERT_EQ(bandFactor(u), 0);
    k.indexNonzeros();
    BandMatrix m = sparseBand(s.n, std::max(1, s.nb / 2), 43u);
    m.indexNonzeros();
    const BandMatrix plainM = withoutLists(m);
    for (int vectors : {1, 3, 16, 19, 33}) {
      for (Fill fill : {Fill::finite, Fill::infinity, Fill::nan, Fill::overflowing}) {
        if (fill != Fill::finite && vectors != 19) continue;
        VectorBlock b(s.n, vectors);
        for (int j = 1; j <= vectors; ++j) {
          const std::vector<real> v = vectorOf(j == 2 ? fill : Fill::finite, s.n, 900u + static_cast<unsigned>(j));
          std::copy(v.begin(), v.end(), b.column(j));
        }
        VectorBlock x1(s.n, vectors), b1 = b, yk1(s.n, vectors), ym1(s.n, vectors);
        bandSolve(u, x1, b1, vectors, 1);
        bandProduct(k, x1, yk1, vectors, 1);
        bandProduct(plainM, x1, ym1, vectors, 1);
        const int all = s.n * vectors;
        for (int threads : {1, 2, 3, 4, 8, 16}) {
          VectorBlock x(s.n, vectors), bt = b, yk(s.n, vectors), ym(s.n, vectors);
          bandSolveProducts(u, x, bt, vectors, k, yk, plainM, ym, work, threads);
          const std::string what = std::to_string(s.n) + " by " + std::to_string(s.nb) + ", " +
                                   std::to_string(vectors) + " vectors on " + std::to_string(threads) + ", fill " +
                                   std::to_string(static_cast<int>(fill));
          EXPECT_TRUE(sameBits(x.v.data(), x1.v.data(), all)) << what;
          EXPECT_TRUE(sameBits(yk.v.data(), yk1.v.data(), all)) << what;
          EXPECT_TRUE(sameBits(ym.v.data(), ym1.v.data(), all)) << what;
          EXPECT_TRUE(sameBits(bt.v.data(), b.v.data(), all)) << what;
          // The same with both matrices listed.
          bandSolveProducts(u, x, bt, vectors, k, yk, m, ym, work, threads);
          EXPECT_TRUE(sameBits(ym.v.data(), ym1.v.data(), all)) << what << ", listed";
        }
      }
    }
  }
  BandMatrix u = randomBand(20, 5, 3u), other = randomBand(21, 5, 4u);
  ASSERT_EQ(bandFactor(u), 0);
  VectorBlock x(20, 2), b(20, 2), y(21, 2), z(20, 2);
  EXPECT_THROW(bandSolveProducts(u, x, b, 2, other, y, u, z, work), std::invalid_argument);
  EXPECT_THROW(bandSolveProducts(u, x, b, 3, u, z, u, z, work), std::invalid_argument);
}

// The factor at every register width (those the processor lacks run at its widest), against
// the formulas: every shape below puts an edge of the wide paths' tiles somewhere new (band
// widths beside multiples of their blocks and tiles, of 16 and 32 columns for floats and 8 and
// 16 for doubles, orders that end a step of 16 rows or a group of 8 part way, a band wider than
// the matrix), dense and with exact zeros of either sign, on 1 thread and on several.  The
// whole of this file also runs with FLOOR_VECTOR_BITS at 256 and 128 (band/CMakeLists.txt).
TEST(BandFactor, EveryRegisterWidthGivesTheFormulasBits) {
  const Shape edges[] = {{1, 1},   {2, 40},   {16, 16},  {17, 17},  {15, 40},  {33, 31},  {47, 32},  {48, 33},
                         {70, 47}, {129, 48}, {131, 49}, {200, 63}, {201, 64}, {223, 65}, {257, 97}, {161, 150},
                         {90, 1},  {300, 128}};
  const int forced = floatmath::forceVectorBits(0);
  for (const Shape& s : edges) {
    for (bool sparse : {false, true}) {
      const BandMatrix k = sparse ? sparseBand(s.n, s.nb, 3u + static_cast<unsigned>(s.nb))
                                  : randomBand(s.n, s.nb, 11u + static_cast<unsigned>(s.nb));
      BandMatrix ref = k;
      ASSERT_EQ(literalFactor(ref), 0);
      for (int bits : {512, 256, 128}) {
        floatmath::forceVectorBits(bits);
        for (int threads : {1, 3}) {
          BandMatrix u = k;
          ASSERT_EQ(bandFactor(u, threads), 0);
          EXPECT_TRUE(sameBits(u.data(), ref.data(), s.n * s.nb))
              << s.n << " " << s.nb << (sparse ? " sparse" : "") << " at " << bits << " bits on " << threads;
        }
      }
    }
  }
  // A failing pivot is named on every width: the first row of a step, in its second group of
  // rows, and the last row of the matrix.
  for (int bits : {512, 256, 128}) {
    floatmath::forceVectorBits(bits);
    for (int row : {145, 138, 300}) {
      BandMatrix d = randomBand(300, 90, 2u);
      d.at(row, 1) = -1.0_r;
      EXPECT_EQ(bandFactor(d, 2), row) << bits << " bits";
    }
  }
  floatmath::forceVectorBits(forced);
}

// Large pieces are kept when released and handed out again: never one piece to two live
// arrays, and every array made in a piece handed out again starts as its vector makes it.
TEST(BandStorage, AReleasedPieceServesOneArrayAtATime) {
  constexpr std::size_t kCount = (kLargePiece / sizeof(real)) * 3;
  struct Filled {
    LargeVector<real> v;
    real value;
  };
  std::vector<Filled> live;
  int made = 0;
  for (int round = 0; round < 4; ++round) {
    for (int j = 0; j < 3; ++j) {
      live.push_back({LargeVector<real>(kCount, 0.0_r), static_cast<real>(++made)});
      EXPECT_EQ(std::count(live.back().v.begin(), live.back().v.end(), 0.0_r), static_cast<std::ptrdiff_t>(kCount));
      std::fill(live.back().v.begin(), live.back().v.end(), live.back().value);
    }
    live.erase(live.begin(), live.begin() + 2);  // two pieces back, to be kept
    for (const Filled& f : live)
      EXPECT_EQ(std::count(f.v.begin(), f.v.end(), f.value), static_cast<std::ptrdiff_t>(kCount)) << round;
  }
}
