// platetrans timed as a whole program: the example study (18 by 14 elements with a floating
// slab, 2048 steps) and a deck at the scale of the capacities (48 by 40 elements, an upper
// slab over half of it: 15170 degrees, band width 430), with a short and a full run so that
// the time of one step shows as their difference.  Beside them, the band product and the band
// solution of that size, and the single-precision reference LAPACK/BLAS routines as a yardstick.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platecore.hpp"
#include "program.hpp"
#include "records.hpp"
#include "platetrans/deck.hpp"
#include "platetrans/integration.hpp"
#include "platetrans/run.hpp"

namespace {

std::string deckLines(const std::vector<std::vector<std::string>>& groups) {
  std::string s;
  for (const auto& g : groups)
    for (const auto& l : g) s += l + "\r\n";
  return s;
}

// A floor at the capacity scale: 48 by 40 elements of 200 mm, an upper slab over columns 1
// to 24, simply supported lower edges, a heel-drop pulse on the upper slab.
std::string capacityDeck(int steps) {
  const int nx = 48, ny = 40, ny1 = ny + 1, last = (nx + 1) * ny1, far = nx * ny1 + 1;
  std::vector<std::vector<std::string>> d;
  d.push_back({"CAPACITY-SCALE FLOOR"});
  d.push_back(records::format("(14I5)", std::array<int, 14>{1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
  d.push_back(records::format("(E10.3,3F10.2)", 2.1e5f, 0.2f, 2.4f, 150.0f));
  d.push_back(records::format("(E10.3,3F10.2)", 2.1e5f, 0.2f, 2.2f, 60.0f));
  d.push_back(records::format("(2F10.1,2I5)", 9600.0f, 8000.0f, nx, ny));
  d.push_back(records::format("(5F10.3)", 1.0f, 0.0f, 1.0f, 0.0f, 0.001f));
  d.push_back(records::format("(7I5)", 1, ny1, 24 * ny1 + 1, 25 * ny1, 24, ny, 0));
  d.push_back(records::format("(A5,3I5,E10.3)", "OWARI", 1, 24 * ny - 1, 24 * ny, 1.0e6f));
  d.push_back(records::format("(A5,3I5)", "OWARI", 1, 25 * ny1 - 1, 25 * ny1));
  d.push_back(records::format("(2F10.2,2I5,6I5)", 1.4f, 1.0f, steps, 1, 0, 0, 0, 0, 0, 0));
  d.push_back(records::format("(4I5,4I5)", 1, 0, 0, 0, 1, 0, 0, 0));
  d.push_back(records::format("(3F10.2,I5)", 40.0f, 300.0f, 4000.0f, 1));
  d.push_back(records::format("(2F10.2,I5)", 0.0f, 100.0f, 12 * ny1 + 21));
  d.push_back(records::format("(A5,4I5)", "     ", 1, ny, ny1, 1));
  d.push_back(records::format("(A5,4I5)", "     ", far, ny, last, 1));
  d.push_back(records::format("(A5,4I5)", "     ", 1, nx, far, 10));
  d.push_back(records::format("(A5,4I5)", "HASIA", ny1, nx, last, 10));
  d.push_back(records::format("(A5,I5,6I5)", "HASIB", 4, 1, ny1, far, last, 0, 11));
  d.push_back(records::format("(A5,4I5)", "     ", 1, ny, ny1, 100));
  d.push_back(records::format("(A5,4I5)", "     ", far, ny, last, 100));
  d.push_back(records::format("(A5,4I5)", "     ", 1, nx, far, 100));
  d.push_back(records::format("(A5,4I5)", "HASIA", ny1, nx, last, 100));
  d.push_back(records::format("(A5,I5,6I5)", "HASIB", 0, 0, 0, 0, 0, 0, 0));
  d.push_back(records::format("(A5,4I5)", "HASIA", 0, -1, 0, 0));
  d.push_back(records::format("(A5,I5,6I5)", "HASIB", 2, 1, 24 * ny1 + 1, 0, 0, 0, 11));
  d.push_back(records::format("(A5,4I5)", "HASIA", 0, -1, 0, 0));
  d.push_back(records::format("(A5,I5,6I5)", "HASIB", 0, 0, 0, 0, 0, 0, 0));
  return deckLines(d);
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the program in a scratch directory on the given deck.
void runIn(benchmark::State& state, const std::string& deck) {
  const auto home = std::filesystem::current_path();
  const auto dir = std::filesystem::temp_directory_path() / "bench-platetrans";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "respn-d.txt", std::ios::binary) << deck;
  std::filesystem::current_path(dir);
  for (auto _ : state) {
    const int status = frame::runProgram(platetrans::runPlatetrans);
    if (status != 0) state.SkipWithError("platetrans failed");
  }
  std::filesystem::current_path(home);
  std::filesystem::remove_all(dir);
  // Peak resident memory of the process so far (kB).
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) state.counters["peak_kB"] = std::stod(line.substr(6));
}

void BM_StudyDeck(benchmark::State& state) {
  runIn(state, fileText(std::string(FLOOR_SOURCE_DIR) + "/examples/transient-room/respn-d.txt"));
}
BENCHMARK(BM_StudyDeck)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CapacityDeck(benchmark::State& state) { runIn(state, capacityDeck(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_CapacityDeck)->Arg(16)->Arg(2048)->Unit(benchmark::kMillisecond)->Iterations(1);

// The matrices of the capacity deck as a run forms them: read, assembled, condensed, the
// effective stiffness factored and the lists of nonzero entries made.
struct CapacityMatrices {
  platetrans::Study study;
  platetrans::GlobalMatrices g;
  platetrans::WilsonConstants c;
};

CapacityMatrices& capacityMatrices() {
  static CapacityMatrices* made = [] {
    auto* cm = new CapacityMatrices;
    const auto home = std::filesystem::current_path();
    const auto dir = std::filesystem::temp_directory_path() / "bench-platetrans-parts";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "respn-d.txt", std::ios::binary) << capacityDeck(16);
    std::filesystem::current_path(dir);
    {
      records::InputFile deck(2, "respn-d.txt");
      records::OutputFile report(3, "respn-r.txt");
      platetrans::DeckReader reader(deck, report, cm->study);
      reader.readTitleAndControl();
      reader.readLowerSlab();
      reader.readUpperSlab();
      reader.readSections();
      reader.readBeams();
      reader.readTimeControl();
      reader.readForces();
      reader.readBoundaries();
      reader.readPointRecords();
      report.close();
    }
    std::filesystem::current_path(home);
    std::filesystem::remove_all(dir);
    cm->g = platetrans::assembleGlobalMatrices(cm->study.model);
    cm->c = platetrans::wilsonConstants(cm->study.time.theta, cm->study.time.pitch);
    platetrans::formEffectiveStiffness(cm->g.k, cm->g.d, cm->g.m, cm->c);
    band::bandFactor(cm->g.k);
    cm->g.m.indexNonzeros();
    cm->g.d.indexNonzeros();
    return cm;
  }();
  return *made;
}

// The latency of one dependent float addition on this machine, measured (ns).
double addLatencyNs() {
  static const double ns = [] {
    constexpr int kAdds = 50'000'000;
    volatile float step = 1.0e-7f;
    float s = 0.0f;
    const float d = step;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kAdds; ++i) {
      s += d;
      __asm__ volatile("" : "+x"(s));
    }
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(s);
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / kAdds;
  }();
  return ns;
}

// One step of the capacity deck in its parts: 0 the two products, 1 the solution, 2 the whole
// step with the state advanced (as a run takes its steps).  floor_ms is the back solution's chain of dependent additions (each row to its last
// nonzero entry of U) at the measured add latency, and ratio the time over it.
void BM_CapacityStepParts(benchmark::State& state) {
  CapacityMatrices& cm = capacityMatrices();
  const band::BandMatrix& k = cm.g.k;
  const int n = k.n();
  platetrans::WilsonState s(n);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (int i = 0; i < n; ++i) {
    s.u[static_cast<std::size_t>(i)] = 1.0e-6f * u(rng);
    s.v[static_cast<std::size_t>(i)] = 1.0e-4f * u(rng);
    s.a[static_cast<std::size_t>(i)] = 1.0e-2f * u(rng);
  }
  std::vector<float> force(static_cast<std::size_t>(n), 0.0f), x = s.a, y = s.v;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (state.range(0) == 0) {
      band::bandProducts(cm.g.m, x, cm.g.d, y);
      x = s.a;
      y = s.v;
    } else if (state.range(0) == 1) {
      std::copy(s.a.begin(), s.a.end(), s.r.begin());
      band::bandSolve(k, s.ut, s.r);
    } else {
      platetrans::wilsonStep(k, cm.g.m, cm.g.d, cm.c, force, s);
      platetrans::advanceState(s);
    }
    benchmark::DoNotOptimize(s.ut.data());
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() /
                    static_cast<double>(state.iterations());
  long long chain = 0;
  for (const int e : k.rowEnds()) chain += e;
  // The forward step reads every row of U up to its end, and cannot begin before the back
  // step of the step before has ended: its stream of U adds to the floor of a whole step.
  state.counters["forward_bytes"] = static_cast<double>((chain + n) * static_cast<long long>(sizeof(float)));
  const double floorMs = static_cast<double>(chain) * addLatencyNs() * 1e-6;
  state.counters["floor_ms"] = floorMs;
  state.counters["add_ns"] = addLatencyNs();
  state.counters["ratio"] = floorMs > 0.0 ? ms / floorMs : 0.0;
}
BENCHMARK(BM_CapacityStepParts)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// A random symmetric positive definite band of the capacity deck's size.
band::BandMatrix randomBand(int n, int nb) {
  band::BandMatrix a(n, nb);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (int i = 1; i <= n; ++i) {
    a.at(i, 1) = 2.0f * static_cast<float>(nb);
    for (int m = 2; m <= nb && i + m - 1 <= n; ++m) a.at(i, m) = u(rng);
  }
  return a;
}

constexpr int kN = 15170, kNb = 430;

void BM_BandProduct(benchmark::State& state) {
  const band::BandMatrix a = randomBand(kN, kNb);
  std::vector<float> x(kN, 1.0f);
  for (auto _ : state) {
    band::bandProduct(a, x);
    benchmark::DoNotOptimize(x.data());
  }
}
BENCHMARK(BM_BandProduct)->Unit(benchmark::kMillisecond);

void BM_BandSolve(benchmark::State& state) {
  band::BandMatrix a = randomBand(kN, kNb);
  band::bandFactor(a);
  std::vector<float> x(kN, 0.0f), b(kN, 1.0f);
  for (auto _ : state) {
    std::fill(b.begin(), b.end(), 1.0f);
    band::bandSolve(a, x, b);
    benchmark::DoNotOptimize(x.data());
  }
}
BENCHMARK(BM_BandSolve)->Unit(benchmark::kMillisecond);

#ifdef FLOOR_HAVE_LAPACK
extern "C" {
void ssbmv_(const char* uplo, const int* n, const int* k, const float* alpha, const float* a, const int* lda,
            const float* x, const int* incx, const float* beta, float* y, const int* incy);
void spbtrf_(const char* uplo, const int* n, const int* kd, float* ab, const int* ldab, int* info);
void spbtrs_(const char* uplo, const int* n, const int* kd, const int* nrhs, const float* ab, const int* ldab,
             float* b, const int* ldb, int* info);
}

// The same band in the LAPACK upper band layout: column j holds A(i, j) at row kd + 1 + i - j.
std::vector<float> lapackBand(const band::BandMatrix& a) {
  const int kd = kNb - 1, ld = kNb;
  std::vector<float> ab(static_cast<std::size_t>(ld) * kN, 0.0f);
  for (int i = 1; i <= kN; ++i)
    for (int m = 1; m <= kNb && i + m - 1 <= kN; ++m) {
      const int j = i + m - 1;
      ab[static_cast<std::size_t>((j - 1) * ld + (kd + i - j))] = a.at(i, m);
    }
  return ab;
}

void BM_LapackBandProduct(benchmark::State& state) {
  const std::vector<float> ab = lapackBand(randomBand(kN, kNb));
  std::vector<float> x(kN, 1.0f), y(kN, 0.0f);
  const int n = kN, k = kNb - 1, ld = kNb, one = 1;
  const float alpha = 1.0f, beta = 0.0f;
  for (auto _ : state) {
    ssbmv_("U", &n, &k, &alpha, ab.data(), &ld, x.data(), &one, &beta, y.data(), &one);
    benchmark::DoNotOptimize(y.data());
  }
}
BENCHMARK(BM_LapackBandProduct)->Unit(benchmark::kMillisecond);

void BM_LapackBandSolve(benchmark::State& state) {
  std::vector<float> ab = lapackBand(randomBand(kN, kNb));
  const int n = kN, kd = kNb - 1, ld = kNb, one = 1;
  int info = 0;
  spbtrf_("U", &n, &kd, ab.data(), &ld, &info);
  std::vector<float> b(kN, 1.0f);
  for (auto _ : state) {
    std::fill(b.begin(), b.end(), 1.0f);
    spbtrs_("U", &n, &kd, &one, ab.data(), &ld, b.data(), &n, &info);
    benchmark::DoNotOptimize(b.data());
  }
}
BENCHMARK(BM_LapackBandSolve)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
