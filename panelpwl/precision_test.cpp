// panelpwl in 64 bits (--precision 64, FLOOR_PRECISION=64): the low radiation efficiencies that
// the 32-bit pair sums lose, against an independent long-double sum of the piston model, and
// the example chains against their 32-bit runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "accwork.hpp"
#include "records.hpp"
#include "test_support.hpp"

namespace {

using testsupport::readFile;
using testsupport::runIn;
using testsupport::TempDir;

const std::string kBin = std::string(FLOOR_BIN_DIR) + "/";

// Rad(dB) of the first band of rad-r.txt: with two samples that keep their value, the whole
// spectrum lies in line 1 and the band's efficiency is that line's.
double firstBandRadiation(const TempDir& dir) {
  for (const std::string& line : testsupport::readLines(dir.file("rad-r.txt")))
    if (line.find("Rad(dB)") != std::string::npos) return std::stod(line.substr(26, 8));
  ADD_FAILURE() << "no Rad(dB) row";
  return 0.0;
}

// J1(x) for 0 <= x <= 3 by the published polynomial the model prescribes, with its decimal
// coefficients, in long double.  Its own error (about 1e-8) is part of the model: the self term
// of a small piston, 1 - J1(2ka)/(ka), is formed from it, and at the efficiencies below a change
// of 1e-7 in that term moves the result by a tenth of a decibel.
long double publishedJ1(long double x) {
  EXPECT_LE(x, 3.0L);
  const long double t2 = (x / 3.0L) * (x / 3.0L);
  return x * (0.5L - 0.56249985L * t2 + 0.21093573L * t2 * t2 - 0.03954289L * t2 * t2 * t2 +
              0.00443319L * t2 * t2 * t2 * t2 - 0.00031761L * t2 * t2 * t2 * t2 * t2 +
              0.00001109L * t2 * t2 * t2 * t2 * t2 * t2);
}

// The radiation efficiency of the piston model on one line, formed apart from the program in
// long double: every element of an n by n grid of a 1 m square a piston of its area, moving
// with the mean of its corners' values `node` (nodes numbered along y first), every ordered
// pair of pistons radiating together.
long double pistonEfficiency(int n, const std::vector<long double>& node, long double frequency) {
  const long double pi = 3.141592653589793238462643383279502884L;
  const long double rho = 408.0L;  // ρc0 = 1.2·340
  const long double k = 2.0L * pi * frequency / 340.0L;
  const long double side = 1.0L / n, s = side * side, a = std::sqrt(s / pi);
  const long double ka = k * a;
  const long double self = 1.0L - publishedJ1(2.0L * ka) / ka;
  const long double directivity = 2.0L * publishedJ1(ka) / ka;
  std::vector<long double> v, x, y;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const auto at = [&](int ii, int jj) { return node[static_cast<std::size_t>(ii * (n + 1) + jj)]; };
      v.push_back((at(i, j) + at(i, j + 1) + at(i + 1, j) + at(i + 1, j + 1)) / 4.0L);
      x.push_back((i + 0.5L) * side);
      y.push_back((j + 0.5L) * side);
    }
  long double reference = 0.0L, total = 0.0L;
  for (std::size_t e = 0; e < v.size(); ++e) {
    reference += rho * s * v[e] * v[e];
    total += rho * s * self * v[e] * v[e];
    for (std::size_t e2 = 0; e2 < v.size(); ++e2) {
      if (e2 == e) continue;
      const long double kr = k * std::hypot(x[e] - x[e2], y[e] - y[e2]);
      total += v[e] * v[e2] * std::sin(kr) / kr * k * k * rho * s * s / (2.0L * pi) * directivity * directivity;
    }
  }
  return total / reference;
}

