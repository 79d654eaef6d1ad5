// Pressure histories (roomspl --histories): the inverse transform against its closed form and
// Parseval's theorem, and the program run end to end on the small test deck.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "accwork.hpp"
#include "records.hpp"
#include "histories.hpp"
#include "test_support.hpp"

namespace {

using roomspl::Complex;
using roomspl::PressureSpectra;
using testsupport::TempDir;

// (Re P(1))² + Σ_{j>=2} 2·|P(j)|² in double: the mean square the lines stand for.
double lineEnergy(const PressureSpectra& s, int p) {
  double sum = static_cast<double>(s.at(1, p).re) * s.at(1, p).re;
  for (int j = 2; j <= s.lines; ++j) {
    const Complex z = s.at(j, p);
    sum += 2.0 * (static_cast<double>(z.re) * z.re + static_cast<double>(z.im) * z.im);
  }
  return sum;
}

double meanSquare(const roomspl::PressureHistories& h, int p) {
  double sum = 0.0;
  for (int k = 0; k < h.samples; ++k) sum += static_cast<double>(h.at(k, p)) * h.at(k, p);
  return sum / h.samples;
}

}  // namespace

// For NF <= N/2 no line reaches the mirror half, and the history keeps the energy of its lines
// to float rounding; at NF = N/2 + 1 the last line lands on the Nyquist bin, where its
// imaginary part is lost and its real part counts twice, so the sums part.
TEST(PressureHistories, MeanSquareIsTheEnergyOfTheLines) {
  struct Case { int samples, lines; bool parseval; };
  const Case cases[] = {{1, 1, true}, {2, 1, true}, {16, 8, true}, {128, 64, true}, {128, 5, true},
                        {2048, 1024, true}, {2048, 300, true}, {64, 33, false}};
  std::mt19937 random(17);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "N " << c.samples << " NF " << c.lines);
    PressureSpectra s(c.lines, 3);
    for (int j = 1; j <= c.lines; ++j)
      for (int p = 1; p <= 3; ++p) s.at(j, p) = Complex{value(random), value(random)};
    if (!c.parseval) s.at(c.lines, 2) = Complex{0.25f, 0.75f};  // a Nyquist line that tells
    const auto h = roomspl::pressureHistories(s, c.samples);
    ASSERT_EQ(h.samples, c.samples);
    ASSERT_EQ(h.points, 3);
    for (int p = 1; p <= 3; ++p) {
      const double expected = lineEnergy(s, p), got = meanSquare(h, p);
      if (c.parseval) {
        EXPECT_NEAR(got, expected, 2e-6 * expected) << "point " << p;
      } else if (p == 2) {
        // 2·|P|² = 1.25 counted by the lines, (2·Re P)² = 0.25 held by the history.
        EXPECT_NEAR(expected - got, 1.0, 1e-4) << "point " << p;
      }
    }
  }
}

// One line j = m of complex value A·e^{iφ}: p(k) = 2A·cos(2π(m-1)k/N + φ), the phase kept; the
// first line alone gives its real part at every step, whatever its imaginary part.  A line in
// the upper half of the record (m - 1 > N/2, reached when NF > N/2) follows the same formula.
TEST(PressureHistories, SingleLineAgainstItsClosedForm) {
  struct Case { int samples, lines, line; float amplitude, phase; };
  const Case cases[] = {{64, 32, 2, 1.0f, 0.0f},   {64, 32, 5, 0.02f, 1.0f},  {128, 64, 33, 3.5f, -2.5f},
                        {256, 100, 100, 0.5f, 0.3f}, {16, 16, 13, 1.0f, 2.0f},  {1024, 512, 512, 1e-3f, -0.7f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "N " << c.samples << " line " << c.line);
    PressureSpectra s(c.lines, 2);
    s.at(c.line, 1) = Complex{c.amplitude * std::cos(c.phase), c.amplitude * std::sin(c.phase)};
    s.at(1, 2) = Complex{-0.375f, 4.0f};
    const auto h = roomspl::pressureHistories(s, c.samples);
    for (int k = 0; k < c.samples; ++k) {
      const double angle = 2.0 * std::numbers::pi * (c.line - 1) * k / c.samples + c.phase;
      ASSERT_NEAR(h.at(k, 1), 2.0 * c.amplitude * std::cos(angle), 2e-5 * c.amplitude) << "k " << k;
      ASSERT_EQ(h.at(k, 2), -0.375f) << "k " << k;
    }
  }
}

