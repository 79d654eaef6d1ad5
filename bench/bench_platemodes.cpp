// The whole eigenvalue program on the example slab (24 by 18 elements with two ribs, q = 10)
// and on a deck at the capacity of the grid (60 by 40 elements, 2501 nodes, q = 10), run in
// a scratch directory as a user runs it.  Each iteration reads the deck, builds and solves
// the model and writes the full report.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "platemodes.hpp"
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
    const int status = records::runProgram(platemodes::runEigenAnalysis);
    if (status != 0) state.SkipWithError("platemodes failed");
  }
}

void BM_PlatemodesSlab(benchmark::State& state) {
  runDeck(state, fileText(FLOOR_SOURCE_DIR "/examples/platemodes-slab/eigen-d.txt"));
}
BENCHMARK(BM_PlatemodesSlab)->Unit(benchmark::kMillisecond);

void BM_PlatemodesCapacity(benchmark::State& state) { runDeck(state, capacityDeck(60, 40)); }
BENCHMARK(BM_PlatemodesCapacity)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
