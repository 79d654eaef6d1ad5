#include "platemodes.hpp"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "assembly.hpp"
#include "console.hpp"
#include "deckcheck.hpp"
#include "model.hpp"
#include "records.hpp"
#include "report.hpp"
#include "subspace.hpp"

namespace platemodes {

namespace {

std::string shownReal(float value) { return records::shownInLayout(value); }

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

// The products leave out the zero entries of the band: the lists of both matrices, formed
// side by side.
void indexNonzeros(GlobalMatrices& g) {
  sideBySide([&g] { g.stiffness.indexNonzeros(); }, [&g] { g.mass.indexNonzeros(); });
}

// Stops the run after an eigen solution that has no results to print.
void checkOutcome(records::OutputFile& report, const EigenSolution& s) {
  using Outcome = EigenSolution::Outcome;
  if (s.outcome == Outcome::NegativeFirst) {
    report.close();
    throw records::RunError(report.fileName() + ": the lowest eigenvalue of step " +
                            std::to_string(s.step) + " is negative (" + shownReal(s.lambda[0]) +
                            "): the model is not held against rigid motion; no results written");
  }
  if (s.outcome == Outcome::NotANumber) {
    report.close();
    throw records::RunError(report.fileName() + ": the eigenvalues of step " + std::to_string(s.step) +
                            " are no numbers (the solution overflowed): hold the plate against "
                            "rigid motion; no results written");
  }
  if (s.outcome == Outcome::MassBreakdown) {
    report.close();
    throw records::RunError(
        report.fileName() + ": the projected mass matrix of step " + std::to_string(s.step) +
        " lost positive definiteness at vector " + std::to_string(s.breakdownVector) +
        "; change the number of iteration vectors q (fewer is not always better), or hold the plate "
        "against rigid motion; no results written");
  }
}

// A negative eigenvalue above the first prints its frequency as asterisks; say which.
void warnNegativeModes(const records::OutputFile& report, const EigenSolution& s) {
  for (std::size_t i = 1; i < s.lambda.size(); ++i) {
    if (s.lambda[i] < 0.0f) {
      records::warn(report.fileName() + ": mode " + std::to_string(i + 1) + " has the negative eigenvalue " +
                    shownReal(s.lambda[i]) + "; its frequency prints as asterisks");
    }
  }
}

// The iteration stops when the projected eigenvectors are near the unit vectors; the highest
// vectors converge last, and their eigenvalues may still move.  Name every mode whose
// eigenvalue changed in the last step by more than the tolerance, relative to its value.
void warnUnconvergedModes(const records::OutputFile& report, const SlabModel& model, const EigenSolution& s) {
  if (s.previousLambda.size() != s.lambda.size()) return;
  for (std::size_t i = 0; i < s.lambda.size(); ++i) {
    const float change = std::fabs(s.lambda[i] - s.previousLambda[i]);
    if (change > model.tol * std::fabs(s.lambda[i])) {
      records::warn(report.fileName() + ": mode " + std::to_string(i + 1) + " (" +
                    shownReal(s.frequency[i]) + " Hz) is not converged: its eigenvalue changed by " +
                    shownReal(change / std::fabs(s.lambda[i])) + " of its value in the last step, more than the "
                    "tolerance " + shownReal(model.tol) +
                    "; ask for more iteration vectors q (about twice the modes needed, or modes + 8)");
    }
  }
}

// A mode whose transverse displacement is negligible against its in-plane displacement is a
// sliding of the face, not a bending mode: the plate is not held in-plane along its edges.
void warnInPlaneModes(const records::OutputFile& report, const std::vector<int>& free, const EigenSolution& s) {
  const band::VectorBlock& x = s.modes;
  for (int j = 1; j <= x.cols; ++j) {
    const float* mode = x.column(j);
    float w = 0.0f;
    float uv = 0.0f;
    for (int r = 0; r < x.rows && static_cast<std::size_t>(r) < free.size(); ++r) {
      const int component = (free[static_cast<std::size_t>(r)] - 1) % 5;  // 0 u, 1 v, 2 w
      const float a = std::fabs(mode[r]);
      if (component == 2 && a > w) w = a;
      if (component < 2 && a > uv) uv = a;
    }
    if (uv > 0.0f && w < 1.0e-3f * uv) {
      records::warn(report.fileName() + ": mode " + std::to_string(j) + " (" +
                    shownReal(s.frequency[static_cast<std::size_t>(j - 1)]) +
                    " Hz) is an in-plane mode: its largest transverse displacement is below 1e-3 of its largest "
                    "in-plane displacement; hold the plate in-plane along its edges (u along the edges parallel "
                    "to X, v along those parallel to Y)");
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
  const band::BandMatrix u = factorStiffness(g.stiffness, free, deck);
  indexNonzeros(g);
  records::Progress progress("platemodes", "iteration step", kLastStep + 1, records::Progress::Total::atMost);
  ReportObserver observer(report, progress.hook());
  const EigenSolution solution = subspaceIteration(g.stiffness, g.mass, u, model.vectors, model.tol, observer);
  progress.finish();
  checkOutcome(report, solution);
  writeResults(report, model, free, solution);
  report.close();
  warnNegativeModes(report, solution);
  warnUnconvergedModes(report, model, solution);
  warnInPlaneModes(report, free, solution);
}

}  // namespace platemodes
