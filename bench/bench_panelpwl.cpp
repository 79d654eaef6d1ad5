// Radiated power program: the mutual sum over all ordered pairs of pistons (pair terms per
// second, with the plain element-by-element formulas as the baseline of the same run) and
// the whole program on a deck at capacity.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "grid.hpp"
#include "panelpwl.hpp"
#include "radiation.hpp"
#include "records.hpp"
#include "spectra.hpp"

namespace {

using namespace panelpwl;

// NX by NX elements with random spectra on `lines` lines.
ElementSpectra randomSpectra(int elements, int lines) {
  ElementSpectra s;
  s.elementCount = elements;
  s.lineCount = lines;
  std::mt19937 random(11);
  std::uniform_real_distribution<float> value(-1.0e-3f, 1.0e-3f);
  for (int k = 0; k < elements * lines; ++k) s.values.push_back({value(random), value(random)});
  return s;
}

void setPairCounters(benchmark::State& state, int elements, int lines) {
  const float pairs = static_cast<float>(elements) * static_cast<float>(elements - 1) * static_cast<float>(lines);
  state.counters["pair_terms_per_s"] =
      benchmark::Counter(pairs, benchmark::Counter::kIsIterationInvariantRate);
}

// Args: elements per side, lines, workers (0: one per processor), method (0: distance
// classes, 1: factors shared by the two orders of a pair only).
void BM_MutualSum(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const int lines = static_cast<int>(state.range(1));
  const int workers = static_cast<int>(state.range(2));
  const PairMethod method = state.range(3) == 0 ? PairMethod::distanceClasses : PairMethod::sharedFactors;
  const PlateGrid grid = uniformGrid(side, side, 4.9f, 4.9f);
  const ElementSpectra s = randomSpectra(grid.elementCount(), lines);
  for (auto _ : state) benchmark::DoNotOptimize(radiatedPowers(grid, s, 0.48828125f, workers, method));
  setPairCounters(state, grid.elementCount(), lines);
}
BENCHMARK(BM_MutualSum)
    ->Args({49, 64, 1, 0})
    ->Args({49, 64, 2, 0})
    ->Args({49, 256, 0, 0})
    ->Args({49, 16, 1, 1})
    ->Args({49, 16, 2, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_MutualSumPlain(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const int lines = static_cast<int>(state.range(1));
  const PlateGrid grid = uniformGrid(side, side, 4.9f, 4.9f);
  const ElementSpectra s = randomSpectra(grid.elementCount(), lines);
  for (auto _ : state) benchmark::DoNotOptimize(radiatedPowersPlain(grid, s, 0.48828125f));
  setPairCounters(state, grid.elementCount(), lines);
}
BENCHMARK(BM_MutualSumPlain)->Args({49, 2})->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole program on a deck at capacity: 49 by 49 elements (2,500 nodes), 2,048 samples,
// 1,025 lines, velocities from accwork0.  The files are written once, outside the timing.
void BM_WholeProgramAtCapacity(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / ("panelpwl-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  {
    std::ofstream deck("rad-d.txt", std::ios::binary);
    deck << "PLATE AT CAPACITY\n 2048     1.000\n      4.90      4.90   49   49    0    0\n";
    records::OutputFile work(9, "accwork0");
    std::vector<float> nodes(2500);
    for (int i = 1; i <= 2048; ++i) {
      for (int n = 0; n < 2500; ++n) {
        const float phase = 0.05f * static_cast<float>(i) + 0.37f * static_cast<float>(n % 50) + 0.11f * static_cast<float>(n / 50);
        nodes[static_cast<std::size_t>(n)] = 1.0e-4f * std::sin(phase) * std::exp(-0.002f * static_cast<float>(i));
      }
      work.write("(2501E10.3)", nodes);
    }
    work.close();
  }
  for (auto _ : state) run();
  setPairCounters(state, 2401, 1025);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MB"] = static_cast<float>(usage.ru_maxrss) / 1024.0f;
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WholeProgramAtCapacity)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
