#include "spectra.hpp"

#include "fft.hpp"

namespace roomspl {

ElementSpectra elementSpectra(const PlateGrid& grid, const records::WorkHistories& accelerations) {
  const int samples = accelerations.stepCount;
  ElementSpectra spectra(grid.elements(), samples);
  const auto mean = [&](int s, int i) {  // element s + 1 at step i + 1
    const float* step = accelerations.step(i + 1);
    auto a = [step](int n) { return step[static_cast<std::size_t>(n - 1)]; };
    const std::array<int, 4> k = grid.corners(s + 1);
    return (a(k[0]) + a(k[1]) + a(k[2]) + a(k[3])) / 4.0f;
  };
  spectral::fftSeries(grid.elements(), samples, mean, [&](int s, int k, Complex line) {
    spectra.element(s + 1)[static_cast<std::size_t>(k)] = line;
  });
  return spectra;
}

}  // namespace roomspl
