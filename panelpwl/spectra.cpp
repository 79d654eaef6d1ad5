#include "spectra.hpp"

#include <algorithm>
#include <vector>

#include "accwork.hpp"
#include "fft.hpp"

namespace panelpwl {

namespace {

std::size_t at(int number) { return static_cast<std::size_t>(number - 1); }

ElementSpectra sizedSpectra(int elementCount, int sampleCount, int lineCount) {
  ElementSpectra spectra;
  spectra.elementCount = elementCount;
  spectra.lineCount = lineCount;
  spectra.values.assign(static_cast<std::size_t>(elementCount) * static_cast<std::size_t>(lineCount),
                        Complex{});
  spectra.q.assign(static_cast<std::size_t>(sampleCount), 0.0f);
  return spectra;
}

}  // namespace

ElementSpectra unitSpectra(const PlateGrid& grid, int sampleCount, int lineCount) {
  ElementSpectra spectra = sizedSpectra(grid.elementCount(), sampleCount, lineCount);
  spectra.values.assign(spectra.values.size(), Complex{1.0f, 0.0f});
  return spectra;
}

ElementSpectra spectraFromHistories(const PlateGrid& grid, const VelocityHistories& histories,
                                    int lineCount, float plx, float ply) {
  const int elements = grid.elementCount();
  const int steps = histories.stepCount;
  const auto nodes = static_cast<std::size_t>(histories.nodeCount);
  ElementSpectra spectra = sizedSpectra(elements, steps, lineCount);
  // kFftLanes elements at a time, their series side by side; the lanes a last, shorter group
  // leaves unused hold zeros and are not kept.  The elements join q in increasing order.
  constexpr int kLanes = spectral::kFftLanes;
  const auto lanes = static_cast<std::size_t>(kLanes);
  std::vector<float> re(static_cast<std::size_t>(steps) * lanes), im(re.size());
  for (int first = 1; first <= elements; first += kLanes) {
    const int count = std::min(kLanes, elements - first + 1);
    std::fill(re.begin(), re.end(), 0.0f);
    std::fill(im.begin(), im.end(), 0.0f);
    for (int i = 1; i <= steps; ++i) {
      const float* v = histories.values.data() + at(i) * nodes;
      float* row = re.data() + at(i) * lanes;
      for (int l = 0; l < count; ++l) {
        const int nA = grid.cornerA(first + l);
        const int nB = nA + 1;
        const int nC = nA + grid.ny + 1;
        const int nD = nA + grid.ny + 2;
        row[l] = (v[at(nA)] + v[at(nB)] + v[at(nC)] + v[at(nD)]) / 4.0f;
      }
    }
    spectral::fftLanes(re, im);
    for (int l = 0; l < count; ++l) {
      const int e = first + l;
      const float dx = grid.dx[at(e)];
      const float dy = grid.dy[at(e)];
      for (int j = 1; j <= steps; ++j) {
        const std::size_t k = at(j) * lanes + static_cast<std::size_t>(l);
        const Complex value{re[k], im[k]};
        spectra.q[at(j)] += ((value.re * value.re + value.im * value.im) * dx) * dy;
        if (j <= lineCount) spectra.values[at(j) * static_cast<std::size_t>(elements) + at(e)] = value;
      }
    }
  }
  for (float& q : spectra.q) q = q / plx / ply;
  return spectra;
}

}  // namespace panelpwl
