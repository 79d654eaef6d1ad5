// The program run end to end in a temporary directory on the small test deck
// (testdata/sound-d.txt: a 4 by 3 element floor, N = 128 samples of 1 ms, 64 lines, a
// 3 × 2.4 × 2.5 m room with two points), with an accwork0 written here.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "accwork.hpp"
#include "records.hpp"
#include "test_support.hpp"

namespace {

using testsupport::TempDir;

const std::string kProgram = std::string(FLOOR_BIN_DIR) + "/roomspl";
const std::string kClosing = " SOUND ANALYSIS HAS FINISHED ! \n";

std::vector<std::string> testDeck() {
  return testsupport::readLines(std::string(FLOOR_SOURCE_DIR) + "/roomspl/testdata/sound-d.txt");
}

template <class... Values>
std::string record(const char* layout, const Values&... values) {
  return records::format(layout, values...).front();
}

// Every node of column ix (1..NX + 1) swings with amplitude 0.01·(1 + 0.5·(ix - 1)) m/s² as
// cos(π(i - 1)/2), i.e. 1, 0, -1, 0: exact in three digits and N/4 cycles per record, so all of
// it lands on line N/4 + 1.  Each record carries `extra` further values the reader must skip.
void writeTone(const TempDir& dir, int samples, int nx, int ny, int extra = 0) {
  records::OutputFile work(9, dir.file("accwork0"));
  std::vector<float> values(static_cast<std::size_t>((nx + 1) * (ny + 1) + extra), 0.0f);
  const float pattern[] = {1.0f, 0.0f, -1.0f, 0.0f};
  for (int i = 1; i <= samples; ++i) {
    for (int ix = 1; ix <= nx + 1; ++ix)
      for (int iy = 1; iy <= ny + 1; ++iy)
        values[static_cast<std::size_t>((ix - 1) * (ny + 1) + iy - 1)] =
            0.01f * (1.0f + 0.5f * static_cast<float>(ix - 1)) * pattern[(i - 1) % 4];
    for (int k = 0; k < extra; ++k) values[values.size() - 1 - static_cast<std::size_t>(k)] = 9.99f;
    records::writeWorkRecord(work, values);
  }
  work.close();
}

struct ProgramRun {
  int status;
  std::string console;
  std::vector<std::string> report;
};

ProgramRun runDeck(const TempDir& dir, const std::vector<std::string>& deck) {
  testsupport::writeFile(dir.file("sound-d.txt"), testsupport::deck(deck));
  const auto r = testsupport::runIn(dir.path(), kProgram);
  return {r.status, r.console, testsupport::readLines(dir.file("sound-r.txt"))};
}

// The band weight and the level of a line of amplitude |X| at f, in double.
double weight(int band, double f) {
  const double fc[] = {31.5, 63, 125, 250, 500, 1000};
  const double lo = fc[band - 1] / std::sqrt(2.0) * 1.06, hi = std::sqrt(2.0) * fc[band - 1] / 1.06;
  if (f < lo) return std::pow(10.0, -std::log10(lo / f) / 0.30103 * 1.75);
  if (f > hi) return std::pow(10.0, -std::log10(f / hi) / 0.30103 * 1.75);
  return 1.0;
}

double levelOfLine(double amplitude, double f, int band) {
  return 10.0 * std::log10(2.0 * amplitude * amplitude * weight(band, f) / 1e-10);
}

// The six F8.1 levels of a table line, columns 27-34, 37-44, ... 77-84.
std::vector<double> levelsOf(const std::string& line) {
  std::vector<double> out;
  for (int b = 0; b < 6; ++b) out.push_back(std::stod(line.substr(static_cast<std::size_t>(26 + 10 * b), 8)));
  return out;
}

const std::vector<std::string> kVibrationHead = {
    "1",
    "0        *** TITLE OF CALCULATION ***",
    "                 SMALL TEST FLOOR, 4 BY 3 ELEMENTS                           ",
    "0        *** INPUT DATA LIST ***",
    "            / CALCULAION CONDITION /",
    "                 N, dt, T, df =  128, 1.00000(msec), 0.12800(sec),   7.812(Hz)",
    "0        *** CALCULAION RESULTS ***",
    "            / VAL(dB) AT POINTS /",
    "                 point   31.5 (Hz)   63 (Hz)  125 (Hz)  250 (Hz)  500 (Hz) 1000 (Hz)",
};

const std::vector<std::string> kRoomHead = {
    "1",
    "0        *** TITLE OF CALCULATION ***",
    "                 SMALL TEST FLOOR, 4 BY 3 ELEMENTS                           ",
    "0        *** INPUT DATA LIST ***",
    "            / ROOM CONDITION /",
    "                 lx,ly,lz (m)=   3.000,   2.400,   2.500",
    "                 conductance = 0.500E-01, 0.000E+00",
    "                 susceptance = 0.200E-01, 0.000E+00",
    "            / CALCULAION CONDITION /",
    "                 N, dt, T, df =  128(  64), 1.00000(msec), 0.12800(sec),   7.812(Hz)",
    "            / CALCULAION POINT (x,y,z) /",
    "                 point 1          1.000     1.000     1.200",
    "                 point 2          2.200     1.800     0.600",
    "0        *** CALCULAION RESULTS ***",
    "            / SPL(dB) AT POINTS /     non-converge mode    0in    18",
    "                 point   31.5 (Hz)   63 (Hz)  125 (Hz)  250 (Hz)  500 (Hz) 1000 (Hz)",
};

// The tone lands on line 33 (32 cycles), which carries 33·df = 257.8125 Hz.
constexpr double kToneFrequency = 33 * 7.8125;

void expectHead(const std::vector<std::string>& report, std::size_t from, const std::vector<std::string>& head) {
  ASSERT_GE(report.size(), from + head.size());
  for (std::size_t k = 0; k < head.size(); ++k) EXPECT_EQ(report[from + k], head[k]) << "line " << from + k + 1;
}

}  // namespace