// A simply supported plate mode sin(mπx)·sin(nπy) at ka = 0.1 (a the side), the case where the
// validation command found the 32-bit efficiency of mode (2,2) 34 dB too high against the
// Rayleigh integral (-105.65 dB): the self and mutual terms of a plate that hardly radiates
// cancel to 1e-7 of themselves, below the rounding of 32-bit sums.  In 64 bits the program
// must give the piston model's efficiency to its printed digits.
TEST(PanelpwlPrecision, LowEfficienciesOfPlateModesHoldInSixtyFourBits) {
  struct Case {
    int m, n, grid;
    double off32;  // how far the 32-bit run lies off at least, in dB; 0 where 32 bits hold
  };
  const Case cases[] = {{2, 2, 32, 30.0}, {2, 2, 16, 20.0}, {2, 1, 32, 1.0}, {1, 1, 16, 0.0}};
  const double dtMs = 92.39978;  // df = 1/(2 dt) = 5.41127 Hz, ka = 0.1
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode (" << c.m << ", " << c.n << "), " << c.grid << " x " << c.grid);
    TempDir dir;
    testsupport::writeFile(dir.file("rad-d.txt"),
                           testsupport::deck({"PLATE MODE", "    2" + records::format("(F10.5)", dtMs).front(),
                                              "       1.0       1.0" + records::format("(2I5)", c.grid, c.grid).front() +
                                                  "    0    0"}));
    std::vector<double> values;
    const double pi = 3.14159265358979323846;
    for (int i = 0; i <= c.grid; ++i)
      for (int j = 0; j <= c.grid; ++j)
        values.push_back(std::sin(c.m * pi * i / c.grid) * std::sin(c.n * pi * j / c.grid));
    {
      records::OutputFile work(9, dir.file("accwork0"));
      records::writeWorkRecord(work, values);
      records::writeWorkRecord(work, values);
      work.close();
    }
    // The node values as the program reads them: the E10.3 text of the work file.
    std::vector<long double> node;
    const std::string record = testsupport::readLines(dir.file("accwork0")).front();
    for (std::size_t at = 0; at < values.size(); ++at)
      node.push_back(std::strtold(record.substr(at * 10, 10).c_str(), nullptr));
    const long double frequency = 1.0L / (2.0L * dtMs / 1000.0L);
    const double expected = 10.0 * std::log10(static_cast<double>(pistonEfficiency(c.grid, node, frequency)));

    // Half the printed 0.01 dB, and 0.001 dB for the rounding of the 64-bit sums themselves.
    ASSERT_EQ(runIn(dir.path(), kBin + "panelpwl", "--precision 64").status, 0);
    EXPECT_NEAR(firstBandRadiation(dir), expected, 0.006);
    ASSERT_EQ(runIn(dir.path(), kBin + "panelpwl").status, 0);
    if (c.off32 > 0.0) {
      EXPECT_GE(std::fabs(firstBandRadiation(dir) - expected), c.off32);
    } else {
      EXPECT_NEAR(firstBandRadiation(dir), expected, 0.006);
    }
  }
}

// The example chains in 64 bits against 32: rad-r.txt line for line (its levels to the printed
// 0.01 dB), radfil.txt within what the 32-bit sums lose (a line frequency j·df may round the
// other way in its last digit, the deviation likewise; the efficiencies, sums of up to 70,000
// pair terms per line in 32 bits, within 3e-4), the same bytes from FLOOR_PRECISION=64 as from
// --precision 64 and from one thread as from many.
TEST(PanelpwlPrecision, ExamplesInSixtyFourBitsGiveTheThirtyTwoBitReport) {
  for (const char* example : {"panelpwl-unit", "transient-power"}) {
    SCOPED_TRACE(example);
    const std::string from = std::string(FLOOR_SOURCE_DIR) + "/examples/" + example + "/";
    TempDir dir;
    for (const auto& entry : std::filesystem::directory_iterator(from)) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with("-d.txt")) std::filesystem::copy_file(entry.path(), dir.file(name));
    }
    if (std::filesystem::exists(dir.file("respn-d.txt"))) {
      ASSERT_EQ(runIn(dir.path(), kBin + "platetrans").status, 0);
    }
    const auto outputs = [&](const char* arguments, const char* precision, const char* threads) {
      const testsupport::ScopedEnvironment setPrecision("FLOOR_PRECISION", precision);
      const testsupport::ScopedEnvironment setThreads("FLOOR_THREADS", threads);
      const auto result = runIn(dir.path(), kBin + "panelpwl", arguments);
      EXPECT_EQ(result.status, 0) << result.console;
      return std::pair{readFile(dir.file("rad-r.txt")), readFile(dir.file("radfil.txt"))};
    };
    const auto single = outputs("", nullptr, nullptr);
    const auto wide = outputs("--precision 64", nullptr, nullptr);

    const std::vector<std::string> a = testsupport::linesOf(single.first), b = testsupport::linesOf(wide.first);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k)
      testsupport::expectAlike(a[k], b[k], 0.01 + 1e-9, "rad-r.txt line " + std::to_string(k + 1));
    const std::vector<std::string> fa = testsupport::linesOf(single.second), fb = testsupport::linesOf(wide.second);
    ASSERT_EQ(fa.size(), 1025u);
    ASSERT_EQ(fa.size(), fb.size());
    const double tolerance[] = {0.01, 1e-5, 0.1, 3e-4, 3e-4, 3e-4};  // f, σP, deviation, σT, σS, σM
    for (std::size_t k = 0; k < fa.size(); ++k) {
      const std::vector<testsupport::Field> x = testsupport::fieldsOf(fa[k]), y = testsupport::fieldsOf(fb[k]);
      ASSERT_EQ(x.size(), 6u);
      ASSERT_EQ(y.size(), 6u);
      for (std::size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(x[i].value, y[i].value, tolerance[i] + 1e-9) << "radfil.txt line " << k + 1 << ", field " << i + 1;
    }
    EXPECT_NE(single.second, wide.second);  // formed in the other precision: some last digits move

    EXPECT_EQ(outputs("", "64", nullptr), wide);
    EXPECT_EQ(outputs("--precision 64", nullptr, "1"), wide);
  }
}

}  // namespace