// The program end to end: with --histories the report is the same byte for byte, and
// roomwave.txt holds N records of NP E12.4 fields whose mean square gives the tone's band level
// of the report; without it no roomwave.txt appears.
TEST(PressureHistories, RoomsplWritesRoomwaveBesideItsReport) {
  const std::string program = std::string(FLOOR_BIN_DIR) + "/roomspl";
  auto runIn = [&](const TempDir& dir, const std::string& arguments) {
    const std::string command = "cd '" + dir.path() + "' && '" + program + "' " + arguments +
                                " > .console 2> .errors < /dev/null";
    return std::system(command.c_str());
  };
  auto prepare = [](const TempDir& dir) {
    testsupport::writeFile(dir.file("sound-d.txt"),
                           testsupport::readFile(std::string(FLOOR_SOURCE_DIR) + "/roomspl/testdata/sound-d.txt"));
    // Every node swings as 0.01·cos(π(i-1)/2) m/s²: all of it on line 33 (N/4 cycles), 258 Hz.
    records::OutputFile work(9, dir.file("accwork0"));
    const float pattern[] = {1.0f, 0.0f, -1.0f, 0.0f};
    std::vector<float> values(20);
    for (int i = 1; i <= 128; ++i) {
      for (float& v : values) v = 0.01f * pattern[(i - 1) % 4];
      records::writeWorkRecord(work, values);
    }
    work.close();
  };
  TempDir plain, withHistories;
  prepare(plain);
  prepare(withHistories);
  ASSERT_EQ(runIn(plain, ""), 0);
  ASSERT_EQ(runIn(withHistories, "--histories"), 0);
  EXPECT_FALSE(std::filesystem::exists(plain.file("roomwave.txt")));
  EXPECT_EQ(testsupport::readFile(withHistories.file("sound-r.txt")), testsupport::readFile(plain.file("sound-r.txt")));
  EXPECT_EQ(testsupport::readFile(withHistories.file(".console")), testsupport::readFile(plain.file(".console")));
  EXPECT_EQ(testsupport::readFile(withHistories.file(".errors")), testsupport::readFile(plain.file(".errors")));
  EXPECT_TRUE(testsupport::onlyWarnings(testsupport::readFile(withHistories.file(".errors"))));

  const auto wave = testsupport::readLines(withHistories.file("roomwave.txt"));
  ASSERT_EQ(wave.size(), 128u);
  double square[2] = {0.0, 0.0};
  for (const std::string& line : wave) {
    ASSERT_EQ(line.size(), 24u) << line;
    for (int p = 0; p < 2; ++p) {
      const double v = std::stod(line.substr(static_cast<std::size_t>(12 * p), 12));
      square[p] += v * v / 128.0;
    }
  }
  // The 250 Hz band of the two point lines (F8.1 in columns 57-64); the tone lies in its flat
  // range, where the report's level is 10·lg(2|P(33)|²/(20 µPa)²).
  const auto report = testsupport::readLines(withHistories.file("sound-r.txt"));
  ASSERT_GE(report.size(), 3u);
  for (int p = 0; p < 2; ++p) {
    const std::string& line = report[report.size() - 3 + static_cast<std::size_t>(p)];
    const double level = std::stod(line.substr(56, 8));
    EXPECT_NEAR(10.0 * std::log10(square[p] / 4e-10), level, 0.06) << line;
  }
}

// A run type without the room part leaves roomwave.txt empty and says so on standard error.
TEST(PressureHistories, VibrationRunWritesNoHistories) {
  TempDir dir;
  auto deck = testsupport::readLines(std::string(FLOOR_SOURCE_DIR) + "/roomspl/testdata/sound-d.txt");
  deck.resize(4);
  deck[1] = records::format("(2I5,F10.3,2I5)", 4, 2, 1.0f, 0, 0).front();
  testsupport::writeFile(dir.file("sound-d.txt"), testsupport::deck(deck));
  {
    records::OutputFile work(9, dir.file("accwork0"));
    const std::vector<float> values(20, 0.5f);
    for (int i = 0; i < 4; ++i) records::writeWorkRecord(work, values);
    work.close();
  }
  const std::string command = "cd '" + dir.path() + "' && '" + std::string(FLOOR_BIN_DIR) +
                              "/roomspl' --histories > .console 2> .errors < /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(testsupport::readFile(dir.file("roomwave.txt")), "");
  const std::string errors = testsupport::readFile(dir.file(".errors"));
  EXPECT_TRUE(testsupport::onlyWarnings(errors)) << errors;
  EXPECT_NE(errors.find("warning: roomwave.txt: --histories: this run type computes no room pressures; it holds "
                        "no records\n"),
            std::string::npos)
      << errors;
}
