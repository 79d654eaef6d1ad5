// Compiled in 64 bits only: band.hpp's band::BandMatrix and band::VectorBlock hold doubles here.
#include "residuals.hpp"

#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>

#include "band.hpp"

namespace platemodes {

namespace {

// into receives from's entries, each taken exactly into a double (their magnitudes when
// `magnitudes`), and the lists of its nonzero entries for the products.  A band of the same
// shape is written over in place, so that one band of doubles serves K, |K| and M in turn.
template <class Real>
void takeEntries(const BandEntries<Real>& from, band::BandMatrix& into, bool magnitudes) {
  if (into.n() != from.n || into.nb() != from.nb) into = band::BandMatrix(from.n, from.nb);
  double* v = into.data();
  for (std::size_t e = 0; e < from.entries.size(); ++e) {
    const double entry = static_cast<double>(from.entries[e]);
    v[e] = magnitudes ? std::fabs(entry) : entry;
  }
  into.indexNonzeros();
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
  const int q = modes.count;
  const std::size_t bandSize = static_cast<std::size_t>(n) * static_cast<std::size_t>(k.nb);
  if (n < 1 || k.nb < 1 || m.n != n || m.nb != k.nb || k.entries.size() != bandSize ||
      m.entries.size() != bandSize || q < 0 || modes.shapes.size() != static_cast<std::size_t>(n) * q ||
      modes.lambda.size() != static_cast<std::size_t>(q)) {
    throw std::invalid_argument("modeAccuracy: the shapes of K, M and the modes do not fit together");
  }
  ModeAccuracy result;
  if (q == 0) return result;

  band::VectorBlock phi(n, q);
  band::VectorBlock magnitude(n, q);
  for (std::size_t e = 0; e < modes.shapes.size(); ++e) {
    phi.v[e] = static_cast<double>(modes.shapes[e]);
    magnitude.v[e] = std::fabs(phi.v[e]);
  }
  band::BandMatrix a;
  band::VectorBlock stiff(n, q);    // K·φ
  band::VectorBlock bound(n, q);    // |K|·|φ|, then M·φ
  takeEntries(k, a, false);
  band::bandProduct(a, phi, stiff, q, threads);
  takeEntries(k, a, true);
  band::bandProduct(a, magnitude, bound, q, threads);

  std::vector<double> boundLength(static_cast<std::size_t>(q));
  for (int j = 1; j <= q; ++j) boundLength[static_cast<std::size_t>(j - 1)] = length(bound.column(j), n);
  takeEntries(m, a, false);
  band::bandProduct(a, phi, bound, q, threads);

  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  for (int j = 1; j <= q; ++j) {
    const double lambda = static_cast<double>(modes.lambda[static_cast<std::size_t>(j - 1)]);
    const double* kphi = stiff.column(j);
    double* r = bound.column(j);
    for (int i = 0; i < n; ++i) r[i] = kphi[i] - lambda * r[i];
    const double stiffLength = length(kphi, n);
    const bool zero = !(stiffLength > 0.0);
    result.residual.push_back(zero ? kInfinity : length(r, n) / stiffLength);
    result.cancellation.push_back(zero ? kInfinity : boundLength[static_cast<std::size_t>(j - 1)] / stiffLength);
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
