// The band solver beside the machine's LAPACK on the same matrices: band Cholesky
// factorisation (spbtrf), solution with 20 right-hand sides (spbtrs) and the band product.
// The band storage, row i holding the full entries (i, i) … (i, i + nb - 1), is LAPACK's lower
// band storage with leading dimension nb, so both work on identical arrays.  Built twice, over
// the reals of each precision: bench_band (floats) and bench_band_r64 (doubles, beside LAPACK's
// dpbtrf and dpbtrs).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "band.hpp"

namespace bandbench::inline FLOOR_REAL_SPACE {

#ifdef FLOOR_HAVE_LAPACK
extern "C" {
void spbtrf_(const char* uplo, const int* n, const int* kd, float* ab, const int* ldab, int* info);
void spbtrs_(const char* uplo, const int* n, const int* kd, const int* nrhs, const float* ab,
             const int* ldab, float* b, const int* ldb, int* info);
void dpbtrf_(const char* uplo, const int* n, const int* kd, double* ab, const int* ldab, int* info);
void dpbtrs_(const char* uplo, const int* n, const int* kd, const int* nrhs, const double* ab,
             const int* ldab, double* b, const int* ldb, int* info);
}
// LAPACK's routines of the real's precision.
#if FLOOR_REAL_BITS == 32
void pbtrf(const char* uplo, const int* n, const int* kd, real* ab, const int* ldab, int* info) {
  spbtrf_(uplo, n, kd, ab, ldab, info);
}
void pbtrs(const char* uplo, const int* n, const int* kd, const int* nrhs, const real* ab, const int* ldab, real* b,
           const int* ldb, int* info) {
  spbtrs_(uplo, n, kd, nrhs, ab, ldab, b, ldb, info);
}
#else
void pbtrf(const char* uplo, const int* n, const int* kd, real* ab, const int* ldab, int* info) {
  dpbtrf_(uplo, n, kd, ab, ldab, info);
}
void pbtrs(const char* uplo, const int* n, const int* kd, const int* nrhs, const real* ab, const int* ldab, real* b,
           const int* ldb, int* info) {
  dpbtrs_(uplo, n, kd, nrhs, ab, ldab, b, ldb, info);
}
#endif
#endif

namespace {

using band::BandMatrix;
using band::VectorBlock;

// A positive definite band matrix with the pattern of a plate stiffness: a dominant diagonal
// and random couplings across the whole band.
BandMatrix plateLikeBand(int n, int nb) {
  std::mt19937 rng(12345);
  std::uniform_real_distribution<real> d(-1.0_r, 1.0_r);
  BandMatrix a(n, nb);
  std::vector<real> rowSum(static_cast<std::size_t>(n), 0.0_r);
  for (int i = 1; i <= n; ++i) {
    for (int m = 2; m <= nb && i + m - 1 <= n; ++m) {
      const real v = d(rng);
      a.at(i, m) = v;
      rowSum[static_cast<std::size_t>(i - 1)] += std::fabs(v);
      rowSum[static_cast<std::size_t>(i + m - 2)] += std::fabs(v);
    }
  }
  for (int i = 1; i <= n; ++i) a.at(i, 1) = rowSum[static_cast<std::size_t>(i - 1)] + 1.0_r;
  return a;
}

const BandMatrix& cachedBand(int n, int nb) {
  static int cn = 0, cnb = 0;
  static BandMatrix a;
  if (cn != n || cnb != nb) {
    a = plateLikeBand(n, nb);
    cn = n;
    cnb = nb;
  }
  return a;
}

const BandMatrix& cachedFactor(int n, int nb) {
  static int cn = 0, cnb = 0;
  static BandMatrix u;
  if (cn != n || cnb != nb) {
    u = cachedBand(n, nb);
    band::bandFactor(u, 0);
    cn = n;
    cnb = nb;
  }
  return u;
}

VectorBlock randomBlock(int rows, int cols) {
  std::mt19937 rng(77);
  std::uniform_real_distribution<real> d(-1.0_r, 1.0_r);
  VectorBlock b(rows, cols);
  for (real& e : b.v) e = d(rng);
  return b;
}

void BM_bandFactor(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), nb = static_cast<int>(state.range(1));
  const int threads = static_cast<int>(state.range(2));
  const BandMatrix& k = cachedBand(n, nb);
  for (auto _ : state) {
    state.PauseTiming();
    BandMatrix a = k;
    state.ResumeTiming();
    benchmark::DoNotOptimize(band::bandFactor(a, threads));
  }
}

void BM_bandSolve20(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), nb = static_cast<int>(state.range(1));
  const int threads = static_cast<int>(state.range(2));
  const BandMatrix& u = cachedFactor(n, nb);
  const VectorBlock rhs = randomBlock(n, 20);
  VectorBlock x(n, 20);
  for (auto _ : state) {
    VectorBlock b = rhs;
    band::bandSolve(u, x, b, 20, threads);
    benchmark::DoNotOptimize(x.v.data());
  }
}

