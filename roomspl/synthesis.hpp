// The sound pressure spectra at the calculation points, summed over the room modes and the
// plate elements.
#pragma once

#include "real.hpp"

#include <span>

#include "console.hpp"
#include "model.hpp"
#include "room_modes.hpp"

namespace roomspl::inline FLOOR_REAL_SPACE {

// threads = 0 lets the machine decide; the sums run at the vector width in force
// (floatmath::vectorBits); the result is the same for every count and width.
// elementsDone, when given, hears the number of elements summed so far, from the calling thread.
PressureSpectra synthesisePressure(const RoomModes& modes, const Room& room, const PlateGrid& grid,
                                   const ElementSpectra& spectra, std::span<const real> frequencies,
                                   int threads = 0, const records::ProgressHook& elementsDone = {});

}  // namespace roomspl::inline FLOOR_REAL_SPACE
