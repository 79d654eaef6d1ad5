// The eigenvalue program on an arbitrary eigen-d.txt: every deck either runs or stops with one
// diagnostic line.  The deck is first read through the reading steps alone; the whole program
// then runs on it when reading stopped with a diagnostic (it stops at the same record, before
// any computation) or when the model is small enough for the eigen solution to take a moment.
// Larger valid decks are only read: their computation is the benchmarks' business.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "platemodes/model.hpp"
#include "platemodes/platemodes.hpp"

namespace {

// The factor (degrees x band width squared) and fifty iteration steps of band products and
// solutions with every vector (a few degrees x band width x vectors each).
constexpr long long kWorkLimit = 4'000'000;

long long readAndMeasure() {
  long long work = 0;
  fuzzsupport::runBody([&work] {
    records::InputFile deck(2, "eigen-d.txt");
    platemodes::SlabModel model;
    platemodes::readPlateRecords(deck, model);
    platemodes::readSpacing(deck, model);
    platemodes::readRemoval(deck, model);
    platemodes::readSections(deck, model);
    platemodes::readBeams(deck, model);
    platemodes::fixRemovalNodes(model);
    platemodes::readBoundaries(deck, model);
    platemodes::readPoints(deck, model);
    const long long free = static_cast<long long>(platemodes::freeDegrees(model).size());
    work = free * model.bandWidth * (model.bandWidth + 200LL * model.vectors);
  });
  return work;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::enterWorkDirectory();
  fuzzsupport::writeInput("eigen-d.txt", data, size);
  if (readAndMeasure() <= kWorkLimit) fuzzsupport::runBody(platemodes::runEigenAnalysis);
  return 0;
}
