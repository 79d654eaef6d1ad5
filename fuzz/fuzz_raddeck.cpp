// The radiated power program on an arbitrary rad-d.txt and accwork0: the input up to its first
// NUL byte is the deck, the rest (if any) the work file.  Every pair either runs or stops with
// one diagnostic line.  The deck is first read alone; the whole program then runs when the
// mutual radiation of its elements over its spectrum lines takes a moment.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "panelpwl/deck.hpp"
#include "fuzz_support.hpp"
#include "panelpwl/panelpwl.hpp"

namespace {

constexpr long long kWorkLimit = 400'000;  // element pairs x spectrum lines

long long readAndMeasure() {
  long long work = 0;
  fuzzsupport::runBody([&work] {
    records::InputFile deck(2, "rad-d.txt");
    const panelpwl::RunDeck run = panelpwl::readDeck(deck);
    const long long elements = run.grid.elements();
    work = (elements * elements + elements * 12) * run.lineCount();
  });
  return work;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::enterWorkDirectory();
  fuzzsupport::writeDeckAndWork("rad-d.txt", data, size);
  if (readAndMeasure() <= kWorkLimit) fuzzsupport::runBody(panelpwl::run);
  return 0;
}
