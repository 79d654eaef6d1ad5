// The arithmetic of platetrans on the slab of 5.0 by 3.5 m by 150 mm, simply supported, under
// a half sine of 100 kgf and 20 ms at its centre (1 ms steps, theta 1.4), over grids from 10 by
// 7 to 60 by 40 elements: in 64 bits the largest displacement converges as the grid is refined
// and is the same to the bit on any thread count; a 32-bit run agrees with it where 32 bits hold,
// and says when its rounding may have cost more than 1 % of the response (--check says so from
// the deck).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decks.hpp"
#include "test_support.hpp"

namespace {

using decks::Deck;

struct Slab {
  int nx = 20, ny = 14;
  float beta = 2.0e-4f;
  int steps = 256;
  bool omitLower = false;  // the lower slab's element matrices left out: nothing holds the plate
  bool workFile = false;   // accelerations of every node to accwork0
  float theta = 1.4f;
};

std::string slabDeck(const Slab& s) {
  Deck d;
  d.raw("SLAB 5.0 X 3.5 M");
  std::array<int, 14> c = decks::control();
  c[6] = 1;  // wave0.txt
  c[5] = s.workFile ? 1 : 0;
  c[12] = s.omitLower ? 1 : 0;
  d.add("(14I5)", c);
  decks::concrete(d, 150.0f);
  d.add("(2F10.1,2I5)", 5000.0f, 3500.0f, s.nx, s.ny);
  d.add("(F10.3,F10.4,3F10.3)", 0.0f, s.beta, 0.0f, 0.0f, 0.0f);
  const int centre = (s.nx / 2) * (s.ny + 1) + s.ny / 2 + 1;
  d.add("(2F10.2,2I5,6I5)", s.theta, 1.0f, s.steps, 1, 1, centre, 0, 0, 0, 0);
  d.add("(4I5,4I5)", 0, 0, 0, 1, 0, 0, 0, 0);
  d.add("(F10.2,I5,I5)", 100.0f, 0, 1);
  d.add("(14I5)", centre);
  std::vector<float> values(static_cast<std::size_t>(s.steps), 0.0f);
  for (int i = 1; i < 20 && i <= s.steps; ++i)
    values[static_cast<std::size_t>(i - 1)] = static_cast<float>(100.0 * std::sin(3.14159265358979 * i / 20.0));
  d.add("(7F10.2)", values);
  decks::simplySupported(d, s.nx, s.ny);
  return d.text();
}

struct SlabRun {
  testsupport::Streams streams;
  double largestDisplacement = 0.0;  // micron, as the report prints it
  std::vector<std::string> warnings;  // lines of standard error
};

SlabRun runSlab(const testsupport::TempDir& dir, const Slab& s, const std::string& arguments = "") {
  testsupport::writeFile(dir.file("respn-d.txt"), slabDeck(s));
  SlabRun r;
  r.streams = testsupport::runInSplit(dir.path(), std::string(FLOOR_BIN_DIR) + "/platetrans", arguments);
  for (const std::string& line : testsupport::readLines(dir.file("respn-r.txt")))
    if (line.find("VALUE     I") != std::string::npos) r.largestDisplacement = std::stod(line.substr(35, 25));
  std::size_t start = 0;
  const std::string& err = r.streams.err;
  while (start < err.size()) {
    const std::size_t end = err.find('\n', start);
    r.warnings.push_back(err.substr(start, end - start));
    start = end == std::string::npos ? err.size() : end + 1;
  }
  return r;
}

struct GridCase {
  int nx, ny;
  bool warned;
};

TEST(PlatetransPrecision, ThirtyTwoBitsWarnOnTheGridsWhereTheyLoseTheResponse) {
  const GridCase cases[] = {{20, 14, false}, {40, 28, true}, {60, 40, true}};
  for (const GridCase& g : cases) {
    SCOPED_TRACE(std::to_string(g.nx) + " x " + std::to_string(g.ny));
    testsupport::TempDir dir;
    const SlabRun r = runSlab(dir, Slab{g.nx, g.ny});
    ASSERT_EQ(r.streams.status, 0) << r.streams.out << r.streams.err;
    if (g.warned) {
      ASSERT_EQ(r.warnings.size(), 1u) << r.streams.err;
      EXPECT_EQ(r.warnings[0].rfind("warning: respn-d.txt: the 32-bit arithmetic may have lost up to ", 0), 0u);
      EXPECT_NE(r.warnings[0].find("; run again with --precision 64"), std::string::npos) << r.warnings[0];
    } else {
      EXPECT_EQ(r.streams.err, "");
    }
    const testsupport::Streams check =
        testsupport::runInSplit(dir.path(), std::string(FLOOR_BIN_DIR) + "/platetrans", "--check");
    EXPECT_EQ(check.status, 0) << check.out;
    const std::string fine = "on a grid this fine (" + std::to_string(g.nx) + " by " + std::to_string(g.ny) +
                             " elements) a 32-bit run may lose about ";
    EXPECT_EQ(check.out.find(fine) != std::string::npos, g.warned) << check.out;
    const testsupport::Streams wide =
        testsupport::runInSplit(dir.path(), std::string(FLOOR_BIN_DIR) + "/platetrans", "--check --precision 64");
    EXPECT_EQ(wide.status, 0) << wide.out;
    EXPECT_EQ(wide.out.find("grid this fine"), std::string::npos) << wide.out;
  }
}

TEST(PlatetransPrecision, AFailedFactorNamesThe64BitModeOnAFineGridOnly) {
  for (const GridCase& g : {GridCase{20, 14, false}, GridCase{40, 28, true}}) {
    SCOPED_TRACE(std::to_string(g.nx) + " x " + std::to_string(g.ny));
    testsupport::TempDir dir;
    Slab s{g.nx, g.ny};
    s.omitLower = true;
    s.steps = 4;
    const SlabRun r = runSlab(dir, s);
    EXPECT_NE(r.streams.status, 0);
    EXPECT_NE(r.streams.out.find("effective stiffness not positive definite"), std::string::npos) << r.streams.out;
    EXPECT_EQ(r.streams.out.find("run again with --precision 64") != std::string::npos, g.warned) << r.streams.out;
  }
}

TEST(PlatetransPrecision, SixtyFourBitsConvergeWithRefinementAndWarnOfNothing) {
  struct Case {
    int nx, ny;
    float beta;
    double largest;  // micron
  };
  // The 32-bit runs of the same decks give 39.37, 39.19, 36.32 and 30.61 micron; with beta 0,
  // 40.53 and 36.38.
  const Case cases[] = {{20, 14, 2.0e-4f, 39.44}, {30, 20, 2.0e-4f, 39.44}, {40, 28, 2.0e-4f, 39.44},
                        {60, 40, 2.0e-4f, 39.44}, {20, 14, 0.0f, 40.60},    {60, 40, 0.0f, 40.59}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.nx) + " x " + std::to_string(c.ny) + ", beta " + std::to_string(c.beta));
    testsupport::TempDir dir;
    const SlabRun r = runSlab(dir, Slab{c.nx, c.ny, c.beta}, "--precision 64");
    ASSERT_EQ(r.streams.status, 0) << r.streams.out << r.streams.err;
    EXPECT_EQ(r.streams.err, "");
    EXPECT_DOUBLE_EQ(r.largestDisplacement, c.largest);
  }
}

