// The element spectra of roomspl, from the node accelerations of accwork0.
#pragma once

#include "real.hpp"

#include "accwork.hpp"
#include "model.hpp"

namespace roomspl::inline FLOOR_REAL_SPACE {

// The transformed element spectra of the node accelerations of accwork0: each element's
// series is the mean of its four corners, (a + b + c + d) / 4 at every step, transformed
// forwards and scaled by 1/N.
ElementSpectra elementSpectra(const PlateGrid& grid, const records::WorkHistoriesOf<real>& accelerations);

}  // namespace roomspl::inline FLOOR_REAL_SPACE
