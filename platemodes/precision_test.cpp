// platemodes in its two precisions, run as a user runs it: the 64-bit mode against the 32-bit
// default on coarse decks, the 64-bit mode on the fine grids where 32 bits lose the answer,
// and the warnings with which a 32-bit run says so.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "eigen_test_deck.hpp"

namespace platemodes {
namespace {

using testdeck::Deck;
using testdeck::RunOutput;

constexpr const char* k64 = "--precision 64";

// The simply supported slab of the accuracy study: 5.0 x 3.5 m, 150 mm concrete, w held on all
// four edges and the in-plane displacement along them.
Deck slab(int nx, int ny, int q) {
  Deck deck;
  deck.xLength = 5000.0f;
  deck.yLength = 3500.0f;
  deck.nx = nx;
  deck.ny = ny;
  deck.q = q;
  return deck;
}

// Kirchhoff's f_mn = (π/2)·((m/a)² + (n/b)²)·√(D/(ρh)) of that slab, the lowest first.
std::vector<double> kirchhoff(double a, double b, std::size_t count) {
  const double pi = 3.14159265358979;
  const double e = 2.1e5 * 1e4, nu = 0.2, h = 0.15, rho = 2.4 * 1000 / 9.8;
  const double d = e * h * h * h / (12 * (1 - nu * nu));
  std::vector<double> f;
  for (int m = 1; m <= 6; ++m) {
    for (int n = 1; n <= 6; ++n) f.push_back(pi / 2 * ((m / a) * (m / a) + (n / b) * (n / b)) * std::sqrt(d / (rho * h)));
  }
  std::sort(f.begin(), f.end());
  f.resize(count);
  return f;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The console lines that hold `text`.
std::vector<std::string> linesWith(const RunOutput& r, const std::string& text) {
  std::vector<std::string> out;
  for (const std::string& line : lines(r.console))
    if (line.find(text) != std::string::npos) out.push_back(line);
  return out;
}

// The modes (1, 2, ...) that the console names as not converged.
std::set<int> unconverged(const RunOutput& r) {
  std::set<int> modes;
  for (const std::string& line : linesWith(r, " is not converged: ")) {
    modes.insert(std::stoi(line.substr(line.find(": mode ") + 7)));
  }
  return modes;
}

// The report up to its first iteration record: heading and input list.
std::vector<std::string> inputPart(const RunOutput& r) {
  std::vector<std::string> head;
  for (const std::string& line : r.report) {
    if (line.find("COUNT") != std::string::npos) break;
    head.push_back(line);
  }
  return head;
}

// Coarse decks, where 32 bits hold: the 64-bit run reads the same deck into the same input
// list, and every mode that neither run names as not converged has the same frequency to one
// unit of its last printed digit (0.01 Hz), or to 0.015 % where that is more (an in-plane mode
// near 190 Hz moves by 0.02 Hz).  The two runs may stop after different steps (the iteration's
// test of convergence sees the round-off), so the highest modes, still converging, may differ
// by more; each run names those.
TEST(Precision64, CoarseDecksGiveTheFrequenciesOf32Bits) {
  struct Case {
    const char* name;
    Deck deck;
  };
  Deck ribbed = slab(10, 7, 6);
  ribbed.beamCount = 1;
  ribbed.beams = {testdeck::rec("(E10.3,F10.1,E10.3,4I5)", 2.1e5f, 2.4f, 0.0f, 1, 5, 10, 85),
                  testdeck::rec("(3F10.1)", 300.0f, 400.0f, 0.0f)};
  const Case cases[] = {
      {"the smallest deck, six vectors", [] {
         Deck d;
         d.q = 6;
         return d;
       }()},
      {"6.0 x 4.0 m, 12 x 8", [] {
         Deck d = slab(12, 8, 8);
         d.xLength = 6000.0f;
         d.yLength = 4000.0f;
         return d;
       }()},
      {"5.0 x 3.5 m, 20 x 14", slab(20, 14, 12)},
      {"with a rib along X", ribbed},
  };
  for (const Case& c : cases) {
    const RunOutput r32 = testdeck::run(c.deck);
    const RunOutput r64 = testdeck::run(c.deck, k64);
    ASSERT_EQ(r32.status, 0) << c.name << r32.console;
    ASSERT_EQ(r64.status, 0) << c.name << r64.console;
    EXPECT_EQ(inputPart(r64), inputPart(r32)) << c.name;
    EXPECT_TRUE(linesWith(r32, "--precision 64").empty()) << c.name << r32.console;
    const std::vector<double> f32 = testdeck::frequencies(r32), f64 = testdeck::frequencies(r64);
    ASSERT_EQ(f32.size(), static_cast<std::size_t>(c.deck.q)) << c.name;
    ASSERT_EQ(f64.size(), f32.size()) << c.name;
    std::set<int> moving = unconverged(r32);
    moving.merge(unconverged(r64));
    int compared = 0;
    for (std::size_t i = 0; i < f32.size(); ++i) {
      if (moving.count(static_cast<int>(i + 1)) != 0) continue;
      EXPECT_NEAR(f64[i], f32[i], std::max(0.0101, 1.5e-4 * f32[i])) << c.name << ", mode " << i + 1;
      ++compared;
    }
    EXPECT_GE(compared, 1) << c.name;
  }
}

// The slab of the accuracy study in 64 bits: the frequencies converge with the grid, the
// first within 0.5 % of Kirchhoff's 24.73 Hz on the finest.
TEST(Precision64, SimplySupportedSlabConvergesWithTheGrid) {
  const std::vector<double> exact = kirchhoff(5.0, 3.5, 4);
  ASSERT_NEAR(exact[0], 24.73, 0.005);
  std::vector<double> first, previous;
  for (const auto& [nx, ny] : {std::pair{20, 14}, {30, 20}, {40, 28}, {60, 40}}) {
    const RunOutput r = testdeck::run(slab(nx, ny, 12), k64);
    ASSERT_EQ(r.status, 0) << nx << " x " << ny << ": " << r.console;
    EXPECT_TRUE(linesWith(r, "not slow convergence").empty()) << r.console;
    const std::vector<double> f = testdeck::frequencies(r);
    ASSERT_GE(f.size(), 4u);
    std::vector<double> error;
    for (std::size_t i = 0; i < 4; ++i) error.push_back(std::fabs(f[i] - exact[i]));
    EXPECT_LT(error[0], 0.005 * exact[0]) << nx << " x " << ny;
    if (!previous.empty()) {
      for (std::size_t i = 0; i < 4; ++i) EXPECT_LE(error[i], previous[i] + 0.0101) << nx << " x " << ny << ", mode " << i + 1;
    }
    if (first.empty()) first = error;
    previous = error;
  }
  // Mode (1, 2), 74.54 Hz, is the one the coarsest grid misses most: refinement halves its error.
  EXPECT_LT(previous[2], 0.5 * first[2]);
}

// On the finest grid the 32-bit projected mass loses its definiteness at the first step for
// q from 16 on; in 64 bits the iteration converges for every q up to 24, with the first
// frequency in place, and no mode is held back by round-off.
TEST(Precision64, FinestGridConvergesForManyVectors) {
  const double f1 = kirchhoff(5.0, 3.5, 1)[0];
  for (const int q : {16, 20, 24}) {
    const RunOutput r = testdeck::run(slab(60, 40, q), k64);
    ASSERT_EQ(r.status, 0) << "q = " << q << ": " << r.console;
    EXPECT_EQ(std::count(r.report.begin(), r.report.end(), "0MATRIX(M),(K) DO NOT CONVERGE"), 0) << q;
    EXPECT_TRUE(linesWith(r, "not slow convergence").empty()) << r.console;
    EXPECT_TRUE(linesWith(r, "--precision 64").empty()) << r.console;
    // What still moves is the top of the subspace, converging slowly.
    for (const int mode : unconverged(r)) EXPECT_GT(mode, q / 2) << "q = " << q;
    const std::vector<double> f = testdeck::frequencies(r);
    ASSERT_EQ(f.size(), static_cast<std::size_t>(q));
    EXPECT_NEAR(f[0], f1, 0.005 * f1) << q;
  }
}

// Thread counts share out independent results only: in 64 bits as in 32, a run on one thread
// and on several writes the same report and says the same.
TEST(Precision64, EveryThreadCountGivesTheSameReport) {
  const Deck deck = slab(30, 20, 12);
  std::vector<RunOutput> runs;
  for (const char* threads : {"1", "3", "8"}) {
    ::setenv("FLOOR_THREADS", threads, 1);
    runs.push_back(testdeck::run(deck, k64));
  }
  ::unsetenv("FLOOR_THREADS");
  ASSERT_EQ(runs[0].status, 0) << runs[0].console;
  ASSERT_GT(runs[0].report.size(), 1000u);
  for (std::size_t k = 1; k < runs.size(); ++k) {
    EXPECT_EQ(runs[k].report, runs[0].report) << k;
    EXPECT_EQ(runs[k].console, runs[0].console) << k;
  }
}

// FLOOR_PRECISION=64 chooses the 64-bit mode as --precision 64 does, and the argument wins.
TEST(Precision64, EnvironmentChoosesThePrecisionAndTheArgumentWins) {
  const Deck deck = slab(20, 14, 8);
  const RunOutput byArgument = testdeck::run(deck, k64);
  ::setenv("FLOOR_PRECISION", "64", 1);
  const RunOutput byEnvironment = testdeck::run(deck);
  const RunOutput overruled = testdeck::run(deck, "--precision 32");
  ::unsetenv("FLOOR_PRECISION");
  const RunOutput standard = testdeck::run(deck);
  EXPECT_EQ(byEnvironment.report, byArgument.report);
  EXPECT_EQ(overruled.report, standard.report);
  EXPECT_NE(standard.report, byArgument.report);
}

// The 32-bit warnings on the slab of the accuracy study: silent about round-off at 20 x 14;
// at 60 x 40, where f1 is 4 % low, the modes whose eigenvalues flicker are named as round-off
// (not as slow convergence), every other mode the residual shows lost is named too, one line
// a mode, each naming --precision 64; the 64-bit run of the same deck names none.
TEST(PrecisionWarnings, RoundOffIsToldFromSlowConvergence) {
  const RunOutput coarse = testdeck::run(slab(20, 14, 12));
  ASSERT_EQ(coarse.status, 0) << coarse.console;
  EXPECT_TRUE(testsupport::onlyWarnings(coarse.console)) << coarse.console;
  EXPECT_TRUE(linesWith(coarse, "--precision 64").empty()) << coarse.console;
  EXPECT_TRUE(linesWith(coarse, "not slow convergence").empty()) << coarse.console;
  // Its highest vectors still converge, and are named so.
  const std::vector<std::string> slow = linesWith(coarse, " is not converged: ");
  ASSERT_FALSE(slow.empty());
  for (const std::string& line : slow) EXPECT_NE(line.find("; the change is still falling: slow convergence; ask for more iteration vectors q"), std::string::npos) << line;

  const RunOutput fine = testdeck::run(slab(60, 40, 12));
  ASSERT_EQ(fine.status, 0) << fine.console;
  EXPECT_TRUE(testsupport::onlyWarnings(fine.console)) << fine.console;
  EXPECT_EQ(linesWith(fine, ": mode 1 (").front(),
            "warning: eigen-r.txt: mode 1 (0.237E+02 Hz) is not converged: its eigenvalue changed by 0.450E-02 of its "
            "value in the last step, more than the tolerance 0.100E-02; the change stopped falling over the last steps: "
            "round-off of the 32-bit arithmetic, not slow convergence, and more vectors will not settle it; run with "
            "--precision 64 (or FLOOR_PRECISION=64)");
  const std::vector<std::string> lost = linesWith(fine, " converged, but its residual |K phi - lambda M phi| / |K phi|, formed in 64 bits, is ");
  EXPECT_GE(lost.size(), 3u) << fine.console;
  for (const std::string& line : lost) EXPECT_NE(line.find("%; run with --precision 64"), std::string::npos) << line;
  std::multiset<int> named;
  for (const std::string& line : linesWith(fine, "--precision 64")) named.insert(std::stoi(line.substr(line.find(": mode ") + 7)));
  for (const int mode : named) EXPECT_EQ(named.count(mode), 1u) << "mode " << mode;
  EXPECT_GE(named.size(), 5u);
  EXPECT_EQ(named.count(1), 1u);

  const RunOutput wide = testdeck::run(slab(60, 40, 12), k64);
  ASSERT_EQ(wide.status, 0) << wide.console;
  EXPECT_TRUE(linesWith(wide, "not slow convergence").empty()) << wide.console;
  EXPECT_TRUE(linesWith(wide, "residual").empty()) << wide.console;
}

// The warnings go to standard error alone: standard output stays empty and the report is the
// report of the same run without them (its frequencies are those of the table above).
TEST(PrecisionWarnings, NeverReachStandardOutputOrTheReport) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir.file("eigen-d.txt"), slab(60, 40, 12).text());
  const testsupport::Streams s = testsupport::runInSplit(dir.path(), FLOOR_BIN_DIR "/platemodes");
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.out, "");
  EXPECT_TRUE(testsupport::onlyWarnings(s.err)) << s.err;
  EXPECT_NE(s.err.find("--precision 64"), std::string::npos);
  const std::vector<std::string> report = testsupport::readLines(dir.file("eigen-r.txt"));
  EXPECT_EQ(report, testdeck::run(slab(60, 40, 12)).report);
}

