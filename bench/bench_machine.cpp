// What this machine allows, measured in the same run as the kernels they judge (bench/report.sh):
// the latency of one dependent float addition, the peak of independent multiplications and
// additions at 256 and 512 bits (the suite compiles no fused multiply-add), and the bandwidth
// of reading memory on one core.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <vector>

namespace {

void AddLatency(benchmark::State& state) {
  constexpr int kAdds = 1 << 24;
  volatile float step = 1.0e-7f;
  const float d = step;
  float s = 0.0f;
  for (auto _ : state) {
    for (int i = 0; i < kAdds; ++i) {
      s += d;
      __asm__ volatile("" : "+x"(s));
    }
  }
  benchmark::DoNotOptimize(s);
  state.counters["adds"] = static_cast<double>(kAdds);  // per iteration
}
BENCHMARK(AddLatency)->Unit(benchmark::kMillisecond);

// kChains independent chains of acc = acc·a + b, each a vector of W floats.
template <int W>
struct Peak {
  typedef float Lanes __attribute__((vector_size(4 * W)));
  static constexpr int kChains = W == 8 ? 14 : 28;  // with a and b, the 16 or 32 registers
  static constexpr int kRounds = 1 << 20;
};

#define FLOOR_PEAK_BODY(W)                                                      \
  using P = Peak<W>;                                                            \
  typename P::Lanes acc[P::kChains];                                            \
  typename P::Lanes a, b;                                                       \
  for (int l = 0; l < W; ++l) {                                                 \
    a[l] = factor;                                                              \
    b[l] = 1.0f - factor;                                                       \
  }                                                                             \
  for (int c = 0; c < P::kChains; ++c) acc[c] = a * static_cast<float>(c + 1);  \
  for (int r = 0; r < P::kRounds; ++r) {                                        \
    _Pragma("GCC unroll 28") for (int c = 0; c < P::kChains; ++c) acc[c] = acc[c] * a + b; \
  }                                                                             \
  float s = 0.0f;                                                               \
  for (int c = 0; c < P::kChains; ++c) s += acc[c][0];                          \
  return s;

__attribute__((target("avx2"), noipa)) float peak256(float factor) { FLOOR_PEAK_BODY(8) }
__attribute__((target("avx512f"), noipa)) float peak512(float factor) { FLOOR_PEAK_BODY(16) }

template <int W>
void MulAddPeak(benchmark::State& state) {
  if (W == 16 && !__builtin_cpu_supports("avx512f")) {
    state.SkipWithError("no 512-bit vectors on this machine");
    return;
  }
  volatile float factor = 0.999f;
  for (auto _ : state) benchmark::DoNotOptimize(W == 16 ? peak512(factor) : peak256(factor));
  // One multiplication and one addition per lane, chain and round.
  const double flops = 2.0 * W * Peak<W>::kChains * static_cast<double>(Peak<W>::kRounds);
  state.counters["flops"] = benchmark::Counter(flops, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(MulAddPeak<8>)->Name("MulAddPeak/256")->Unit(benchmark::kMillisecond);
BENCHMARK(MulAddPeak<16>)->Name("MulAddPeak/512")->Unit(benchmark::kMillisecond);

// Reads 512 MB once per iteration in 32 independent sums (a yardstick: its order is free).
void MemoryBandwidth(benchmark::State& state) {
  const std::size_t count = (std::size_t{512} << 20) / sizeof(float);
  std::vector<float> v(count, 1.0f);
  for (auto _ : state) {
    float s[32] = {};
    for (std::size_t i = 0; i < count; i += 32)
      for (int l = 0; l < 32; ++l) s[l] += v[i + static_cast<std::size_t>(l)];
    benchmark::DoNotOptimize(s);
  }
  state.counters["bytes"] = benchmark::Counter(static_cast<double>(count * sizeof(float)),
                                               benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(MemoryBandwidth)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
