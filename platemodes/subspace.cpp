#include "subspace.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "band_threads.hpp"
#include "floatmath.hpp"
#include "jacobi.hpp"

namespace platemodes {

namespace {

using platecore::VectorBlock;

// Each vector scaled to length 1; threads share the vectors.
void normaliseVectors(VectorBlock& x, int q, int threads) {
  platecore::shareChunks(platecore::threadCount(threads, static_cast<long long>(x.rows) * q), q, [&](int c) {
    float* v = x.column(c + 1);
    float sum = 0.0f;
    for (int k = 0; k < x.rows; ++k) sum += v[k] * v[k];
    const float length = std::sqrt(sum);
    for (int k = 0; k < x.rows; ++k) v[k] = v[k] / length;
  });
}

// Rows of a projected matrix formed together, so that one pass over B serves them all.
constexpr int kProjectionRows = 4;

// P(i, j) = Σ over the rows of A(·, i)·B(·, j), summed in increasing row order.  B is copied
// row by row (the q entries of one row side by side), so that the q sums of one entry i run
// side by side; threads share the entries i, kProjectionRows at a time.
SquareMatrix projection(const VectorBlock& a, const VectorBlock& b, int q, int threads) {
  SquareMatrix p(q);
  const int rows = a.rows;
  const auto width = static_cast<std::size_t>(q);
  std::vector<float> bt(static_cast<std::size_t>(rows) * width);
  for (int j = 1; j <= q; ++j) {
    const float* bj = b.column(j);
    for (int k = 0; k < rows; ++k) bt[static_cast<std::size_t>(k) * width + static_cast<std::size_t>(j - 1)] = bj[k];
  }
  const int blocks = (q + kProjectionRows - 1) / kProjectionRows;
  std::vector<float> space(static_cast<std::size_t>(blocks) * kProjectionRows * width, 0.0f);
  platecore::shareChunks(platecore::threadCount(threads, static_cast<long long>(rows) * q * q), blocks, [&](int block) {
    float* sums = space.data() + static_cast<std::size_t>(block) * kProjectionRows * width;
    const int i0 = 1 + block * kProjectionRows;
    const int count = std::min(kProjectionRows, q - i0 + 1);
    for (int k = 0; k < rows; ++k) {
      const float* bk = bt.data() + static_cast<std::size_t>(k) * width;
      for (int r = 0; r < count; ++r) {
        const float aik = a.column(i0 + r)[k];
        float* s = sums + static_cast<std::size_t>(r) * width;
        for (std::size_t j = 0; j < width; ++j) s[j] += aik * bk[j];
      }
    }
    for (int r = 0; r < count; ++r)
      for (int j = 1; j <= q; ++j) p(i0 + r, j) = sums[static_cast<std::size_t>(r) * width + static_cast<std::size_t>(j - 1)];
  });
  return p;
}

// X = X̄·Φ: entry (k, j) = Σ over m of X̄(k, m)·Φ(m, j), summed in increasing m; the rows k
// are independent results and are formed side by side, and threads share the columns j.
void combine(const VectorBlock& xbar, const SquareMatrix& phi, VectorBlock& x, int q, int threads) {
  platecore::shareChunks(platecore::threadCount(threads, static_cast<long long>(x.rows) * q * q), q, [&](int c) {
    const int j = c + 1;
    float* out = x.column(j);
    for (int k = 0; k < x.rows; ++k) out[k] = 0.0f;
    for (int m = 1; m <= q; ++m) {
      const float* in = xbar.column(m);
      const float f = phi(m, j);
      for (int k = 0; k < x.rows; ++k) out[k] += in[k] * f;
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

EigenSolution subspaceIteration(const platecore::BandMatrix& k, const platecore::BandMatrix& m,
                                const platecore::BandMatrix& u, int q, float tol,
                                IterationObserver& observer, int threads) {
  const int n = k.n();
  EigenSolution result;
  VectorBlock x(n, q);
  VectorBlock xbar(n, q);
  VectorBlock y(n, q);
  fillStartVectors(x);

  ProjectedSolution projected;
  for (int step = 0;; ++step) {
    result.step = step;
    normaliseVectors(x, q, threads);
    platecore::bandProduct(m, x, y, q, threads);
    platecore::bandSolve(u, xbar, y, q, threads);
    platecore::bandProduct(k, xbar, y, q, threads);
    const SquareMatrix kr = projection(xbar, y, q, threads);
    platecore::bandProduct(m, xbar, y, q, threads);
    const SquareMatrix mr = projection(xbar, y, q, threads);

    result.previousLambda = projected.lambda;
    projected = solveProjected(kr, mr, tol);
    if (projected.massPivotFailure != 0) {
      result.outcome = EigenSolution::Outcome::MassBreakdown;
      result.breakdownVector = projected.massPivotFailure;
      observer.massBreakdown(step, result.breakdownVector);
      return result;
    }
    observer.stepSolved(step, projected);
    for (const float lambda : projected.lambda) {
      if (std::isnan(lambda)) {
        result.outcome = EigenSolution::Outcome::NotANumber;
        result.lambda = projected.lambda;
        return result;
      }
    }
    if (projected.lambda[0] < 0.0f) {
      result.outcome = EigenSolution::Outcome::NegativeFirst;
      result.lambda = projected.lambda;
      return result;
    }

    combine(xbar, projected.phi, x, q, threads);
    float err = 0.0f;
    for (int i = 1; i <= q; ++i) {
      const float d = std::fabs(projected.phi(i, i) - 1.0f);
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

  const float pi = 4.0f * floatmath::atan(1.0f);
  result.lambda = projected.lambda;
  result.frequency.resize(static_cast<std::size_t>(q));
  for (int i = 0; i < q; ++i) {
    const float lambda = result.lambda[static_cast<std::size_t>(i)];
    result.frequency[static_cast<std::size_t>(i)] =
        lambda >= 0.0f ? std::sqrt(lambda) / 2.0f / pi : std::numeric_limits<float>::infinity();
  }
  result.modes = std::move(x);
  return result;
}

}  // namespace platemodes
