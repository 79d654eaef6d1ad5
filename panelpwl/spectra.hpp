// Element velocity spectra and the plate-mean square spectrum.
#pragma once

#include "real.hpp"

#include <cstddef>
#include <span>
#include <vector>

#include "complex.hpp"
#include "fft.hpp"
#include "accwork.hpp"
#include "plategrid.hpp"
#include "records.hpp"

namespace panelpwl::inline FLOOR_REAL_SPACE {

using plategrid::PlateGrid;
using spectral::Complex;

// V(e, j) for the lines j = 1..NF that the radiation model uses, stored line by line so that
// one line of every element is contiguous: V(e, j) at [(j−1)·NELEM + (e−1)].  Q(j) for every
// transform line j = 1..N at [j−1].
struct ElementSpectra {
  int elementCount = 0;
  int lineCount = 0;  // NF
  std::vector<Complex> values;
  std::vector<real> q;

  std::span<const Complex> line(int j) const {
    return {values.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(elementCount),
            static_cast<std::size_t>(elementCount)};
  }
};

// Node velocities (m/s) of every time step, as accwork0 holds them for panelpwl.
using VelocityHistories = records::WorkHistoriesOf<real>;

// Every element gets the unit spectrum (1, 0) on every line; Q stays zero.
ElementSpectra unitSpectra(const PlateGrid& grid, int sampleCount, int lineCount);

// Each element's mean corner velocity series is transformed (forwards, scaled by 1/N); Q(j)
// sums |V(e, j)|²·DX(e)·DY(e) over the elements, divided by PLX and then by PLY.
ElementSpectra spectraFromHistories(const PlateGrid& grid, const VelocityHistories& histories,
                                    int lineCount, real plx, real ply);

}  // namespace panelpwl::inline FLOOR_REAL_SPACE
