#include "subspace.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <vector>

#include "band_kernels.hpp"
#include "floatmath.hpp"
#include "jacobi.hpp"
#include "team.hpp"
#include "vector_clones.hpp"

namespace platemodes::inline FLOOR_REAL_SPACE {

namespace {

using band::VectorBlock;

// Each vector scaled to length 1; threads share the vectors.
void normaliseVectors(VectorBlock& x, int q, int threads) {
  team::shareChunks(team::threadCount(threads, static_cast<long long>(x.rows) * q), q, [&](int c) {
    real* v = x.column(c + 1);
    real sum = 0.0_r;
    for (int k = 0; k < x.rows; ++k) sum += v[k] * v[k];
    const real length = std::sqrt(sum);
    for (int k = 0; k < x.rows; ++k) v[k] = v[k] / length;
  });
}


// Sixteen independent sums side by side.
constexpr int kLanes = 16;
typedef real Lanes __attribute__((vector_size(kLanes * sizeof(real))));

// Lanes are loaded in place (a wide vector returned from a helper would cross the calling
// conventions of two builds); a real meets lanes as a broadcast.
[[gnu::always_inline]] inline void loadLanes(Lanes& v, const real* p) { std::memcpy(&v, p, sizeof v); }

// Rows of the projected matrices formed together, so that one pass over the rows serves them.
constexpr int kProjectionRows = 4;

// Rows k0 … k1 - 1 of the first q vectors of a block copied row by row into t, width entries
// to a row (width a multiple of kLanes, the entries past q left as they are): entry j of row
// k at [k·width + j - 1].
void copyRows(const VectorBlock& b, int q, std::size_t width, int k0, int k1, real* t) {
  for (int j = 1; j <= q; ++j) {
    const real* bj = b.column(j);
    for (int k = k0; k < k1; ++k) t[static_cast<std::size_t>(k) * width + static_cast<std::size_t>(j - 1)] = bj[k];
  }
}

// Rows of the blocks copied together by one thread.
constexpr int kCopyRows = 2048;

// Space the steps of an iteration share, made at the first step.
struct StepWork {
  std::vector<real> at, bt, ct, sums;
  band::SolveWork solve;
};

// One tile of both projections: for the entries i0 + r, r < kProjectionRows, and the lanes
// j0 … j0 + kLanes - 1, sums of A(k, i)·B(k, j) and A(k, i)·C(k, j) over every row k in
// increasing order, each from +0.  at, bt and ct hold the blocks row by row (copyRows), at of
// width widthA with the entries i0 … i0 + kProjectionRows - 1 within it.
FLOOR_VECTOR_CLONES
void projectionTile(const real* at, std::size_t widthA, const real* bt, const real* ct, std::size_t width, int rows,
                    int i0, int j0, real* sumsB, real* sumsC) {
  Lanes b0 = {}, b1 = {}, b2 = {}, b3 = {}, c0 = {}, c1 = {}, c2 = {}, c3 = {};
  for (int k = 0; k < rows; ++k) {
    const real* a = at + static_cast<std::size_t>(k) * widthA + static_cast<std::size_t>(i0 - 1);
    const std::size_t row = static_cast<std::size_t>(k) * width + static_cast<std::size_t>(j0 - 1);
    Lanes bk, ck;
    loadLanes(bk, bt + row);
    loadLanes(ck, ct + row);
    b0 += a[0] * bk;
    b1 += a[1] * bk;
    b2 += a[2] * bk;
    b3 += a[3] * bk;
    c0 += a[0] * ck;
    c1 += a[1] * ck;
    c2 += a[2] * ck;
    c3 += a[3] * ck;
  }
  std::memcpy(sumsB, &b0, sizeof b0);
  std::memcpy(sumsB + kLanes, &b1, sizeof b1);
  std::memcpy(sumsB + 2 * kLanes, &b2, sizeof b2);
  std::memcpy(sumsB + 3 * kLanes, &b3, sizeof b3);
  std::memcpy(sumsC, &c0, sizeof c0);
  std::memcpy(sumsC + kLanes, &c1, sizeof c1);
  std::memcpy(sumsC + 2 * kLanes, &c2, sizeof c2);
  std::memcpy(sumsC + 3 * kLanes, &c3, sizeof c3);
}

// PB(i, j) = Σ over the rows of A(·, i)·B(·, j) and PC(i, j) = Σ A(·, i)·C(·, j), each summed
// in increasing row order from +0.  The blocks are copied row by row, so that the sums of
// kLanes entries j run side by side; the two projections share each pass over A, and threads
// share the tiles of entries.
void projections(const VectorBlock& a, const VectorBlock& b, const VectorBlock& c, int q, int threads,
                 SquareMatrix& pb, SquareMatrix& pc, StepWork& work) {
  pb = SquareMatrix(q);
  pc = SquareMatrix(q);
  const int rows = a.rows;
  const int laneTiles = (q + kLanes - 1) / kLanes, rowTiles = (q + kProjectionRows - 1) / kProjectionRows;
  const std::size_t width = static_cast<std::size_t>(laneTiles) * kLanes;
  const std::size_t widthA = static_cast<std::size_t>(rowTiles) * kProjectionRows;
  std::vector<real>& space = work.sums;
  const std::size_t rowCount = static_cast<std::size_t>(rows);
  // The entries past q stay zero from the first step on.
  real* const at = band::onCacheLine(work.at, rowCount * widthA);
  real* const bt = band::onCacheLine(work.bt, rowCount * width);
  real* const ct = band::onCacheLine(work.ct, rowCount * width);
  team::shareChunks(team::threadCount(threads, 2LL * rows * q * q), (rows + kCopyRows - 1) / kCopyRows,
                         [&](int chunk) {
                           const int k0 = chunk * kCopyRows, k1 = std::min(rows, k0 + kCopyRows);
                           copyRows(a, q, widthA, k0, k1, at);
                           copyRows(b, q, width, k0, k1, bt);
                           copyRows(c, q, width, k0, k1, ct);
                         });
  const int tiles = rowTiles * laneTiles;
  constexpr std::size_t kTile = kProjectionRows * kLanes;
  space.resize(2 * static_cast<std::size_t>(tiles) * kTile);
  team::shareChunks(team::threadCount(threads, 2LL * rows * q * q), tiles, [&](int tile) {
    const int i0 = 1 + tile / laneTiles * kProjectionRows, j0 = 1 + tile % laneTiles * kLanes;
    real* sumsB = space.data() + 2 * static_cast<std::size_t>(tile) * kTile;
    real* sumsC = sumsB + kTile;
    projectionTile(at, widthA, bt, ct, width, rows, i0, j0, sumsB, sumsC);
    for (int r = 0; r < kProjectionRows && i0 + r <= q; ++r) {
      for (int l = 0; l < kLanes && j0 + l <= q; ++l) {
        pb(i0 + r, j0 + l) = sumsB[r * kLanes + l];
        pc(i0 + r, j0 + l) = sumsC[r * kLanes + l];
      }
    }
  });
}

// Columns of X formed together in one pass over X̄.
constexpr int kCombineColumns = 4;
// Rows of X taken together by one thread.
constexpr int kCombineChunkRows = 1024;

// Entries (k, j) of X = X̄·Φ for the rows k0 … k0 + kLanes - 1 (all within X) and the columns
// j0 … j0 + count - 1 (count <= kCombineColumns): Σ over m of X̄(k, m)·Φ(m, j) in increasing m.
FLOOR_VECTOR_CLONES
void combineTile(const VectorBlock& xbar, const SquareMatrix& phi, VectorBlock& x, int q, int k0, int j0, int count) {
  Lanes s0 = {}, s1 = {}, s2 = {}, s3 = {};
  for (int m = 1; m <= q; ++m) {
    Lanes in;
    loadLanes(in, xbar.column(m) + k0);
    s0 += in * phi(m, j0);
    if (count > 1) s1 += in * phi(m, j0 + 1);
    if (count > 2) s2 += in * phi(m, j0 + 2);
    if (count > 3) s3 += in * phi(m, j0 + 3);
  }
  const Lanes sums[kCombineColumns] = {s0, s1, s2, s3};
  for (int c = 0; c < count; ++c) std::memcpy(x.column(j0 + c) + k0, &sums[c], sizeof(Lanes));
}

// X = X̄·Φ: entry (k, j) = Σ over m of X̄(k, m)·Φ(m, j), summed in increasing m from +0; the
// rows k are independent results and are formed kLanes side by side, and threads share the
// rows.
void combine(const VectorBlock& xbar, const SquareMatrix& phi, VectorBlock& x, int q, int threads) {
  const int rows = x.rows;
  const int chunks = (rows + kCombineChunkRows - 1) / kCombineChunkRows;
  team::shareChunks(team::threadCount(threads, static_cast<long long>(rows) * q * q), chunks, [&](int c) {
    const int first = c * kCombineChunkRows, end = std::min(rows, first + kCombineChunkRows);
    int k0 = first;
    for (; k0 + kLanes <= end; k0 += kLanes)
      for (int j0 = 1; j0 <= q; j0 += kCombineColumns)
        combineTile(xbar, phi, x, q, k0, j0, std::min(kCombineColumns, q - j0 + 1));
    for (int j = 1; j <= q; ++j) {  // the rows left over, one at a time
      real* out = x.column(j);
      for (int k = k0; k < end; ++k) {
        real sum = 0.0_r;
        for (int m = 1; m <= q; ++m) sum += xbar.column(m)[k] * phi(m, j);
        out[k] = sum;
      }
    }
  });
}

}  // namespace

void fillStartVectors(VectorBlock& x) {
  StartSequence sequence;
  for (int k = 0; k < x.rows; ++k) {
    for (int j = 1; j <= x.cols; ++j) x.column(j)[k] = sequence.next();
  }
}

EigenSolution subspaceIteration(const band::BandMatrix& k, const band::BandMatrix& m,
                                const band::BandMatrix& u, int q, real tol,
                                IterationObserver& observer, int threads) {
  const int n = k.n();
  EigenSolution result;
  VectorBlock x(n, q);
  VectorBlock xbar(n, q);
  VectorBlock y(n, q);
  VectorBlock yk(n, q);
  VectorBlock ym(n, q);
  StepWork work;
  fillStartVectors(x);

  ProjectedSolution projected;
  for (int step = 0;; ++step) {
    result.step = step;
    normaliseVectors(x, q, threads);
    band::bandProduct(m, x, y, q, threads);
    // X̄ = K⁻¹·Y, then K·X̄ and M·X̄, which trail the back step on other threads.
    band::bandSolveProducts(u, xbar, y, q, k, yk, m, ym, work.solve, threads);
    SquareMatrix kr, mr;
    projections(xbar, yk, ym, q, threads, kr, mr, work);

    projected = solveProjected(kr, mr, tol);
    if (projected.massPivotFailure != 0) {
      result.outcome = EigenSolution::Outcome::MassBreakdown;
      result.breakdownVector = projected.massPivotFailure;
      observer.massBreakdown(step, result.breakdownVector);
      return result;
    }
    observer.stepSolved(step, projected);
    result.history.push_back(projected.lambda);
    for (const real lambda : projected.lambda) {
      if (std::isnan(lambda)) {
        result.outcome = EigenSolution::Outcome::NotANumber;
        result.lambda = projected.lambda;
        return result;
      }
    }
    if (projected.lambda[0] < 0.0_r) {
      result.outcome = EigenSolution::Outcome::NegativeFirst;
      result.lambda = projected.lambda;
      return result;
    }

    combine(xbar, projected.phi, x, q, threads);
    real err = 0.0_r;
    for (int i = 1; i <= q; ++i) {
      const real d = std::fabs(projected.phi(i, i) - 1.0_r);
      if (!(d <= err)) err = d;  // a non-number keeps the iteration from converging
    }
    if (err < tol) {
      result.outcome = EigenSolution::Outcome::Converged;
      break;
    }
    if (step > kLastStep - 1) {  // it > 50
      observer.stepsExhausted();
      result.outcome = EigenSolution::Outcome::NotConverged;
      break;
    }
  }

  const real pi = 4.0_r * floatmath::atan(1.0_r);
  result.lambda = projected.lambda;
  result.frequency.resize(static_cast<std::size_t>(q));
  for (int i = 0; i < q; ++i) {
    const real lambda = result.lambda[static_cast<std::size_t>(i)];
    result.frequency[static_cast<std::size_t>(i)] =
        lambda >= 0.0_r ? std::sqrt(lambda) / 2.0_r / pi : std::numeric_limits<real>::infinity();
  }
  result.modes = std::move(x);
  return result;
}

}  // namespace platemodes::inline FLOOR_REAL_SPACE