// Run type 2: the vibration part (one line per element, levels of the tone in every band) and
// then the room part.
TEST(RoomSoundRun, BothPartsOfTheReport) {
  TempDir dir;
  writeTone(dir, 128, 4, 3, 7);
  const ProgramRun run = runDeck(dir, testDeck());
  ASSERT_EQ(run.status, 0) << run.console;
  EXPECT_EQ(testsupport::withoutWarnings(run.console), kClosing);
  ASSERT_EQ(run.report.size(), kVibrationHead.size() + 12 + 1 + kRoomHead.size() + 2 + 1);
  expectHead(run.report, 0, kVibrationHead);

  // Element e in column ix has the mean of its corner amplitudes 0.01·(1.25 + 0.5·(ix - 1)); the
  // line of amplitude a/2 gives 2·(a/2)² in the flat band and the roll-off elsewhere.
  double weighted[6] = {}, area = 0.0;
  for (int e = 1; e <= 12; ++e) {
    const std::string& line = run.report[kVibrationHead.size() + static_cast<std::size_t>(e - 1)];
    EXPECT_EQ(line.substr(0, 26), std::string(19, ' ') + record("(I3)", e) + "    ") << line;
    const int ix = (e - 1) / 3 + 1;
    const double amplitude = 0.01 * (1.25 + 0.5 * (ix - 1));
    const auto levels = levelsOf(line);
    for (int b = 1; b <= 6; ++b) {
      const double expected = levelOfLine(amplitude / 2.0, kToneFrequency, b);
      EXPECT_NEAR(levels[static_cast<std::size_t>(b - 1)], expected, 0.051) << "element " << e << " band " << b;
      weighted[b - 1] += std::pow(10.0, expected / 10.0) * 0.5 * 0.5;
    }
    area += 0.25;
  }
  const std::string& total = run.report[kVibrationHead.size() + 12];
  EXPECT_EQ(total.substr(0, 26), "                 total    ");
  for (int b = 1; b <= 6; ++b)
    EXPECT_NEAR(levelsOf(total)[static_cast<std::size_t>(b - 1)], 10.0 * std::log10(weighted[b - 1] / area), 0.051);
  // The first element line whole, as printed: 10·log10(2·(0.00625)²/1e-10) = 58.9 dB at 250 Hz.
  EXPECT_EQ(run.report[kVibrationHead.size()],
            "                     1        13.1      30.6      47.9      58.9      49.5      32.0");

  const std::size_t room = kVibrationHead.size() + 13;
  expectHead(run.report, room, kRoomHead);
  // Point levels and their energy mean; the tone dominates its own band.
  const auto p1 = levelsOf(run.report[room + kRoomHead.size()]);
  const auto p2 = levelsOf(run.report[room + kRoomHead.size() + 1]);
  const auto mean = levelsOf(run.report[room + kRoomHead.size() + 2]);
  for (int b = 0; b < 6; ++b) {
    EXPECT_NEAR(mean[b], 10.0 * std::log10((std::pow(10.0, p1[b] / 10) + std::pow(10.0, p2[b] / 10)) / 2), 0.06);
    if (b != 3) {
      EXPECT_LT(p1[b], p1[3]);
      EXPECT_LT(p2[b], p2[3]);
    }
  }
  EXPECT_EQ(run.report[room + kRoomHead.size()].substr(0, 26), "                     1    ");
  EXPECT_EQ(run.report.back().substr(0, 26), "                 total    ");
}

