#include "spectra.hpp"

#include <algorithm>
#include <vector>

#include "fft.hpp"

namespace roomspl {

ElementSpectra elementSpectra(const PlateGrid& grid, const records::WorkHistories& accelerations) {
  const int samples = accelerations.stepCount;
  const int elements = grid.elements();
  ElementSpectra spectra(elements, samples);
  // kFftLanes elements at a time, their series side by side; the lanes a last, shorter group
  // leaves unused hold zeros and are not kept.
  constexpr int kLanes = spectral::kFftLanes;
  const auto lanes = static_cast<std::size_t>(kLanes);
  std::vector<float> re(static_cast<std::size_t>(samples) * lanes), im(re.size());
  for (int first = 1; first <= elements; first += kLanes) {
    const int count = std::min(kLanes, elements - first + 1);
    std::fill(re.begin(), re.end(), 0.0f);
    std::fill(im.begin(), im.end(), 0.0f);
    for (int i = 1; i <= samples; ++i) {
      const float* step = accelerations.step(i);
      auto a = [step](int n) { return step[static_cast<std::size_t>(n - 1)]; };
      float* row = re.data() + static_cast<std::size_t>(i - 1) * lanes;
      for (int l = 0; l < count; ++l) {
        const PlateGrid::Corners k = grid.corners(first + l);
        row[l] = (a(k.a) + a(k.b) + a(k.c) + a(k.d)) / 4.0f;
      }
    }
    spectral::fftLanes(re, im);
    for (int l = 0; l < count; ++l) {
      const std::span<Complex> out = spectra.element(first + l);
      for (std::size_t k = 0; k < out.size(); ++k) out[k] = Complex{re[k * lanes + static_cast<std::size_t>(l)], im[k * lanes + static_cast<std::size_t>(l)]};
    }
  }
  return spectra;
}

}  // namespace roomspl
