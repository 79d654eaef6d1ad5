// platetrans run as a program on small decks in a fresh directory: whole report lines, the
// per-step files in every work-file mode, list labels, and the rejection of faulty decks.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decks.hpp"
#include "test_support.hpp"

namespace {

using decks::Deck;
using testsupport::readLines;

// Runs platetrans as a separate process on decks built in memory and judges it by exit status,
// console text and the files it leaves. The deck builders assemble the records as text, runDeck
// puts them in a fresh directory and starts the program, and the ProgramRun it returns gives the
// tests the outcome and the output files. Files are read from disk at the moment a test asks for
// them, so a ProgramRun has to outlive its last lookup. The tests share no state, since each run
// has its own directory. The check test at the end goes round runDeck because it needs a
// command-line argument.
struct ProgramRun {
  // Held through a pointer so that returning or moving a ProgramRun hands over the pointer while
  // the TempDir object stays where it is. The directory therefore belongs to exactly one run, and
  // the struct cannot be copied.
  std::unique_ptr<testsupport::TempDir> dir = std::make_unique<testsupport::TempDir>();
  testsupport::RunResult result;
  std::vector<std::string> lines(const std::string& name) const { return readLines(dir->file(name)); }
  bool exists(const std::string& name) const { return std::filesystem::exists(dir->file(name)); }
};

// Writes the deck under the name the program reads, runs it without arguments and returns whatever
// happened. Nothing is asserted here, because the rejection tests need the failing runs as well; a
// caller that expects success must check result.status before it looks at the files.
ProgramRun runDeck(const std::string& deck, const std::string& accworkBefore = "") {
  ProgramRun r;
  testsupport::writeFile(r.dir->file("respn-d.txt"), deck);
  // An empty accworkBefore means that no accwork0 exists before the run, not that an empty one
  // does. The zero-force test relies on this when it asserts that the file is absent afterwards.
  if (!accworkBefore.empty()) testsupport::writeFile(r.dir->file("accwork0"), accworkBefore);
  r.result = testsupport::runIn(r.dir->path(), std::string(FLOOR_BIN_DIR) + "/platetrans");
  return r;
}

// NX = 4, NY = 2 plate of 4 m by 2 m, simply supported, one tabulated group at the centre
// (node 8) of N values; control fields are set by the caller.
std::string plateDeck(std::array<int, 14> control, int steps, const std::vector<float>& values,
                      std::array<int, 6> region = {}, const std::function<void(Deck&)>& plateRecords = {}) {
  Deck d;
  d.raw("SMALL TEST PLATE");
  d.add("(14I5)", control);
  decks::concrete(d, 150.0f);
  d.add("(2F10.1,2I5)", 4000.0f, 2000.0f, 4, 2);
  d.add("(5F10.3)", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  // The region record belongs in the deck only when control field 5 asks for it; an extra or
  // absent record would shift the reading of all that follow. The same holds for plateRecords: a
  // caller that sets the width-group or section field must supply the matching records.
  if (control[4] != 0) d.add("(6I5)", region);
  if (plateRecords) plateRecords(d);
  // After theta and the time pitch in ms come the number of steps, the first step of the
  // statistics, the number of output points and the point nodes, here 2 points at nodes 8 and 5. A
  // later test searches the deck text for these columns, so a change here must be carried over
  // there.
  d.add("(2F10.2,2I5,6I5)", 1.4f, 1.0f, steps, 1, 2, 8, 5, 0, 0, 0);
  // The first four counts are the numbers of pulse, sine, moving and tabulated groups. Only the
  // fourth is 1, so one tabulated group follows: its header, its node list and then its values,
  // which callers give as one per step.
  d.add("(4I5,4I5)", 0, 0, 0, 1, 0, 0, 0, 0);
  d.add("(F10.2,I5,I5)", 100.0f, 0, 1);
  d.add("(14I5)", 8);
  d.add("(7F10.2)", values);
  decks::simplySupported(d, 4, 2);
  return d.text();
}

TEST(PlatetransProgram, ZeroForceGivesAWholeReportOfZeros) {
  std::array<int, 14> c = decks::control();
  const ProgramRun r = runDeck(plateDeck(c, 4, {0.0f, 0.0f, 0.0f, 0.0f}));
  ASSERT_EQ(r.result.status, 0) << r.result.console;
  EXPECT_EQ(r.result.console, "");
  EXPECT_FALSE(r.exists("wave0.txt"));  // only units 2 and 3 are opened
  EXPECT_FALSE(r.exists("accwork0"));
  // The whole report, line by line; later tests index into this layout, for instance 41 for the
  // maxima and 77 for the averaging time. The averaging time is (4 - 1) steps of 1 ms = 3.00. With
  // nothing moving, the maxima name node 0 while the root mean squares name node 15, the last of
  // the grid. In the boundary echo a HASIA line steps evenly from its first node to its last: 1,
  // 4, 13 means (13 - 1) / 4 = 3, so nodes 1, 4, 7, 10 and 13.
  const std::vector<std::string> want = {
      "1",
      "0   *** RESPONSE OF STEP-STIFFNESS PLATE ***",
      "1",
      "0      XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX",
      "       X                                                                       X",
      "       X   TRANSIENT RESPONSE ANALYSIS OF RECTANGULAR PLATE                    X",
      "       X                 SUBJECTED TO TRANSVERSE FORCE",
      "       X                                                                       X",
      "       XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX",
      "3        *** TITLE OR MEMO ***",
      "0             SMALL TEST PLATE                                            ",
      "3        *** INPUT DATA LIST ***",
      "0            /  MATERIAL (LOWER SLAB) /",
      "0                  YOUNG'S MODULUS  -------  0.210E+10 (kg/m**2)          POISSON RATIO  ---------   0.20",
      "0                  DENSITY  ---------------   2400.0 (kg/m**3)            THICKNESS(PLATE)  ------  0.150 (m)",
      "0                  X-LENGTH  --------------   4.000 (m)                   Y-LENGTH  --------------   2.000 (m)",
      "0                  X-DIVISION  ------------    4                          Y-DIVISION  ------------    2",
      "0                  DAMPING ALFA  ----------   0.000000                    DAMPING BETA  ----------   0.000000",
      "3            /  CALCULATION  /",
      "0                  TIME PITCH  ------------     1.0000 (msec)             CAL. NUMBER  -----------      4",
      "3            /  BOUNDARY CONDISION (LOWER SLAB) /",
      "0                  IN-PLANE",
      "0                                1    2    3    1",
      "0                               13    2   15    1",
      "0                                1    4   13   10",
      "0                       HASIA    3    4   15   10",
      "0                       HASIB    1    3   13   15    0   11",
      "0                  BENDING",
      "0                                1    2    3  100",
      "0                               13    2   15  100",
      "0                                1    4   13  100",
      "0                       HASIA    3    4   15  100",
      "0                       HASIB    0    0    0    0    0    0",
      "1",
      "3        ***  RESPONCE MAXIMUM VALUE  ***",
      "",
      "",
      "                  ---------------------------------------------------------------------------------------",
      "                      CONTENTS    I   DISPLACEMENT(micron)  I  VELOCITY(cm/sec)  I  ACCELERATION(gal)",
      "                  ---------------------------------------------------------------------------------------",
      "                                  I                         I                    I",
      "                        VALUE     I            0.00         I          0.00      I          0.00",
      "                                  I                         I                    I",
      "                                  I                         I                    I",
      "                      TIME(msec)  I            0.00         I          0.00      I          0.00",
      "                                  I                         I                    I",
      "                                  I                         I                    I",
      "                      NODE NO.    I             0           I           0        I           0",
      "                                  I                         I                    I",
      "                  ---------------------------------------------------------------------------------------",
      "0                                    TABLE-     MAXIMUM VALUE OF RESPONSE",
      "",
      "",
      "",
      "",
      "",
      "3         0.00  0.00  0.00  0.00  0.00",
      "3         0.00  0.00  0.00  0.00  0.00",
      "3         0.00  0.00  0.00  0.00  0.00",
      "3                            TABLE-     MAXIMUM VALUE DISTRIBUTION (NORMALIZED) ; DISP.",
      "1",
      "3    *** DISPLACEMENT TRANSIENT MODE AT MAXIMUM ***",
      "",
      "",
      "",
      "3         0.00  0.00  0.00  0.00  0.00",
      "3         0.00  0.00  0.00  0.00  0.00",
      "3         0.00  0.00  0.00  0.00  0.00",
      "3                                    TABLE-     DISPLACEMENT MODE (NORMALIZED)",
      "1",
      "3    *** DISTRIBUTION OF ROOT MEAN SQUARE ***",
      "",
      "",
      "                 --------------------------------------------------------------------------------------------",
      "                        CONTENTS       I  DISPLACEMENT(micron) I   VELOCITY(cm/sec)  I   ACCELERATION(gal)",
      "                 --------------------------------------------------------------------------------------------",
      "                                       I",
      "                    MEAN TIME (msec)   I             3.00  (COUNTER      1 --->     4 )",
      "                                       I",
      "                 --------------------------------------------------------------------------------------------",
      "                               I       I                       I                     I",
      "                               I NODE  I           15          I          15         I           15",
      "                     MAXIMUM   I       I                       I                     I",
      "                               I VALUE I           0.00000     I          0.00000    I          0.00000",
      "                               I       I                       I                     I",
      "                 --------------------------------------------------------------------------------------------",
      "                    MEAN VALUE         I                       I                     I",
      "                                       I           0.00000     I          0.00000    I          0.000",
      "                     IN TIME AND SPACE I                       I                     I",
      "                 --------------------------------------------------------------------------------------------",
      "0                                        TABLE-     ROOT MEAN SQUARE",
      "",
      "3         0.00  0.00  0.00  0.00  0.00",
      "3         0.00  0.00  0.00  0.00  0.00",
      "3         0.00  0.00  0.00  0.00  0.00",
      "3                               TABLE-     RMS DISTRIBUTION (DISPLACEMENT )",
      "1",
      "4",
      "3         0.00  0.00  0.00  0.00  0.00",
      "3         0.00  0.00  0.00  0.00  0.00",
      "3         0.00  0.00  0.00  0.00  0.00",
      "3                               TABLE-     RMS DISTRIBUTION (VELOCITY)",
      "1",
      "4",
      "3         0.00  0.00  0.00  0.00  0.00",
      "3         0.00  0.00  0.00  0.00  0.00",
      "3         0.00  0.00  0.00  0.00  0.00",
      "3                               TABLE-     RMS DISTRIBUTION (ACCELERATION)",
  };
  const std::vector<std::string> got = r.lines("respn-r.txt");
  // The sizes must match before the loop starts, because it runs over want and indexes got. A
  // fatal check here also keeps one missing line from being reported as a mismatch on every line
  // after it.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
}

TEST(PlatetransProgram, ResponseTablesOfAPulse) {
  std::array<int, 14> c = decks::control();
  // With a force, every distribution has its largest entry 1.00 at the loaded centre node 8,
  // which prints in the middle row (j = 2) at column 3; the mode is signed.
  const ProgramRun p = runDeck([&] {
    // One value per 1 ms step: the force is 0.5, 1, 0.5 and then zero for the remaining 37 steps,
    // so the tables cover the pulse and the free vibration after it.
    std::vector<float> v(40, 0.0f);
    v[0] = 0.5f;
    v[1] = 1.0f;
    v[2] = 0.5f;
    return plateDeck(c, 40, v);
  }());
  ASSERT_EQ(p.result.status, 0) << p.result.console;
  const std::vector<std::string> lines = p.lines("respn-r.txt");
  // The line numbers used below hold only for a report of this exact length. The tables have one
  // row for each of the NY + 1 = 3 node rows, so another grid, or another number of boundary
  // records, would move them.
  ASSERT_EQ(lines.size(), 108u);
  EXPECT_EQ(lines[47].substr(0, 49), "                      NODE NO.    I             8");
  EXPECT_EQ(lines[81].substr(0, 53), "                               I NODE  I            8");
  // Each grid's middle row (j = 2: nodes 2, 5, 8, 11, 14) holds 1 at node 8, zeros on the
  // held edges and equal values at nodes 5 and 11, which the load leaves symmetric.
  for (std::size_t row : {57u, 66u, 93u, 99u, 105u}) {
    // The indices pick the middle row of the maximum distribution (57), the displacement mode (66)
    // and the three root-mean-square tables (93, 99, 105). A row is 38 characters: cells of 5
    // start at columns 9, 15, 21, 27 and 33, one for each grid line, so column 21 is node 8.
    const std::string& l = lines[row];
    ASSERT_EQ(l.size(), 38u) << "line " << row + 1;
    // Only the mode table can carry a minus sign, since it shows the shape at one instant and the
    // peak may be downward. The other four tables hold magnitudes, so a minus there fails the
    // test.
    const bool signedMode = row == 66u && l[21] == '-';
    EXPECT_EQ(l.substr(0, 15), "3         0.00 ") << "line " << row + 1;
    EXPECT_EQ(l.substr(21, 5), signedMode ? "-1.00" : " 1.00") << "line " << row + 1;
    // Compares the cells of nodes 5 and 11 as text. Both substrings take the 5-character cell and
    // the blank after it, so equality means the same printed digits, not the same value in memory.
    EXPECT_EQ(l.substr(15, 6), l.substr(27, 6)) << "line " << row + 1;
    EXPECT_EQ(l.substr(33, 5), " 0.00") << "line " << row + 1;
  }
}

// Width groups that repeat the equal spacing give the same report to the last digit; a section
// of two layers of the slab's own concrete behaves as one layer of their total thickness.
TEST(PlatetransProgram, WidthGroupsAndSectionTypes) {
  std::vector<float> force(40, 0.0f);
  force[0] = 1.0f;
  force[1] = 2.0f;
  std::array<int, 14> c = decks::control();
  const ProgramRun plain = runDeck(plateDeck(c, 40, force));
  ASSERT_EQ(plain.result.status, 0) << plain.result.console;

  // Control field 2 announces the width groups. Along X, 2 groups of 3 and 1 columns, each column
  // 1000 mm wide, give the 4 columns of 4000 / 4 mm; along Y, 1 group of 2 rows of 1000 mm gives
  // 2000 / 2 mm. The counts must add up to the divisions, or the deck is rejected.
  c[1] = 1;
  const ProgramRun grouped = runDeck(plateDeck(c, 40, force, {}, [](Deck& d) {
    d.add("(30I2)", 2, 3, 1);
    d.add("(7F10.3)", 1000.0f, 1000.0f);
    d.add("(30I2)", 1, 2);
    d.add("(7F10.3)", 1000.0f);
  }));
  ASSERT_EQ(grouped.result.status, 0) << grouped.result.console;
  EXPECT_EQ(grouped.lines("respn-r.txt"), plain.lines("respn-r.txt"));

  // The grouped run left field 2 set, so it is cleared before the section types are switched on;
  // otherwise the program would look for width groups where the section records stand.
  c[0] = 2;
  c[1] = 0;
  const ProgramRun layered = runDeck(plateDeck(c, 40, force, {}, [](Deck& d) {
    d.add("(14I5)", 1, 8);
    // Layers of 100 and 50 mm make up the 150 mm of the plain plate. Both have the material of the
    // slab, 2.1e5 kg/cm² being the 0.210E+10 kg/m² of the report, and the element list 1 to 8
    // covers the whole 4 by 2 mesh, so no element keeps the plain formulation.
    d.add("(I5,TR5,3(F8.1,4F3.1))", 2, std::array<float, 10>{100.0f, 1, 1, 1, 1, 50.0f, 1, 1, 1, 1});
    d.add("(3(E10.3,2F5.2))", std::array<float, 6>{2.1e5f, 0.2f, 2.4f, 2.1e5f, 0.2f, 2.4f});
    d.add("(12I5)", std::array<int, 8>{1, 2, 3, 4, 5, 6, 7, 8});
  }));
  ASSERT_EQ(layered.result.status, 0) << layered.result.console;
  const auto a = plain.lines("respn-r.txt"), b = layered.lines("respn-r.txt");
  ASSERT_EQ(a.size(), b.size());
  // The largest displacement, velocity and acceleration, to rounding of the element integrals.
  for (std::size_t field : {43u, 67u, 88u}) {
    const double x = std::strtod(a[41].substr(field, 8).c_str(), nullptr);
    const double y = std::strtod(b[41].substr(field, 8).c_str(), nullptr);
    // The tolerance is 0.2 % of the plain value plus 0.01, one unit of the last printed decimal.
    // The second part matters for small values: at 0.50 the relative part is only 0.001, less than
    // the report can show.
    EXPECT_NEAR(y, x, 2e-3 * std::fabs(x) + 0.01) << a[41] << "\n" << b[41];
  }
}

// The per-step files: wave0.txt with two points, accwork0 over a region of 2 by 1 elements.
TEST(PlatetransProgram, PerStepFilesInEveryWorkFileMode) {
  // The force acts in the first two of four steps, so the compared velocities and accelerations
  // come from a plate in motion. A wave0.txt record is 2 points by 3 values by 12 columns = 72.
  std::vector<float> force(4, 0.0f);
  force[0] = 1.0f;
  force[1] = 2.0f;
  // The carriage return lets the mode 0 comparison, made on the raw file contents, notice a file
  // that was rewritten with other line ends. In the other modes the old text must be gone: exactly
  // 4 records of 60 columns leave no room for it.
  const std::string before = "an earlier work file\r\n";
  for (int mode : {0, 1, 2, 5}) {
    std::array<int, 14> c = decks::control();
    c[4] = 1;     // region record: first node 5 (grid line 2, row 2), 2 by 1 elements
    c[5] = mode;  // work-file mode
    c[6] = 1;     // wave0.txt
    // The region of 2 by 1 elements from node 5 has 3 by 2 nodes, so an accwork0 record has 6
    // values of 10 columns = 60. The values follow the node numbers, row by row within each grid
    // line.
    const ProgramRun r = runDeck(plateDeck(c, 4, force, {5, 0, 0, 0, 2, 1}), before);
    ASSERT_EQ(r.result.status, 0) << r.result.console;
    const auto wave = r.lines("wave0.txt");
    ASSERT_EQ(wave.size(), 4u);
    for (const auto& l : wave) EXPECT_EQ(l.size(), 72u);
    if (mode == 0) {
      EXPECT_EQ(testsupport::readFile(r.dir->file("accwork0")), before) << "mode 0 leaves the file alone";
      continue;
    }
    const auto work = r.lines("accwork0");
    ASSERT_EQ(work.size(), 4u) << "mode " << mode;
    for (std::size_t n = 0; n < 4; ++n) {
      ASSERT_EQ(work[n].size(), 60u);
      // Region nodes 5, 6, 8, 9, 11, 12; node 8 (the first output point) is region value 3.
      const float fromWork = std::strtof(work[n].substr(20, 10).c_str(), nullptr);
      const float acc = std::strtof(wave[n].substr(0, 12).c_str(), nullptr);
      const float vel = std::strtof(wave[n].substr(12, 12).c_str(), nullptr);
      // Mode 2 writes velocities; modes 1 and 5 both write accelerations, so they share a branch.
      // wave0.txt, written by the same run, serves as the reference and no expected numbers are
      // stored.
      const float expected = mode == 2 ? vel : acc;
      // accwork0 keeps three significant digits, and the worst case is a mantissa near 0.100,
      // where half a unit of the last digit is 0.0005 / 0.100 = 0.5 %. The bound of 5.1e-3 sits
      // just above that. It is purely relative, so a reference of zero demands an exact zero.
      EXPECT_NEAR(fromWork, expected, 5.1e-3 * std::fabs(expected)) << "mode " << mode << " step " << n + 1;
      // Region node 2 is node 6, on the edge y = Y-length and held in w: its value is zero.
      EXPECT_EQ(work[n].substr(10, 10), " 0.000E+00");
    }
  }
}

TEST(PlatetransProgram, ListsEndOnlyAtTheirExactLabel) {
  Deck d;
  d.raw("LABELS");
  d.add("(14I5)", decks::control());
  decks::concrete(d, 150.0f);
  d.add("(2F10.1,2I5)", 1000.0f, 1000.0f, 1, 1);
  d.add("(5F10.3)", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  d.add("(2F10.2,2I5,6I5)", 1.4f, 1.0f, 2, 1, 0, 0, 0, 0, 0, 0);
  d.add("(4I5,4I5)", 0, 0, 0, 0, 0, 0, 0, 0);
  // Neither of the first two labels ends the list: one is in lower case, and the other loses its
  // last letter in the A5 field and arrives as " HASI". Had either been taken for the end, the
  // next record would be read as a node list and the echo below would change. A division of 0 with
  // equal ends names a single node.
  d.add("(A5,4I5)", "hasia", 1, 0, 1, 11);
  d.add("(A5,4I5)", " HASIA", 2, 0, 2, 11);
  d.add("(A5,4I5)", "HASIA", 3, 0, 3, 11);
  // The count 1 comes before the five node slots and the code. The echo leaves the count out,
  // which is why the expected line starts with node 4.
  d.add("(A5,I5,6I5)", "HASIB", 1, 4, 0, 0, 0, 0, 11);
  d.add("(A5,4I5)", "HASIA", 1, 3, 4, 111);  // node step (4 - 1) / 3 = 1: nodes 1 to 4
  d.add("(A5,I5,6I5)", "HASIB", 0, 0, 0, 0, 0, 0, 0);
  const ProgramRun r = runDeck(d.text());
  ASSERT_EQ(r.result.status, 0) << r.result.console;
  const auto lines = r.lines("respn-r.txt");
  // Takes the 8 lines from the boundary heading at index 20 to the first bending record. The
  // closing HASIB record of zeros would be next and is not compared.
  const std::vector<std::string> echo(lines.begin() + 20, lines.begin() + 28);
  const std::vector<std::string> want = {
      "3            /  BOUNDARY CONDISION (LOWER SLAB) /",
      "0                  IN-PLANE",
      "0                       hasia    1    0    1   11",
      "0                        HASI    2    0    2   11",
      "0                       HASIA    3    0    3   11",
      "0                       HASIB    4    0    0    0    0   11",
      "0                  BENDING",
      "0                       HASIA    1    3    4  111",
  };
  EXPECT_EQ(echo, want);
}

TEST(PlatetransProgram, StatisticsFromTheLastStepHaveNoAveragingTime) {
  std::array<int, 14> c = decks::control();
  std::string deck = plateDeck(c, 4, {1.0f, 0.0f, 0.0f, 0.0f});
  // First step of the statistics 4 = N: Q = 0, so every root mean square is 0.
  const std::string from = "    4    1    2    8", to = "    4    4    2    8";
  // Both strings are 20 characters, so the fixed columns after them keep their places. If
  // plateDeck ever prints this record differently, find returns npos and replace throws
  // std::out_of_range, so the test cannot go on with an unchanged deck.
  deck.replace(deck.find(from), from.size(), to);
  const ProgramRun r = runDeck(deck);
  ASSERT_EQ(r.result.status, 0) << r.result.console;
  const auto lines = r.lines("respn-r.txt");
  ASSERT_EQ(lines.size(), 108u);
  // The averaging time is (4 - 4) * 1 ms = 0, which as a divisor would print something other than
  // numbers. The lines below require plain zeros in the maximum, the mean and the table.
  EXPECT_EQ(lines[77], "                    MEAN TIME (msec)   I             0.00  (COUNTER      4 --->     4 )");
  EXPECT_EQ(lines[83], "                               I VALUE I           0.00000     I          0.00000    I          0.00000");
  EXPECT_EQ(lines[87], "                                       I           0.00000     I          0.00000    I          0.000");
  EXPECT_EQ(lines[93], "3         0.00  0.00  0.00  0.00  0.00");
  EXPECT_EQ(lines[41].substr(0, 35), "                        VALUE     I") << "maxima are still there";
  // Looks in the displacement field for a character other than a blank, a zero or a point. A field
  // of "0.00" has none, so this shows that the plate did move and that the zeros above come from
  // the statistics, not from a run without response.
  EXPECT_NE(lines[41].substr(35, 20).find_first_not_of(" .0"), std::string::npos);
}

// One rejection case. The name appears only in failure messages, the deck is a function so that
// its text is built when the case runs, and the diagnostic must occur word for word in the last
// console line.
struct BadDeck {
  std::string name;
  std::function<std::string()> deck;
  std::string diagnostic;
};

std::string withControl(const std::function<void(std::array<int, 14>&)>& change) {
  std::array<int, 14> c = decks::control();
  change(c);
  return plateDeck(c, 4, {1.0f, 0.0f, 0.0f, 0.0f});
}

// A one-element plate deck with the given records from record 14 on.
std::string tinyDeck(const std::function<void(Deck&)>& rest, std::array<int, 14> c = decks::control(),
                     int nx = 1, int ny = 1, float yLength = 1000.0f) {
  Deck d;
  d.raw("BAD DECK");
  d.add("(14I5)", c);
  decks::concrete(d, 150.0f);
  d.add("(2F10.1,2I5)", 1000.0f, yLength, nx, ny);
  d.add("(5F10.3)", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  rest(d);
  return d.text();
}

TEST(PlatetransProgram, FaultyDecksAreRejectedWithOneLine) {
  // Each deck breaks one limit while staying within the neighbouring ones, so that the intended
  // check is the one that answers. For example, 50 by 49 = 2450 elements exceeds 2400 with a band
  // of only 5 * 49 + 15 = 260, while 1 by 138 has just 138 elements but a band of 5 * 138 + 15 =
  // 705. NY = 137 would give exactly 700.
  const std::vector<BadDeck> cases = {
      {"too many elements", [] { return tinyDeck([](Deck&) {}, decks::control(), 50, 49); },
       "respn-d.txt, line 4, field X-division x Y-division (elements): value 2450 is out of range, limit 2400"},
      {"band too wide", [] { return tinyDeck([](Deck&) {}, decks::control(), 1, 138); },
       "respn-d.txt, line 4, field Y-division (band width 5*NY+15): value 705 is out of range, limit 700"},
      {"uniform grid of no width", [] { return tinyDeck([](Deck&) {}, decks::control(), 1, 1, 0.0f); },
       "respn-d.txt, line 4, field Y-length: value 0.000E+00 is out of range, limit above 0"},
      {"output point beyond the grid",
       [] {
         return tinyDeck([](Deck& d) { d.add("(2F10.2,2I5,6I5)", 1.4f, 1.0f, 4, 1, 1, 5, 0, 0, 0, 0); });
       },
       "respn-d.txt, line 6, field output point: value 5 is out of range, limit 1 to 4"},
      {"theta of zero",
       [] { return tinyDeck([](Deck& d) { d.add("(2F10.2,2I5,6I5)", 0.0f, 1.0f, 4, 1, 0, 0, 0, 0, 0, 0); }); },
       "respn-d.txt, line 6, field theta: value 0.000E+00 is out of range, limit above 0"},
      {"no steps",
       [] { return tinyDeck([](Deck& d) { d.add("(2F10.2,2I5,6I5)", 1.4f, 1.0f, 0, 0, 0, 0, 0, 0, 0, 0); }); },
       "respn-d.txt, line 6, field CAL. NUMBER (steps): value 0 is out of range, limit 1 or more"},
      {"101 sine groups",
       [] {
         return tinyDeck([](Deck& d) {
           d.add("(2F10.2,2I5,6I5)", 1.4f, 1.0f, 4, 1, 0, 0, 0, 0, 0, 0);
           // The count alone must stop the run: no sine group follows, so a program that went on
           // reading would report the end of the file instead of the limit.
           d.add("(4I5,4I5)", 0, 101, 0, 0, 0, 0, 0, 0);
         });
       },
       "respn-d.txt, line 7, field number of sine groups: value 101 is out of range, limit 0 to 100"},
      {"force on a node beyond the grid",
       [] {
         return tinyDeck([](Deck& d) {
           d.add("(2F10.2,2I5,6I5)", 1.4f, 1.0f, 4, 1, 0, 0, 0, 0, 0, 0);
           d.add("(4I5,4I5)", 0, 1, 0, 0, 0, 0, 0, 0);
           d.add("(3F10.2,I5)", 10.0f, 0.0f, 1.0f, 1);
           // The line number follows from the layout: 6 is the calculation record, 7 the force
           // counts, 8 the sine group and 9 this node list.
           d.add("(14I5)", 9);
         });
       },
       "respn-d.txt, line 9, field force node: value 9 is out of range, limit 1 to 4"},
      {"tabulated list longer than its capacity",
       [] {
         return tinyDeck([](Deck& d) {
           d.add("(2F10.2,2I5,6I5)", 1.4f, 1.0f, 2049, 1, 0, 0, 0, 0, 0, 0);
           d.add("(4I5,4I5)", 0, 0, 0, 1, 0, 0, 0, 0);
           d.add("(F10.2,I5,I5)", 10.0f, 0, 1);
         });
       },
       "respn-d.txt, line 8, field tabulated force values (CAL. NUMBER): value 2049 is out of range, limit 2048"},
      {"six nodes in a boundary node-list record",
       [] {
         return tinyDeck([](Deck& d) {
           d.add("(2F10.2,2I5,6I5)", 1.4f, 1.0f, 4, 1, 0, 0, 0, 0, 0, 0);
           d.add("(4I5,4I5)", 0, 0, 0, 0, 0, 0, 0, 0);
           d.add("(A5,4I5)", "HASIA", 0, -1, 0, 0);
           // The record has five node slots and a code, so a count of 6 would take the code 11 for
           // a node. The limit is on the count, and the check must come before the nodes are used.
           d.add("(A5,I5,6I5)", "HASIB", 6, 1, 2, 3, 4, 1, 11);
         });
       },
       "respn-d.txt, line 9, field nodes of a boundary node-list record: value 6 is out of range, limit 0 to 5"},
      {"point mass beyond the grid",
       [] {
         std::array<int, 14> c = decks::control();
         c[7] = 1;
         return tinyDeck(
             [](Deck& d) {
               d.add("(2F10.2,2I5,6I5)", 1.4f, 1.0f, 4, 1, 0, 0, 0, 0, 0, 0);
               d.add("(4I5,4I5)", 0, 0, 0, 0, 0, 0, 0, 0);
               decks::free(d);
               d.add("(F10.3,12I5)", 98.0f, 0, 2, 1, 7);
             },
             c);
       },
       "respn-d.txt, line 12, field point-mass node: value 7 is out of range, limit 1 to 4"},
      {"61 width groups along X",
       [] {
         std::array<int, 14> c = decks::control();
         c[1] = 1;
         return tinyDeck([](Deck& d) { d.add("(I2,30I2)", 61, std::vector<int>(61, 1)); }, c);
       },
       "respn-d.txt, line 6, field X groups: value 61 is out of range, limit 1 to 60"},
      {"width groups that miss a column",
       [] {
         std::array<int, 14> c = decks::control();
         c[1] = 1;
         // Two groups of one column each cover 2 of the 3 columns asked for by nx = 3. The sum can
         // be judged as soon as the counts are read, so the deck needs no widths.
         return tinyDeck([](Deck& d) { d.add("(30I2)", 2, 1, 1); }, c, 3, 1);
       },
       "respn-d.txt, line 6, field X group counts (sum): value 2 is out of range, limit X-division = 3"},
      {"upper response without an upper slab", [] { return withControl([](auto& c) { c[11] = 1; }); },
       "respn-d.txt, line 2, field upper response: value 1 is out of range, limit 0 without an upper slab"},
      {"upper slab flag of 2", [] { return withControl([](auto& c) { c[2] = 2; }); },
       "respn-d.txt, line 2, field upper slab: value 2 is out of range, limit 0 or 1"},
      {"record missing at the end of a list",
       [] {
         return tinyDeck([](Deck& d) {
           d.add("(2F10.2,2I5,6I5)", 1.4f, 1.0f, 4, 1, 0, 0, 0, 0, 0, 0);
           d.add("(4I5,4I5)", 0, 0, 0, 0, 0, 0, 0, 0);
           // OWARI closes the upper-slab lists but not a boundary list, which ends only at its own
           // label. The program therefore goes on to the next record and meets the end of the
           // file, a failure with no line or field to name.
           d.add("(A5,4I5)", "OWARI", 0, -1, 0, 0);
         });
       },
       "end-of-file during read, unit 2, file respn-d.txt"},
      {"a plate without stiffness cannot be factored",
       [] {
         std::array<int, 14> c = decks::control();
         // With the element matrices left out and no masses or springs in the deck, nothing
         // reaches the diagonal of the system. The factorisation then has to stop at the very
         // first pivot, equation 1.
         c[12] = 1;  // lower slab matrices left out
         return tinyDeck(
             [](Deck& d) {
               d.add("(2F10.2,2I5,6I5)", 1.4f, 1.0f, 4, 1, 0, 0, 0, 0, 0, 0);
               d.add("(4I5,4I5)", 0, 0, 0, 0, 0, 0, 0, 0);
               decks::free(d);
             },
             c);
       },
       "effective stiffness not positive definite: pivot of equation 1 (u of node 1 of the lower slab) is not "
       "above zero"},
  };
  for (const BadDeck& c : cases) {
    const ProgramRun r = runDeck(c.deck());
    EXPECT_NE(r.result.status, 0) << c.name;
    // The diagnostic is the last line; before it stand only the warnings the deck earned (a
    // plate left free in w, say).
    const std::string& console = r.result.console;
    // Finds the line break before the last line. The search starts at size - 2 to step over the
    // break that ends the console: in "warn\nerr\n", 9 characters long, it starts at 7, finds 4,
    // and the last line begins at 5. For a console of one line rfind returns npos and the last
    // line begins at 0.
    const std::size_t last = console.rfind('\n', console.size() >= 2 ? console.size() - 2 : 0);
    const std::size_t lastStart = last == std::string::npos ? 0 : last + 1;
    // Searching from lastStart keeps a diagnostic buried among the earlier lines from counting.
    // The next check then takes everything before lastStart, so the two together cover the whole
    // console.
    EXPECT_NE(console.find(c.diagnostic, lastStart), std::string::npos) << c.name << ": " << console;
    EXPECT_TRUE(testsupport::onlyWarnings(console.substr(0, lastStart))) << c.name << ": " << console;
  }
}

}  // namespace

namespace {

// A deck with every record of the deck present: section types, width groups, an upper slab
// with listed springs and connections, a beam, all four kinds of force, both slabs' boundary
// lists, masses, springs and dashpots, and the responses of the upper slab.
std::string everyRecordDeck() {
  // The grid has 4 lines of 3 nodes: 1 to 3, 4 to 6, 7 to 9 and 10 to 12. Elements 1 and 2 form
  // the first column, 3 to 6 the other two. The node and element numbers in the records below
  // follow from this, and a change of mesh would have to be carried through all of them.
  Deck d;
  d.raw("EVERY RECORD");
  // The fields decide which records the program expects, so this line and the calls below must
  // change together. Field 5 is 0, hence no region record, although field 6 asks for accwork0;
  // field 12 selects the upper-slab responses.
  d.add("(14I5)", std::array<int, 14>{2, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0});
  decks::concrete(d, 150.0f);
  decks::concrete(d, 60.0f);
  d.add("(2F10.1,2I5)", 1400.0f, 900.0f, 3, 2);
  d.add("(5F10.3)", 1.0f, 0.002f, 1.0f, 0.002f, 0.001f);
  // One column of 500 mm and two of 450 mm make the 1400 mm of the geometry record, and two rows
  // of 450 mm its 900 mm. Unlike the group test above, the columns differ in width here.
  d.add("(30I2)", 2, 1, 2);
  d.add("(7F10.3)", 500.0f, 450.0f);
  d.add("(30I2)", 1, 2);
  d.add("(7F10.3)", 450.0f);
  d.add("(7I5)", 4, 6, 10, 12, 2, 2, 1);                     // upper slab over grid lines 2 to 4
  d.add("(A5,3I5,E10.3)", "OWARI", 3, 3, 6, 1.0e6f);          // elements 3 to 6 covered
  d.add("(A5,3I5)", "OWARI", 4, 8, 12);                        // upper nodes above 4 to 12
  // The blank label keeps the spring list open for one more record; OWARI on the next one closes
  // it. The two springs stand at the single nodes 5 and 8.
  d.add("(A5,3I5,E10.3)", "     ", 5, 0, 5, 1.0e5f);
  d.add("(A5,3I5,E10.3)", "OWARI", 8, 0, 8, 2.0e5f);
  // Steps from node 4 to node 6 in 2 divisions, so nodes 4, 5 and 6 are tied. The test reads the
  // first two of them back from accwork0.
  d.add("(A5,5I5)", "OWARI", 4, 2, 6, 11, 111);                // grid line 2 tied
  d.add("(14I5)", 1, 2);
  const std::array<float, 15> layers = {100.0f, 1.0f, 1.0f, 1.0f, 1.0f, 50.0f, 1.0f, 0.5f, 1.0f, 0.5f};
  // The format has room for three layers, and the unused third one stays zero in both the layer
  // and the material record. The element list after them names 1 and 2, the column that the upper
  // slab leaves uncovered.
  d.add("(I5,TR5,3(F8.1,4F3.1))", 2, layers);
  d.add("(3(E10.3,2F5.2))", std::array<float, 9>{2.1e5f, 0.2f, 2.4f, 1.0e5f, 0.25f, 1.8f, 0.0f, 0.0f, 0.0f});
  d.add("(12I5)", 1, 2);
  // The beam runs from node 1 to node 10 in 3 segments, so its step is (10 - 1) / 3 = 3 and it
  // passes nodes 1, 4, 7 and 10.
  d.add("(E10.3,F10.1,E10.3,5I5)", 2.1e5f, 2.4f, 1.0e6f, 1, 1, 3, 10, 0);  // along X at y = 0
  d.add("(3F10.1)", 200.0f, 300.0f, 0.0f);
  d.add("(2F10.2,2I5,6I5)", 1.4f, 1.0f, 20, 1, 2, 8, 2, 0, 0, 0);
  d.add("(4I5,4I5)", 1, 1, 1, 1, 1, 0, 1, 0);
  d.add("(3F10.2,I5)", 5.0f, 50.0f, 100.0f, 1);
  d.add("(2F10.2,I5)", 0.0f, 50.0f, 8);
  d.add("(3F10.2,I5)", 20.0f, 0.0f, 10.0f, 2);
  d.add("(14I5)", 5, 8);
  // The moving group: two stretches, 0 to 10 at node 8 and 10 to 20 at node 11, followed by one
  // force value for each of the 20 steps. The values repeat 0 to 4, so the force changes from step
  // to step.
  d.add("(F10.2,I5,I5)", 20.0f, 1, 2);
  d.add("(2I5,I5)", 0, 10, 8);
  d.add("(2I5,I5)", 10, 20, 11);
  std::vector<float> moving(20);
  for (int i = 0; i < 20; ++i) moving[static_cast<std::size_t>(i)] = static_cast<float>(i % 5);
  d.add("(7F10.2)", moving);
  d.add("(F10.2,I5,I5)", 30.0f, 0, 1);
  d.add("(14I5)", 5);
  std::vector<float> tabulated(20, 0.0f);
  tabulated[0] = 1.0f;
  tabulated[1] = -3.0f;
  tabulated[2] = 2.0f;
  d.add("(7F10.2)", tabulated);
  decks::simplySupported(d, 3, 2);
  // The upper slab's lists come after the lower slab's in the same order, in-plane before bending,
  // and each is a HASIA list followed by a HASIB list. Their second and third records are the ones
  // the test finds in the echo.
  d.add("(A5,4I5)", "HASIA", 0, -1, 0, 0);
  d.add("(A5,I5,6I5)", "HASIB", 1, 12, 0, 0, 0, 0, 11);
  d.add("(A5,4I5)", "HASIA", 12, 0, 12, 0);
  d.add("(A5,I5,6I5)", "HASIB", 0, 0, 0, 0, 0, 0, 0);
  d.add("(F10.3,12I5)", 98.0f, 1, 1, 12);
  d.add("(E10.3,12I5)", 1.0e5f, 0, 1, 5);
  d.add("(E10.3,12I5)", 10.0f, 1, 1, 12);
  return d.text();
}

TEST(PlatetransProgram, EveryRecordOfTheDeck) {
  const ProgramRun r = runDeck(everyRecordDeck());
  ASSERT_EQ(r.result.status, 0) << r.result.console;
  const auto lines = r.lines("respn-r.txt");
  // Seven lines from index 18, directly after the six of the lower slab's material. The upper slab
  // has its own thickness of 0.060 m and 2 divisions along X, where the plate below has 3.
  const std::vector<std::string> upper(lines.begin() + 18, lines.begin() + 25);
  const std::vector<std::string> want = {
      "0            /  MATERIAL (UPPER SLAB) /",
      "0                  YOUNG'S MODULUS  -------  0.210E+10 (kg/m**2)          POISSON RATIO  ---------   0.20",
      "0                  DENSITY  ---------------   2400.0 (kg/m**3)            THICKNESS(PLATE)  ------  0.060 (m)",
      "0                  X-DIVISION  ------------    2                          Y-DIVISION  ------------    2",
      "0                  DAMPING ALFA  ----------   1.000000                    DAMPING BETA  ----------   0.002000",
      "3            /  CALCULATION  /",
      "0                  TIME PITCH  ------------     1.0000 (msec)             CAL. NUMBER  -----------     20",
  };
  EXPECT_EQ(upper, want);
  const auto at = std::find(lines.begin(), lines.end(), "3            /  BOUNDARY CONDISION (UPPER SLAB) /");
  // The iterator is dereferenced at offsets 3 and 5 below, so a missing heading has to end the
  // test here. Offsets 1 and 4 are the IN-PLANE and BENDING headings.
  ASSERT_NE(at, lines.end());
  EXPECT_EQ(*(at + 3), "0                       HASIB   12    0    0    0    0   11");
  EXPECT_EQ(*(at + 5), "0                       HASIA   12    0   12    0");

  // The region is the upper slab's rectangle: 3 by 3 nodes, 90 columns a record.
  const auto work = r.lines("accwork0");
  // One record for each of the 20 steps, with 9 upper nodes of 10 columns each. The values follow
  // nodes 4 to 12, so columns 0 to 9 are node 4 and columns 10 to 19 node 5.
  ASSERT_EQ(work.size(), 20u);
  for (const auto& l : work) EXPECT_EQ(l.size(), 90u);
  // Point 2 (node 2) carries no upper node: its three upper-slab values are zero.
  const auto wave = r.lines("wave0.txt");
  ASSERT_EQ(wave.size(), 20u);
  for (const auto& l : wave) {
    ASSERT_EQ(l.size(), 72u);
    // Three values of 12 columns for the first point fill columns 0 to 35, so the second point
    // starts at 36. The check after it asks for a non-zero acceleration at node 8 in every step,
    // which shows that the zeros belong to the missing upper node and not to a plate at rest.
    EXPECT_EQ(l.substr(36), "  0.0000E+00  0.0000E+00  0.0000E+00");
    EXPECT_NE(l.substr(0, 12), "  0.0000E+00");
  }
  // The upper nodes of grid line 2 are tied to the lower nodes beneath and report their w:
  // zero at node 4 (on the held edge y = 0), the moving plate at node 5.
  EXPECT_EQ(work[5].substr(0, 10), " 0.000E+00");
  EXPECT_NE(work[5].substr(10, 10), " 0.000E+00");
}

}  // namespace

namespace {

// The check listing of a deck with a beam, a sine group and a point mass: what was read, in
// the deck's units and in SI with the decks' g (1 kgf = 9.8 N, 1 kg/cm² = 98000 Pa: 210000 kg/cm²
// is 20.58 GPa, 98 kgf weigh 98 kg), and nothing written.
TEST(PlatetransCheck, ListsTheDeckInItsUnitsAndSI) {
  // Only the beam and the point-mass fields are set, so the deck needs exactly those two extra
  // records: the beam before the calculation record and the mass after the boundary lists.
  std::array<int, 14> c = decks::control();
  c[3] = 1;  // one beam
  c[7] = 1;  // one point-mass record
  Deck d;
  d.raw("CHECKED PLATE");
  d.add("(14I5)", c);
  decks::concrete(d, 150.0f);
  d.add("(2F10.1,2I5)", 4000.0f, 2000.0f, 4, 2);
  d.add("(5F10.3)", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  // The beam goes from node 2 to node 14 in 4 segments, step (14 - 2) / 4 = 3, along the middle
  // row. Its torsional stiffness checks the area factor of the conversion too: 4.0e9 kg·cm² * 9.8
  // * 1e-4 = 3.92e6 N·m².
  d.add("(E10.3,F10.1,E10.3,5I5)", 2.1e5f, 2.4f, 4.0e9f, 1, 2, 4, 14, 0);
  d.add("(3F10.1)", 200.0f, 300.0f, 0.0f);
  d.add("(2F10.2,2I5,6I5)", 1.4f, 1.0f, 4, 1, 1, 8, 0, 0, 0, 0);
  d.add("(4I5,4I5)", 0, 1, 0, 0, 0, 0, 0, 0);
  d.add("(3F10.2,I5)", 20.0f, 0.0f, 50.0f, 1);
  d.add("(14I5)", 8);
  decks::simplySupported(d, 4, 2);
  d.add("(F10.3,12I5)", 98.0f, 0, 1, 8);
  testsupport::TempDir dir;
  testsupport::writeFile(dir.file("respn-d.txt"), d.text());
  const testsupport::RunResult r =
      testsupport::runIn(dir.path(), std::string(FLOOR_BIN_DIR) + "/platetrans", "--check");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::vector<std::string> lines = testsupport::linesOf(r.console);
  const std::vector<std::string> expected = {
      "  units: 1 kgf = 9.8 N, the deck's g",
      "  lower slab: E 210000 kg/cm2 = 2.058e+10 Pa, Poisson's ratio 0.2, density 2.4 t/m3 = 2400 kg/m3, "
      "thickness 150 mm = 0.15 m",
      "  X-division 4, Y-division 2: 8 elements, 15 lower nodes",
      "  element columns 1-4: width 1000 mm = 1 m",
      "  beam 1 (lower slab): nodes 2 to 14 in 4 segments, E 210000 kg/cm2 = 2.058e+10 Pa, density 2.4 t/m3 = "
      "2400 kg/m3, GJ 4e+09 kg.cm2 = 3920000 N.m2",
      "  theta 1.4, time pitch 1 ms = 0.001 s, 4 steps (4 ms = 0.004 s), statistics from step 1",
      "  output points: P = 1, wave0.txt writes node 8",
      "  sine group 1 (lower slab): period 20 ms = 0.02 s, phase 0 rad, peak 50 kgf = 490 N, nodes 8",
      "  point mass weight 98 kgf = 960.4 N (mass 98 kg) on w of nodes 8",
      "warnings: 0",
      "the deck would run",
  };
  // Each line must occur exactly once, so a record listed twice fails as well as one left out. The
  // order of the lines, and others standing between them, are not checked.
  for (const std::string& line : expected)
    EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line << "\nin:\n" << r.console;
  // The directory held nothing but the deck before the run, so finding that one name shows that
  // the check created no report, wave0.txt or accwork0. The unspecified order of
  // directory_iterator does not matter for a single expected entry.
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    files.push_back(entry.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"respn-d.txt"});
}

}  // namespace
