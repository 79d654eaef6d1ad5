#include "spectra.hpp"

#include "fft.hpp"

namespace roomspl {

ElementSpectra elementSpectra(const PlateGrid& grid, const records::WorkHistories& accelerations) {
  const int samples = accelerations.stepCount;
  ElementSpectra spectra(grid.elements(), samples);
  for (int i = 1; i <= samples; ++i) {
    const float* step = accelerations.step(i);
    auto a = [step](int n) { return step[static_cast<std::size_t>(n - 1)]; };
    for (int e = 1; e <= grid.elements(); ++e) {
      const PlateGrid::Corners k = grid.corners(e);
      spectra.element(e)[static_cast<std::size_t>(i - 1)] = Complex{(a(k.a) + a(k.b) + a(k.c) + a(k.d)) / 4.0f, 0.0f};
    }
  }
  for (int e = 1; e <= grid.elements(); ++e) spectral::fft(spectra.element(e));
  return spectra;
}

}  // namespace roomspl