// Run type 0 ends after the plate records; run type 1 prints the room part alone, the same
// lines as the room part of run type 2; any other run type still reads accwork0 but writes
// nothing.
TEST(RoomSoundRun, EachRunTypeWritesItsParts) {
  TempDir both;
  writeTone(both, 128, 4, 3);
  const ProgramRun full = runDeck(both, testDeck());
  ASSERT_EQ(full.status, 0) << full.console;
  const std::vector<std::string> roomPart(full.report.begin() + static_cast<long>(kVibrationHead.size() + 13),
                                          full.report.end());

  struct Case {
    int runType;
    std::size_t deckLines;
    std::vector<std::string> expected;
  };
  const std::vector<std::string> vibrationPart(full.report.begin(),
                                               full.report.begin() + static_cast<long>(kVibrationHead.size() + 13));
  const Case cases[] = {{0, 4, vibrationPart}, {1, 8, roomPart}, {3, 4, {}}, {-1, 4, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.runType);
    TempDir dir;
    writeTone(dir, 128, 4, 3);
    auto deck = testDeck();
    deck.resize(c.deckLines);
    deck[1] = record("(2I5,F10.3,2I5)", 128, 64, 1.0f, 0, c.runType);
    const ProgramRun run = runDeck(dir, deck);
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(testsupport::withoutWarnings(run.console), kClosing);
    EXPECT_EQ(run.report, c.expected);

    // accwork0 is read whatever the run type: one record short ends the run.
    TempDir shortDir;
    writeTone(shortDir, 127, 4, 3);
    const ProgramRun cut = runDeck(shortDir, deck);
    EXPECT_NE(cut.status, 0);
    EXPECT_NE(cut.console.find("end-of-file during read, unit 4, file accwork0"), std::string::npos) << cut.console;
  }
}

// A graded grid: column groups (1 column of 0.8 m, 3 of 0.4 m), row group (3 rows of 0.5 m).
// The levels follow the node amplitudes as before; the total is weighted by the element areas.
TEST(RoomSoundRun, GradedGridWeightsTheTotalByArea) {
  TempDir dir;
  writeTone(dir, 128, 4, 3);
  auto deck = testDeck();
  deck.resize(4);
  deck[1] = record("(2I5,F10.3,2I5)", 128, 64, 1.0f, 1, 0);
  deck.push_back(record("(30I2)", 2, 1, 3));
  deck.push_back(record("(7F10.3)", 0.8f, 0.4f));
  deck.push_back(record("(30I2)", 1, 3));
  deck.push_back(record("(7F10.3)", 0.5f));
  const ProgramRun run = runDeck(dir, deck);
  ASSERT_EQ(run.status, 0) << run.console;
  ASSERT_EQ(run.report.size(), kVibrationHead.size() + 13);
  double weighted = 0.0, area = 0.0;
  for (int e = 1; e <= 12; ++e) {
    const int ix = (e - 1) / 3 + 1;
    const double amplitude = 0.01 * (1.25 + 0.5 * (ix - 1));
    const double level = levelOfLine(amplitude / 2.0, kToneFrequency, 4);
    EXPECT_NEAR(levelsOf(run.report[kVibrationHead.size() + static_cast<std::size_t>(e - 1)])[3], level, 0.051);
    const double elementArea = (ix == 1 ? 0.8 : 0.4) * 0.5;
    weighted += std::pow(10.0, level / 10.0) * elementArea;
    area += elementArea;
  }
  EXPECT_NEAR(levelsOf(run.report.back())[3], 10.0 * std::log10(weighted / area), 0.051);
}

