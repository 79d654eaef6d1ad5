// The correctly rounded float functions of floatmath.hpp beside the system libm's, on 4,096
// arguments of the ranges the programs use.  The libm's functions are looked up in libm.so.6
// itself (the programs' own names bind to the static archive), and called through a pointer.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "floatmath.hpp"

namespace {

using Unary = float (*)(float);
using Binary = float (*)(float, float);

void* libm() {
  static void* handle = dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "bench_floatmath: libm.so.6 cannot be opened\n");
    std::exit(2);
  }
  return handle;
}

template <typename F>
F libmFunction(const char* name) {
  void* f = dlsym(libm(), name);
  if (f == nullptr) {
    std::fprintf(stderr, "bench_floatmath: libm.so.6 has no %s\n", name);
    std::exit(2);
  }
  return reinterpret_cast<F>(f);
}

std::vector<float> arguments(float lo, float hi) {
  std::mt19937 rng(12345u);
  std::uniform_real_distribution<float> d(lo, hi);
  std::vector<float> v(4096);
  for (float& x : v) x = d(rng);
  return v;
}

template <typename F>
void runUnary(benchmark::State& state, F f, float lo, float hi) {
  const auto args = arguments(lo, hi);
  for (auto _ : state) {
    float sum = 0.0f;
    for (float x : args) sum = sum + f(x);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(args.size()));
}

template <typename F>
void runBinary(benchmark::State& state, F f, float lo, float hi, float lo2, float hi2) {
  const auto a = arguments(lo, hi);
  const auto b = arguments(lo2, hi2);
  for (auto _ : state) {
    float sum = 0.0f;
    for (std::size_t i = 0; i < a.size(); ++i) sum = sum + f(a[i], b[i]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(a.size()));
}

// Each function: its range as the programs meet it (angles of a few thousand radians for the
// pair factors, Jacobi ratios, exponents of the room model, levels in dB, energies).
#define FLOOR_UNARY(name, lo, hi)                                                                   \
  void Floatmath_##name(benchmark::State& s) { runUnary(s, floatmath::name, lo, hi); }             \
  void Libm_##name(benchmark::State& s) { runUnary(s, libmFunction<Unary>(#name "f"), lo, hi); }  \
  BENCHMARK(Floatmath_##name);                                                                      \
  BENCHMARK(Libm_##name);

#define FLOOR_BINARY(name, lo, hi, lo2, hi2)                                                              \
  void Floatmath_##name(benchmark::State& s) { runBinary(s, floatmath::name, lo, hi, lo2, hi2); }         \
  void Libm_##name(benchmark::State& s) { runBinary(s, libmFunction<Binary>(#name "f"), lo, hi, lo2, hi2); } \
  BENCHMARK(Floatmath_##name);                                                                            \
  BENCHMARK(Libm_##name);

FLOOR_UNARY(sin, -2000.0f, 2000.0f)
FLOOR_UNARY(cos, -2000.0f, 2000.0f)
FLOOR_UNARY(atan, -100.0f, 100.0f)
FLOOR_UNARY(exp, -80.0f, 80.0f)
FLOOR_UNARY(log, 1.0e-6f, 1.0e6f)
FLOOR_UNARY(log10, 1.0e-6f, 1.0e6f)
FLOOR_UNARY(sinh, -20.0f, 20.0f)
FLOOR_UNARY(cosh, -20.0f, 20.0f)
FLOOR_BINARY(pow, 1.0f, 20000.0f, -3.0f, 3.0f)
FLOOR_BINARY(atan2, -10.0f, 10.0f, -10.0f, 10.0f)
FLOOR_BINARY(hypot, -10.0f, 10.0f, -10.0f, 10.0f)

}  // namespace

BENCHMARK_MAIN();
