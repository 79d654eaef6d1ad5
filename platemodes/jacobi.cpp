#include "jacobi.hpp"

#include <cmath>
#include <vector>

#include "floatmath.hpp"

namespace platemodes::inline FLOOR_REAL_SPACE {

SquareMatrix SquareMatrix::identity(int order) {
  SquareMatrix m(order);
  for (int i = 1; i <= order; ++i) m(i, i) = 1.0_r;
  return m;
}

real StartSequence::next() {
  real x = s_ * s_;
  do {
    x = 10.0_r * x;
  } while (x < 1.0_r);
  const real nearest = std::trunc(x + 0.5_r);
  s_ = x - nearest;
  return s_;
}

int choleskyUpper(const SquareMatrix& b, SquareMatrix& r) {
  const int q = b.q;
  r = SquareMatrix(q);
  for (int i = 1; i <= q; ++i) {
    real sum = 0.0_r;
    for (int k = 1; k <= i - 1; ++k) sum += r(k, i) * r(k, i);
    const real pivot = b(i, i) - sum;
    if (!(pivot > 0.0_r)) return i;  // also a pivot that is not a number
    r(i, i) = std::sqrt(pivot);
    for (int j = i + 1; j <= q; ++j) {
      real sumj = 0.0_r;
      for (int k = 1; k <= i - 1; ++k) sumj += r(k, i) * r(k, j);
      r(i, j) = (b(i, j) - sumj) / r(i, i);
    }
  }
  return 0;
}

SquareMatrix upperInverse(const SquareMatrix& r) {
  const int q = r.q;
  SquareMatrix s(q);
  for (int j = 1; j <= q; ++j) {
    s(j, j) = 1.0_r / r(j, j);
    for (int i = 1; i <= j - 1; ++i) {
      real sum = 0.0_r;
      for (int k = i; k <= j - 1; ++k) sum += s(i, k) * r(k, j);
      s(i, j) = -sum / r(j, j);
    }
  }
  return s;
}

namespace {

// A = R⁻ᵀ·A·R⁻¹ in place: every row by R⁻¹, then every column by R⁻ᵀ.
void transformByFactor(SquareMatrix& a, const SquareMatrix& rinv) {
  const int q = a.q;
  std::vector<real> row(static_cast<std::size_t>(q));
  for (int i = 1; i <= q; ++i) {
    for (int j = 1; j <= q; ++j) {
      real sum = 0.0_r;
      for (int k = 1; k <= j; ++k) sum += a(i, k) * rinv(k, j);
      row[static_cast<std::size_t>(j - 1)] = sum;
    }
    for (int j = 1; j <= q; ++j) a(i, j) = row[static_cast<std::size_t>(j - 1)];
  }
  for (int j = 1; j <= q; ++j) {
    for (int i = 1; i <= q; ++i) {
      real sum = 0.0_r;
      for (int k = 1; k <= i; ++k) sum += rinv(k, i) * a(k, j);
      row[static_cast<std::size_t>(i - 1)] = sum;
    }
    for (int i = 1; i <= q; ++i) a(i, j) = row[static_cast<std::size_t>(i - 1)];
  }
}

// Φ = R⁻¹·Φ in place, row by row from the top (row i reads rows i..q only).
void multiplyByInverse(SquareMatrix& phi, const SquareMatrix& rinv) {
  const int q = phi.q;
  std::vector<real> row(static_cast<std::size_t>(q));
  for (int i = 1; i <= q; ++i) {
    for (int j = 1; j <= q; ++j) {
      real sum = 0.0_r;
      for (int k = i; k <= q; ++k) sum += rinv(i, k) * phi(k, j);
      row[static_cast<std::size_t>(j - 1)] = sum;
    }
    for (int j = 1; j <= q; ++j) phi(i, j) = row[static_cast<std::size_t>(j - 1)];
  }
}

// One rotation in the plane (p, r) that zeroes A(p, r), applied to A and to the columns of Φ.
void rotate(SquareMatrix& a, SquareMatrix& phi, int p, int r) {
  const int q = a.q;
  const real d = a(p, p) - a(r, r);
  real theta;
  if (std::fabs(d) >= 1.0e-20_r) {
    theta = 0.5_r * floatmath::atan((2.0_r * a(p, r)) / d);
  } else {
    theta = floatmath::atan(1.0_r);
  }
  const real c = floatmath::cos(theta);
  const real s = floatmath::sin(theta);
  for (int k = 1; k <= q; ++k) {
    const real old = a(p, k);
    a(p, k) = c * a(p, k) + s * a(r, k);
    a(r, k) = c * a(r, k) - s * old;
  }
  for (int k = 1; k <= q; ++k) {
    const real old = a(k, p);
    a(k, p) = c * a(k, p) + s * a(k, r);
    a(k, r) = c * a(k, r) - s * old;
    const real oldPhi = phi(k, p);
    phi(k, p) = c * phi(k, p) + s * phi(k, r);
    phi(k, r) = c * phi(k, r) - s * oldPhi;
  }
  a(p, r) = 0.0_r;
  a(r, p) = 0.0_r;
}

}  // namespace

ProjectedSolution solveProjected(SquareMatrix a, const SquareMatrix& b, real tol) {
  const int q = a.q;
  ProjectedSolution result;
  result.phi = SquareMatrix::identity(q);

  SquareMatrix r;
  result.massPivotFailure = choleskyUpper(b, r);
  if (result.massPivotFailure != 0) return result;
  const SquareMatrix rinv = upperInverse(r);
  transformByFactor(a, rinv);

  // Rotate at the largest off-diagonal magnitude (the last one in scan order among equals);
  // one rotation is always made, and none when there is no off-diagonal entry (q = 1).
  result.rotations = 1;
  if (q > 1) {
    for (;;) {
      real largest = 0.0_r;
      int p = 0;
      int s = 0;
      for (int i = 1; i <= q; ++i) {
        for (int j = 1; j <= q; ++j) {
          if (i == j) continue;
          if (std::fabs(a(i, j)) >= largest) {
            largest = std::fabs(a(i, j));
            p = i;
            s = j;
          }
        }
      }
      if (p == 0) {  // every off-diagonal magnitude is a non-number: nothing to rotate
        result.rotationsConverged = false;
        break;
      }
      rotate(a, result.phi, p, s);
      if (largest < tol) break;
      if (result.rotations > kRotationLimit) {
        // The limit is met: the rotations made so far stand, and the step is finished from
        // them, so that the next step starts from mass-orthogonal vectors again.
        result.rotationsConverged = false;
        break;
      }
      ++result.rotations;
    }
  }

  result.lambda.resize(static_cast<std::size_t>(q));
  for (int i = 1; i <= q; ++i) result.lambda[static_cast<std::size_t>(i - 1)] = a(i, i);
  multiplyByInverse(result.phi, rinv);
  sortEigenpairs(result.lambda, result.phi);
  normaliseColumns(result.phi);
  return result;
}

void sortEigenpairs(std::vector<real>& lambda, SquareMatrix& phi) {
  const int q = phi.q;
  for (int i = 1; i <= q; ++i) {
    real running = 1.0e25_r;
    int chosen = i;
    for (int k = i; k <= q; ++k) {
      const real value = lambda[static_cast<std::size_t>(k - 1)];
      if (std::fabs(value) <= running) {
        running = value;
        chosen = k;
      }
    }
    if (chosen == i) continue;
    std::swap(lambda[static_cast<std::size_t>(i - 1)], lambda[static_cast<std::size_t>(chosen - 1)]);
    for (int row = 1; row <= q; ++row) std::swap(phi(row, i), phi(row, chosen));
  }
}

void normaliseColumns(SquareMatrix& phi) {
  const int q = phi.q;
  for (int j = 1; j <= q; ++j) {
    real sum = 0.0_r;
    for (int k = 1; k <= q; ++k) sum += phi(k, j) * phi(k, j);
    const real length = std::sqrt(sum);
    for (int k = 1; k <= q; ++k) phi(k, j) = phi(k, j) / length;
  }
}

}  // namespace platemodes::inline FLOOR_REAL_SPACE
