// The pressure synthesis of roomspl, which dominates its run time (elements × modes × lines ×
// points), and the whole program on a deck of that size: 40 × 30 = 1,200 elements, 10·6·5 = 300
// mode slots, 1,024 lines of a 2,048-sample record, 10 points.
//
// Synthesis/literal is the sum written out with the plain complex operators, one term at a
// time: the baseline for the fast synthesis, which must and does give the same bits.
//
// The counted work of the synthesis, per element, mode and line: Q takes 18 multiplications,
// 10 additions and 2 divisions (A·F_N, (Sy·Sx)·(...), Ce·(...) at 4 multiplications and 2
// additions each, D and |D|² at 2 multiplications and 2 additions, the two quotients at 4
// multiplications, 2 additions and 2 divisions), and each point adds 4 multiplications and 4
// additions (Q·Ψ and the two running sums): 30 + 8·NP operations.  The function calls of the
// element-mode factors (Sx, Sy, Ce through the exponential, sine and cosine) do not depend on
// the lines: SynthesisLines/1/16 (one vector of lines, nearly all factor calls) and /1024
// separate them from the arithmetic by the difference of the two times.
#include <sys/resource.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "accwork.hpp"
#include "records.hpp"
#include "roomspl/roomspl.hpp"

// Built twice: bench_roomspl over the 32-bit build of roomspl, bench_roomspl_r64 over the 64-bit
// one (every real a double), with the same cases.
namespace roomsplbench::inline FLOOR_REAL_SPACE {

namespace {

using roomspl::Complex;
using namespace spectral;

constexpr int kNx = 40, kNy = 30, kLines = 1024, kSamples = 2048;

struct Case {
  roomspl::Room room{5.4_r, 4.2_r, 2.7_r};
  roomspl::PlateGrid grid;
  std::vector<roomspl::Point> points;
  roomspl::RoomModes modes;
  roomspl::ElementSpectra spectra;
  std::vector<real> f;

