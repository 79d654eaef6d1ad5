// The reading steps of sound-d.txt, record by record in the order of a run.
#pragma once

#include "model.hpp"
#include "records.hpp"

namespace roomspl {

RunControl readRunControl(records::InputFile& deck);
Room readRoom(records::InputFile& deck, const RunControl& run);
PlateGrid readPlateGrid(records::InputFile& deck, const RunControl& run);
RoomInput readRoomInput(records::InputFile& deck, const Room& room);

}  // namespace roomspl
