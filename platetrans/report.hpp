// The result report respn-r.txt of platetrans: heading, input data list, the echo of the
// boundary records and the result tables.  Each caption stands below its table.
#pragma once

#include "real.hpp"

#include <array>
#include <vector>

#include "model.hpp"
#include "records.hpp"
#include "statistics.hpp"

namespace platetrans::inline FLOOR_REAL_SPACE {

using Title = std::array<records::Text<5>, 12>;

void writeHeading(records::OutputFile& report);

// The input data list: lower slab, upper slab when present, calculation.
void writeInputDataList(records::OutputFile& report, const Title& title, const TwoSlabModel& model,
                        real pitchMs, int steps);

// Echo of the boundary records.
void writeBoundaryHeading(records::OutputFile& report, bool upperSlab);
void writeInPlaneHeading(records::OutputFile& report);
void writeBendingHeading(records::OutputFile& report);
void writeRangeEcho(records::OutputFile& report, const records::Text<5>& label, int first, int steps,
                    int last, int code);
void writeNodeListEcho(records::OutputFile& report, const records::Text<5>& label,
                       const std::array<int, 5>& nodes, int code);

// One value per lower node, rows from the largest y down, X across; values index node - 1.
void writeDistributionGrid(records::OutputFile& report, const std::vector<real>& values, int nx, int ny);

void writeResultTables(records::OutputFile& report, const ResultTables& r, int nx, int ny);

}  // namespace platetrans::inline FLOOR_REAL_SPACE
