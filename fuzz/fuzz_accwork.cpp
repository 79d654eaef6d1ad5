// The work file reader on arbitrary bytes: every record either reads into the node values or
// ends the run with a diagnostic.  The first byte picks the reader's node count.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "accwork.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::enterWorkDirectory();
  const std::size_t nodes = size == 0 ? 1 : 1 + data[0] * 10u;
  fuzzsupport::writeInput(records::kWorkFileName, data, size);
  fuzzsupport::runBody([nodes] {
    records::InputFile work(records::kWorkFileUnitReader, records::kWorkFileName);
    std::vector<float> values(nodes);
    for (int step = 0; step < 64; ++step) records::readWorkRecord(work, values);
  });
  return 0;
}
