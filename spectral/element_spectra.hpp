// The spectra of the elements of a plate grid from the histories of its nodes, as both sound
// programs form them.
#pragma once

#include "real.hpp"

#include <array>
#include <cstddef>

#include "complex.hpp"
#include "fft.hpp"
#include "plategrid.hpp"

namespace spectral::inline FLOOR_REAL_SPACE {

// The transform of each element's corner-mean series: at every step the mean of the values at
// the element's four corners, (a + b + c + d) / 4 in the order of PlateGrid::corners,
// transformed forwards and scaled by 1/N through fftSeries.  stepValues(i) points at the node
// values of step i = 1..samples (node n at [n - 1]), samples a power of two; take(s, k, line)
// receives line k (from 0) of element s + 1, the elements in increasing order and the lines of
// each in increasing order.
template <class StepValues, class Take>
void cornerMeanSpectra(const plategrid::PlateGrid& grid, int samples, const StepValues& stepValues, const Take& take) {
  const auto mean = [&](int s, int i) {  // element s + 1 at step i + 1
    const real* v = stepValues(i + 1);
    const std::array<int, 4> k = grid.corners(s + 1);
    auto at = [v](int n) { return v[static_cast<std::size_t>(n - 1)]; };
    return (at(k[0]) + at(k[1]) + at(k[2]) + at(k[3])) / 4.0_r;
  };
  fftSeries(grid.elements(), samples, mean, take);
}

}  // namespace spectral::inline FLOOR_REAL_SPACE
