// The reading steps of sound-d.txt, record by record in the order of a run.
#pragma once

#include "real.hpp"

#include "model.hpp"
#include "records.hpp"

namespace roomspl::inline FLOOR_REAL_SPACE {

RunControl readRunControl(records::InputFile& deck);
Room readRoom(records::InputFile& deck, const RunControl& run);
PlateGrid readPlateGrid(records::InputFile& deck, const RunControl& run);
RoomInput readRoomInput(records::InputFile& deck, const Room& room);

}  // namespace roomspl::inline FLOOR_REAL_SPACE
