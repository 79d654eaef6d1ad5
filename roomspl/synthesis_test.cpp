// The pressure synthesis against the sum written out term by term, bit for bit, for every
// thread count and vector width.  Built in both precisions: roomspl_test over the 32-bit build,
// roomspl_test_r64 over the 64-bit one.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "room_modes.hpp"
#include "synthesis.hpp"
#include "vector_width.hpp"

namespace roomspl {
namespace {

using namespace spectral;

const Room kRoom{5.0_r, 4.0_r, 2.7_r};

Admittance constantAdmittance(real g, real b) { return {g, 0.0_r, b, 0.0_r}; }

// A plate grid placed with its node 1 at (x0, y0) of the room.
PlateGrid placed(const plategrid::PlateGrid& plate, real x0, real y0) {
  PlateGrid g;
  static_cast<plategrid::PlateGrid&>(g) = plate;
  g.x0 = x0;
  g.y0 = y0;
  return g;
}

// Runs check(threads) at every vector width this processor runs (512 and 256 bits and the plain
// build) and every thread count given.
void forEachWidth(std::initializer_list<int> threadCounts, const std::function<void(int)>& check) {
  const int forced = floatmath::forceVectorBits(0);
  for (const int bits : {512, 256, 128}) {
    floatmath::forceVectorBits(bits);
    for (const int threads : threadCounts) {
      SCOPED_TRACE(testing::Message() << floatmath::vectorBits() << " bits, " << threads << " threads");
      check(threads);
    }
  }
  floatmath::forceVectorBits(forced);
}

// The synthesis written out as the room model states it, with the plain complex operators,
// one element, one slot, one line and one point at a time.
PressureSpectra literalSynthesis(const RoomModes& modes, const Room& room, const PlateGrid& grid,
                                 const ElementSpectra& spectra, const std::vector<real>& f) {
  const real pi = piValue();
  const int lines = static_cast<int>(f.size());
  PressureSpectra p(lines, modes.points);
  for (int e = 1; e <= grid.elements(); ++e) {
    const real xs = room.lx - grid.centreX(e), ys = grid.centreY(e);
    for (int s = 1; s <= modes.slotCount(); ++s) {
      if (!modes.holdsMode(s)) continue;
      const RoomMode& m = modes.mode(s);
      const Complex sx = csinh(Complex{0.0_r, pi * grid.width(e) / 2.0_r / room.lx} * m.mux);
      const Complex sy = csinh(Complex{0.0_r, pi * grid.height(e) / 2.0_r / room.ly} * m.muy);
      const Complex ce = ccosh(-m.phiz) * (ccosh(m.muy * Complex{0.0_r, pi * ys / room.ly} - m.phiy) *
                                          ccosh(m.mux * Complex{0.0_r, pi * xs / room.lx} - m.phix));
      for (int j = 1; j <= lines; ++j) {
        const real w = 2.0_r * pi * f[static_cast<std::size_t>(j - 1)];
        const Complex d = w * w - m.omegaN * m.omegaN;
        if (d.re * d.re + d.im * d.im == 0.0_r) continue;  // a line on an undamped mode takes nothing
        const Complex q = ce * ((sy * sx) * (spectra.at(e, j) * m.sourceFactor)) / d;
        for (int pt = 1; pt <= modes.points; ++pt) p.at(j, pt) = p.at(j, pt) + q * modes.shape(s, pt);
      }
    }
  }
  for (Complex& v : p.values) v = v * Complex{138720.0_r, 0.0_r};
  return p;
}

struct SynthesisFixture {
  PlateGrid grid = placed(plategrid::uniformGrid(5, 4, 3.0_r, 2.4_r), 0.7_r, 0.5_r);
  std::vector<Point> points{{1.0_r, 1.0_r, 1.2_r}, {3.5_r, 2.5_r, 0.3_r}, {2.2_r, 0.4_r, 2.0_r}};
  RoomModes modes = solveRoomModes(kRoom, constantAdmittance(0.05_r, 0.02_r), 4, 3, 3, points);
  std::vector<real> f;
  ElementSpectra spectra{grid.elements(), 256};

