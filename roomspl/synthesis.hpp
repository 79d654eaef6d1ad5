// The sound pressure spectra at the calculation points, summed over the room modes and the
// plate elements.
#pragma once

#include "real.hpp"

#include <span>

#include "console.hpp"
#include "model.hpp"
#include "room_modes.hpp"

namespace roomspl::inline FLOOR_REAL_SPACE {

// The kernel the sums run on: the 512-bit one whose sums stay in registers, where the processor
// has it (automatic), or one chosen by a test that compares them; lanes is the kernel built for
// every vector unit, whose build for this processor is chosen when the program starts.  Every
// kernel gives the same bits.
enum class SynthesisWidth { automatic, bits512, lanes };

// Whether this processor runs the sums at `width`.
bool synthesisWidthAvailable(SynthesisWidth width);

// threads = 0 lets the machine decide; the result is the same for every count and width.
// elementsDone, when given, hears the number of elements summed so far, from the calling thread.
PressureSpectra synthesisePressure(const RoomModes& modes, const Room& room, const PlateGrid& grid,
                                   const ElementSpectra& spectra, std::span<const real> frequencies,
                                   int threads = 0, const records::ProgressHook& elementsDone = {},
                                   SynthesisWidth width = SynthesisWidth::automatic);

}  // namespace roomspl::inline FLOOR_REAL_SPACE
