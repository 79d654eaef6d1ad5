// The q by q parts of the subspace iteration: the start sequence of the iteration vectors,
// the generalised Jacobi solution of the projected problem A·φ = λ·B·φ, and the sort of its
// eigenpairs.  Indices run from 1, as the iteration and its report number vectors.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "floatmath.hpp"
#include "real.hpp"

namespace platemodes::inline FLOOR_REAL_SPACE {

// A dense q by q matrix, row-major: entry (i, j), i, j = 1..q.
struct SquareMatrix {
  int q = 0;
  std::vector<real> a;
  SquareMatrix() = default;
  explicit SquareMatrix(int order) : q(order), a(static_cast<std::size_t>(order) * order, 0.0_r) {}
  static SquareMatrix identity(int order);
  real& operator()(int i, int j) { return a[static_cast<std::size_t>(i - 1) * q + (j - 1)]; }
  real operator()(int i, int j) const { return a[static_cast<std::size_t>(i - 1) * q + (j - 1)]; }
};

// The fixed sequence of start numbers: s = π at first; each number squares s, scales it by
// ten until it is at least 1 (at least once), and keeps what lies beyond the nearest integer,
// a value in [-0.5, 0.5).
class StartSequence {
 public:
  real next();

 private:
  real s_ = 4.0_r * floatmath::atan(1.0_r);
};

// Cholesky factor B = RᵀR, row by row, R upper triangular (entries below the diagonal are left
// zero).  Returns 0, or the row (1..q) whose pivot was not above zero; R is then incomplete.
int choleskyUpper(const SquareMatrix& b, SquareMatrix& r);

// The inverse of an upper triangular R, itself upper triangular.
SquareMatrix upperInverse(const SquareMatrix& r);

// The outcome of one projected solution.
struct ProjectedSolution {
  std::vector<real> lambda;  // λ(i) at index i - 1, ascending after the sort
  SquareMatrix phi;           // eigenvectors, column i for λ(i), each of length 1
  int rotations = 1;          // the rotation counter at the end
  bool rotationsConverged = true;  // false: the rotation limit was met
  int massPivotFailure = 0;   // the vector whose pivot of B's factor was not above zero, or 0
};

inline constexpr int kRotationLimit = 500;  // rotations beyond which Jacobi gives up

// Solves A·φ = λ·B·φ for symmetric A and B (B positive definite) by generalised Jacobi
// rotations of A transformed with B's Cholesky factor, rotating until the largest
// off-diagonal magnitude found before a rotation is below tol.  When the rotation limit is
// met the solution is finished from the rotations made so far (rotationsConverged = false).
// When B's factor meets a pivot not above zero, only massPivotFailure is set.
ProjectedSolution solveProjected(SquareMatrix a, const SquareMatrix& b, real tol);

// Sorts the eigenpairs by a selection on |λ| (a later equal entry wins), exchanging columns
// of phi with their eigenvalues.
void sortEigenpairs(std::vector<real>& lambda, SquareMatrix& phi);

// Scales every column of phi to Euclidean length 1.
void normaliseColumns(SquareMatrix& phi);

}  // namespace platemodes::inline FLOOR_REAL_SPACE
