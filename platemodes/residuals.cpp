// Built once, in 64 bits: its sums are doubles whatever the run's precision.
#include "residuals.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <stdexcept>

#include "team.hpp"

namespace platemodes {

namespace {

// Rows of the products one thread forms at a time.
constexpr int kChunkRows = 32;

// The terms of the full rows i0 … i1 - 1 (from 0) of a band matrix, each row's in increasing
// column: the entries A(k, i) of the rows above and the diagonal, then A(i, j) right of it,
// each taken exactly into a double.  Only the nonzero entries, unless `every`: with finite
// vectors a zero term adds ±0 to a sum from +0, which leaves it as it is, so the sums are those
// over the whole band.  The stored rows that reach the rows are read in increasing order, each
// along its length; row i0 + r's terms at [r·width …], count[r] of them.
struct RowTerms {
  int width = 0;
  std::vector<int> count, column;
  std::vector<double> value;
  void reserve(int rows, int nb) {
    width = 2 * nb - 1;
    const std::size_t room = static_cast<std::size_t>(rows) * static_cast<std::size_t>(width);
    if (column.size() < room) {
      count.resize(static_cast<std::size_t>(rows));
      column.resize(room);
      value.resize(room);
    }
  }
  // Each entry is written in the row's next place, which only a kept one moves on (no branch to
  // mispredict on a band of scattered zeros).
  template <class Real>
  void add(int r, int c, Real e, bool every) {
    int& at = count[static_cast<std::size_t>(r)];
    const std::size_t p = static_cast<std::size_t>(r) * static_cast<std::size_t>(width) + static_cast<std::size_t>(at);
    column[p] = c;
    value[p] = static_cast<double>(e);
    at += static_cast<int>(every || e != Real(0));
  }
  template <class Real>
  void take(const BandEntries<Real>& a, int i0, int i1, bool every) {
    const NonzeroLists<Real>& z = a.lists;
    if (!every && z.group > 0) {
      // The lists hold the same terms in the same order.
      for (int i = i0; i < i1; ++i) {
        const std::size_t g = static_cast<std::size_t>(i / z.group), r = static_cast<std::size_t>(i % z.group);
        const std::size_t first = z.start[g] + r, step = static_cast<std::size_t>(z.group);
        const int terms = z.length[static_cast<std::size_t>(i)];
        const std::size_t to = static_cast<std::size_t>(i - i0) * static_cast<std::size_t>(width);
        for (int p = 0; p < terms; ++p) {
          column[to + static_cast<std::size_t>(p)] = z.column[first + static_cast<std::size_t>(p) * step];
          value[to + static_cast<std::size_t>(p)] = static_cast<double>(z.value[first + static_cast<std::size_t>(p) * step]);
        }
        count[static_cast<std::size_t>(i - i0)] = terms;
      }
      return;
    }
    const std::size_t nb = static_cast<std::size_t>(a.nb);
    std::fill(count.begin(), count.begin() + (i1 - i0), 0);
    for (int k = std::max(0, i0 - a.nb + 1); k < i1; ++k) {
      const Real* row = a.entries.data() + static_cast<std::size_t>(k) * nb;
      const int end = std::min(a.nb, a.n - k);
      if (k >= i0) {
        // Its diagonal ends row k's entries of the rows above; its entries right of the
        // diagonal follow, and each is also the term in column k of a row below.
        add(k - i0, k, row[0], every);
        for (int t = 1; t < end; ++t) {
          add(k - i0, k + t, row[t], every);
          if (k + t < i1) add(k + t - i0, k, row[t], every);
        }
      } else {
        for (int t = i0 - k; t < std::min(end, i1 - k); ++t) add(k + t - i0, k, row[t], every);
      }
    }
  }
};

// out[j] = Σ over row r's terms of value·x(column, j) (of |value|·x(column, j) with
// `magnitudes`), j < q, one running sum per j from +0 in the terms' order; x holds the q
// vectors interleaved, entry (k, j) at [k·q + j].
void rowProduct(const RowTerms& terms, int r, bool magnitudes, const double* x, int q, double* out) {
  const std::size_t first = static_cast<std::size_t>(r) * static_cast<std::size_t>(terms.width);
  const int count = terms.count[static_cast<std::size_t>(r)];
  for (int j = 0; j < q; ++j) out[j] = 0.0;
  for (int p = 0; p < count; ++p) {
    const double e = terms.value[first + static_cast<std::size_t>(p)];
    const double v = magnitudes ? std::fabs(e) : e;
    const double* xk = x + static_cast<std::size_t>(terms.column[first + static_cast<std::size_t>(p)]) * static_cast<std::size_t>(q);
    for (int j = 0; j < q; ++j) out[j] += v * xk[j];
  }
}

// √(Σ over k of y(k)²), the sum from zero in row order.
double length(const double* y, int n) {
  double sum = 0.0;
  for (int k = 0; k < n; ++k) sum += y[k] * y[k];
  return std::sqrt(sum);
}

bool allFinite(const double* v, std::size_t count) {
  return std::all_of(v, v + count, [](double e) { return std::isfinite(e); });
}

template <class Real>
ModeAccuracy accuracyOf(const BandEntries<Real>& k, const BandEntries<Real>& m, const ModeBlock<Real>& modes,
                        int threads) {
  const int n = k.n;
  const int nb = k.nb;
  const int q = modes.count;
  const std::size_t bandSize = static_cast<std::size_t>(n) * static_cast<std::size_t>(nb);
  if (n < 1 || nb < 1 || m.n != n || m.nb != nb || k.entries.size() != bandSize || m.entries.size() != bandSize ||
      q < 0 || modes.shapes.size() != static_cast<std::size_t>(n) * q ||
      modes.lambda.size() != static_cast<std::size_t>(q)) {
    throw std::invalid_argument("modeAccuracy: the shapes of K, M and the modes do not fit together");
  }
  ModeAccuracy result;
  if (q == 0) return result;

  // The modes and their magnitudes interleaved, each entry taken exactly into a double, and the
  // products K·φ, |K|·|φ| and M·φ likewise: entry (i, j) at [i·q + j].  Threads share the rows;
  // each row is one running sum per mode over its terms in increasing column, as the band
  // product forms it.  No band of doubles is made: its fresh pages would cost more than the
  // products.
  // The blocks are made unset, so that their fresh pages are first touched by the threads that
  // fill them, side by side, instead of all by one thread beforehand.
  const std::size_t size = static_cast<std::size_t>(n) * static_cast<std::size_t>(q);
  const std::unique_ptr<double[]> phi(new double[size]), magnitude(new double[size]), stiffRows(new double[size]),
      boundRows(new double[size]), massRows(new double[size]);
  const int chunks = (n + kChunkRows - 1) / kChunkRows;
  const int count = team::threadCount(threads, 6LL * n * nb * q);
  team::shareChunks(count, chunks, [&](int c) {
    const int i1 = std::min(n, (c + 1) * kChunkRows);
    for (int i = c * kChunkRows; i < i1; ++i) {
      for (int j = 0; j < q; ++j) {
        const double e = static_cast<double>(modes.shapes[static_cast<std::size_t>(j) * static_cast<std::size_t>(n) +
                                                          static_cast<std::size_t>(i)]);
        const std::size_t at = static_cast<std::size_t>(i) * static_cast<std::size_t>(q) + static_cast<std::size_t>(j);
        phi[at] = e;
        magnitude[at] = std::fabs(e);
      }
    }
  });
  const bool every = !allFinite(phi.get(), size);
  team::shareChunks(count, chunks, [&](int c) {
    // Space of the terms, kept by each thread from chunk to chunk.
    thread_local RowTerms stiffTerms, massTerms;
    stiffTerms.reserve(kChunkRows, nb);
    massTerms.reserve(kChunkRows, nb);
    const int i0 = c * kChunkRows, i1 = std::min(n, i0 + kChunkRows);
    stiffTerms.take(k, i0, i1, every);
    massTerms.take(m, i0, i1, every);
    for (int i = i0; i < i1; ++i) {
      const std::size_t at = static_cast<std::size_t>(i) * static_cast<std::size_t>(q);
      rowProduct(stiffTerms, i - i0, false, phi.get(), q, stiffRows.get() + at);
      rowProduct(stiffTerms, i - i0, true, magnitude.get(), q, boundRows.get() + at);
      rowProduct(massTerms, i - i0, false, phi.get(), q, massRows.get() + at);
    }
  });
  // Mode j's entries of a product, as a column.
  auto columnOf = [n, q](const std::unique_ptr<double[]>& rows, int j) {
    std::vector<double> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
      v[static_cast<std::size_t>(i)] =
          rows[static_cast<std::size_t>(i) * static_cast<std::size_t>(q) + static_cast<std::size_t>(j)];
    return v;
  };

  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  for (int j = 1; j <= q; ++j) {
    const double lambda = static_cast<double>(modes.lambda[static_cast<std::size_t>(j - 1)]);
    const std::vector<double> kphi = columnOf(stiffRows, j - 1), bound = columnOf(boundRows, j - 1);
    std::vector<double> r = columnOf(massRows, j - 1);
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = kphi[i] - lambda * r[i];
    const double stiffLength = length(kphi.data(), n);
    const bool zero = !(stiffLength > 0.0);
    result.residual.push_back(zero ? kInfinity : length(r.data(), n) / stiffLength);
    result.cancellation.push_back(zero ? kInfinity : length(bound.data(), n) / stiffLength);
  }
  return result;
}

}  // namespace

ModeAccuracy modeAccuracy(const BandEntries<float>& k, const BandEntries<float>& m, const ModeBlock<float>& modes,
                          int threads) {
  return accuracyOf(k, m, modes, threads);
}

ModeAccuracy modeAccuracy(const BandEntries<double>& k, const BandEntries<double>& m, const ModeBlock<double>& modes,
                          int threads) {
  return accuracyOf(k, m, modes, threads);
}

}  // namespace platemodes
