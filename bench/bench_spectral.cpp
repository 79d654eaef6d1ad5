// The transform of the two sound programs: kFftLanes series of 2,048 samples side by side
// (fftLanes, one group of the element spectra), and the element spectra of the roomspl capacity
// grid, 40 × 30 elements over 2,048 steps (cornerMeanSpectra, 75 such groups with the corner
// means and the copies in and out).
//
// The counted work of one series of N samples: N/2·log2 N butterflies of 10 operations (the
// twiddle product at 4 multiplications and 2 additions, the two sums and two differences) and
// the 2N divisions of the scaling by 1/N: 5·N·log2 N + 2·N.
//
// Built twice: bench_spectral over the 32-bit build, bench_spectral_r64 over the 64-bit one
// (every real a double), with the same cases.
#include <cmath>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "element_spectra.hpp"
#include "fft.hpp"
#include "plategrid.hpp"

namespace spectralbench::inline FLOOR_REAL_SPACE {

namespace {

constexpr int kSamples = 2048;

double operationsPerSeries(int n) { return 5.0 * n * std::log2(static_cast<double>(n)) + 2.0 * n; }

std::vector<real> noise(std::size_t count, std::uint32_t seed) {
  std::vector<real> v(count);
  for (real& x : v) {
    seed = seed * 1664525u + 1013904223u;
    x = static_cast<real>(seed >> 8) / 8388608.0_r - 1.0_r;
  }
  return v;
}

// One group of kFftLanes series side by side.
void TransformLanes(benchmark::State& state) {
  const auto values = static_cast<std::size_t>(kSamples) * static_cast<std::size_t>(spectral::kFftLanes);
  const std::vector<real> re0 = noise(values, 3u), im0(values, 0.0_r);
  std::vector<real> re = re0, im = im0;
  for (auto _ : state) {
    state.PauseTiming();
    re = re0;
    im = im0;
    state.ResumeTiming();
    spectral::fftLanes(re, im);
    benchmark::DoNotOptimize(re.data());
  }
  const double ops = operationsPerSeries(kSamples) * spectral::kFftLanes;
  state.counters["ops"] = benchmark::Counter(ops, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["ops_per_run"] = ops;
}
BENCHMARK(TransformLanes)->Unit(benchmark::kMicrosecond)->Repetitions(5)->UseRealTime();

// The element spectra of a 40 × 30 grid from node histories of 2,048 steps.
void ElementSpectra(benchmark::State& state) {
  const plategrid::PlateGrid grid = plategrid::uniformGrid(40, 30, 5.4_r, 4.2_r);
  const auto nodes = static_cast<std::size_t>(grid.nodes());
  const std::vector<real> histories = noise(nodes * kSamples, 5u);
  std::vector<spectral::Complex> lines(static_cast<std::size_t>(grid.elements()) * kSamples);
  for (auto _ : state) {
    spectral::cornerMeanSpectra(
        grid, kSamples, [&](int i) { return histories.data() + static_cast<std::size_t>(i - 1) * nodes; },
        [&](int s, int k, spectral::Complex line) {
          lines[static_cast<std::size_t>(s) * kSamples + static_cast<std::size_t>(k)] = line;
        });
    benchmark::DoNotOptimize(lines.data());
  }
  const double ops = operationsPerSeries(kSamples) * grid.elements();
  state.counters["ops"] = benchmark::Counter(ops, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["ops_per_run"] = ops;
}
BENCHMARK(ElementSpectra)->Unit(benchmark::kMillisecond)->Repetitions(3)->UseRealTime();

}  // namespace

}  // namespace spectralbench::inline FLOOR_REAL_SPACE

BENCHMARK_MAIN();
