// The accuracy of the modes a run found, judged in 64 bits whatever the run's precision: for
// every mode φ with eigenvalue λ of the condensed K·φ = λ·M·φ, its residual
//     ‖K·φ − λ·M·φ‖ / ‖K·φ‖
// and the cancellation of its stiffness product
//     ‖|K|·|φ|‖ / ‖K·φ‖
// (|K| the matrix of the magnitudes of K's entries, |φ| those of φ's), which times a precision's
// unit round-off is the relative error that precision may leave in K·φ, and so in λ.  Both are
// formed from the run's own K, M, φ and λ, each entry taken exactly into a double, with the
// sums of the 64-bit band product (each row one running sum in increasing column); every norm
// is Euclidean, its sum of squares from zero in row order.
//
// Built once, in 64 bits, and called from the builds of both precisions: the interface names
// its reals outright (float for a 32-bit run, double for a 64-bit one).
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace platemodes {

// A band matrix of either precision as plain storage: order n, band width nb, entry (i, m) at
// entries[(i - 1)·nb + (m - 1)] (band::BandMatrix's layout).
// Its lists of nonzero entries, where it has them, as band::BandMatrix::Nonzeros holds them:
// the full rows in groups of `group`, term p of row r of group g at [start[g] + p·group + r],
// each row's terms in increasing column, length[i - 1] of them in row i; group 0 when none.
template <class Real>
struct NonzeroLists {
  int group = 0;
  std::span<const std::size_t> start;
  std::span<const int> length, column;
  std::span<const Real> value;
};
template <class Real>
struct BandEntries {
  int n = 0;
  int nb = 0;
  std::span<const Real> entries;
  NonzeroLists<Real> lists = {};
};

// Modes as a run holds them: `count` columns of n entries, column j at (j - 1)·n, and their
// eigenvalues, lambda[j - 1].
template <class Real>
struct ModeBlock {
  int count = 0;
  std::span<const Real> shapes;
  std::span<const Real> lambda;
};

struct ModeAccuracy {
  std::vector<double> residual;      // per mode, index j - 1
  std::vector<double> cancellation;  // per mode, index j - 1
};

// The residual and the cancellation of every mode, in 64 bits.  K and M share their order and
// band width, which are the modes' length.  A mode whose K·φ is zero has residual and
// cancellation +∞.  Threads (0: the machine's) share the rows of the products; every value is
// the same to the bit on any count.  Space: five blocks of doubles of the modes' size, and no
// band of doubles.  Throws std::invalid_argument when the shapes of K, M and the modes do not
// fit together.
ModeAccuracy modeAccuracy(const BandEntries<float>& k, const BandEntries<float>& m, const ModeBlock<float>& modes,
                          int threads = 0);
ModeAccuracy modeAccuracy(const BandEntries<double>& k, const BandEntries<double>& m, const ModeBlock<double>& modes,
                          int threads = 0);

}  // namespace platemodes
