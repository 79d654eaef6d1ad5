// The element routines of the plate core: each runs once per distinct element of a run.
#include <benchmark/benchmark.h>

#include "platecore.hpp"

namespace {

void BM_plateStiffness(benchmark::State& state) {
  float dx = 0.25f;
  platecore::Section section;
  section.layers = 2;
  section.layer[0] = platecore::Layer{0.15f, 1, 1, 1, 1, 2.1e9f, 0.2f, 0.0f};
  section.layer[1] = platecore::Layer{0.05f, 1, 1, 1, 1, 1.0e9f, 0.25f, 0.0f};
  for (auto _ : state) {
    const platecore::Matrix20 k = platecore::plateStiffness(section, dx, 0.2f);
    benchmark::DoNotOptimize(k.data());
    // The exact comparison holds because dx only takes these two literals: successive calls get
    // 0.25, 0.3, 0.25 and so on, so no two in a row share their arguments.
    dx = dx == 0.25f ? 0.3f : 0.25f;
  }
}

void BM_plateMass(benchmark::State& state) {
  for (auto _ : state) {
    // The scaling is formed inside the loop, so its cost is timed with the matrix's; its 0.25 and
    // 0.2 recur as the last two arguments.
    const platecore::Matrix20 m = platecore::plateMass(platecore::bendingScaling(0.25f, 0.2f), 245.0f, 0.2f, 0.25f, 0.2f);
    benchmark::DoNotOptimize(m.data());
  }
}

BENCHMARK(BM_plateStiffness)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_plateMass)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