// A failure of the iteration on a grid finer than 32 bits hold names the 64-bit mode; the
// same failure on a coarser grid does not.
TEST(PrecisionWarnings, LostMassDefinitenessOnAFineGridNamesThe64BitMode) {
  const RunOutput fine = testdeck::run(slab(60, 40, 16));
  EXPECT_EQ(fine.status, 1);
  EXPECT_EQ(fine.console,
            "eigen-r.txt: the projected mass matrix of step 0 lost positive definiteness at vector 16; change the "
            "number of iteration vectors q (fewer is not always better), or hold the plate against rigid motion; the "
            "grid is finer than 32-bit arithmetic holds (42.0 of its smallest elements span the shorter side of the "
            "plate, more than the 24 up to which 32-bit frequencies stay within 0.5 %): run with --precision 64 (or "
            "FLOOR_PRECISION=64); no results written\n");
  Deck coarse = slab(30, 20, 14);
  coarse.xLength = 6000.0f;
  coarse.yLength = 4000.0f;
  const RunOutput r = testdeck::run(coarse);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.console.find("lost positive definiteness"), std::string::npos) << r.console;
  EXPECT_EQ(r.console.find("--precision 64"), std::string::npos) << r.console;
}

// --check knows the grid: beyond where 32 bits hold it warns and names the 64-bit mode, below
// it and in a 64-bit check it does not.
TEST(PrecisionWarnings, CheckWarnsOfAGridFinerThan32BitsHold) {
  struct Case {
    int nx, ny;
    const char* arguments;
    bool warns;
  };
  const std::string warning =
      "warning: eigen-d.txt: the grid is finer than 32-bit arithmetic holds: 42.0 of its smallest elements span the "
      "shorter side of the plate, more than the 24 up to which 32-bit frequencies stay within 0.5 % "
      "(docs/validation/README.md, where 32 bits hold); run with --precision 64 (or FLOOR_PRECISION=64)";
  for (const Case& c : {Case{60, 40, "--check", true}, Case{30, 20, "--check", false}, Case{60, 40, "--check --precision 64", false}}) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("eigen-d.txt"), slab(c.nx, c.ny, 12).text());
    const testsupport::RunResult r = testsupport::runIn(dir.path(), FLOOR_BIN_DIR "/platemodes", c.arguments);
    EXPECT_EQ(r.status, 0) << r.console;
    const std::vector<std::string> out = lines(r.console);
    EXPECT_EQ(std::count(out.begin(), out.end(), warning), c.warns ? 1 : 0) << c.nx << " x " << c.ny << " " << c.arguments << "\n" << r.console;
    EXPECT_EQ(r.console.find("the grid is finer than") != std::string::npos, c.warns) << r.console;
  }
}

}  // namespace
}  // namespace platemodes
