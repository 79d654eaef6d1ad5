// The records of sound-r.txt.
#pragma once

#include "real.hpp"

#include "model.hpp"
#include "records.hpp"

namespace roomspl::inline FLOOR_REAL_SPACE {

// Takes no room input, because a room run calls it before reading that.
void writeVibrationPart(records::OutputFile& report, const RunControl& run, const BandLevels& levels);
// Rows of levels must follow the order of input.points.
void writeRoomPart(records::OutputFile& report, const RunControl& run, const Room& room,
                   const RoomInput& input, const RoomModes& modes, const BandLevels& levels);

}  // namespace roomspl::inline FLOOR_REAL_SPACE