// Every number of a line, and the line with each number taken out.
struct Numbers {
  std::string text;
  std::vector<std::string> values;
};
Numbers numbersOf(const std::string& line) {
  // A number has a point and digits after it ("-0.1058E-02", "39.44"); integers stay text.
  auto digit = [&](std::size_t k) { return k < line.size() && line[k] >= '0' && line[k] <= '9'; };
  Numbers n;
  for (std::size_t i = 0; i < line.size();) {
    std::size_t j = line[i] == '-' ? i + 1 : i;
    while (digit(j)) ++j;
    if (j < line.size() && line[j] == '.' && digit(j + 1)) {
      for (++j; digit(j);) ++j;
      if (j + 1 < line.size() && line[j] == 'E' && (line[j + 1] == '+' || line[j + 1] == '-'))
        for (j += 2; digit(j);) ++j;
      n.values.push_back(line.substr(i, j - i));
      n.text += '#';
      i = j;
    } else {
      n.text += line[i++];
    }
  }
  return n;
}

// The unit of the last digit of a number as printed (0.01 for 102.77, 0.001E-02 for 0.277E-02).
double lastDigit(const std::string& value) {
  const std::size_t point = value.find('.');
  const std::size_t e = value.find('E');
  const std::size_t digits = (e == std::string::npos ? value.size() : e) - point - 1;
  const double exponent = e == std::string::npos ? 0.0 : std::stod(value.substr(e + 1));
  return std::pow(10.0, exponent - static_cast<double>(digits));
}

