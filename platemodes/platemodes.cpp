#include "platemodes.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "assembly.hpp"
#include "console.hpp"
#include "model.hpp"
#include "records.hpp"
#include "report.hpp"
#include "subspace.hpp"

namespace platemodes {

namespace {

std::string shownReal(float value) {
  std::string s = records::format("(E10.3)", value).front();
  s.erase(0, s.find_first_not_of(' '));
  return s;
}

// The model needs at least one free degree and no more iteration vectors than free degrees:
// q vectors in fewer dimensions cannot stay independent.
void checkEquations(const records::InputFile& deck, const SlabModel& model,
                    const std::vector<int>& free) {
  const long long n = static_cast<long long>(free.size());
  if (model.vectors > n) {
    records::rejectValue(deck, model.vectorsLine, "q (number of iteration vectors)", model.vectors,
                         "the number of free degrees, " + std::to_string(n));
  }
}

// U = the band factor of K; a pivot not above zero stops the run, naming its equation.
platecore::BandMatrix factorStiffness(const platecore::BandMatrix& k, const std::vector<int>& free,
                                      const records::InputFile& deck) {
  platecore::BandMatrix u = k;
  const int equation = platecore::bandFactor(u);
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
void warnNegativeModes(const EigenSolution& s) {
  for (std::size_t i = 1; i < s.lambda.size(); ++i) {
    if (s.lambda[i] < 0.0f) {
      std::printf("warning: mode %d has the negative eigenvalue %s; its frequency prints as asterisks\n",
                  static_cast<int>(i + 1), shownReal(s.lambda[i]).c_str());
    }
  }
}

}  // namespace

void runEigenAnalysis() {
  records::InputFile deck(2, "eigen-d.txt");
  records::OutputFile report(3, "eigen-r.txt");
  writeHeading(report);

  SlabModel model;
  readPlateRecords(deck, model);
  readSpacing(deck, model);
  readRemoval(deck, model);
  readSections(deck, model);
  readBeams(deck, model);
  fixRemovalNodes(model);
  writeInputList(report, model);
  readBoundaries(deck, model);
  readPoints(deck, model);
  const std::vector<int> free = freeDegrees(model);
  checkEquations(deck, model, free);

  GlobalMatrices g = assembleAndCondense(model, free);
  const platecore::BandMatrix u = factorStiffness(g.stiffness, free, deck);
  g.stiffness.indexNonzeros();  // the products leave out the zero entries of the band
  g.mass.indexNonzeros();
  records::Progress progress("platemodes", "iteration step", kLastStep + 1, records::Progress::Total::atMost);
  const EigenSolution solution =
      subspaceIteration(g.stiffness, g.mass, u, model.vectors, model.tol, report, progress.hook());
  progress.finish();
  checkOutcome(report, solution);
  writeResults(report, model, free, solution);
  warnNegativeModes(solution);
  report.close();
}

}  // namespace platemodes
