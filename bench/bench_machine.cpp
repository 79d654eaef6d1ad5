// What this machine allows, measured in the same run as the kernels they judge (bench/report.sh):
// the latency of one dependent addition, the peak of independent multiplications and additions
// at 256 and 512 bits (the suite compiles no fused multiply-add), each for floats and, named
// with 64, for doubles, and the bandwidth of reading memory on one core.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <vector>

namespace {

template <class T>
void AddLatency(benchmark::State& state) {
  constexpr int kAdds = 1 << 24;
  volatile T step = static_cast<T>(1.0e-7f);
  const T d = step;
  T s = 0;
  for (auto _ : state) {
    for (int i = 0; i < kAdds; ++i) {
      s += d;
      __asm__ volatile("" : "+x"(s));
    }
  }
  benchmark::DoNotOptimize(s);
  state.counters["adds"] = static_cast<double>(kAdds);  // per iteration
}
BENCHMARK(AddLatency<float>)->Name("AddLatency")->Unit(benchmark::kMillisecond);
BENCHMARK(AddLatency<double>)->Name("AddLatency64")->Unit(benchmark::kMillisecond);

// kChains independent chains of acc = acc·a + b, each a vector of the Bits / 8 bytes of
// Bits / (8·sizeof(T)) reals T.
template <class T, int Bits>
struct Peak {
  static constexpr int kWidth = Bits / (8 * static_cast<int>(sizeof(T)));
  typedef T Lanes __attribute__((vector_size(Bits / 8)));
  static constexpr int kChains = Bits == 256 ? 14 : 28;  // with a and b, the 16 or 32 registers
  static constexpr int kRounds = 1 << 20;

  [[gnu::always_inline]] static T run(T factor) {
    Lanes acc[kChains];
    Lanes a, b;
    for (int l = 0; l < kWidth; ++l) {
      a[l] = factor;
      b[l] = 1 - factor;
    }
    for (int c = 0; c < kChains; ++c) acc[c] = a * static_cast<T>(c + 1);
    for (int r = 0; r < kRounds; ++r) {
#pragma GCC unroll 28
      for (int c = 0; c < kChains; ++c) acc[c] = acc[c] * a + b;
    }
    T s = 0;
    for (int c = 0; c < kChains; ++c) s += acc[c][0];
    return s;
  }
};

__attribute__((target("avx2"), noipa)) float peak256(float factor) { return Peak<float, 256>::run(factor); }
__attribute__((target("avx512f"), noipa)) float peak512(float factor) { return Peak<float, 512>::run(factor); }
__attribute__((target("avx2"), noipa)) double peak256(double factor) { return Peak<double, 256>::run(factor); }
__attribute__((target("avx512f"), noipa)) double peak512(double factor) { return Peak<double, 512>::run(factor); }

template <class T, int Bits>
void MulAddPeak(benchmark::State& state) {
  if (Bits == 512 && !__builtin_cpu_supports("avx512f")) {
    state.SkipWithError("no 512-bit vectors on this machine");
    return;
  }
  volatile T factor = static_cast<T>(0.999f);
  for (auto _ : state) benchmark::DoNotOptimize(Bits == 512 ? peak512(factor) : peak256(factor));
  // One multiplication and one addition per lane, chain and round.
  using P = Peak<T, Bits>;
  const double flops = 2.0 * P::kWidth * P::kChains * static_cast<double>(P::kRounds);
  state.counters["flops"] = benchmark::Counter(flops, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(MulAddPeak<float, 256>)->Name("MulAddPeak/256")->Unit(benchmark::kMillisecond);
BENCHMARK(MulAddPeak<float, 512>)->Name("MulAddPeak/512")->Unit(benchmark::kMillisecond);
BENCHMARK(MulAddPeak<double, 256>)->Name("MulAddPeak64/256")->Unit(benchmark::kMillisecond);
BENCHMARK(MulAddPeak<double, 512>)->Name("MulAddPeak64/512")->Unit(benchmark::kMillisecond);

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