// A count list longer than 29 groups continues on the next record of (30I2).
TEST(RoomSoundRun, GroupCountListContinuesOnTheNextRecord) {
  TempDir dir;
  writeTone(dir, 4, 32, 1);
  auto deck = testDeck();
  deck.resize(4);
  deck[1] = record("(2I5,F10.3,2I5)", 4, 2, 1.0f, 1, 0);
  deck[3] = record("(4F10.2,2I5)", 0.0f, 0.0f, 0.0f, 0.0f, 32, 1);
  std::vector<int> counts{31};
  for (int k = 0; k < 30; ++k) counts.push_back(1);
  counts.push_back(2);
  const auto countRecords = records::format("(30I2)", counts);
  ASSERT_EQ(countRecords.size(), 2u);
  deck.insert(deck.end(), countRecords.begin(), countRecords.end());
  std::vector<float> widths(31, 0.1f);
  widths.back() = 0.3f;
  const auto widthRecords = records::format("(7F10.3)", widths);
  deck.insert(deck.end(), widthRecords.begin(), widthRecords.end());
  deck.push_back(record("(30I2)", 1, 1));
  deck.push_back(record("(7F10.3)", 0.5f));
  const ProgramRun run = runDeck(dir, deck);
  ASSERT_EQ(run.status, 0) << run.console;
  ASSERT_EQ(run.report.size(), kVibrationHead.size() + 33);
}

// The condition line with N = 1024, NF = 400, dt = 1 ms; a room with one mode per axis has no
// modes at all, so every band has no energy and prints the no-energy level.
TEST(RoomSoundRun, ConditionLineAndARoomWithoutModes) {
  TempDir dir;
  writeTone(dir, 1024, 1, 1);
  auto deck = testDeck();
  deck[1] = record("(2I5,F10.3,2I5)", 1024, 400, 1.0f, 0, 1);
  deck[3] = record("(4F10.2,2I5)", 1.0f, 1.0f, 0.5f, 0.5f, 1, 1);
  deck[4] = record("(4I5)", 2, 1, 1, 1);
  const ProgramRun run = runDeck(dir, deck);
  ASSERT_EQ(run.status, 0) << run.console;
  ASSERT_EQ(run.report.size(), kRoomHead.size() + 3);
  EXPECT_EQ(run.report[9], "                 N, dt, T, df = 1024( 400), 1.00000(msec), 1.02400(sec),   0.977(Hz)");
  EXPECT_EQ(run.report[14], "            / SPL(dB) AT POINTS /     non-converge mode    0in     1");
  EXPECT_EQ(run.report[16], "                     1      -999.9    -999.9    -999.9    -999.9    -999.9    -999.9");
  EXPECT_EQ(run.report[18], "                 total      -999.9    -999.9    -999.9    -999.9    -999.9    -999.9");
}

// Rigid walls: the wall condition cannot be solved without an admittance, every mode is
// reported as unconverged and the levels are those of an empty sum, never a non-number.
TEST(RoomSoundRun, RigidWallsReportEveryModeUnconverged) {
  TempDir dir;
  writeTone(dir, 128, 4, 3);
  auto deck = testDeck();
  deck[7] = record("(4E10.3)", 0.0f, 0.0f, 0.0f, 0.0f);
  const ProgramRun run = runDeck(dir, deck);
  ASSERT_EQ(run.status, 0) << run.console;
  const std::size_t room = kVibrationHead.size() + 13;
  EXPECT_EQ(run.report[room + 14], "            / SPL(dB) AT POINTS /     non-converge mode   17in    18");
  EXPECT_EQ(run.report.back(), "                 total      -999.9    -999.9    -999.9    -999.9    -999.9    -999.9");
}

