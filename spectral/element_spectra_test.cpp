#include "element_spectra.hpp"

#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

using spectral::Complex;

// A graded 3 by 2 grid over 8 steps of different values at every node: each element's lines
// are, bit for bit, the transform of the mean of its own four corners (corner order a, b, c,
// d), and an element is blind to a node that is no corner of it.
TEST(CornerMeanSpectra, EachElementTransformsTheMeanOfItsFourCorners) {
  const std::vector<int> columns{1, 2}, rows{2};
  const std::vector<float> widths{0.3f, 0.45f}, heights{0.25f};
  const plategrid::PlateGrid grid = plategrid::groupedGrid(3, 2, columns, widths, rows, heights);
  constexpr int kSamples = 8;
  const auto nodes = static_cast<std::size_t>(grid.nodes());
  std::vector<float> values(kSamples * nodes);
  for (std::size_t k = 0; k < values.size(); ++k) values[k] = 0.01f * static_cast<float>((k * 37) % 101) - 0.5f;
  std::vector<std::vector<Complex>> lines(static_cast<std::size_t>(grid.elements()));
  int previous = -1;
  spectral::cornerMeanSpectra(
      grid, kSamples, [&](int i) { return values.data() + static_cast<std::size_t>(i - 1) * nodes; },
      [&](int s, int k, Complex line) {
        EXPECT_GE(s, previous);
        previous = s;
        EXPECT_EQ(static_cast<std::size_t>(k), lines[static_cast<std::size_t>(s)].size());
        lines[static_cast<std::size_t>(s)].push_back(line);
      });
  for (int e = 1; e <= grid.elements(); ++e) {
    const std::array<int, 4> c = grid.corners(e);
    std::vector<Complex> series(kSamples);
    for (int i = 0; i < kSamples; ++i) {
      const float* v = values.data() + static_cast<std::size_t>(i) * nodes;
      series[static_cast<std::size_t>(i)].re = (v[c[0] - 1] + v[c[1] - 1] + v[c[2] - 1] + v[c[3] - 1]) / 4.0f;
    }
    spectral::fft(series);
    const std::vector<Complex>& got = lines[static_cast<std::size_t>(e - 1)];
    ASSERT_EQ(got.size(), series.size()) << e;
    EXPECT_EQ(std::memcmp(got.data(), series.data(), sizeof(Complex) * series.size()), 0) << "element " << e;
  }
  // Node 4 (grid line 2, first row) is a corner of elements 1 and 3 only.
  std::vector<float> impulse(nodes, 0.0f);
  impulse[3] = 4.0f;
  std::vector<float> lineOne(static_cast<std::size_t>(grid.elements()));
  spectral::cornerMeanSpectra(grid, 1, [&](int) { return impulse.data(); },
                              [&](int s, int, Complex line) { lineOne[static_cast<std::size_t>(s)] = line.re; });
  EXPECT_EQ(lineOne, (std::vector<float>{1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f}));
}
