// The transient program on an arbitrary respn-d.txt: every deck either runs or stops with one
// diagnostic line.  The deck is first read through the reading steps alone (the echo goes to a
// scratch report); the whole program then runs on it when reading stopped with a diagnostic
// (it stops at the same record, before any computation) or when the model and its step count
// are small enough for the integration to take a moment.
#include <cstddef>
#include <cstdint>

#include "platetrans/deck.hpp"
#include "fuzz_support.hpp"
#include "platetrans/run.hpp"

namespace {

// The factor (equations x band width squared) and every step's solution and band products
// (some ten equations x band width each).
constexpr long long kWorkLimit = 4'000'000;

long long readAndMeasure() {
  long long work = 0;
  fuzzsupport::runBody([&work] {
    records::InputFile deck(2, "respn-d.txt");
    records::OutputFile echo(3, "echo-r.txt");
    platetrans::Study study;
    platetrans::DeckReader reader(deck, echo, study);
    platetrans::readStudy(reader);
    const long long equations = static_cast<long long>(study.model.equations.solved.size());
    const long long band = study.model.bandWidth;
    const long long steps = study.time.steps < 0 ? 0 : study.time.steps;
    work = equations * band * (band + 10 * steps);
  });
  return work;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::enterWorkDirectory();
  fuzzsupport::writeInput("respn-d.txt", data, size);
  if (readAndMeasure() <= kWorkLimit) fuzzsupport::runBody(platetrans::runPlatetrans);
  return 0;
}
