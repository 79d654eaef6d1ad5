#include "platemodes.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "accuracy.hpp"
#include "assembly.hpp"
#include "console.hpp"
#include "deckcheck.hpp"
#include "model.hpp"
#include "records.hpp"
#include "report.hpp"
#include "subspace.hpp"

namespace platemodes::inline FLOOR_REAL_SPACE {

namespace {

std::string shownReal(real value) { return records::shownInLayout(value); }

// U = the band factor of K; a pivot not above zero stops the run, naming its equation.
band::BandMatrix factorStiffness(const band::BandMatrix& k, const std::vector<int>& free,
                                      const records::InputFile& deck) {
  band::BandMatrix u = k;
  const int equation = band::bandFactor(u);
  if (equation != 0) {
    static const char* const kDegreeNames[5] = {"u", "v", "w", "theta1", "theta2"};
    const int degree = free[static_cast<std::size_t>(equation - 1)];
    const int node = (degree + 4) / 5;
    throw records::RunError(deck.fileName() +
                            ": the stiffness is not positive definite: the pivot of equation " +
                            std::to_string(equation) + " (node " + std::to_string(node) +
                            ", degree " + kDegreeNames[(degree - 1) % 5] +
                            ") is not above zero; hold the plate against rigid motion");
  }
  return u;
}

// The products leave out the zero entries of the band: the lists of both matrices, one after
// the other, each shared among the threads by blocks of rows.
void indexNonzeros(GlobalMatrices& g) {
  g.stiffness.indexNonzeros();
  g.mass.indexNonzeros();
}

// The factor of K, the nonzero lists of both matrices and the subspace iteration, with its
// records in the report and its progress line.  The factor lives as long as the iteration
// alone, so that the checks of the modes after it find its space free.
EigenSolution iterate(const records::InputFile& deck, records::OutputFile& report, const SlabModel& model,
                      const std::vector<int>& free, GlobalMatrices& g) {
  const band::BandMatrix u = factorStiffness(g.stiffness, free, deck);
  indexNonzeros(g);
  records::Progress progress("platemodes", "iteration step", kLastStep + 1, records::Progress::Total::atMost);
  ReportObserver observer(report, progress.hook());
  EigenSolution solution = subspaceIteration(g.stiffness, g.mass, u, model.vectors, model.tol, observer);
  progress.finish();
  return solution;
}

// Stops the run after an eigen solution that has no results to print; the frame keeps what the
// report holds so far as eigen-r.txt.failed, and eigen-r.txt as the last good run wrote it.
void checkOutcome(records::OutputFile& report, const SlabModel& model, const EigenSolution& s) {
  using Outcome = EigenSolution::Outcome;
  if (s.outcome == Outcome::NegativeFirst) {
    throw records::RunError(report.fileName() + ": the lowest eigenvalue of step " +
                            std::to_string(s.step) + " is negative (" + shownReal(s.lambda[0]) +
                            "): the model is not held against rigid motion; no results written");
  }
  if (s.outcome == Outcome::NotANumber) {
    throw records::RunError(report.fileName() + ": the eigenvalues of step " + std::to_string(s.step) +
                            " are no numbers (the solution overflowed): hold the plate against "
                            "rigid motion; no results written");
  }
  if (s.outcome == Outcome::MassBreakdown) {
    throw records::RunError(
        report.fileName() + ": the projected mass matrix of step " + std::to_string(s.step) +
        " lost positive definiteness at vector " + std::to_string(s.breakdownVector) +
        "; change the number of iteration vectors q (fewer is not always better), or hold the plate "
        "against rigid motion" + fineGridAdvice(model) + "; no results written");
  }
}

// A negative eigenvalue above the first prints its frequency as asterisks; say which.
void warnNegativeModes(const records::OutputFile& report, const EigenSolution& s) {
  for (std::size_t i = 1; i < s.lambda.size(); ++i) {
    if (s.lambda[i] < 0.0_r) {
      records::warn(report.fileName() + ": mode " + std::to_string(i + 1) + " has the negative eigenvalue " +
                    shownReal(s.lambda[i]) + "; its frequency prints as asterisks");
    }
  }
}

// A mode is an in-plane mode when most of its kinetic energy lies in the in-plane
// displacements u, v of the reference face: T_p = φ_pᵀ·M·φ_p against T_b = φ_bᵀ·M·φ_b, φ_p the
// mode with its w, θ1, θ2 set to zero and φ_b the mode with its u, v set to zero (the mass
// terms that couple the two parts are left out of both), and the share T_p / (T_p + T_b) above
// one half.  A bending mode moves its face in-plane by half the thickness t times its slope,
// which gives it a share of (tk/2)² / (1 + (tk)²/2) for a wave number k: below one half for any
// wave, below 0.42 while its half wave spans at least one thickness, and below 0.1 on the
// grids a slab is modelled with.  A stretching or shearing mode has nearly all its energy in
// u and v.  The share tells the kind of motion, whatever the number of iteration vectors.
constexpr real kInPlaneShare = 0.5_r;

// The in-plane share of every mode, index j - 1 for mode j.
std::vector<real> inPlaneShares(const band::BandMatrix& mass, const std::vector<int>& free,
                                 const band::VectorBlock& modes) {
  band::VectorBlock inPlane(modes.rows, modes.cols);
  band::VectorBlock bending(modes.rows, modes.cols);
  for (int j = 1; j <= modes.cols; ++j) {
    for (int r = 0; r < modes.rows; ++r) {
      const bool uv = (free[static_cast<std::size_t>(r)] - 1) % 5 < 2;
      (uv ? inPlane : bending).column(j)[r] = modes.column(j)[r];
    }
  }
  band::VectorBlock massInPlane(modes.rows, modes.cols);
  band::VectorBlock massBending(modes.rows, modes.cols);
  band::bandProduct(mass, inPlane, massInPlane, modes.cols);
  band::bandProduct(mass, bending, massBending, modes.cols);
  std::vector<real> share;
  for (int j = 1; j <= modes.cols; ++j) {
    real tp = 0.0_r;
    real tb = 0.0_r;
    for (int r = 0; r < modes.rows; ++r) {
      tp += inPlane.column(j)[r] * massInPlane.column(j)[r];
      tb += bending.column(j)[r] * massBending.column(j)[r];
    }
    share.push_back(tp + tb > 0.0_r ? tp / (tp + tb) : 0.0_r);
  }
  return share;
}

// The first node of an edge whose w is held but whose in-plane displacement along that edge
// is not (u on the edges parallel to X, v on those parallel to Y, both at a corner), or 0 when
// every supported edge node is held so.  Supports act on the reference face: where the face
// is free to slide over them, the slab shows modes of the sliding face.
int nodeSlidingOnItsSupport(const SlabModel& model) {
  const int nx = model.grid.nx;
  const int ny = model.grid.ny;
  for (int i = 1; i <= nx + 1; ++i) {
    for (int j = 1; j <= ny + 1; ++j) {
      const bool alongX = j == 1 || j == ny + 1;  // on an edge parallel to X: u along it
      const bool alongY = i == 1 || i == nx + 1;  // on an edge parallel to Y: v along it
      if (!alongX && !alongY) continue;
      const int node = (i - 1) * (ny + 1) + j;
      const std::array<int, 5> held = platecore::restraintFlags(model.inPlaneCode[static_cast<std::size_t>(node - 1)],
                                                                model.bendingCode[static_cast<std::size_t>(node - 1)]);
      if (held[2] == 0) continue;
      if ((alongX && held[0] == 0) || (alongY && held[1] == 0)) return node;
    }
  }
  return 0;
}

// Names every in-plane mode.  On a slab held in-plane along its supported edges it is a mode of
// the slab's own stretching; otherwise the face slides over the supports, and the line says
// where to hold it.
void warnInPlaneModes(const records::OutputFile& report, const SlabModel& model, const band::BandMatrix& mass,
                      const std::vector<int>& free, const EigenSolution& s) {
  const std::vector<real> share = inPlaneShares(mass, free, s.modes);
  const int sliding = nodeSlidingOnItsSupport(model);
  for (std::size_t i = 0; i < share.size(); ++i) {
    if (share[i] <= kInPlaneShare) continue;
    const std::string head = report.fileName() + ": mode " + std::to_string(i + 1) + " (" +
                             shownReal(s.frequency[i]) + " Hz) is an in-plane mode: " +
                             records::shownInLayout(share[i], "(F5.3)") +
                             " of its kinetic energy lies in the in-plane displacements u, v; ";
    if (sliding == 0) {
      records::warn(head + "the slab is held in-plane along its supported edges, so this is a stretching "
                           "mode of the slab itself, not a bending mode");
    } else {
      records::warn(head + "the face slides over its supports (node " + std::to_string(sliding) +
                    " has its w held but not its in-plane displacement along the edge): hold the plate in-plane "
                    "along its edges (u along the edges parallel to X, v along those parallel to Y)");
    }
  }
}

}  // namespace

// The model needs at least one free degree and no more iteration vectors than free degrees:
// q vectors in fewer dimensions cannot stay independent.
void checkEquations(const records::InputFile& deck, const SlabModel& model, const std::vector<int>& free) {
  const long long n = static_cast<long long>(free.size());
  if (model.vectors > n) {
    records::rejectValue(deck, model.vectorsLine, "q (number of iteration vectors)", model.vectors,
                         "the number of free degrees, " + std::to_string(n));
  }
}

void runEigenAnalysis() {
  records::InputFile deck(2, "eigen-d.txt");
  records::OutputFile report(3, "eigen-r.txt", frame::OnFailure::keepWritten);
  writeHeading(report);

  SlabModel model;
  readSlabDeck(deck, model, [&](DeckBlock block) {
    if (block == DeckBlock::beams) writeInputList(report, model);
  });
  const std::vector<int> free = freeDegrees(model);
  checkEquations(deck, model, free);

  GlobalMatrices g = assembleAndCondense(model, free);
  const EigenSolution solution = iterate(deck, report, model, free, g);
  checkOutcome(report, model, solution);
  writeResults(report, model, free, solution);
  report.close();
  warnNegativeModes(report, solution);
  warnModeAccuracy(report, model, g.stiffness, g.mass, solution);
  warnInPlaneModes(report, model, g.mass, free, solution);
}

}  // namespace platemodes::inline FLOOR_REAL_SPACE
