// Subspace iteration for the lowest eigenpairs of K·φ = λ·M·φ: q vectors are driven towards
// the lowest modes by repeated solution with the factor of K, and each step solves the
// projected q by q problem by generalised Jacobi rotations.  What it has to tell as it goes
// (each step's rotations and eigenvalues, a breakdown, the end of its steps) goes to an
// observer; the report code implements it.
#pragma once

#include <vector>

#include "band.hpp"
#include "jacobi.hpp"
#include "real.hpp"

namespace platemodes::inline FLOOR_REAL_SPACE {

// Hears the iteration step by step.  Steps are numbered from 0.
class IterationObserver {
 public:
  virtual ~IterationObserver() = default;
  // Step `step` solved its projected problem: solution.rotations rotations, converged or not
  // (solution.rotationsConverged), and the step's eigenvalues solution.lambda.
  virtual void stepSolved(int step, const ProjectedSolution& solution) = 0;
  // The projected mass of step `step` lost positive definiteness at vector `vector`; the
  // iteration ends without results.
  virtual void massBreakdown(int step, int vector) = 0;
  // The last step was made without convergence; the results are those of that step.
  virtual void stepsExhausted() = 0;
};

struct EigenSolution {
  enum class Outcome {
    Converged,      // every diagonal entry of the projected eigenvector matrix is near 1
    NotConverged,   // 52 steps were made; the vectors are those of the last step
    NegativeFirst,  // the lowest eigenvalue of a step was negative: no results
    MassBreakdown,  // the projected mass lost positive definiteness: no results
    NotANumber,     // an eigenvalue of a step was no number (overflow in the solution)
  };
  Outcome outcome = Outcome::Converged;
  int step = 0;                 // the iteration counter at the end (from 0)
  int breakdownVector = 0;      // MassBreakdown: the vector whose pivot was not above zero
  std::vector<real> lambda;    // λ(i) at index i - 1, ascending
  std::vector<std::vector<real>> history;  // the eigenvalues of every step solved, in step order
  std::vector<real> frequency; // f(i) = √λ(i) / 2 / π in Hz; +∞ for a negative λ(i)
  band::VectorBlock modes; // N by q, one mode a column, as the last step scaled it
};

inline constexpr int kLastStep = 51;  // steps it = 0 .. 51

// The q lowest eigenpairs of the condensed K and M, with u the band factor of K (UᵀU = K),
// iterated until every diagonal entry of the projected eigenvector matrix is within tol of 1
// or the last step is made.  observer hears every step as it is made.  Threads (0: the
// machine's) share the vectors of the solutions, the rows of the products and the entries of
// the projected matrices; the result is the same to the bit on any count.
EigenSolution subspaceIteration(const band::BandMatrix& k, const band::BandMatrix& m,
                                const band::BandMatrix& u, int q, real tol,
                                IterationObserver& observer, int threads = 0);

// Fills the vector block row by row (row 1 .. rows, within a row column 1 .. cols) from the
// fixed start sequence.
void fillStartVectors(band::VectorBlock& x);

}  // namespace platemodes::inline FLOOR_REAL_SPACE
