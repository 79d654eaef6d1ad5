// The correctly rounded float and double functions of floatmath.hpp beside the system libm's, on
// 4,096 arguments of the ranges the programs use: the cost of the double functions against the
// float ones.  The libm's functions are looked up in libm.so.6 itself (the programs' own names
// bind to the static archive), and called through a pointer.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "floatmath.hpp"

namespace {

template <typename Real>
using Unary = Real (*)(Real);
template <typename Real>
using Binary = Real (*)(Real, Real);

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

template <typename Real>
std::vector<Real> arguments(Real lo, Real hi) {
  std::mt19937 rng(12345u);
  std::uniform_real_distribution<Real> d(lo, hi);
  std::vector<Real> v(4096);
  for (Real& x : v) x = d(rng);
  return v;
}

template <typename Real>
void runUnary(benchmark::State& state, Unary<Real> f, Real lo, Real hi) {
  const auto args = arguments(lo, hi);
  for (auto _ : state) {
    Real sum = 0;
    for (Real x : args) sum = sum + f(x);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(args.size()));
}

template <typename Real>
void runBinary(benchmark::State& state, Binary<Real> f, Real lo, Real hi, Real lo2, Real hi2) {
  const auto a = arguments(lo, hi);
  const auto b = arguments(lo2, hi2);
  for (auto _ : state) {
    Real sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum = sum + f(a[i], b[i]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(a.size()));
}

// Each function: its range as the programs meet it (angles of a few thousand radians for the
// pair factors, Jacobi ratios, exponents of the room model, levels in dB, energies), in float
// (Floatmath_, Libm_) and in double (Floatmath64_, Libm64_); items per second are calls per second.
#define FLOOR_UNARY(name, lo, hi)                                                                           \
  void Floatmath_##name(benchmark::State& s) { runUnary<float>(s, floatmath::name, lo##f, hi##f); }         \
  void Libm_##name(benchmark::State& s) { runUnary(s, libmFunction<Unary<float>>(#name "f"), lo##f, hi##f); } \
  void Floatmath64_##name(benchmark::State& s) { runUnary<double>(s, floatmath::name, lo, hi); }            \
  void Libm64_##name(benchmark::State& s) { runUnary(s, libmFunction<Unary<double>>(#name), lo, hi); }       \
  BENCHMARK(Floatmath_##name);                                                                              \
  BENCHMARK(Libm_##name);                                                                                   \
  BENCHMARK(Floatmath64_##name);                                                                            \
  BENCHMARK(Libm64_##name);

#define FLOOR_BINARY(name, lo, hi, lo2, hi2)                                                                    \
  void Floatmath_##name(benchmark::State& s) {                                                                  \
    runBinary<float>(s, floatmath::name, lo##f, hi##f, lo2##f, hi2##f);                                         \
  }                                                                                                             \
  void Libm_##name(benchmark::State& s) {                                                                       \
    runBinary(s, libmFunction<Binary<float>>(#name "f"), lo##f, hi##f, lo2##f, hi2##f);                         \
  }                                                                                                             \
  void Floatmath64_##name(benchmark::State& s) { runBinary<double>(s, floatmath::name, lo, hi, lo2, hi2); }    \
  void Libm64_##name(benchmark::State& s) { runBinary(s, libmFunction<Binary<double>>(#name), lo, hi, lo2, hi2); } \
  BENCHMARK(Floatmath_##name);                                                                                  \
  BENCHMARK(Libm_##name);                                                                                       \
  BENCHMARK(Floatmath64_##name);                                                                                \
  BENCHMARK(Libm64_##name);

FLOOR_UNARY(sin, -2000.0, 2000.0)
FLOOR_UNARY(cos, -2000.0, 2000.0)
FLOOR_UNARY(atan, -100.0, 100.0)
FLOOR_UNARY(exp, -80.0, 80.0)
FLOOR_UNARY(log, 1.0e-6, 1.0e6)
FLOOR_UNARY(log10, 1.0e-6, 1.0e6)
FLOOR_UNARY(sinh, -20.0, 20.0)
FLOOR_UNARY(cosh, -20.0, 20.0)
FLOOR_BINARY(pow, 1.0, 20000.0, -3.0, 3.0)
FLOOR_BINARY(atan2, -10.0, 10.0, -10.0, 10.0)
FLOOR_BINARY(hypot, -10.0, 10.0, -10.0, 10.0)

}  // namespace

BENCHMARK_MAIN();
