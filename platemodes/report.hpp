// The records of eigen-r.txt: the heading, the input data list, and the results (frequency
// list and table, and for every mode its table of nodal values and its map of normalised
// transverse displacement).  The progress lines of the iteration are written by it.
#pragma once

#include <span>

#include "model.hpp"
#include "records.hpp"
#include "subspace.hpp"

namespace platemodes {

void writeHeading(records::OutputFile& report);
void writeInputList(records::OutputFile& report, const SlabModel& model);

// The result tables of a solution that reached its frequencies.  A mode whose transverse
// displacement is zero at every node has no largest value to scale its map by: its map then
// shows 0.00 at every node.
void writeResults(records::OutputFile& report, const SlabModel& model,
                  std::span<const int> freeDegrees, const EigenSolution& solution);

}  // namespace platemodes