TEST(PlatetransPrecision, SixtyFourBitsAgreeWithThirtyTwoWhereThirtyTwoHold) {
  // On 10 by 7 elements, 64 steps, the text of every file is the same and its numbers agree:
  // each of the report within 1e-4 of its value and one unit of its last printed digit (the
  // maxima differ by that unit, the root mean squares in the fifth figure); each of wave0.txt
  // within 1e-3 of the largest of its column (acceleration, velocity, displacement), and each of
  // accwork0 within 1e-3 of its largest value (E10.3: one unit of the last digit at the peak).
  Slab s{10, 7};
  s.steps = 64;
  s.workFile = true;
  testsupport::TempDir narrow, wide;
  ASSERT_EQ(runSlab(narrow, s).streams.status, 0);
  ASSERT_EQ(runSlab(wide, s, "--precision 64").streams.status, 0);
  for (const std::string file : {"respn-r.txt", "wave0.txt", "accwork0"}) {
    SCOPED_TRACE(file);
    std::vector<Numbers> a, b;
    for (const std::string& line : testsupport::readLines(narrow.file(file))) a.push_back(numbersOf(line));
    for (const std::string& line : testsupport::readLines(wide.file(file))) b.push_back(numbersOf(line));
    ASSERT_EQ(a.size(), b.size());
    // The largest magnitude of each column of the 64-bit file, and of the whole file.
    std::vector<double> columnPeak;
    double filePeak = 0.0;
    for (const Numbers& line : b) {
      columnPeak.resize(std::max(columnPeak.size(), line.values.size()), 0.0);
      for (std::size_t k = 0; k < line.values.size(); ++k) {
        columnPeak[k] = std::max(columnPeak[k], std::fabs(std::stod(line.values[k])));
        filePeak = std::max(filePeak, columnPeak[k]);
      }
    }
    int differing = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      ASSERT_EQ(a[i].text, b[i].text) << "line " << i + 1;
      ASSERT_EQ(a[i].values.size(), b[i].values.size());
      for (std::size_t k = 0; k < a[i].values.size(); ++k) {
        const double p = std::stod(a[i].values[k]), q = std::stod(b[i].values[k]);
        const double scale = file == "respn-r.txt" ? 1e-4 * std::fabs(q) + lastDigit(a[i].values[k])
                             : file == "wave0.txt" ? 1e-3 * columnPeak[k]
                                                   : 1e-3 * filePeak;
        EXPECT_LE(std::fabs(p - q), scale * 1.0001) << "line " << i + 1 << ": " << a[i].values[k] << " against "
                                                    << b[i].values[k];
        differing += a[i].values[k] != b[i].values[k];
      }
    }
    EXPECT_GT(differing, 0) << "the two runs should not be one and the same arithmetic";
  }
}

TEST(PlatetransPrecision, SixtyFourBitsStopADivergingIntegrationAsThirtyTwoDo) {
  Slab s;
  s.theta = 1.0f;
  for (const char* arguments : {"", "--precision 64"}) {
    SCOPED_TRACE(arguments);
    testsupport::TempDir dir;
    const SlabRun r = runSlab(dir, s, arguments);
    EXPECT_NE(r.streams.status, 0);
    EXPECT_EQ(r.warnings, std::vector<std::string>{
                              "warning: respn-d.txt, line 6, field theta: value 1 is below 1.37, where the Wilson method "
                              "is no longer unconditionally stable: the response may grow without bound unless the "
                              "time pitch is far below the shortest period of the model; use theta 1.4"});
    EXPECT_EQ(r.streams.out.rfind("respn-d.txt: at step 32 (time 32.000 ms) the largest displacement, ", 0), 0u)
        << r.streams.out;
    EXPECT_NE(r.streams.out.find("the integration diverges: theta 1 (line 6) is below 1.37"), std::string::npos);
  }
}

TEST(PlatetransPrecision, SixtyFourBitsAreTheSameOnAnyThreadCount) {
  Slab s{40, 28};
  s.steps = 64;
  s.workFile = true;
  std::vector<std::string> first;
  for (const char* threads : {"1", "3", ""}) {
    SCOPED_TRACE(std::string("FLOOR_THREADS ") + threads);
    if (*threads != 0) {
      setenv("FLOOR_THREADS", threads, 1);
    } else {
      unsetenv("FLOOR_THREADS");
    }
    testsupport::TempDir dir;
    const SlabRun r = runSlab(dir, s, "--precision 64");
    unsetenv("FLOOR_THREADS");
    ASSERT_EQ(r.streams.status, 0) << r.streams.out << r.streams.err;
    std::vector<std::string> files;
    for (const char* file : {"respn-r.txt", "wave0.txt", "accwork0"}) files.push_back(testsupport::readFile(dir.file(file)));
    if (first.empty()) {
      first = files;
    } else {
      for (std::size_t f = 0; f < files.size(); ++f) EXPECT_TRUE(files[f] == first[f]) << "file " << f;
    }
  }
}

}  // namespace