  Case() {
    static_cast<plategrid::PlateGrid&>(grid) = plategrid::uniformGrid(kNx, kNy, 5.4_r, 4.2_r);
    for (int p = 0; p < 10; ++p)
      points.push_back({0.5_r + 0.45_r * static_cast<real>(p), 0.4_r + 0.35_r * static_cast<real>(p), 1.2_r});
    modes = roomspl::solveRoomModes(room, {0.05_r, 0.0_r, 0.02_r, 0.0_r}, 10, 6, 5, points);
    spectra = roomspl::ElementSpectra(grid.elements(), kSamples);
    std::uint32_t seed = 1u;
    for (Complex& v : spectra.values) {
      seed = seed * 1664525u + 1013904223u;
      v.re = static_cast<real>(seed >> 8) / 8388608.0_r - 1.0_r;
      seed = seed * 1664525u + 1013904223u;
      v.im = static_cast<real>(seed >> 8) / 8388608.0_r - 1.0_r;
    }
    for (int j = 1; j <= kLines; ++j) f.push_back(static_cast<real>(j) / 2.048_r);
  }
};

const Case& theCase() {
  static const Case c;
  return c;
}

long peakKilobytes(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_maxrss;
}

roomspl::PressureSpectra literal(const Case& c) {
  const real pi = roomspl::piValue();
  roomspl::PressureSpectra p(kLines, static_cast<int>(c.points.size()));
  for (int e = 1; e <= c.grid.elements(); ++e) {
    const real xs = c.room.lx - c.grid.centreX(e), ys = c.grid.centreY(e);
    for (const int s : c.modes.filledSlots) {
      const roomspl::RoomMode& m = c.modes.mode(s);
      const Complex sx = csinh(Complex{0.0_r, pi * c.grid.width(e) / 2.0_r / c.room.lx} * m.mux);
      const Complex sy = csinh(Complex{0.0_r, pi * c.grid.height(e) / 2.0_r / c.room.ly} * m.muy);
      const Complex ce = ccosh(-m.phiz) * (ccosh(m.muy * Complex{0.0_r, pi * ys / c.room.ly} - m.phiy) *
                                          ccosh(m.mux * Complex{0.0_r, pi * xs / c.room.lx} - m.phix));
      for (int j = 1; j <= kLines; ++j) {
        const real w = 2.0_r * pi * c.f[static_cast<std::size_t>(j - 1)];
        const Complex q = ce * ((sy * sx) * (c.spectra.at(e, j) * m.sourceFactor)) / (w * w - m.omegaN * m.omegaN);
        for (int pt = 1; pt <= p.points; ++pt) p.at(j, pt) = p.at(j, pt) + q * c.modes.shape(s, pt);
      }
    }
  }
  for (Complex& v : p.values) v = v * Complex{138720.0_r, 0.0_r};
  return p;
}

void setCounters(benchmark::State& state, const Case& c) {
  state.counters["modes"] = static_cast<double>(c.modes.filledSlots.size());
  state.counters["terms/s"] = benchmark::Counter(
      static_cast<double>(c.grid.elements()) * static_cast<double>(c.modes.filledSlots.size()) * kLines *
          static_cast<double>(c.points.size()),
      benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peakMB"] = static_cast<double>(peakKilobytes(RUSAGE_SELF)) / 1024.0;
}

// The counted operations of lines lines (30 + 8·NP per element, mode and line) as a rate.
void setOperations(benchmark::State& state, const Case& c, int lines) {
  const double terms = static_cast<double>(c.grid.elements()) * static_cast<double>(c.modes.filledSlots.size()) * lines;
  const double ops = terms * (30.0 + 8.0 * static_cast<double>(c.points.size()));
  state.counters["ops"] = benchmark::Counter(ops, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["ops_per_run"] = ops;
}

void SynthesisLiteral(benchmark::State& state) {
  const Case& c = theCase();
  for (auto _ : state) benchmark::DoNotOptimize(literal(c));
  setCounters(state, c);
}

void Synthesis(benchmark::State& state) {
  const Case& c = theCase();
  const int threads = static_cast<int>(state.range(0));
  roomspl::PressureSpectra p;
  for (auto _ : state) {
    p = roomspl::synthesisePressure(c.modes, c.room, c.grid, c.spectra, c.f, threads);
    benchmark::DoNotOptimize(p.values.data());
  }
  setCounters(state, c);
  setOperations(state, c, kLines);
  static const roomspl::PressureSpectra reference = literal(c);
  bool same = p.values.size() == reference.values.size();
  for (std::size_t k = 0; same && k < p.values.size(); ++k) same = p.values[k] == reference.values[k];
  if (!same) state.SkipWithError("synthesis differs from the literal sum");
}

// The synthesis of the first range(1) lines on range(0) threads: the same element-mode factors
// for any count of lines, so the difference of two counts is the arithmetic of the lines alone.
void SynthesisLines(benchmark::State& state) {
  const Case& c = theCase();
  const int threads = static_cast<int>(state.range(0));
  const auto lines = static_cast<std::size_t>(state.range(1));
  const std::span<const real> f(c.f.data(), lines);
  for (auto _ : state) {
    const roomspl::PressureSpectra p = roomspl::synthesisePressure(c.modes, c.room, c.grid, c.spectra, f, threads);
    benchmark::DoNotOptimize(p.values.data());
  }
  setOperations(state, c, static_cast<int>(lines));
}

// The whole program in a scratch directory: 2,048 records of 1,271 node accelerations.
void WholeProgram(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / "roomspl-bench";
  std::filesystem::create_directories(dir);
  {
    records::OutputFile deck(2, (dir / "sound-d.txt").string());
    deck.write("(12A5)", std::string_view("BENCHMARK FLOOR 40 X 30 ELEMENTS, 300 MODES, 10 POINTS"));
    deck.write("(2I5,F10.3,2I5)", kSamples, kLines, 1.0_r, 0, 2);
    deck.write("(3F10.2)", 5.4_r, 4.2_r, 2.7_r);
    deck.write("(4F10.2,2I5)", 5.4_r, 4.2_r, 0.0_r, 0.0_r, kNx, kNy);
    deck.write("(4I5)", 10, 10, 6, 5);
    for (const roomspl::Point& p : theCase().points) deck.write("(3F10.3)", p.x, p.y, p.z);
    deck.write("(4E10.3)", 0.05_r, 0.0_r, 0.02_r, 0.0_r);
    deck.close();
    records::OutputFile work(9, (dir / "accwork0").string());
    std::vector<real> values(static_cast<std::size_t>((kNx + 1) * (kNy + 1)));
    const real pi = roomspl::piValue();
    for (int i = 1; i <= kSamples; ++i) {
      const real t = static_cast<real>(i) * 0.001_r;
      for (std::size_t n = 0; n < values.size(); ++n)
        values[n] = 0.01_r * std::sin(2.0_r * pi * (40.0_r + static_cast<real>(n % 37) * 7.0_r) * t);
      records::writeWorkRecord(work, values);
    }
    work.close();
  }
  // The program lies in bin/ beside this benchmark's bench/ folder.
  const auto program = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / "roomspl";
  const std::string precision = kRealBits == 64 ? " --precision 64" : "";
  const std::string command = "cd '" + dir.string() + "' && '" + program.string() + "'" + precision + " > console.txt";
  for (auto _ : state) {
    const int status = std::system(command.c_str());
    if (status != 0) state.SkipWithError("roomspl failed");
  }
  state.counters["childPeakMB"] = static_cast<double>(peakKilobytes(RUSAGE_CHILDREN)) / 1024.0;
  std::filesystem::remove_all(dir);
}

}  // namespace

BENCHMARK(SynthesisLiteral)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(Synthesis)->Arg(1)->Arg(2)->Arg(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();
BENCHMARK(SynthesisLines)->Args({1, 16})->Args({1, kLines})->Args({2, kLines})->Unit(benchmark::kMillisecond)
    ->Repetitions(5)->UseRealTime();
BENCHMARK(WholeProgram)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace roomsplbench::inline FLOOR_REAL_SPACE

BENCHMARK_MAIN();
