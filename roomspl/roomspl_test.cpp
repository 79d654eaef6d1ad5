// Physics and arithmetic of the room sound program: room modes, pressure synthesis, octave
// bands and the plate grid.
#include <array>
#include <cmath>
#include <limits>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "bands.hpp"
#include "deck.hpp"
#include "room_modes.hpp"
#include "synthesis.hpp"
#include "test_support.hpp"

using roomspl::Complex;

namespace {

const roomspl::Room kRoom{5.0f, 4.0f, 2.7f};

roomspl::Admittance constantAdmittance(float g, float b) { return {g, 0.0f, b, 0.0f}; }

double hz(float omega) { return omega / (2.0 * std::numbers::pi); }

// A plate grid placed with its node 1 at (x0, y0) of the room.
roomspl::PlateGrid placed(const plategrid::PlateGrid& plate, float x0, float y0) {
  roomspl::PlateGrid g;
  static_cast<plategrid::PlateGrid&>(g) = plate;
  g.x0 = x0;
  g.y0 = y0;
  return g;
}

// A uniform grid built as the deck reader builds it.
roomspl::PlateGrid uniformGrid(int nx, int ny, float plx, float ply, float x0, float y0) {
  return placed(plategrid::uniformGrid(nx, ny, plx, ply), x0, y0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Room modes

// The worked example of the room model: room 5 × 4 × 2.7 m, β = 0.05 ± 0.02i, triple (1, 0, 0).
TEST(RoomModes, AdmittanceWalledModeMatchesTheWorkedExample) {
  struct Case {
    float susceptance;
    std::complex<double> mux, muy, muz, omegaN;
  };
  const Case cases[] = {
      {0.02f, {0.988, 0.0316}, {0.093, 0.135}, {0.076, 0.111}, {207.0, 17.6}},
      {-0.02f, {1.014, 0.032}, {std::nan(""), 0}, {std::nan(""), 0}, {220.9, 17.1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.susceptance);
    const auto s = roomspl::solveMode(kRoom, constantAdmittance(0.05f, c.susceptance), 1, 0, 0);
    ASSERT_EQ(s.status, roomspl::ModeSolution::Converged);
    EXPECT_LT(s.iterations, 100);
    auto near = [](Complex got, std::complex<double> want, double tolerance) {
      if (std::isnan(want.real())) return;
      EXPECT_NEAR(got.re, want.real(), tolerance * std::abs(want.real()));
      EXPECT_NEAR(got.im, want.imag(), tolerance * std::abs(want.imag()));
    };
    near(s.mode.mux, c.mux, 0.005);
    near(s.mode.muy, c.muy, 0.01);
    near(s.mode.muz, c.muz, 0.01);
    near(s.mode.omegaN, c.omegaN, 0.005);
  }
}

// As the walls stiffen the modes go to the rigid-wall ones: μ to the integers, the modal
// frequency to 170·√((l/lx)² + (m/ly)² + (n/lz)²) and its damping to zero.
TEST(RoomModes, TinyAdmittanceApproachesTheRigidWallModes) {
  const int triples[][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {2, 1, 1}, {3, 0, 2}};
  for (const auto& t : triples) {
    SCOPED_TRACE(testing::Message() << t[0] << "," << t[1] << "," << t[2]);
    const double f0 = 170.0 * std::sqrt(std::pow(t[0] / 5.0, 2) + std::pow(t[1] / 4.0, 2) +
                                        std::pow(t[2] / 2.7, 2));
    double previousError = 1e9;
    for (const float g : {1e-2f, 1e-3f, 1e-4f}) {
      const auto s = roomspl::solveMode(kRoom, constantAdmittance(g, 0.2f * g), t[0], t[1], t[2]);
      ASSERT_EQ(s.status, roomspl::ModeSolution::Converged) << g;
      const double error = std::abs(hz(s.mode.omegaN.re) - f0) / f0;
      EXPECT_LT(error, previousError) << g;
      EXPECT_GT(s.mode.omegaN.im, 0.0f) << g;  // a lossy wall damps every mode
      EXPECT_LT(hz(s.mode.omegaN.im), 20.0 * g * f0) << g;
      previousError = error;
    }
    EXPECT_LT(previousError, 2e-3);
  }
}

TEST(RoomModes, SlotsCountsAndPointShapes) {
  const std::vector<roomspl::Point> points{{1.0f, 1.0f, 1.2f}, {4.0f, 3.0f, 0.5f}};
  const auto modes = roomspl::solveRoomModes(kRoom, constantAdmittance(0.05f, 0.02f), 3, 2, 2, points);
  EXPECT_EQ(modes.slotCount(), 12);
  EXPECT_FALSE(modes.holdsMode(1));  // (0, 0, 0) never holds a mode
  EXPECT_EQ(static_cast<int>(modes.filledSlots.size()) + modes.nonConverged, 11);
  // The slot of (l, m, n) is l·NMY·NMZ + m·NMZ + n + 1: (1, 0, 0) is slot 5.
  const auto single = roomspl::solveMode(kRoom, constantAdmittance(0.05f, 0.02f), 1, 0, 0);
  ASSERT_TRUE(modes.holdsMode(5));
  EXPECT_EQ(modes.mode(5).omegaN, single.mode.omegaN);
  // Ψ of (1, 0, 0) at a point is close to the rigid shape cos(πx/lx) times the weak y and z
  // factors; its sign follows cos(π·1/5) > 0 and cos(π·4/5) < 0.
  EXPECT_GT(modes.shape(5, 1).re, 0.0f);
  EXPECT_LT(modes.shape(5, 2).re, 0.0f);
}

TEST(RoomModes, OneModePerAxisLeavesOnlyTheEmptySlot) {
  const std::vector<roomspl::Point> points{{1.0f, 1.0f, 1.0f}};
  const auto modes = roomspl::solveRoomModes(kRoom, constantAdmittance(0.05f, 0.02f), 1, 1, 1, points);
  EXPECT_EQ(modes.slotCount(), 1);
  EXPECT_TRUE(modes.filledSlots.empty());
  EXPECT_EQ(modes.nonConverged, 0);
}

// Without admittance (rigid walls, or an exponent that makes β vanish) the wall condition has
// nothing to divide by: each such mode is counted as unconverged, and nothing is a non-number.
TEST(RoomModes, ZeroAdmittanceCountsEveryModeUnconverged) {
  const std::vector<roomspl::Point> points{{1.0f, 1.0f, 1.0f}};
  const auto rigid = roomspl::solveRoomModes(kRoom, constantAdmittance(0.0f, 0.0f), 2, 2, 2, points);
  EXPECT_TRUE(rigid.filledSlots.empty());
  EXPECT_EQ(rigid.nonConverged, 7);
  // β = 0.05·f^-60 underflows to zero for every rigid-wall frequency of this room.
  const roomspl::Admittance vanishing{0.05f, -60.0f, 0.0f, 0.0f};
  const auto underflow = roomspl::solveRoomModes(kRoom, vanishing, 2, 2, 2, points);
  EXPECT_TRUE(underflow.filledSlots.empty());
  EXPECT_EQ(underflow.nonConverged, 7);
}

// ---------------------------------------------------------------------------------------------
// Pressure synthesis

namespace {

// The progress hook of the loop is called from the calling thread only, with rising counts,
// and changes no digit.
TEST(ProgressHooks, RoomPressureSumReportsElementsFromTheCallingThread) {
  const roomspl::Room room{5.0f, 4.0f, 2.7f};
  const std::vector<int> columns{10}, rows{8};
  const std::vector<float> width{0.4f}, height{0.35f};
  const roomspl::PlateGrid grid = placed(plategrid::groupedGrid(10, 8, columns, width, rows, height), 0.0f, 0.0f);
  const std::vector<roomspl::Point> points{{1.0f, 1.0f, 1.2f}, {3.5f, 2.5f, 0.3f}};
  const roomspl::RoomModes modes =
      roomspl::solveRoomModes(room, {0.05f, 0.0f, 0.02f, 0.0f}, 3, 3, 2, points);
  roomspl::ElementSpectra spectra(grid.elements(), 256);
  for (std::size_t k = 0; k < spectra.values.size(); ++k) spectra.values[k] = {0.001f * static_cast<float>(k % 7), 0.0f};
  std::vector<float> f;
  for (int j = 1; j <= 256; ++j) f.push_back(static_cast<float>(j) * 0.9765625f);

  const roomspl::PressureSpectra quiet = roomspl::synthesisePressure(modes, room, grid, spectra, f, 3);
  for (const int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    testsupport::HookHeard heard;
    const roomspl::PressureSpectra p = roomspl::synthesisePressure(modes, room, grid, spectra, f, threads, heard.hook());
    testsupport::expectRisingTo(heard, grid.elements(), true);
    EXPECT_TRUE(p.values == quiet.values);  // the hook changes no digit
  }
}

}  // namespace

// Below every modal frequency all modes add in phase where source and receiver coincide, so
// the point under an element hears it loudest.  An element whose centre has XE = 1.0 m lies at
// x = lx - XE = 4.0 m in a 5 m room: the point at x = 4.0 m must be louder than its mirror
// image at x = 1.0 m.
TEST(PressureSynthesis, ElementPositionEntersAtLxMinusItsCentre) {
  roomspl::PlateGrid g = uniformGrid(1, 1, 0.2f, 0.2f, 0.9f, 1.9f);
  EXPECT_FLOAT_EQ(g.centreX(1), 1.0f);
  const std::vector<roomspl::Point> points{{4.0f, 2.0f, 2.0f}, {1.0f, 2.0f, 2.0f}};
  const auto modes = roomspl::solveRoomModes(kRoom, constantAdmittance(0.01f, 0.0f), 2, 1, 2, points);
  ASSERT_EQ(modes.filledSlots.size(), 3u);  // (0, 0, 1), (1, 0, 0), (1, 0, 1)
  roomspl::ElementSpectra a(1, 4);
  a.values[0] = Complex{1.0f, 0.0f};
  const std::vector<float> f{10.0f};
  const auto p = roomspl::synthesisePressure(modes, kRoom, g, a, f, 1);
  const Complex under = p.at(1, 1), mirror = p.at(1, 2);
  EXPECT_GT(std::hypot(under.re, under.im), 1.5 * std::hypot(mirror.re, mirror.im));
}

// A ceiling moving as one piston in a nearly rigid room drives only the axial modes along z.
// Keeping the first, (0, 0, 1), the modal sum has the closed form
//   |p(z')| = ρc²·|a|·(S/(V·Λ))·|cos(π·z'/lz)| / |ω² - ω_N²|,  S/(V·Λ) = 2/lz,
// which the synthesis must reproduce through its mode numbers, normalisation and source factor.
TEST(PressureSynthesis, PistonCeilingInANearlyRigidRoomMatchesTheAxialMode) {
  const roomspl::PlateGrid g = uniformGrid(1, 1, 5.0f, 4.0f, 0.0f, 0.0f);
  const std::vector<roomspl::Point> points{{2.5f, 2.0f, 1.0f}, {1.0f, 3.0f, 2.0f}, {4.0f, 0.5f, 2.6f}};
  const auto modes = roomspl::solveRoomModes(kRoom, constantAdmittance(1e-4f, 0.0f), 1, 1, 2, points);
  ASSERT_TRUE(modes.holdsMode(2));
  const Complex omegaN = modes.mode(2).omegaN;
  EXPECT_NEAR(hz(omegaN.re), 170.0 / 2.7, 0.05);
  roomspl::ElementSpectra a(1, 2);
  a.values[0] = Complex{0.01f, 0.0f};
  for (const float f : {20.0f, 45.0f, 90.0f}) {
    SCOPED_TRACE(f);
    const std::vector<float> lines{f};
    const auto p = roomspl::synthesisePressure(modes, kRoom, g, a, lines, 1);
    const std::complex<double> wn(omegaN.re, omegaN.im);
    const double w = 2.0 * std::numbers::pi * f;
    for (int k = 1; k <= 3; ++k) {
      const double zFromPlate = 2.7 - points[static_cast<std::size_t>(k - 1)].z;
      const double expected = 138720.0 * 0.01 * (2.0 / 2.7) * std::abs(std::cos(std::numbers::pi * zFromPlate / 2.7)) /
                              std::abs(w * w - wn * wn);
      EXPECT_NEAR(std::hypot(p.at(1, k).re, p.at(1, k).im), expected, 0.01 * expected) << "point " << k;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Octave bands

TEST(OctaveBands, WeightIsFlatInsideAndFallsSeventeenAndAHalfDecibelsPerOctave) {
  const float centres[] = {31.5f, 63.0f, 125.0f, 250.0f, 500.0f, 1000.0f};
  const double flo[] = {23.61, 47.22, 93.69, 187.38, 374.77, 749.53};
  const double fhi[] = {42.03, 84.05, 166.77, 333.54, 667.08, 1334.16};
  for (int b = 1; b <= 6; ++b) {
    SCOPED_TRACE(b);
    const float root2 = std::sqrt(2.0f);
    const float low = centres[b - 1] / root2 * 1.06f;
    const float high = root2 * centres[b - 1] / 1.06f;
    EXPECT_NEAR(low, flo[b - 1], 0.006);
    EXPECT_NEAR(high, fhi[b - 1], 0.006);
    EXPECT_EQ(roomspl::bandWeight(b, low), 1.0f);
    EXPECT_EQ(roomspl::bandWeight(b, high), 1.0f);
    EXPECT_EQ(roomspl::bandWeight(b, centres[b - 1]), 1.0f);
    EXPECT_NEAR(roomspl::bandWeight(b, 2.0f * high), 0.017783, 2e-6);
    EXPECT_NEAR(roomspl::bandWeight(b, low / 2.0f), 0.017783, 2e-6);
    EXPECT_NEAR(roomspl::bandWeight(b, 4.0f * high), 0.017783 * 0.017783, 1e-7);
    EXPECT_LT(roomspl::bandWeight(b, std::nextafter(low, 0.0f)), 1.0f);
    EXPECT_GT(roomspl::bandWeight(b, 1.0e5f), 0.0f);  // never zero: every line counts
  }
}

TEST(OctaveBands, VibrationLevelsAndAreaWeightedTotals) {
  // Element 1: a single line of |X| = 1e-5 m/s² at 125 Hz (flat in band 3) gives 3.01 dB there.
  // Element 2: the same line ten times larger, 20 dB more.  Areas 3 m² and 1 m².
  roomspl::PlateGrid g;
  g.nx = 2;
  g.ny = 1;
  g.dx = {3.0f, 1.0f};
  g.dy = {1.0f, 1.0f};
  roomspl::ElementSpectra a(2, 8);
  a.element(1)[1] = Complex{0.6e-5f, 0.8e-5f};
  a.element(2)[1] = Complex{1.0e-4f, 0.0f};
  const std::vector<float> f{62.5f, 125.0f, 187.5f, 250.0f};
  const auto levels = roomspl::vibrationLevels(a, f, g);
  EXPECT_NEAR(levels.of(1)[2], 10.0 * std::log10(2.0), 1e-4);
  EXPECT_NEAR(levels.of(2)[2], 10.0 * std::log10(2.0) + 20.0, 1e-4);
  // In band 2 (flat to 84.05 Hz) the line at 125 Hz lies 0.573 octaves above: -10.0 dB or so.
  const double octaves = std::log10(125.0 / (std::sqrt(2.0) * 63.0 / 1.06)) / 0.30103;
  EXPECT_NEAR(levels.of(1)[1], 10.0 * std::log10(2.0) - 17.5 * octaves, 1e-3);
  const double total = 10.0 * std::log10((3.0 * 2.0 + 1.0 * 200.0) / 4.0);
  EXPECT_NEAR(levels.total[2], total, 1e-3);
}

TEST(OctaveBands, PressureLevelTotalIsThePlainEnergyMean) {
  // Amplitudes for 60 dB and 70 dB re 20 µPa in band 4 (250 Hz): E = 2|X|² = 4e-10·10^(L/10).
  roomspl::PressureSpectra p(3, 2);
  p.at(3, 1) = Complex{std::sqrt(2e-4f), 0.0f};
  p.at(3, 2) = Complex{0.0f, std::sqrt(2e-3f)};
  const std::vector<float> f{125.0f, 187.5f, 250.0f};
  const auto levels = roomspl::pressureLevels(p, f);
  EXPECT_NEAR(levels.of(1)[3], 60.0, 1e-4);
  EXPECT_NEAR(levels.of(2)[3], 70.0, 1e-4);
  EXPECT_NEAR(levels.total[3], 67.40, 0.005);
}

TEST(OctaveBands, ZeroEnergyHasTheNoEnergyLevelAndAddsNothing) {
  roomspl::PressureSpectra silent(4, 2);
  const std::vector<float> f{100.0f, 200.0f, 300.0f, 400.0f};
  const auto none = roomspl::pressureLevels(silent, f);
  for (int b = 0; b < 6; ++b) {
    EXPECT_EQ(none.of(1)[b], roomspl::kNoEnergyLevel);
    EXPECT_EQ(none.total[b], roomspl::kNoEnergyLevel);
  }
  // One silent point among two halves the energy: the total is 3 dB below the other point.
  roomspl::PressureSpectra half(4, 2);
  half.at(2, 1) = Complex{1.0e-3f, 0.0f};
  const auto levels = roomspl::pressureLevels(half, f);
  EXPECT_EQ(levels.of(2)[3], roomspl::kNoEnergyLevel);
  EXPECT_NEAR(levels.total[3], levels.of(1)[3] - 10.0 * std::log10(2.0), 1e-4);
}

// A level or total that a sum made infinite or not a number stops the run, naming the first
// such one; a spectrum that is no number is never taken for the no-energy mark.
TEST(OctaveBands, NonFiniteLevelsStopTheRunNamingTheFirst) {
  const std::vector<float> f{125.0f, 187.5f, 250.0f};
  const auto stopLine = [&](const roomspl::PressureSpectra& p) {
    try {
      (void)roomspl::pressureLevels(p, f);
    } catch (const records::RunError& e) {
      return std::string(e.what());
    }
    return std::string("no stop");
  };
  const std::string cause =
      "the accelerations in accwork0 are too large for 32-bit sums; check that platetrans wrote it for this deck "
      "(work-file mode 1, accelerations in m/s2)";
  roomspl::PressureSpectra nan(3, 2);
  nan.at(3, 2) = Complex{std::numeric_limits<float>::quiet_NaN(), 0.0f};
  EXPECT_EQ(stopLine(nan), "sound-r.txt: the sound pressure level at point 2 in the 31.5 Hz band is not finite (nan): " + cause);
  // Each point near 385 dB in the 250 Hz band, the largest level a float energy gives: the
  // levels are finite, their energy mean is not.
  roomspl::PressureSpectra loud(3, 2);
  loud.at(3, 1) = loud.at(3, 2) = Complex{2.4e14f, 0.0f};
  EXPECT_EQ(stopLine(loud), "sound-r.txt: the total sound pressure level in the 250 Hz band is not finite (inf): " + cause);
}

// ---------------------------------------------------------------------------------------------
// Plate grid

TEST(PlateGrid, NodesCornersAndCentres) {
  const auto g = uniformGrid(8, 3, 4.0f, 1.5f, 0.25f, 0.1f);
  EXPECT_EQ(g.elements(), 24);
  EXPECT_EQ(g.nodes(), 36);
  for (int e = 1; e <= g.elements(); ++e) EXPECT_EQ(g.width(e), 0.5f);
  // Element 5 lies in column 2, row 2: corners 6, 7, 10, 11.
  EXPECT_EQ(g.corners(5), (std::array<int, 4>{6, 7, 10, 11}));
  EXPECT_FLOAT_EQ(g.centreX(5), 0.75f + 0.25f);
  EXPECT_FLOAT_EQ(g.centreY(5), 0.75f + 0.1f);
  EXPECT_FLOAT_EQ(g.x[35], 4.0f);
  EXPECT_FLOAT_EQ(g.y[35], 1.5f);
}

// Column groups of 3 × 0.4 m and 5 × 0.56 m: node columns at 0, 0.4, 0.8, 1.2, 1.76, ... 4.0,
// every element of a column with its group's width, and centres at the mean of the corners.
TEST(PlateGrid, GradedGroupsGiveNodeColumnsAndCentres) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir.file("grid.txt"), testsupport::deck({
      "      0.00      0.00      1.00      0.20    8    2",
      " 2 3 5",
      "     0.400     0.560",
      " 2 1 1",
      "     0.300     0.700",
  }));
  records::InputFile deck(2, dir.file("grid.txt"));
  roomspl::RunControl run;
  run.gridType = 1;
  const auto g = roomspl::readPlateGrid(deck, run);
  const double columns[] = {0.0, 0.4, 0.8, 1.2, 1.76, 2.32, 2.88, 3.44, 4.0};
  for (int ix = 1; ix <= 9; ++ix) EXPECT_NEAR(g.x[static_cast<std::size_t>((ix - 1) * 3)], columns[ix - 1], 1e-6);
  EXPECT_NEAR(g.y[1], 0.3, 1e-7);
  EXPECT_NEAR(g.y[2], 1.0, 1e-7);
  for (int iy = 1; iy <= 2; ++iy) {
    EXPECT_EQ(g.width(g.element(3, iy)), 0.4f);
    EXPECT_EQ(g.width(g.element(4, iy)), 0.56f);
  }
  EXPECT_EQ(g.height(g.element(8, 2)), 0.7f);
  // Element (4, 2): x from 1.2 to 1.76, y from 0.3 to 1.0, shifted by X0 = 1.0, Y0 = 0.2.
  EXPECT_NEAR(g.centreX(g.element(4, 2)), 1.48 + 1.0, 1e-6);
  EXPECT_NEAR(g.centreY(g.element(4, 2)), 0.65 + 0.2, 1e-6);
}
