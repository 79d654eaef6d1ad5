#include "subspace.hpp"

#include <cmath>
#include <cstddef>
#include <limits>

#include "projected.hpp"

namespace platemodes {

namespace {

using platecore::VectorBlock;

void normaliseVectors(VectorBlock& x, int q) {
  for (int j = 1; j <= q; ++j) {
    float* c = x.column(j);
    float sum = 0.0f;
    for (int k = 0; k < x.rows; ++k) sum += c[k] * c[k];
    const float length = std::sqrt(sum);
    for (int k = 0; k < x.rows; ++k) c[k] = c[k] / length;
  }
}

// P(i, j) = Σ over the rows of A(·, i)·B(·, j), summed in increasing row order.
SquareMatrix projection(const VectorBlock& a, const VectorBlock& b, int q) {
  SquareMatrix p(q);
  for (int i = 1; i <= q; ++i) {
    const float* ai = a.column(i);
    for (int j = 1; j <= q; ++j) {
      const float* bj = b.column(j);
      float sum = 0.0f;
      for (int k = 0; k < a.rows; ++k) sum += ai[k] * bj[k];
      p(i, j) = sum;
    }
  }
  return p;
}

// X = X̄·Φ: entry (k, j) = Σ over m of X̄(k, m)·Φ(m, j), summed in increasing m; the rows k
// are independent results and are formed side by side.
void combine(const VectorBlock& xbar, const SquareMatrix& phi, VectorBlock& x, int q) {
  for (int j = 1; j <= q; ++j) {
    float* out = x.column(j);
    for (int k = 0; k < x.rows; ++k) out[k] = 0.0f;
    for (int m = 1; m <= q; ++m) {
      const float* in = xbar.column(m);
      const float f = phi(m, j);
      for (int k = 0; k < x.rows; ++k) out[k] += in[k] * f;
    }
  }
}

void writeStep(records::OutputFile& report, int step, const ProjectedSolution& s) {
  if (!s.rotationsConverged) report.write("('0',T10,'*** NON CONVERGENSE ***')");
  report.write("('0',T10,I3,'COUNT',TR1,I3,TR1,'IN SUBSPACE')", step, s.rotations);
  report.write("('0',T10,10(E10.3,TR1))", s.lambda);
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
                                records::OutputFile& report, const records::ProgressHook& stepDone) {
  const int n = k.n();
  EigenSolution result;
  VectorBlock x(n, q);
  VectorBlock xbar(n, q);
  VectorBlock y(n, q);
  fillStartVectors(x);

  ProjectedSolution projected;
  for (int step = 0;; ++step) {
    result.step = step;
    normaliseVectors(x, q);
    platecore::bandProduct(m, x, y, q);
    platecore::bandSolve(u, xbar, y, q);
    platecore::bandProduct(k, xbar, y, q);
    const SquareMatrix kr = projection(xbar, y, q);
    platecore::bandProduct(m, xbar, y, q);
    const SquareMatrix mr = projection(xbar, y, q);

    projected = solveProjected(kr, mr, tol);
    if (projected.massPivotFailure != 0) {
      result.outcome = EigenSolution::Outcome::MassBreakdown;
      result.breakdownVector = projected.massPivotFailure;
      report.write("('0',T10,'*** MATRIX(M) OF SUBSPACE NOT POSITIVE DEFINITE: STEP',I3,"
                   "', VECTOR',I4,' ***',/,'0',T10,'*** CHANGE THE NUMBER OF ITERATION VECTORS ***')",
                   step, result.breakdownVector);
      return result;
    }
    writeStep(report, step, projected);
    if (stepDone) stepDone(step + 1);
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

    combine(xbar, projected.phi, x, q);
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
      report.write("('1',/,'0','MATRIX(M),(K) DO NOT CONVERGE')");
      result.outcome = EigenSolution::Outcome::NotConverged;
      break;
    }
  }

  const float pi = 4.0f * std::atan(1.0f);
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
