/*
 * Passes the node histories step by step to the corner-mean transform and stores the lines it
 * hands back.
 */
#include "spectra.hpp"

#include "element_spectra.hpp"

namespace roomspl::inline FLOOR_REAL_SPACE {

ElementSpectra elementSpectra(const PlateGrid& grid, const records::WorkHistoriesOf<real>& accelerations) {
  const int samples = accelerations.stepCount;
  ElementSpectra spectra(grid.elements(), samples);
  // The callback's s counts elements from 0, element() from 1.
  spectral::cornerMeanSpectra(
      grid, samples, [&](int i) { return accelerations.step(i); },
      [&](int s, int k, Complex line) { spectra.element(s + 1)[static_cast<std::size_t>(k)] = line; });
  return spectra;
}

}  // namespace roomspl::inline FLOOR_REAL_SPACE
