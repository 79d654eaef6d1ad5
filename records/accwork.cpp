#include "accwork.hpp"

#include "deckcheck.hpp"

namespace records {

WorkHistories readWorkHistories(InputFile& work, std::string_view deckName, std::string_view program,
                                int stepCount, int nodeCount) {
  WorkHistories histories;
  histories.stepCount = stepCount;
  histories.nodeCount = nodeCount;
  const auto nodes = static_cast<std::size_t>(nodeCount);
  histories.values.assign(static_cast<std::size_t>(stepCount) * nodes, 0.0f);
  // A field beyond the reals is named by its record and node value (records::InputFile).
  work.nameFieldsAsNodeValues();
  bool warned = false;
  for (int i = 1; i <= stepCount; ++i) {
    // A work file written for another region or grid shows itself by the length of its
    // records: said once, on standard error, so that standard output and the reports stay.
    if (!warned) warned = warnWorkRecordLength(work, deckName, program, i, work.peekRecord(), nodes);
    readWorkRecord(work, std::span<float>(histories.values.data() + static_cast<std::size_t>(i - 1) * nodes, nodes));
  }
  return histories;
}

}  // namespace records
