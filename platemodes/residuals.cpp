// Compiled in 64 bits only: band.hpp's band::BandMatrix and band::VectorBlock hold doubles here.
#include "residuals.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>

#include "band.hpp"

namespace platemodes {

namespace {

// The products run over a window of the band at a time: the rows of a slab of results and the
// band's width of rows on either side (whose entries left of the diagonal, and whose x, the
// results read), so that no band of doubles the size of the run's is ever made: its fresh
// pages would cost more than the products.  A slab holds at least kSlabRows rows and four
// band widths, so that the rows read twice stay a fraction of those read once.
constexpr int kSlabRows = 1024;

// Space of the windows, made once for the largest: one band, and the modes, their magnitudes
// and the products over the window's rows.
struct Window {
  band::BandMatrix band;
  band::VectorBlock phi, magnitude, product;
};

// The window's band receives rows first .. first + count - 1 (from 0) of `from`, each entry
// taken exactly into a double (its magnitude when `magnitudes`), its other rows zero, and the
// lists of its nonzero entries for the product.
template <class Real>
void takeRows(const BandEntries<Real>& from, int first, int count, bool magnitudes, band::BandMatrix& into) {
  double* v = into.data();
  const std::size_t nb = static_cast<std::size_t>(from.nb);
  const std::size_t begin = static_cast<std::size_t>(first) * nb;
  const std::size_t taken = static_cast<std::size_t>(count) * nb;
  for (std::size_t e = 0; e < taken; ++e) {
    const double entry = static_cast<double>(from.entries[begin + e]);
    v[e] = magnitudes ? std::fabs(entry) : entry;
  }
  std::fill(v + taken, v + static_cast<std::size_t>(into.n()) * nb, 0.0);
  into.indexNonzeros();
}

// Rows r0 .. r1 - 1 (from 0) of A·x into `out` (column j at out.column(j) + r), A the window's
// band over rows w0 onwards and x the window's block of the same rows.  Each row is the one
// running sum of the 64-bit band product over its nonzero terms, all of which the window holds.
void productRows(const Window& w, const band::VectorBlock& x, int w0, int r0, int r1, int q, int threads,
                 band::VectorBlock& out, band::VectorBlock& product) {
  band::bandProduct(w.band, x, product, q, threads);
  for (int j = 1; j <= q; ++j) std::copy(product.column(j) + (r0 - w0), product.column(j) + (r1 - w0), out.column(j) + r0);
}

// √(Σ over k of y(k)²), the sum from zero in row order.
double length(const double* y, int n) {
  double sum = 0.0;
  for (int k = 0; k < n; ++k) sum += y[k] * y[k];
  return std::sqrt(sum);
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

  band::VectorBlock stiff(n, q);  // K·φ
  band::VectorBlock bound(n, q);  // |K|·|φ|
  band::VectorBlock mass(n, q);   // M·φ
  const int slab = std::max(kSlabRows, 4 * nb);
  const int largest = std::min(n, slab + 2 * (nb - 1));
  Window w{band::BandMatrix(largest, nb), band::VectorBlock(largest, q), band::VectorBlock(largest, q),
           band::VectorBlock(largest, q)};
  for (int r0 = 0; r0 < n; r0 += slab) {
    const int r1 = std::min(n, r0 + slab);
    const int w0 = std::max(0, r0 - (nb - 1));
    const int order = std::min(n, r1 + (nb - 1)) - w0;
    for (int j = 1; j <= q; ++j) {
      const Real* shape = modes.shapes.data() + static_cast<std::size_t>(j - 1) * n + w0;
      for (int r = 0; r < order; ++r) {
        w.phi.column(j)[r] = static_cast<double>(shape[r]);
        w.magnitude.column(j)[r] = std::fabs(w.phi.column(j)[r]);
      }
    }
    w.band.setOrder(order);
    takeRows(k, w0, r1 - w0, false, w.band);
    productRows(w, w.phi, w0, r0, r1, q, threads, stiff, w.product);
    takeRows(k, w0, r1 - w0, true, w.band);
    productRows(w, w.magnitude, w0, r0, r1, q, threads, bound, w.product);
    takeRows(m, w0, r1 - w0, false, w.band);
    productRows(w, w.phi, w0, r0, r1, q, threads, mass, w.product);
  }

  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  for (int j = 1; j <= q; ++j) {
    const double lambda = static_cast<double>(modes.lambda[static_cast<std::size_t>(j - 1)]);
    const double* kphi = stiff.column(j);
    double* r = mass.column(j);
    for (int i = 0; i < n; ++i) r[i] = kphi[i] - lambda * r[i];
    const double stiffLength = length(kphi, n);
    const bool zero = !(stiffLength > 0.0);
    result.residual.push_back(zero ? kInfinity : length(r, n) / stiffLength);
    result.cancellation.push_back(zero ? kInfinity : length(bound.column(j), n) / stiffLength);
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