// Values beyond a capacity or outside the range of their field are rejected when their record
// is read, with a line naming file, line, field, value and limit; nothing of the part that
// would use them is written.
TEST(RoomSoundRun, BadDeckValuesAreRejectedWithTheirRecord) {
  struct Case {
    const char* what;
    std::size_t line;  // deck line replaced (from 0)
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"samples beyond capacity", 1, record("(2I5,F10.3,2I5)", 4096, 64, 1.0f, 0, 2),
       "sound-d.txt, line 2, field N (time steps): value 4096 is out of range, limit 1 to 2048"},
      {"samples not a power of two", 1, record("(2I5,F10.3,2I5)", 100, 50, 1.0f, 0, 2),
       "sound-d.txt, line 2, field N (time steps): value 100 is out of range, limit a power of two"},
      {"more lines than samples", 1, record("(2I5,F10.3,2I5)", 128, 129, 1.0f, 0, 2),
       "sound-d.txt, line 2, field NF (spectrum lines): value 129 is out of range, limit 1 to N = 128"},
      {"no lines", 1, record("(2I5,F10.3,2I5)", 128, 0, 1.0f, 0, 2),
       "field NF (spectrum lines): value 0 is out of range"},
      {"zero time step", 1, record("(2I5,F10.3,2I5)", 128, 64, 0.0f, 0, 2),
       "sound-d.txt, line 2, field dt (time step, msec): value 0.000 is out of range, limit above 0"},
      {"zero room height", 2, record("(3F10.2)", 3.0f, 2.4f, 0.0f),
       "sound-d.txt, line 3, field lz (room height): value 0.00 is out of range, limit above 0"},
      {"nodes beyond capacity", 3, record("(4F10.2,2I5)", 2.0f, 1.5f, 0.5f, 0.45f, 60, 40),
       "sound-d.txt, line 4, field NX, NY (nodes (NX+1)*(NY+1)): value 2501 is out of range, limit 2400"},
      {"no elements along y", 3, record("(4F10.2,2I5)", 2.0f, 1.5f, 0.5f, 0.45f, 4, 0),
       "field NY (elements along y): value 0 is out of range, limit 1 or more"},
      {"zero plate length", 3, record("(4F10.2,2I5)", 0.0f, 1.5f, 0.5f, 0.45f, 4, 3),
       "field PLX (plate length along x): value 0.00 is out of range, limit above 0"},
      {"points beyond capacity", 4, record("(4I5)", 51, 3, 3, 2),
       "sound-d.txt, line 5, field NP (calculation points): value 51 is out of range, limit 1 to 50"},
      {"modes beyond capacity", 4, record("(4I5)", 2, 20, 20, 16),
       "sound-d.txt, line 5, field NMX, NMY, NMZ (modes NMX*NMY*NMZ): value 6400 is out of range, limit 6000"},
      {"no modes along z", 4, record("(4I5)", 2, 3, 3, 0), "field NMZ (modes along z): value 0 is out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeTone(dir, 128, 4, 3);
    auto deck = testDeck();
    deck[c.line] = c.text;
    const ProgramRun run = runDeck(dir, deck);
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.console.find(c.message), std::string::npos) << run.console;
    EXPECT_EQ(run.console.find("FINISHED"), std::string::npos);
    // No report under its name; a fault in the room records keeps the vibration part beside it.
    EXPECT_TRUE(run.report.empty());
    const auto failed = testsupport::readLines(dir.file("sound-r.txt.failed"));
    EXPECT_EQ(failed.size(), c.line == 4 ? kVibrationHead.size() + 13 : 0u);
  }
}

TEST(RoomSoundRun, BadGradedGroupsAreRejected) {
  struct Case {
    const char* what;
    std::vector<std::string> groups;  // records 5 to 8
    const char* message;
  };
  const Case cases[] = {
      {"too many column groups", {record("(30I2)", 61)},
       "sound-d.txt, line 5, field NGX (groups): value 61 is out of range, limit 1 to 60"},
      {"no column groups", {record("(30I2)", 0)}, "field NGX (groups): value 0 is out of range, limit 1 to 60"},
      {"counts short of NX", {record("(30I2)", 2, 1, 2)},
       "sound-d.txt, line 5, field NGX counts (sum): value 3 is out of range, limit NX = 4"},
      {"negative count", {record("(30I2)", 2, 4, -1)},
       "sound-d.txt, line 5, field NGX count of group 2: value -1 is out of range, limit 0 to 4"},
      {"count beyond NX", {record("(30I2)", 2, 5, -1)},
       "sound-d.txt, line 5, field NGX count of group 1: value 5 is out of range, limit 0 to 4"},
      {"zero width", {record("(30I2)", 2, 1, 3), record("(7F10.3)", 0.8f, 0.0f)},
       "sound-d.txt, line 6, field NGX size of group 2: value 0.000E+00 is out of range, limit above 0"},
      {"too many row groups",
       {record("(30I2)", 2, 1, 3), record("(7F10.3)", 0.8f, 0.4f), record("(30I2)", 41)},
       "sound-d.txt, line 7, field NGY (groups): value 41 is out of range, limit 1 to 40"},
      {"rows beyond NY",
       {record("(30I2)", 2, 1, 3), record("(7F10.3)", 0.8f, 0.4f), record("(30I2)", 1, 4)},
       "sound-d.txt, line 7, field NGY count of group 1: value 4 is out of range, limit 0 to 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeTone(dir, 128, 4, 3);
    auto deck = testDeck();
    deck.resize(4);
    deck[1] = record("(2I5,F10.3,2I5)", 128, 64, 1.0f, 1, 0);
    deck.insert(deck.end(), c.groups.begin(), c.groups.end());
    const ProgramRun run = runDeck(dir, deck);
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.console.find(c.message), std::string::npos) << run.console;
    EXPECT_TRUE(run.report.empty());
  }
}
