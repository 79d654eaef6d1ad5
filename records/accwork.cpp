#include "accwork.hpp"

#include "deckcheck.hpp"

namespace records {

template <std::floating_point Real>
WorkHistoriesOf<Real> readWorkHistories(InputFile& work, std::string_view deckName, std::string_view program,
                                        int stepCount, int nodeCount) {
  WorkHistoriesOf<Real> histories;
  histories.stepCount = stepCount;
  histories.nodeCount = nodeCount;
  const auto nodes = static_cast<std::size_t>(nodeCount);
  histories.values.assign(static_cast<std::size_t>(stepCount) * nodes, Real(0));
  // A field beyond the reals is named by its record and node value (records::InputFile).
  work.nameFieldsAsNodeValues();
  bool warned = false;
  for (int i = 1; i <= stepCount; ++i) {
    // A work file written for another region or grid shows itself by the length of its
    // records: said once, on standard error, so that standard output and the reports stay.
    if (!warned) warned = warnWorkRecordLength(work, deckName, program, i, work.peekRecord(), nodes);
    readWorkRecord(work, std::span<Real>(histories.values.data() + static_cast<std::size_t>(i - 1) * nodes, nodes));
  }
  return histories;
}

template WorkHistoriesOf<float> readWorkHistories<float>(InputFile&, std::string_view, std::string_view, int, int);
template WorkHistoriesOf<double> readWorkHistories<double>(InputFile&, std::string_view, std::string_view, int, int);

}  // namespace records