  SynthesisFixture() {
    std::uint32_t seed = 7u;
    for (Complex& v : spectra.values) {
      seed = seed * 1664525u + 1013904223u;
      v.re = static_cast<real>(seed >> 8) / 8388608.0_r - 1.0_r;
      seed = seed * 1664525u + 1013904223u;
      v.im = static_cast<real>(seed >> 8) / 8388608.0_r - 1.0_r;
    }
    for (int j = 1; j <= 200; ++j) f.push_back(static_cast<real>(j) * 0.9765625_r);
  }
};

bool sameBits(const PressureSpectra& a, const PressureSpectra& b) {
  if (a.values.size() != b.values.size()) return false;
  for (std::size_t k = 0; k < a.values.size(); ++k)
    if (!(a.values[k] == b.values[k])) return false;
  return true;
}

// The fast synthesis gives every pressure bit for bit as the literal sum, for any thread count
// and vector width.
TEST(PressureSynthesis, BitIdenticalToTheLiteralSumForEveryThreadCount) {
  SynthesisFixture fx;
  ASSERT_GT(fx.modes.filledSlots.size(), 20u);
  const auto reference = literalSynthesis(fx.modes, kRoom, fx.grid, fx.spectra, fx.f);
  forEachWidth({1, 2, 3}, [&](int threads) {
    EXPECT_TRUE(sameBits(synthesisePressure(fx.modes, kRoom, fx.grid, fx.spectra, fx.f, threads), reference));
  });
  double largest = 0.0;
  for (const Complex& v : reference.values) largest = std::max(largest, static_cast<double>(std::hypot(v.re, v.im)));
  EXPECT_GT(largest, 0.0);
}

// More points than the sums of one pass hold in registers (they go in groups), lines that do
// not fill the last vector, a graded grid (widths, heights and centres changing from element
// to element), and an undamped mode lying exactly on a line: that line takes nothing from the
// mode and every other sum is the literal one, bit for bit.
TEST(PressureSynthesis, PointGroupsGradedGridAndAnUndampedModeOnALine) {
  SynthesisFixture fx;
  // One column and one row to a group.
  std::vector<int> columns(static_cast<std::size_t>(fx.grid.nx), 1), rows(static_cast<std::size_t>(fx.grid.ny), 1);
  std::vector<real> widths, heights;
  for (int ix = 1; ix <= fx.grid.nx; ++ix) widths.push_back(0.4_r + 0.1_r * static_cast<real>(ix % 3));
  for (int iy = 1; iy <= fx.grid.ny; ++iy) heights.push_back(0.5_r + 0.05_r * static_cast<real>(iy));
  fx.grid = placed(plategrid::groupedGrid(fx.grid.nx, fx.grid.ny, columns, widths, rows, heights), fx.grid.x0,
                   fx.grid.y0);
  std::vector<Point> points;
  for (int k = 0; k < 23; ++k)
    points.push_back({0.2_r + 0.2_r * static_cast<real>(k), 0.3_r + 0.15_r * static_cast<real>(k),
                      0.1_r * static_cast<real>(k + 1)});
  RoomModes modes = solveRoomModes(kRoom, constantAdmittance(0.05_r, 0.02_r), 4, 3, 2, points);
  ASSERT_GT(modes.filledSlots.size(), 10u);
  const std::vector<real> f(fx.f.begin(), fx.f.begin() + 37);
  const real omega = 2.0_r * piValue() * f[20];
  modes.modes[static_cast<std::size_t>(modes.filledSlots[3] - 1)].omegaN = Complex{omega, 0.0_r};
  const auto reference = literalSynthesis(modes, kRoom, fx.grid, fx.spectra, f);
  forEachWidth({1, 2}, [&](int threads) {
    EXPECT_TRUE(sameBits(synthesisePressure(modes, kRoom, fx.grid, fx.spectra, f, threads), reference));
  });
  for (const Complex& v : reference.values) ASSERT_TRUE(std::isfinite(v.re) && std::isfinite(v.im));
}

TEST(PressureSynthesis, NoModesGiveZeroPressure) {
  SynthesisFixture fx;
  const auto none = solveRoomModes(kRoom, constantAdmittance(0.05_r, 0.02_r), 1, 1, 1, fx.points);
  const auto p = synthesisePressure(none, kRoom, fx.grid, fx.spectra, fx.f, 2);
  for (const Complex& v : p.values) EXPECT_TRUE(v.re == 0.0_r && v.im == 0.0_r);
}

}  // namespace
}  // namespace roomspl
