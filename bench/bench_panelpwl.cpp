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

#include "plategrid.hpp"
#include "panelpwl/panelpwl.hpp"
#include "panelpwl/radiation.hpp"
#include "records.hpp"
#include "panelpwl/spectra.hpp"

// Built twice: bench_panelpwl over the 32-bit build of panelpwl, bench_panelpwl_r64 over the
// 64-bit one (every real a double), with the same cases.
namespace panelpwlbench::inline FLOOR_REAL_SPACE {

namespace {

using namespace panelpwl;
using plategrid::uniformGrid;

// NX by NX elements with random spectra on `lines` lines.
ElementSpectra randomSpectra(int elements, int lines) {
  ElementSpectra s;
  s.elementCount = elements;
  s.lineCount = lines;
  std::mt19937 random(11);
  std::uniform_real_distribution<real> value(-1.0e-3_r, 1.0e-3_r);
  for (int k = 0; k < elements * lines; ++k) s.values.push_back({value(random), value(random)});
  return s;
}

void setPairCounters(benchmark::State& state, int elements, int lines) {
  const double pairs = static_cast<double>(elements) * static_cast<double>(elements - 1) * static_cast<double>(lines);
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
  const PlateGrid grid = uniformGrid(side, side, 4.9_r, 4.9_r);
  const ElementSpectra s = randomSpectra(grid.elements(), lines);
  for (auto _ : state) benchmark::DoNotOptimize(radiatedPowers(grid, s, 0.48828125_r, workers, method));
  setPairCounters(state, grid.elements(), lines);
}
BENCHMARK(BM_MutualSum)
    ->Args({49, 64, 1, 0})
    ->Args({49, 256, 1, 0})
    ->Args({49, 1024, 1, 0})
    ->Args({49, 64, 2, 0})
    ->Args({49, 256, 0, 0})
    ->Args({49, 16, 1, 1})
    ->Args({49, 16, 2, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The operations of one pair term without its loads, a 512-bit register of lanes at a time (16
// floats or 8 doubles) in independent chains: its twelve multiplications, three additions and
// the division, in the term's own order of dependence, and the two additions to its sums.  What the arithmetic of the pair sums
// allows at 512 bits on this core: the division takes longer than a multiplication, so this
// lies below the multiply-and-add peak.  With factor 1 every value stays what it was.
constexpr int kTermChains = 12;
constexpr int kTermRounds = 1 << 16;
constexpr int kTermLanes = 64 / static_cast<int>(sizeof(real));

__attribute__((target("avx512f"), noipa)) real pairTermArithmetic512(real factor) {
  typedef real Lanes __attribute__((vector_size(64)));
  Lanes a, b, a2, b2, x[kTermChains];
  for (int l = 0; l < kTermLanes; ++l) {
    a[l] = factor;
    b[l] = 1.0_r - factor;
    a2[l] = factor;
    b2[l] = 1.0_r - factor;
  }
  __asm__("" : "+v"(a2), "+v"(b2));  // two more factors the compiler may not take for a and b
  for (int c = 0; c < kTermChains; ++c) x[c] = a * static_cast<real>(c + 1);
  for (int r = 0; r < kTermRounds; ++r) {
#pragma GCC unroll 12
    for (int c = 0; c < kTermChains; ++c) {
      const Lanes re = x[c] * a + x[c] * b;    // vr·wr + vi·wi
      const Lanes im = x[c] * b2 - x[c] * a2;  // vi·wr − vr·wi
      Lanes t = re * a - im * b;               // sine·Re − cosine·Im
      t = t * a2 * a * a2 * a / a2 * a * a2;   // ·k²·ρc0·S·S2/(2π)·D·D2
      x[c] = t + b + b2;                       // the two sums
    }
  }
  real s = 0.0_r;
  for (int c = 0; c < kTermChains; ++c) s += x[c][0];
  return s;
}

void BM_PairTermArithmetic(benchmark::State& state) {
  if (!__builtin_cpu_supports("avx512f")) {
    state.SkipWithError("no 512-bit vectors on this machine");
    return;
  }
  volatile real factor = 1.0_r;
  for (auto _ : state) benchmark::DoNotOptimize(pairTermArithmetic512(factor));
  state.counters["pair_terms_per_s"] = benchmark::Counter(
      kTermLanes * kTermChains * static_cast<double>(kTermRounds), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PairTermArithmetic)->Unit(benchmark::kMillisecond);

void BM_MutualSumPlain(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const int lines = static_cast<int>(state.range(1));
  const PlateGrid grid = uniformGrid(side, side, 4.9_r, 4.9_r);
  const ElementSpectra s = randomSpectra(grid.elements(), lines);
  for (auto _ : state) benchmark::DoNotOptimize(radiatedPowersPlain(grid, s, 0.48828125_r));
  setPairCounters(state, grid.elements(), lines);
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
    std::vector<real> nodes(2500);
    for (int i = 1; i <= 2048; ++i) {
      for (int n = 0; n < 2500; ++n) {
        const real phase = 0.05_r * static_cast<real>(i) + 0.37_r * static_cast<real>(n % 50) + 0.11_r * static_cast<real>(n / 50);
        nodes[static_cast<std::size_t>(n)] = 1.0e-4_r * std::sin(phase) * std::exp(-0.002_r * static_cast<real>(i));
      }
      work.write("(2501E10.3)", nodes);
    }
    work.close();
  }
  for (auto _ : state) run();
  setPairCounters(state, 2401, 1025);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WholeProgramAtCapacity)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

}  // namespace panelpwlbench::inline FLOOR_REAL_SPACE

BENCHMARK_MAIN();
