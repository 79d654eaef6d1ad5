// The whole eigenvalue program on the example slab (24 by 18 elements with two ribs, q = 10)
// and on a deck at the capacity of the grid (60 by 40 elements, 2501 nodes, q = 10), run in
// a scratch directory as a user runs it.  Each iteration reads the deck, builds and solves
// the model and writes the full report.  Beside them, the solution of an iteration step with
// its two products, made one after the other and with the products trailing the back step.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "platecore.hpp"
#include "platemodes/platemodes.hpp"
#include "program.hpp"
#include "records.hpp"

namespace {

// A scratch directory holding eigen-d.txt, made the working directory while it lives.
class Scratch {
 public:
  explicit Scratch(const std::string& deck) {
    dir_ = std::filesystem::temp_directory_path() / ("bench-platemodes-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "eigen-d.txt", std::ios::binary) << deck;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  ~Scratch() {
    std::filesystem::current_path(previous_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

 private:
  std::filesystem::path dir_;
  std::filesystem::path previous_;
};

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A simply supported slab of nx by ny elements, 12.0 m by 8.0 m, 200 mm concrete.
std::string capacityDeck(int nx, int ny) {
  const int nn = (nx + 1) * (ny + 1);
  const int top = ny + 1;
  const int far = nx * (ny + 1) + 1;
  auto rec = [](const char* layout, auto... v) {
    std::string s;
    for (const std::string& r : records::format(layout, v...)) s += r + "\n";
    return s;
  };
  std::string d = "CAPACITY SLAB 12.0 X 8.0 M\n";
  d += rec("(E10.3,3F10.3,6I5)", 2.1e5f, 0.2f, 2.4f, 200.0f, 10, 1, 0, 0, 0, 0);
  d += rec("(2F10.3,2I5,F10.3,I5)", 12000.0f, 8000.0f, nx, ny, 0.0f, 1);
  d += "9999    0\n";
  d += rec("(A5,4I5)", "EDGE ", 1, ny, top, 1) + rec("(A5,4I5)", "EDGE ", far, ny, nn, 1) +
       rec("(A5,4I5)", "EDGE ", 1, nx, far, 10) + rec("(A5,4I5)", "HASIA", top, nx, nn, 10);
  d += rec("(A5,TR3,I2,6I5)", "HASIB", 4, 1, top, far, nn, 0, 11);
  d += rec("(A5,4I5)", "EDGE ", 1, ny, top, 100) + rec("(A5,4I5)", "EDGE ", far, ny, nn, 100) +
       rec("(A5,4I5)", "EDGE ", 1, nx, far, 100) + rec("(A5,4I5)", "HASIA", top, nx, nn, 100);
  d += "HASIB    0\n";
  return d;
}

void runDeck(benchmark::State& state, const std::string& deck) {
  const Scratch scratch(deck);
  for (auto _ : state) {
    const int status = frame::runProgram(platemodes::runEigenAnalysis);
    if (status != 0) state.SkipWithError("platemodes failed");
  }
}

void BM_PlatemodesSlab(benchmark::State& state) {
  runDeck(state, fileText(FLOOR_SOURCE_DIR "/examples/platemodes-slab/eigen-d.txt"));
}
BENCHMARK(BM_PlatemodesSlab)->Unit(benchmark::kMillisecond);

void BM_PlatemodesCapacity(benchmark::State& state) { runDeck(state, capacityDeck(60, 40)); }
BENCHMARK(BM_PlatemodesCapacity)->Unit(benchmark::kSecond)->Iterations(1);

// A band of the grid capacity's shape (12,505 equations, band 215) with about 1 entry in 20
// nonzero, as an assembled plate's, and a dominant diagonal; its factor, and its lists.
struct StepMatrices {
  band::BandMatrix k, m, u;
  StepMatrices() {
    constexpr int n = 12505, nb = 215;
    std::mt19937 rng(2501);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    k = band::BandMatrix(n, nb);
    std::vector<float> rowSum(static_cast<std::size_t>(n), 0.0f);
    for (int i = 1; i <= n; ++i) {
      for (int c = 2; c <= nb && i + c - 1 <= n; ++c) {
        if (std::fabs(d(rng)) > 0.05f) continue;
        const float v = d(rng);
        k.at(i, c) = v;
        rowSum[static_cast<std::size_t>(i - 1)] += std::fabs(v);
        rowSum[static_cast<std::size_t>(i + c - 2)] += std::fabs(v);
      }
    }
    for (int i = 1; i <= n; ++i) k.at(i, 1) = rowSum[static_cast<std::size_t>(i - 1)] + 1.0f;
    m = k;
    u = k;
    band::bandFactor(u);
    k.indexNonzeros();
    m.indexNonzeros();
  }
};

// Arguments: 0 for the solution and then the two products, 1 for the products trailing the
// back step; the threads.  q = 16, as on the capacity decks.
void BM_StepSolution(benchmark::State& state) {
  static const StepMatrices s;
  const int n = s.k.n(), q = 16, threads = static_cast<int>(state.range(1));
  band::VectorBlock b(n, q), x(n, q), yk(n, q), ym(n, q);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  for (float& e : b.v) e = d(rng);
  band::SolveWork work;
  for (auto _ : state) {
    if (state.range(0) == 1) {
      band::bandSolveProducts(s.u, x, b, q, s.k, yk, s.m, ym, work, threads);
    } else {
      band::VectorBlock spent = b;
      band::bandSolve(s.u, x, spent, q, threads);
      band::bandProduct(s.k, x, yk, q, threads);
      band::bandProduct(s.m, x, ym, q, threads);
    }
    benchmark::DoNotOptimize(ym.v.data());
  }
  // The back step's chain of dependent additions: the terms of every row to its last nonzero
  // entry of U (the 16 vectors run side by side in the lanes).  The multiply-adds per vector:
  // as many in the forward step as in the back step, and the terms of the two products from
  // the lists of nonzero entries of K and M.
  double terms = 0.0;
  for (const int e : s.u.rowEnds()) terms += e;
  double productTerms = 0.0;
  for (const band::BandMatrix* a : {&s.k, &s.m})
    for (const int length : a->nonzeros()->length) productTerms += length;
  state.counters["back_terms"] = terms;
  state.counters["multiply_adds"] = (2.0 * terms + productTerms) * q;
}
BENCHMARK(BM_StepSolution)->ArgsProduct({{0, 1}, {1, 2, 4, 8}})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
