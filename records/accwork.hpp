// The work file accwork0 that links platetrans to the two sound programs: one record per time
// step, layout (2501E10.3), the transverse response of every node of the output region in
// node order (Y fastest).  Neither grid nor time step is stored: each reader's deck repeats them.
#pragma once

#include <span>

#include "records.hpp"

namespace records {

inline constexpr int kWorkFileUnitWriter = 9;
inline constexpr int kWorkFileUnitReader = 4;
inline constexpr int kWorkRecordCapacity = 2501;  // values on one record
inline constexpr const char* kWorkFileName = "accwork0";

// Writes one step: all values on one record, ten columns each.
inline void writeWorkRecord(OutputFile& file, std::span<const float> values) {
  file.write("(2501E10.3)", values);
}

// Reads one step into values (its size is the reader's node count); values missing from a
// short record read as 0, values beyond it are skipped with the rest of the record.
inline void readWorkRecord(InputFile& file, std::span<float> values) {
  file.read("(2501E10.3)", values);
}

}  // namespace records
