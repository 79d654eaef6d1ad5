// Octave band levels of the element vibrations and of the room pressures.
#pragma once

#include "real.hpp"

#include <span>
#include <string_view>

#include "model.hpp"

namespace roomspl::inline FLOOR_REAL_SPACE {

real bandWeight(int band, real f);
real bandLevel(real energy, real reference);

// Throws records::RunError (records::rejectNonFinite) for the first level or total that is
// infinite or not a number: "sound-r.txt: the <quantity> <per> <k> in the <fc> Hz band is not
// finite (inf): <cause>", e.g. quantity "vibration level", per "of element".
void requireFiniteLevels(const BandLevels& levels, std::string_view quantity, std::string_view per,
                         std::string_view cause);

// The levels of every element (point) and band and their totals; each stops the run by
// requireFiniteLevels when one of them is not finite.
BandLevels vibrationLevels(const ElementSpectra& spectra, std::span<const real> frequencies,
                           const PlateGrid& grid);
BandLevels pressureLevels(const PressureSpectra& pressure, std::span<const real> frequencies);

}  // namespace roomspl::inline FLOOR_REAL_SPACE
