// The whole program in a temporary directory: report lines, the efficiency table, velocities
// from accwork0, and the decks it rejects.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "records.hpp"
#include "test_support.hpp"

namespace {

using testsupport::deck;
using testsupport::readLines;
using testsupport::runIn;
using testsupport::TempDir;
using testsupport::writeFile;

constexpr double kPi = 3.14159265358979323846;
const std::string kProgram = std::string(FLOOR_BIN_DIR) + "/panelpwl";
// The leading blank is not in the text run() passes to consoleLine, and the blank after the
// exclamation mark is; the comparison needs both.
const char* kFinished = " SOUND ANALYSIS HAS FINISHED ! \n";

// Expected values use the library function in double precision, so an error in the program's own
// besselJ1 cannot cancel out of the comparison.
double j1(double x) { return std::cyl_bessel_j(1.0, x); }

// A separate statement of the band filter, kept apart from bandWeight so that the two check each
// other. Dividing log10 by 0.30103 gives octaves. For centre 1000 and f = 2245 the upper edge is
// 1122.5, the distance one octave and the weight 10^-2.5, about 0.0032.
double weight(double centre, double f) {
  const double low = centre / 1.1225;
  const double high = centre * 1.1225;
  if (f >= low && f <= high) return 1.0;
  const double octaves = f < low ? std::log10(low / f) / 0.30103 : std::log10(f / high) / 0.30103;
  return std::pow(10.0, -octaves * 2.5);
}

// Laid out as printed, six centres to a table: column i of table t is entry 6t + i, so 250 Hz,
// entry 10, is the fifth value of the second table.
const double kCentres[24] = {25,  31.5, 40,  50,  63,  80,   100,  125,  160,  200,  250,  315,
                             400, 500,  630, 800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000};

// The six values of a band row (columns 27-34, 37-44, ... 77-84).
std::vector<double> rowValues(const std::string& line) {
  std::vector<double> v;
  // Value i starts at index 26 + 10i, the last at 76. A field without a number makes std::stod
  // throw, which fails the test instead of passing as 0.
  for (int i = 0; i < 6; ++i) v.push_back(std::stod(line.substr(static_cast<std::size_t>(26 + 10 * i), 8)));
  return v;
}

// Field of a radfil.txt record: (F10.2,F15.5,F10.1,3F15.5).
double field(const std::string& line, int index) {
  // Each start is the sum of the widths before it, and the last field ends at 80, the record
  // length. The indices are 0 frequency, 1 σP, 2 deviation, 3 σT, 4 σS and 5 the mutual part.
  const int starts[] = {0, 10, 25, 35, 50, 65};
  const int widths[] = {10, 15, 10, 15, 15, 15};
  return std::stod(line.substr(static_cast<std::size_t>(starts[index]), static_cast<std::size_t>(widths[index])));
}

// The band rows of the report: table t (0..3), row r (1 Rad, 2 Vel, 3 Acc, 4 PWL).
const std::string& bandRow(const std::vector<std::string>& lines, int table, int row) {
  // Index 8 is the heading of the first table. A table takes seven lines, the heading, four rows
  // and two blanks, so the second heading is at 15 and its Vel row at 17.
  return lines[static_cast<std::size_t>(8 + 7 * table + row)];
}

// One element has no partner, so the whole report can be computed from the closed form of a single
// piston. The last two deck fields, 0 and 1, choose a uniform grid and the unit spectrum.
TEST(PanelpwlProgram, UnitSpectrumOneElementPlate) {
  TempDir dir;
  writeFile(dir.file("rad-d.txt"), deck({"ONE PANEL OF 1.2 BY 0.8 M, UNIT SPECTRUM",
                                         " 1024     1.000",
                                         "      1.20      0.80    1    1    0    1"}));
  const auto result = runIn(dir.path(), kProgram);
  ASSERT_EQ(result.status, 0) << result.console;
  // Compared without removing warnings: with the unit spectrum the console must hold the closing
  // line and nothing else.
  EXPECT_EQ(result.console, kFinished);
  // accwork0 is missing and not needed with the unit spectrum: the run creates none.
  EXPECT_FALSE(std::filesystem::exists(dir.file("accwork0")));

  const auto r = readLines(dir.file("rad-r.txt"));
  // Eight heading lines and four tables of seven. The list below has nine entries because it runs
  // on into the heading of the first table.
  ASSERT_EQ(r.size(), 8u + 4u * 7u);
  const std::vector<std::string> head = {
      "1",
      "0        *** TITLE OF CALCULATION ***",
      "                 ONE PANEL OF 1.2 BY 0.8 M, UNIT SPECTRUM                    ",
      "0        *** INPUT DATA LIST ***",
      "            / ROOM CONDITION /",
      "            / CALCULAION CONDITION /",
      "                 N, dt, T, df = 1024( 513), 1.00000(msec), 1.02400(sec),   0.977(Hz)",
      "0        *** CALCULAION RESULTS ***",
      "                 Results     25 (Hz) 31.5 (Hz)   40 (Hz)   50 (Hz)   63 (Hz)   80 (Hz)"};
  for (std::size_t i = 0; i < head.size(); ++i) EXPECT_EQ(r[i], head[i]) << "line " << i + 1;
  EXPECT_EQ(r[15], "                 Results    100 (Hz)  125 (Hz)  160 (Hz)  200 (Hz)  250 (Hz)  315 (Hz)");
  EXPECT_EQ(r[22], "                 Results    400 (Hz)  500 (Hz)  630 (Hz)  800 (Hz) 1000 (Hz) 1250 (Hz)");
  EXPECT_EQ(r[29], "                 Results   1600 (Hz) 2000 (Hz) 2500 (Hz) 3150 (Hz) 4000 (Hz) 5000 (Hz)");
  for (int table = 0; table < 4; ++table) {
    // Q is zero throughout: the velocity and acceleration rows carry the no-level mark.
    EXPECT_EQ(bandRow(r, table, 2), "                 Vel(dB)      0.00      0.00      0.00      0.00      0.00      0.00");
    EXPECT_EQ(bandRow(r, table, 3), "                 Acc(dB)      0.00      0.00      0.00      0.00      0.00      0.00");
    EXPECT_EQ(r[static_cast<std::size_t>(13 + 7 * table)], "");
    EXPECT_EQ(r[static_cast<std::size_t>(14 + 7 * table)], "");
  }

  // Bands of the closed-form piston: σ(f) = 1 − J1(2ka)/(ka), PT = ρc0·S·σ at every line.
  const double df = 1.0 / 1.024;
  const double s = 1.2 * 0.8;
  // The rectangle is replaced by a circular piston of equal area: 0.96 m² gives a radius of about
  // 0.553 m.
  const double a = std::sqrt(s / kPi);
  for (int table = 0; table < 4; ++table) {
    const auto rad = rowValues(bandRow(r, table, 1));
    const auto pwl = rowValues(bandRow(r, table, 4));
    for (int i = 0; i < 6; ++i) {
      const double centre = kCentres[table * 6 + i];
      double ptb = 0.0, pvb = 0.0;
      // Lines count from 1 and line j lies at j·df, so ka is above zero and the division below is
      // defined. The last line is 513·0.97656 = 500.98 Hz; higher bands such as 5000 Hz get their
      // sums through the filter slope alone.
      for (int j = 1; j <= 513; ++j) {
        const double ka = 2.0 * kPi * j * df / 340.0 * a;
        const double w = weight(centre, j * df);
        ptb += 408.0 * s * (1.0 - j1(2.0 * ka) / ka) * w;
        pvb += 408.0 * s * w;
      }
      // Half a unit of the second printed decimal is 0.005; the rest of the tolerance leaves room
      // for single precision sums.
      EXPECT_NEAR(rad[static_cast<std::size_t>(i)], 10.0 * std::log10(ptb / pvb), 0.0051 + 1e-4) << centre << " Hz";
      EXPECT_NEAR(pwl[static_cast<std::size_t>(i)], 10.0 * std::log10(ptb / 1.0e-12), 0.0051 + 1e-4) << centre << " Hz";
    }
  }

  const auto t = readLines(dir.file("radfil.txt"));
  ASSERT_EQ(t.size(), 513u);
  EXPECT_EQ(t[0].substr(0, 10), "      0.98");
  EXPECT_EQ(t[512].substr(0, 10), "    500.98");
  for (const std::string& line : t) {
    ASSERT_EQ(line.size(), 80u);
    EXPECT_EQ(line.substr(25, 10), "       0.0") << line;      // one piston: no deviation
    EXPECT_EQ(line.substr(10, 15), line.substr(35, 15)) << line;  // σP = σT
    EXPECT_EQ(line.substr(35, 15), line.substr(50, 15)) << line;  // σT = σS
    EXPECT_EQ(line.substr(65, 15), "        0.00000") << line;
  }
}

// accwork0 of a 2 by 1 plate (6 nodes): node column 1 moves with v, column 2 with middle·v,
// column 3 with last·v, v = 0.002·(1, 0, −1, 0, …) m/s: four samples a period, so all the
// motion is in lines 17 and 49 of N = 64.
// Values beyond the six nodes of the deck's grid (`extra` of them, 9.0 each) are not read.
void writeWork(const TempDir& dir, float middle, float last, int steps, int extra = 0) {
  records::OutputFile work(9, dir.file("accwork0"));
  const float cycle[4] = {0.002f, 0.0f, -0.002f, 0.0f};
  for (int i = 0; i < steps; ++i) {
    const float v = cycle[i % 4];
    // Values follow the node order, along y first, so each node column gives two neighbouring
    // entries. Element 1 averages the first four and element 2 the last four.
    std::vector<float> nodes = {v, v, middle * v, middle * v, last * v, last * v};
    // 9.0 is thousands of times the plate's motion, so a reader that ran past the sixth node would
    // upset the results plainly.
    nodes.insert(nodes.end(), static_cast<std::size_t>(extra), 9.0f);
    // The repeat count equals kNodeCapacity, so the largest grid still fits on one record.
    work.write("(2501E10.3)", nodes);
  }
  // The file has to be closed before the program is started, or it might find records still held
  // in a buffer.
  work.close();
}

// The 1.0 by 0.5 m plate is cut into two squares of 0.25 m² with centres 0.5 m apart, the s and kr
// of the expected values. The final zeros choose a uniform grid and velocities from accwork0.
const std::vector<std::string> kTwoPanelDeck = {"TWO PANELS", "   64     1.000",
                                                "      1.00      0.50    2    1    0    0"};

TEST(PanelpwlProgram, VelocitiesFromTheWorkFileInPhase) {
  TempDir dir;
  writeFile(dir.file("rad-d.txt"), deck(kTwoPanelDeck));
  writeWork(dir, 1.0f, 1.0f, 64);
  const auto result = runIn(dir.path(), kProgram);
  ASSERT_EQ(result.status, 0) << result.console;
  EXPECT_EQ(testsupport::withoutWarnings(result.console), kFinished);  // dt = 1 ms is warned of
  const auto r = readLines(dir.file("rad-r.txt"));
  EXPECT_EQ(r[6], "                 N, dt, T, df =   64(  33), 1.00000(msec), 0.06400(sec),  15.625(Hz)");

  // Line 17 (265.6 Hz) holds V = 0.001 m/s in both elements: Q = 1e-6 (m/s)².
  const double f = 17 * 15.625;
  const double k = 2.0 * kPi * f / 340.0;
  const double s = 0.25, a = std::sqrt(s / kPi), kr = k * 0.5, v2 = 1.0e-6;
  const double directivity = 2.0 * j1(k * a) / (k * a);
  const double self = 2.0 * 408.0 * s * (1.0 - j1(2.0 * k * a) / (k * a)) * v2;
  // The leading 2 counts the pair in both directions. Here kr is about 2.45, below π, so
  // sin(kr)/kr is positive, about 0.26, and the pair raises the power.
  const double mutual = 2.0 * v2 * std::sin(kr) / kr * k * k * 408.0 * s * s / (2.0 * kPi) * directivity * directivity;
  const double pv = 2.0 * 408.0 * s * v2;
  for (int table = 0; table < 4; ++table) {
    const auto vel = rowValues(bandRow(r, table, 2));
    const auto acc = rowValues(bandRow(r, table, 3));
    const auto pwl = rowValues(bandRow(r, table, 4));
    for (int i = 0; i < 6; ++i) {
      const double centre = kCentres[table * 6 + i];
      const double w = weight(centre, f);
      EXPECT_NEAR(vel[static_cast<std::size_t>(i)], 10.0 * std::log10(1.0e-6 * w), 0.006) << centre;
      // Acceleration is taken from the band velocity at the band centre, not at the frequency of
      // the line. In the 250 Hz band that is 20·log10(2π·250·0.001/1e-5) = 103.92, the figure
      // checked below.
      EXPECT_NEAR(acc[static_cast<std::size_t>(i)], 20.0 * std::log10(2.0 * kPi * centre * std::sqrt(1.0e-6 * w) / 1.0e-5), 0.006) << centre;
      EXPECT_NEAR(pwl[static_cast<std::size_t>(i)], 10.0 * std::log10((self + mutual) * w / 1.0e-12), 0.006) << centre;
    }
  }
  EXPECT_EQ(bandRow(r, 1, 2).substr(66, 8), "  -60.00");  // 250 Hz band
  EXPECT_EQ(bandRow(r, 1, 3).substr(66, 8), "  103.92");

  const auto t = readLines(dir.file("radfil.txt"));
  ASSERT_EQ(t.size(), 33u);
  EXPECT_EQ(t[16].substr(0, 10), "    265.62");
  EXPECT_NEAR(field(t[16], 3), (self + mutual) / pv, 1.0e-5);
  EXPECT_NEAR(field(t[16], 4), self / pv, 1.0e-5);
  EXPECT_NEAR(field(t[16], 5), mutual / pv, 1.0e-5);
  EXPECT_GT(field(t[16], 5), 0.0);
  // Lines where nothing moves radiate nothing: efficiencies 0, never a non-number.
  EXPECT_EQ(t[0].substr(35), "        0.00000        0.00000        0.00000");
  EXPECT_EQ(t[0].substr(25, 10), "    -100.0");
}

// The middle node column rests and the outer ones move against each other, so the corner means are
// v/2 and −v/2. The reader must stop after 64 records and after six values on each.
TEST(PanelpwlProgram, VelocitiesFromTheWorkFileInOppositePhase) {
  TempDir dir;
  writeFile(dir.file("rad-d.txt"), deck(kTwoPanelDeck));
  writeWork(dir, 0.0f, -1.0f, 70, 3);  // more records than samples, longer records than nodes
  const auto result = runIn(dir.path(), kProgram);
  ASSERT_EQ(result.status, 0) << result.console;
  const auto t = readLines(dir.file("radfil.txt"));
  ASSERT_EQ(t.size(), 33u);
  // V(2) = −V(1) = −0.0005 m/s: the mutual terms are negative, σT < σS.
  const double k = 2.0 * kPi * 17 * 15.625 / 340.0;
  const double s = 0.25, a = std::sqrt(s / kPi), kr = k * 0.5;
  const double directivity = 2.0 * j1(k * a) / (k * a);
  // Efficiencies are powers divided by that of the reference, so the velocity cancels and only the
  // sign of V(1)·V(2) is left, as the minus of the mutual part.
  const double sigmaSelf = 1.0 - j1(2.0 * k * a) / (k * a);
  const double sigmaMutual = -std::sin(kr) / kr * k * k * s / (2.0 * kPi) * directivity * directivity;
  EXPECT_NEAR(field(t[16], 4), sigmaSelf, 1.0e-5);
  EXPECT_NEAR(field(t[16], 5), sigmaMutual, 1.0e-5);
  EXPECT_LT(field(t[16], 3), field(t[16], 4));
}

// The counts sit in fields two columns wide, 30 to a record with NGX first. If the continuation
// record were not read, the counts would add up to 29 and not to NX = 32, and the deck would be
// rejected.
TEST(PanelpwlProgram, GradedGridCountsContinueOnTheNextRecord) {
  // 32 column groups of one column each: NGX and 29 counts on the first line, 3 on the next.
  std::string counts = "32";
  for (int k = 0; k < 29; ++k) counts += " 1";
  std::vector<std::string> lines = {"GRADED", "    8     1.000", "      3.20      1.00   32    2    1    1",
                                    counts, " 1 1 1"};
  // Widths come seven to a record in fields of ten columns, so 32 of them fill four records and
  // put four on a fifth. Their sum is 3.2 m, the plate length.
  for (int row = 0; row < 5; ++row) {
    std::string widths;
    for (int k = 0; k < 7 && row * 7 + k < 32; ++k) widths += "     0.100";
    lines.push_back(widths);
  }
  // Two row groups of one row each, which matches NY = 2, followed by their heights.
  lines.push_back(" 2 1 1");
  lines.push_back("     0.500     0.500");
  TempDir dir;
  writeFile(dir.file("rad-d.txt"), deck(lines));
  const auto result = runIn(dir.path(), kProgram);
  ASSERT_EQ(result.status, 0) << result.console;
  // N = 8 gives 8/2 + 1 = 5 lines.
  EXPECT_EQ(readLines(dir.file("radfil.txt")).size(), 5u);
}

TEST(PanelpwlProgram, ExampleDecksRun) {
  const std::string examples = std::string(FLOOR_SOURCE_DIR) + "/examples/";
  {
    TempDir dir;
    std::filesystem::copy_file(examples + "panelpwl-unit/rad-d.txt", dir.file("rad-d.txt"));
    const auto result = runIn(dir.path(), kProgram);
    ASSERT_EQ(result.status, 0) << result.console;
    // 1025 lines are 2048/2 + 1, the largest table the sample capacity allows.
    EXPECT_EQ(readLines(dir.file("radfil.txt")).size(), 1025u);
    EXPECT_FALSE(std::filesystem::exists(dir.file("accwork0")));
  }
  {
    // The study's deck reads the 19 by 15 nodes of the lower slab at 2,048 steps.
    TempDir dir;
    std::filesystem::copy_file(examples + "transient-power/rad-d.txt", dir.file("rad-d.txt"));
    records::OutputFile work(9, dir.file("accwork0"));
    std::vector<float> nodes(19 * 15);
    for (int i = 0; i < 2048; ++i) {
      // The phase shifts with the node number, so neighbouring nodes differ and the elements do
      // not all move alike.
      for (std::size_t n = 0; n < nodes.size(); ++n) nodes[n] = 1.0e-4f * std::sin(0.3f * static_cast<float>(i + static_cast<int>(n)));
      work.write("(2501E10.3)", nodes);
    }
    work.close();
    const auto result = runIn(dir.path(), kProgram);
    ASSERT_EQ(result.status, 0) << result.console;
    EXPECT_EQ(readLines(dir.file("rad-r.txt"))[6],
              "                 N, dt, T, df = 2048(1025), 1.00000(msec), 2.04800(sec),   0.488(Hz)");
    EXPECT_EQ(readLines(dir.file("radfil.txt")).size(), 1025u);
  }
}

// The diagnostic is held without its line end; the loop adds it before comparing.
struct BadDeck {
  std::vector<std::string> lines;
  const char* diagnostic;
};

TEST(PanelpwlProgram, DecksBeyondTheCapacitiesAreRejected) {
  const std::string title = "BAD";
  const std::string plate = "      2.00      2.00    4    4    0    1";
  // Some limits follow from others. 50 by 50 elements, 2500, fit the element capacity, but their
  // 51·51 = 2601 nodes do not. NX stops at 1249 because even one row needs 2·(NX + 1) nodes, 2500
  // there and 2502 for the next. The counts 5 and -1 add up to NX = 4, so the sum alone would pass
  // and each count needs its own range check. The last deck is valid and fails at the first read
  // of accwork0.
  const BadDeck cases[] = {
      {{title, " 4096     1.000", plate},
       "rad-d.txt, line 2, field N (number of samples): value 4096 is out of range, limit 1 to 2048"},
      {{title, " 1000     1.000", plate},
       "rad-d.txt, line 2, field N (number of samples): value 1000 is out of range, limit a power of two up to 2048"},
      {{title, "    0     1.000", plate},
       "rad-d.txt, line 2, field N (number of samples): value 0 is out of range, limit 1 to 2048"},
      {{title, "   64     0.000", plate},
       "rad-d.txt, line 2, field dt (time step, ms): value 0.000E+00 is out of range, limit above 0"},
      {{title, "   64     1.000", "      2.00      2.00   50   50    0    1"},
       "rad-d.txt, line 3, field nodes (NX+1)*(NY+1): value 2601 is out of range, limit 2501"},
      {{title, "   64     1.000", "      2.00      2.00    0    4    0    1"},
       "rad-d.txt, line 3, field NX (elements along x): value 0 is out of range, limit 1 to 1249"},
      {{title, "   64     1.000", "      0.00      2.00    4    4    0    1"},
       "rad-d.txt, line 3, field PLX (plate length along x): value 0.000E+00 is out of range, limit above 0"},
      {{title, "   64     1.000", "      2.00      2.00    4    4    1    1", "36"},
       "rad-d.txt, line 4, field NGX (column groups): value 36 is out of range, limit 1 to 35"},
      {{title, "   64     1.000", "      2.00      2.00    4    4    1    1", " 2 1 2", "     0.500     0.750"},
       "rad-d.txt, line 4, field column counts (sum): value 3 is out of range, limit NX = 4"},
      {{title, "   64     1.000", "      2.00      2.00    4    4    1    1", " 2 5-1"},
       "rad-d.txt, line 4, field column count of group 1: value 5 is out of range, limit 0 to 4"},
      {{title, "   64     1.000", "      2.00      2.00    4    4    1    1", " 1 4", "     0.000"},
       "rad-d.txt, line 5, field column width (m) of group 1: value 0.000E+00 is out of range, limit above 0"},
      {{title, "   64     1.000", "      2.00      2.00    4    4    1    1", " 1 4", "     0.500", "21"},
       "rad-d.txt, line 6, field NGY (row groups): value 21 is out of range, limit 1 to 20"},
      {{title, "   64     1.000", "      2.00      2.00    4    4    1    1", " 1 4", "     0.500", " 1 3", "     0.500"},
       "rad-d.txt, line 6, field row counts (sum): value 3 is out of range, limit NY = 4"},
      {{title, "   64     1.000"}, "end-of-file during read, unit 2, file rad-d.txt"},
      {{title, "   64     1.000", "      2.00      2.00    4    4    0    0"},
       "file not found, unit 4, file accwork0; run platetrans first, with work-file mode 2 and at least 64 "
       "steps"},
  };
  for (const BadDeck& c : cases) {
    // A fresh directory for each deck keeps the outputs of one case from reaching the next.
    TempDir dir;
    writeFile(dir.file("rad-d.txt"), deck(c.lines));
    const auto result = runIn(dir.path(), kProgram);
    EXPECT_NE(result.status, 0) << c.diagnostic;
    // The whole console is compared, so a second diagnostic or the closing line after a fault
    // would fail the case.
    EXPECT_EQ(testsupport::withoutWarnings(result.console), std::string(c.diagnostic) + "\n");
  }
}

}  // namespace
