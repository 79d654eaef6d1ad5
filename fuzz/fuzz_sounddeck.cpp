// The room sound program on an arbitrary sound-d.txt and accwork0: the input up to its first
// NUL byte is the deck, the rest (if any) the work file.  Every pair either runs or stops with
// one diagnostic line.  The deck is first read alone; the whole program then runs when the
// work it asks for (element spectra, room modes and their synthesis) takes a moment.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "roomspl/roomspl.hpp"

namespace {

constexpr long long kWorkLimit = 4'000'000;

long long readAndMeasure() {
  long long work = 0;
  fuzzsupport::runBody([&work] {
    records::InputFile deck(2, "sound-d.txt");
    const roomspl::RunControl run = roomspl::readRunControl(deck);
    const roomspl::Room room = roomspl::readRoom(deck, run);
    const roomspl::PlateGrid grid = roomspl::readPlateGrid(deck, run);
    const long long elements = grid.elements();
    work = elements * run.samples * 12;  // element histories and their transforms
    if (run.roomPart()) {
      const roomspl::RoomInput input = roomspl::readRoomInput(deck, room);
      const long long slots = input.modeSlots();
      work += slots * 200 + slots * (elements + static_cast<long long>(input.points.size())) * run.lines;
    }
  });
  return work;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::enterWorkDirectory();
  fuzzsupport::writeDeckAndWork("sound-d.txt", data, size);
  if (readAndMeasure() <= kWorkLimit) fuzzsupport::runBody(roomspl::runRoomSound);
  return 0;
}
