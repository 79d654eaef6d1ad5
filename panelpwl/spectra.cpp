/*
 * Builds the element velocity spectra that the radiation model reads, either as a constant unit
 * spectrum or by transforming node velocity histories. Both ways start from the same zero-filled
 * storage, which fixes the layout; the history way then fills it through a callback, one element
 * and line at a time.
 */
#include "spectra.hpp"

#include "accwork.hpp"
#include "element_spectra.hpp"

namespace panelpwl::inline FLOOR_REAL_SPACE {

namespace {

// The two arrays differ in length: values covers only the lines kept, q one entry per sample. The
// factors are widened before the product so that it is not formed in int.
ElementSpectra sizedSpectra(int elementCount, int sampleCount, int lineCount) {
  ElementSpectra spectra;
  spectra.elementCount = elementCount;
  spectra.lineCount = lineCount;
  spectra.values.assign(static_cast<std::size_t>(elementCount) * static_cast<std::size_t>(lineCount),
                        Complex{});
  spectra.q.assign(static_cast<std::size_t>(sampleCount), 0.0_r);
  return spectra;
}

}  // namespace

ElementSpectra unitSpectra(const PlateGrid& grid, int sampleCount, int lineCount) {
  ElementSpectra spectra = sizedSpectra(grid.elements(), sampleCount, lineCount);
  spectra.values.assign(spectra.values.size(), Complex{1.0_r, 0.0_r});
  return spectra;
}

ElementSpectra spectraFromHistories(const PlateGrid& grid, const VelocityHistories& histories,
                                    int lineCount, real plx, real ply) {
  const int elements = grid.elements();
  const int steps = histories.stepCount;
  ElementSpectra spectra = sizedSpectra(elements, steps, lineCount);
  // The elements join q in increasing order, each with its lines in increasing order.
  const auto stepValues = [&](int i) { return histories.step(i); };
  // Both s and k count from 0. With 100 elements, element s = 4 on line k = 2 lands in slot 2·100
  // + 4 = 204.
  spectral::cornerMeanSpectra(grid, steps, stepValues, [&](int s, int k, Complex value) {
    const real dx = grid.dx[static_cast<std::size_t>(s)];
    const real dy = grid.dy[static_cast<std::size_t>(s)];
    // Every transform line enters q, also those beyond lineCount whose values are dropped below.
    // The sum depends on the order of the calls in its last digits.
    spectra.q[static_cast<std::size_t>(k)] += ((value.re * value.re + value.im * value.im) * dx) * dy;
    if (k < lineCount) spectra.values[static_cast<std::size_t>(k) * static_cast<std::size_t>(elements) + static_cast<std::size_t>(s)] = value;
  });
  // Turns the area-weighted sums into plate means; this must wait until all elements have been
  // added.
  for (real& q : spectra.q) q = q / plx / ply;
  return spectra;
}

}  // namespace panelpwl::inline FLOOR_REAL_SPACE