void BM_bandSolve1(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), nb = static_cast<int>(state.range(1));
  const BandMatrix& u = cachedFactor(n, nb);
  const VectorBlock rhs = randomBlock(n, 1);
  std::vector<real> x(static_cast<std::size_t>(n));
  for (auto _ : state) {
    std::vector<real> b(rhs.v.begin(), rhs.v.end());
    band::bandSolve(u, x, b);
    benchmark::DoNotOptimize(x.data());
  }
}

void BM_bandProduct20(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), nb = static_cast<int>(state.range(1));
  const int threads = static_cast<int>(state.range(2));
  const BandMatrix& k = cachedBand(n, nb);
  const VectorBlock x = randomBlock(n, 20);
  VectorBlock y(n, 20);
  for (auto _ : state) {
    band::bandProduct(k, x, y, 20, threads);
    benchmark::DoNotOptimize(y.v.data());
  }
}

void BM_bandProduct1(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), nb = static_cast<int>(state.range(1));
  const int threads = static_cast<int>(state.range(2));
  const BandMatrix& k = cachedBand(n, nb);
  const VectorBlock x0 = randomBlock(n, 1);
  for (auto _ : state) {
    std::vector<real> x(x0.v.begin(), x0.v.end());
    band::bandProduct(k, x, threads);
    benchmark::DoNotOptimize(x.data());
  }
}

#ifdef FLOOR_HAVE_LAPACK
void BM_lapack_spbtrf(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), nb = static_cast<int>(state.range(1));
  const int kd = nb - 1;
  const BandMatrix& k = cachedBand(n, nb);
  for (auto _ : state) {
    state.PauseTiming();
    BandMatrix a = k;
    state.ResumeTiming();
    int info = 0;
    pbtrf("L", &n, &kd, a.data(), &nb, &info);
    benchmark::DoNotOptimize(info);
  }
}

void BM_lapack_spbtrs20(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), nb = static_cast<int>(state.range(1));
  const int kd = nb - 1, nrhs = 20;
  const BandMatrix& u = cachedFactor(n, nb);
  const VectorBlock rhs = randomBlock(n, 20);
  for (auto _ : state) {
    VectorBlock b = rhs;
    int info = 0;
    pbtrs("L", &n, &kd, &nrhs, u.data(), &nb, b.v.data(), &n, &info);
    benchmark::DoNotOptimize(b.v.data());
  }
}
#endif

// A realistic plate (NY = 30: band 165, 6,000 equations), a mid-size one, the largest plate
// of the eigenvalue program (2,501 nodes with NY = 40: 12,505 degrees, band 215) and the
// band capacity.
#define PLATE_SHAPES ->Args({6000, 165})->Args({5000, 300})->Args({12505, 215})->Args({25010, 700})->Unit(benchmark::kMillisecond)
// The same shapes with a thread count: 1, 2 and the machine's (0).
#define THREADED_SHAPES                                                                            \
  ->ArgsProduct({{6000}, {165}, {1, 2, 0}})->ArgsProduct({{12505}, {215}, {1, 2, 0}})               \
      ->ArgsProduct({{25010}, {700}, {1, 2, 0}})->Unit(benchmark::kMillisecond)

BENCHMARK(BM_bandFactor) THREADED_SHAPES->Iterations(1)->UseRealTime();
BENCHMARK(BM_bandSolve20) THREADED_SHAPES->UseRealTime();
BENCHMARK(BM_bandSolve1) PLATE_SHAPES;
BENCHMARK(BM_bandProduct20) THREADED_SHAPES->UseRealTime();
BENCHMARK(BM_bandProduct1) THREADED_SHAPES->UseRealTime();
#ifdef FLOOR_HAVE_LAPACK
BENCHMARK(BM_lapack_spbtrf) PLATE_SHAPES->Iterations(1);
BENCHMARK(BM_lapack_spbtrs20) PLATE_SHAPES;
#endif

}  // namespace

}  // namespace bandbench::inline FLOOR_REAL_SPACE

BENCHMARK_MAIN();
