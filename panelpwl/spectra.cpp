#include "spectra.hpp"


#include "accwork.hpp"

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
  std::vector<Complex> series(static_cast<std::size_t>(steps));
  for (int e = 1; e <= elements; ++e) {
    const int nA = grid.cornerA(e);
    const int nB = nA + 1;
    const int nC = nA + grid.ny + 1;
    const int nD = nA + grid.ny + 2;
    for (int i = 1; i <= steps; ++i) {
      const float* v = histories.values.data() + at(i) * nodes;
      series[at(i)] = Complex{(v[at(nA)] + v[at(nB)] + v[at(nC)] + v[at(nD)]) / 4.0f, 0.0f};
    }
    spectral::fft(series);
    const float dx = grid.dx[at(e)];
    const float dy = grid.dy[at(e)];
    for (int j = 1; j <= steps; ++j) {
      const Complex value = series[at(j)];
      spectra.q[at(j)] += ((value.re * value.re + value.im * value.im) * dx) * dy;
      if (j <= lineCount) spectra.values[at(j) * static_cast<std::size_t>(elements) + at(e)] = value;
    }
  }
  for (float& q : spectra.q) q = q / plx / ply;
  return spectra;
}

}  // namespace panelpwl
