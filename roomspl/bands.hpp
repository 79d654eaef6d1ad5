// Octave band levels of the element vibrations and of the room pressures.
#pragma once

#include <span>

#include "model.hpp"

namespace roomspl {

float bandWeight(int band, float f);
float bandLevel(float energy, float reference);
BandLevels vibrationLevels(const ElementSpectra& spectra, std::span<const float> frequencies,
                           const PlateGrid& grid);
BandLevels pressureLevels(const PressureSpectra& pressure, std::span<const float> frequencies);

}  // namespace roomspl
