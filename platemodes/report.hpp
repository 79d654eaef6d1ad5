// The records of eigen-r.txt: the heading, the input data list, and the results (frequency
// list and table, and for every mode its table of nodal values and its map of normalised
// transverse displacement).  The progress lines of the iteration are written by it.
#pragma once

#include <span>
#include <utility>

#include "console.hpp"
#include "model.hpp"
#include "real.hpp"
#include "records.hpp"
#include "subspace.hpp"

namespace platemodes::inline FLOOR_REAL_SPACE {

void writeHeading(records::OutputFile& report);

// The iteration's records in the report as it goes: for every step its non-convergence
// record when the rotations met their limit, its step and rotation count, and its
// eigenvalues; the breakdown and non-convergence records.  stepDone, when given, hears the
// number of steps made after each step (the progress line).
class ReportObserver : public IterationObserver {
 public:
  explicit ReportObserver(records::OutputFile& report, records::ProgressHook stepDone = {})
      : report_(report), stepDone_(std::move(stepDone)) {}
  void stepSolved(int step, const ProjectedSolution& solution) override;
  void massBreakdown(int step, int vector) override;
  void stepsExhausted() override;

 private:
  records::OutputFile& report_;
  records::ProgressHook stepDone_;
};
void writeInputList(records::OutputFile& report, const SlabModel& model);

// The result tables of a solution that reached its frequencies.  A mode whose transverse
// displacement is zero at every node has no largest value to scale its map by: its map then
// shows 0.00 at every node.
void writeResults(records::OutputFile& report, const SlabModel& model,
                  std::span<const int> freeDegrees, const EigenSolution& solution);

}  // namespace platemodes::inline FLOOR_REAL_SPACE
