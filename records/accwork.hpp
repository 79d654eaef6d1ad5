// The work file accwork0 that links platetrans to the two sound programs: one record per time
// step, layout (2501E10.3), the transverse response of every node of the output region in
// node order (Y fastest).  Neither grid nor time step is stored: each reader's deck repeats them.
#pragma once

#include <concepts>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records.hpp"

namespace records {

inline constexpr int kWorkFileUnitWriter = 9;
inline constexpr int kWorkFileUnitReader = 4;
inline constexpr int kWorkRecordCapacity = 2501;  // values on one record
inline constexpr const char* kWorkFileName = "accwork0";

// The hint after "file not found, unit 4, file accwork0" for a reader that expects the
// quantity of `workFileMode` (1 accelerations, roomspl; 2 velocities, panelpwl) at `steps`
// time samples.
inline std::string workFileHint(int workFileMode, int steps) {
  return "run platetrans first, with work-file mode " + std::to_string(workFileMode) + " and at least " +
         std::to_string(steps) + " steps";
}

// Writes one step: all values on one record, ten columns each (floats or doubles: the record
// is the same text in both precisions).
inline void writeWorkRecord(OutputFile& file, std::span<const float> values) { file.write("(2501E10.3)", values); }
inline void writeWorkRecord(OutputFile& file, std::span<const double> values) { file.write("(2501E10.3)", values); }

// Reads one step into values (its size is the reader's node count); values missing from a
// short record read as 0, values beyond it are skipped with the rest of the record.  Each value
// is the correctly rounded float or double of its text.
template <std::floating_point Real>
void readWorkRecordOf(InputFile& file, std::span<Real> values) {
  if (values.size() <= static_cast<std::size_t>(kWorkRecordCapacity) && file.readPlainExponents(values)) return;
  file.read("(2501E10.3)", values);
}
inline void readWorkRecord(InputFile& file, std::span<float> values) { readWorkRecordOf(file, values); }
inline void readWorkRecord(InputFile& file, std::span<double> values) { readWorkRecordOf(file, values); }

// The histories a sound program reads: step i (1..stepCount) holds the nodeCount node values
// at values[(i - 1)·nodeCount .. i·nodeCount - 1], in node order.
template <std::floating_point Real = float>
struct WorkHistoriesOf {
  int stepCount = 0;
  int nodeCount = 0;
  std::vector<Real> values;
  const Real* step(int i) const { return values.data() + static_cast<std::size_t>(i - 1) * nodeCount; }
};
using WorkHistories = WorkHistoriesOf<float>;

// Reads stepCount records of the work file `work`, each holding the nodeCount values of the
// grid of the reader's deck `deckName` (program `program`).  A record shorter or longer than the
// grid (a work file written for another region) is warned of once, on the first record that
// shows it; missing values read as 0 and values beyond the grid are skipped.  Every value read
// is finite: a field beyond the largest real stops the read with one line naming the record
// and the node value, "accwork0, record 3, node value 18 (columns 171-180): value 0.400E+39
// is out of range, limit 3.4028235e+38 (the largest 32-bit real)".
template <std::floating_point Real = float>
WorkHistoriesOf<Real> readWorkHistories(InputFile& work, std::string_view deckName, std::string_view program,
                                        int stepCount, int nodeCount);

// True when a work record, as read by (2501E10.3), ends before the field of its last wanted
// value begins: the values from there on are missing and read as 0.  Fields are ten columns,
// and a comma ends a field early, as on every numeric read.
inline bool workRecordIsShort(std::string_view record, std::size_t wanted) {
  std::size_t position = 0;
  for (std::size_t k = 0; k < wanted; ++k) {
    if (position >= record.size()) return true;
    const std::string_view field = record.substr(position, 10);
    const std::size_t comma = field.find(',');
    position += comma == std::string_view::npos ? 10 : comma + 1;
  }
  return false;
}

}  // namespace records
