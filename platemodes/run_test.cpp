// platemodes from end to end: small decks, one per deck feature, run in a temporary
// directory; whole report lines where they follow from the deck, and comparisons between
// decks that must give the same model.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "eigen_test_deck.hpp"

namespace platemodes {
namespace {

using testdeck::Deck;
using testdeck::rec;
using testdeck::RunOutput;

std::string spaces(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Index of the first report line equal to text, or npos.
std::size_t find(const RunOutput& r, const std::string& text, std::size_t from = 0) {
  for (std::size_t i = from; i < r.report.size(); ++i) {
    if (r.report[i] == text) return i;
  }
  return std::string::npos;
}

std::size_t count(const RunOutput& r, const std::string& text) {
  return static_cast<std::size_t>(std::count(r.report.begin(), r.report.end(), text));
}

TEST(EigenRun, SmallestDeckWritesHeadingInputListAndResults) {
  const Deck deck;
  const RunOutput r = testdeck::run(deck);
  ASSERT_EQ(r.status, 0) << r.console;
  // Three vectors for three modes stop before the highest eigenvalues settle: the run says so
  // on standard error, and nothing else.
  EXPECT_TRUE(testsupport::onlyWarnings(r.console)) << r.console;
  const std::vector<std::string> head = {
      "1",
      "0   EIGENVALUE ANALYSIS OF PLATE",
      "1",
      "3",
      "3        *** TITLE OR MEMO ***",
      "0" + spaces(13) + "TEST SLAB" + spaces(51),
      "3        *** INPUT DATA LIST ***",
      "0            /  MATERIAL  /",
      "0" + spaces(18) + "YOUNG'S MODULUS  -------  0.210E+10 (KG/M**2)" + spaces(10) +
          "POISSON RATIO  ---------   0.20",
      "0" + spaces(18) + "DENSITY  ---------------   2400.0 (KG/M**3)" + spaces(12) +
          "THICKNESS(PLATE)  ------  0.150 (M)",
      "0" + spaces(18) + "X-LENGTH  --------------   3.000 (M)" + spaces(19) +
          "Y-LENGTH  --------------   2.000 (M)",
      "0" + spaces(18) + "X-DIVISION  ------------    6" + spaces(26) + "Y-DIVISION  ------------    4",
      "",
      "",
      "",
  };
  ASSERT_GT(r.report.size(), head.size());
  for (std::size_t i = 0; i < head.size(); ++i) EXPECT_EQ(r.report[i], head[i]) << "line " << i + 1;
  // The first progress line shows step 0.
  EXPECT_EQ(r.report[head.size()].substr(0, 17), "0          0COUNT");

  // Results: caption, frequency list, one block of the frequency table.
  const std::string dashes = "0" + spaces(17) + std::string(102, '-');
  const std::size_t caption = find(r, "3        ***  EIGEN-VALUE OF ANALYSIS MODEL  ***");
  ASSERT_NE(caption, std::string::npos);
  EXPECT_EQ(r.report[caption - 1], "1");
  for (std::size_t k = 1; k <= 4; ++k) EXPECT_EQ(r.report[caption + k], "");
  const std::string list = r.report[caption + 5];
  EXPECT_EQ(r.report[caption + 6], dashes);
  EXPECT_EQ(r.report[caption + 7], "0" + spaces(20) +
                                       " 1-TH      2-TH      3-TH      4-TH      5-TH      6-TH "
                                       "     7-TH      8-TH      9-TH     10-TH");
  EXPECT_EQ(r.report[caption + 8], dashes);
  EXPECT_EQ(r.report[caption + 9], list);  // the list and the table show the same frequencies
  EXPECT_EQ(list.size(), 20u + 3 * 10 - 2);
  EXPECT_EQ(r.report[caption + 10], dashes);
  EXPECT_EQ(r.report[caption + 11], "0" + spaces(42) + "FIG-      EIGEN-VALUE (HZ)");
  EXPECT_EQ(count(r, dashes), 3u);

  // The first frequency is that of the simply supported plate, (1,1) mode, about 73.4 Hz.
  const std::vector<double> f = testdeck::frequencies(r);
  ASSERT_EQ(f.size(), 3u);
  EXPECT_NEAR(f[0], 73.4, 0.03 * 73.4);
  EXPECT_LT(f[0], f[1]);
  EXPECT_LT(f[1], f[2]);

  // Per mode a table of all 35 nodes and a map of 5 rows of 7 values.  The row of largest Y
  // lies on a supported edge; mode 1 peaks at the centre node 18 (row 3, column 4).
  const std::string zeroRow = "0   " + [] {
    std::string s;
    for (int c = 0; c < 7; ++c) s += "  0.00";
    return s;
  }();
  for (int mode = 1; mode <= 3; ++mode) {
    const std::string header = "0" + spaces(9) + std::to_string(mode) + " JI NO KOYUCHI";
    std::size_t table = std::string::npos;
    for (std::size_t i = 0; i < r.report.size(); ++i) {
      if (r.report[i].rfind(header, 0) == 0) table = i;
    }
    ASSERT_NE(table, std::string::npos) << mode;
    EXPECT_EQ(r.report[table - 1], "1");
    for (int n = 1; n <= 35; ++n) {
      const std::string& line = r.report[table + 3 + static_cast<std::size_t>(n)];
      EXPECT_EQ(line.substr(0, 19), "0" + spaces(10) + rec("(I5)", n) + spaces(3)) << n;
      EXPECT_EQ(line.size(), 19u + 5 * 16);
    }
    // Node 1 is a corner: u, v, w held, the rotations free.
    EXPECT_EQ(r.report[table + 4].substr(19, 16), "      0.0000E+00");
    const std::size_t map = table + 40;
    EXPECT_EQ(r.report[map - 1], "1");
    EXPECT_EQ(r.report[map].substr(0, 14), "0" + spaces(9) + std::to_string(mode) + " JI");
    // Table and map headers show the frequency alike (F13.1, then "(HZ)").
    EXPECT_EQ(r.report[table].substr(29), r.report[map].substr(15));
    EXPECT_EQ(r.report[map + 1], zeroRow);
    EXPECT_EQ(r.report[map + 5], zeroRow);
    for (std::size_t row = 2; row <= 4; ++row) EXPECT_EQ(r.report[map + row].size(), 4u + 7 * 6);
    if (mode == 1) {
      const std::string centre = r.report[map + 3].substr(4 + 3 * 6, 6);
      EXPECT_TRUE(centre == "  1.00" || centre == " -1.00") << centre;
    }
  }
  EXPECT_EQ(r.report.back(), zeroRow);
}

TEST(EigenRun, OneVectorMakesOneStep) {
  Deck deck;
  deck.q = 1;
  const RunOutput r = testdeck::run(deck);
  ASSERT_EQ(r.status, 0) << r.console;
  ASSERT_EQ(count(r, "0          0COUNT   1 IN SUBSPACE"), 1u);
  const std::size_t step = find(r, "0          0COUNT   1 IN SUBSPACE");
  EXPECT_EQ(r.report[step + 1].size(), 19u);  // one eigenvalue
  EXPECT_EQ(r.report[step + 2], "1");         // then the results
  const std::vector<double> f = testdeck::frequencies(r);
  ASSERT_EQ(f.size(), 1u);
  // One inverse iteration from the start vector: an upper bound of the lowest frequency.
  EXPECT_GT(f[0], 70.0);
}

TEST(EigenRun, TwelveVectorsWriteTwoTableBlocks) {
  Deck deck;
  deck.q = 12;
  const RunOutput r = testdeck::run(deck);
  ASSERT_EQ(r.status, 0) << r.console;
  const std::size_t second = find(r, "0" + spaces(20) +
                                         "11-TH     12-TH     13-TH     14-TH     15-TH     16-TH "
                                         "    17-TH     18-TH     19-TH     20-TH");
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(r.report[second + 2].size(), 20u + 2 * 10 - 2);  // f(11), f(12)
  EXPECT_EQ(count(r, "0" + spaces(42) + "FIG-      EIGEN-VALUE (HZ)"), 2u);
  const std::vector<double> f = testdeck::frequencies(r);
  ASSERT_EQ(f.size(), 12u);
  for (std::size_t i = 1; i < f.size(); ++i) EXPECT_LE(f[i - 1], f[i]);
  // Twelve eigenvalues: a line of ten and a continuation line of two, without tab.
  std::size_t continuation = 0;
  for (const std::string& line : r.report) {
    if (line.size() == 21 && line[0] == ' ' && line.find('E') != std::string::npos) ++continuation;
  }
  EXPECT_GT(continuation, 0u);
}

// Decks that describe the same model as the plain deck in other words give the same report.
struct SameModelCase {
  const char* name;
  Deck deck;
};

Deck withGroups() {
  Deck d;
  d.spacingMode = 1;
  d.spacing = {rec("(30I2)", 2, 2, 4), rec("(7F10.3)", 500.0f, 500.0f), rec("(30I2)", 1, 4),
               rec("(7F10.3)", 500.0f)};
  return d;
}

Deck withPlainSectionType() {
  Deck d;
  d.sectionMode = 0;
  std::vector<int> all;
  for (int e = 1; e <= 24; ++e) all.push_back(e);
  d.sections = {rec("(14I5)", 2, 24, 24),
                // type 1: another section, then overridden by type 2, the plate's own
                rec("(I5,TR5,3(F8.1,4F3.1))", 1, 100.0f, 1.0f, 1.0f, 1.0f, 1.0f),
                rec("(3(E10.3,2F5.2))", 1.0e5f, 0.3f, 2.0f), rec("(12I5)", all),
                rec("(I5,TR5,3(F8.1,4F3.1))", 1, 150.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f,
                    0.0f, 0.0f, 9.0f),
                rec("(3(E10.3,2F5.2))", 2.1e5f, 0.2f, 2.4f), rec("(12I5)", all)};
  return d;
}

Deck withRemovalOfElementOne() {
  Deck d;
  d.removal = {"    1    0", "    1", ""};
  return d;
}

Deck withEmptyRemoval() {
  Deck d;
  d.removal = {"    0    0", "", ""};
  return d;
}

TEST(EigenRun, DecksOfTheSameModelGiveTheSameReport) {
  const RunOutput plain = testdeck::run(Deck{});
  ASSERT_EQ(plain.status, 0) << plain.console;
  const SameModelCase cases[] = {
      {"spacing groups of the uniform widths", withGroups()},
      {"section types, the last one the plate's own", withPlainSectionType()},
      {"removal list naming element 1 only", withRemovalOfElementOne()},
      {"removal and fixed-node counts 0 with their blank records", withEmptyRemoval()},
  };
  for (const SameModelCase& c : cases) {
    const RunOutput r = testdeck::run(c.deck);
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.console;
    EXPECT_EQ(r.report, plain.report) << c.name;
  }
}

TEST(EigenRun, SpacingGroupsContinueOnFurtherRecords) {
  // Thirty column groups of one column each: the count record holds GX and 29 counts and
  // continues on a second record; the thirty widths take five records of seven.
  Deck plain;
  plain.nx = 30;
  plain.ny = 2;
  plain.xLength = 6000.0f;
  Deck grouped = plain;
  grouped.spacingMode = 1;
  std::vector<int> counts = {30};
  std::vector<float> widths;
  for (int g = 0; g < 30; ++g) {
    counts.push_back(1);
    widths.push_back(200.0f);
  }
  grouped.spacing = {rec("(30I2)", counts), rec("(7F10.3)", widths), rec("(30I2)", 1, 2),
                     rec("(7F10.3)", 1000.0f)};
  ASSERT_EQ(std::count(grouped.spacing[0].begin(), grouped.spacing[0].end(), '\n'), 1);
  const RunOutput a = testdeck::run(plain);
  const RunOutput b = testdeck::run(grouped);
  ASSERT_EQ(a.status, 0) << a.console;
  ASSERT_EQ(b.status, 0) << b.console;
  EXPECT_EQ(a.report, b.report);
}

TEST(EigenRun, FixedNodeListEqualsRestrainingTheNode) {
  Deck fixed;
  fixed.removal = {"    0    1", "", "   18"};
  Deck listed;
  listed.boundaries = testdeck::simplySupported(6, 4);
  listed.boundaries[4] = rec("(A5,TR3,I2,6I5)", "     ", 4, 1, 5, 31, 35, 0, 11);
  listed.boundaries.insert(listed.boundaries.begin() + 5,
                           rec("(A5,TR3,I2,6I5)", "HASIB", 1, 18, 0, 0, 0, 0, 11));
  listed.boundaries.back() = rec("(A5,TR3,I2,6I5)", "HASIB", 1, 18, 0, 0, 0, 0, 111);
  const RunOutput a = testdeck::run(fixed);
  const RunOutput b = testdeck::run(listed);
  ASSERT_EQ(a.status, 0) << a.console;
  ASSERT_EQ(b.status, 0) << b.console;
  EXPECT_EQ(a.report, b.report);
  // Every value of node 18 is zero in every mode table.
  std::string zeros = "0" + spaces(10) + "   18" + spaces(3);
  for (int k = 0; k < 5; ++k) zeros += "      0.0000E+00";
  EXPECT_EQ(count(a, zeros), 3u);
}

TEST(EigenRun, ModeWithoutTransverseDisplacementMapsAsZeros) {
  // Every bending degree held: only in-plane modes remain (node 1 held in u and v, node 2 in
  // u against rigid motion in the plane).  Their maps have no largest w to scale by and show
  // 0.00 at every node.
  Deck d;
  d.nx = 2;
  d.ny = 1;
  d.q = 2;
  d.boundaries = {rec("(A5,4I5)", "HASIA", 1, 0, 1, 11),
                  rec("(A5,TR3,I2,6I5)", "HASIB", 1, 2, 0, 0, 0, 0, 10),
                  rec("(A5,4I5)", "HASIA", 1, 5, 6, 111),
                  rec("(A5,TR3,I2,6I5)", "HASIB", 0, 0, 0, 0, 0, 0, 0)};
  const RunOutput r = testdeck::run(d);
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(count(r, "0     0.00  0.00  0.00"), 4u);  // two rows of three nodes, two modes
  const std::vector<double> f = testdeck::frequencies(r);
  ASSERT_EQ(f.size(), 2u);
  EXPECT_GT(f[0], 50.0);  // the in-plane modes of a 3 m by 2 m slab held along one edge
}

// Decks whose model differs from the plain one in a way that fixes the change of frequency.
// Count of the console lines that hold the text.
std::size_t linesWith(const std::string& console, const std::string& text) {
  std::size_t n = 0;
  for (std::size_t at = console.find(text); at != std::string::npos; at = console.find(text, at + 1)) ++n;
  return n;
}

// The modes the in-plane lines of a run's console name, in order.
std::vector<int> modesNamedInPlane(const std::string& console) {
  std::vector<int> named;
  for (const std::string& line : testsupport::linesOf(console))
    if (line.find("is an in-plane mode") != std::string::npos)
      named.push_back(std::stoi(line.substr(std::string("warning: eigen-r.txt: mode ").size())));
  return named;
}

// A plate held in w at every node but in-plane at two nodes only: the face slides with the
// rotations, and every mode it finds is a sliding of the face; each is named an in-plane mode
// with the advice to hold the edges, naming a node that lacks the hold.  The simply supported
// plate has none.
TEST(EigenRun, ModesOfASlidingFaceAreNamedInPlane) {
  Deck sliding;
  sliding.q = 4;
  sliding.boundaries = {rec("(A5,4I5)", "HASIA", 0, -1, 0, 0),
                        rec("(A5,TR3,I2,6I5)", "HASIB", 2, 1, 5, 0, 0, 0, 11),
                        rec("(A5,4I5)", "HASIA", 1, 34, 35, 100),
                        rec("(A5,TR3,I2,6I5)", "HASIB", 0, 0, 0, 0, 0, 0, 0)};
  const RunOutput r = testdeck::run(sliding);
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_TRUE(testsupport::onlyWarnings(r.console)) << r.console;
  EXPECT_EQ(modesNamedInPlane(r.console), (std::vector<int>{1, 2, 3, 4})) << r.console;
  EXPECT_EQ(linesWith(r.console, "of its kinetic energy lies in the in-plane displacements u, v; the face slides over "
                                 "its supports (node 2 has its w held but not its in-plane displacement along the "
                                 "edge): hold the plate in-plane along its edges"),
            4u)
      << r.console;

  const RunOutput held = testdeck::run(Deck{});
  EXPECT_EQ(linesWith(held.console, "in-plane mode"), 0u) << held.console;
}

// A slab held in-plane along its edges has stretching and shearing modes of its own among its
// bending modes: 6.0 x 4.8 m, 180 mm, 20 x 16, with one at 190.4 Hz and one at 238 Hz.  Each is
// named whatever the number of iteration vectors, as the slab's own mode and without the
// advice to hold the edges; no bending mode is named.
TEST(EigenRun, InPlaneModesOfAHeldSlabAreNamedWhateverTheVectors) {
  struct Case {
    int q;
    std::vector<int> inPlane;
  };
  // With q = 20 the highest vector has not settled: it is a mixture at 312 Hz with 0.72 of its
  // energy in u, v, on its way to the in-plane mode at 305 Hz that more vectors find.
  const Case cases[] = {{12, {12}}, {20, {12, 15, 20}}};
  for (const Case& c : cases) {
    Deck d;
    d.modulus = 3.06e5f;
    d.thickness = 180.0f;
    d.xLength = 6000.0f;
    d.yLength = 4800.0f;
    d.nx = 20;
    d.ny = 16;
    d.q = c.q;
    const RunOutput r = testdeck::run(d);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::vector<double> f = testdeck::frequencies(r);
    ASSERT_EQ(f.size(), static_cast<std::size_t>(c.q));
    EXPECT_NEAR(f[11], 190.4, 0.1);
    if (c.q >= 15) {
      EXPECT_NEAR(f[14], 238.1, 0.1);
    }
    EXPECT_EQ(modesNamedInPlane(r.console), c.inPlane) << "q = " << c.q << "\n" << r.console;
    EXPECT_EQ(linesWith(r.console, "the slab is held in-plane along its supported edges, so this is a stretching mode "
                                   "of the slab itself, not a bending mode"),
              modesNamedInPlane(r.console).size())
        << r.console;
    EXPECT_EQ(linesWith(r.console, "hold the plate in-plane"), 0u) << r.console;
  }
}

TEST(EigenRun, SectionLayersPointsAndBeamsChangeTheFrequenciesAsTheyShould) {
  Deck base;
  base.nx = 12;
  base.ny = 8;
  base.q = 4;
  const RunOutput plain = testdeck::run(base);
  ASSERT_EQ(plain.status, 0) << plain.console;
  const std::vector<double> f0 = testdeck::frequencies(plain);

  // Three layers of the plate's material, 50 mm each: the same plate within rounding.
  Deck layered = base;
  layered.sectionMode = 0;
  std::vector<int> all;
  for (int e = 1; e <= 96; ++e) all.push_back(e);
  layered.sections = {rec("(14I5)", 1, 96),
                      rec("(I5,TR5,3(F8.1,4F3.1))", 3, 50.0f, 1.0f, 1.0f, 1.0f, 1.0f, 50.0f, 1.0f,
                          1.0f, 1.0f, 1.0f, 50.0f, 1.0f, 1.0f, 1.0f, 1.0f),
                      rec("(3(E10.3,2F5.2))", 2.1e5f, 0.2f, 2.4f, 2.1e5f, 0.2f, 2.4f, 2.1e5f, 0.2f, 2.4f),
                      rec("(12I5)", all)};
  const std::vector<double> fl = testdeck::frequencies(testdeck::run(layered));
  ASSERT_EQ(fl.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(fl[i], f0[i], 2e-3 * f0[i]) << i;

  // A point mass of a tenth of the modal mass at the centre (node 59): the (1,1) mode's
  // modal mass is a quarter of the plate's, 0.25·(2400/9.8)·0.15·6 = 55.1.
  Deck mass = base;
  mass.massCount = 1;
  mass.masses = {rec("(F10.3,12I5)", 54.0f, 1, 59)};  // 54 kgf = 5.51 mass units
  const std::vector<double> fm = testdeck::frequencies(testdeck::run(mass));
  ASSERT_EQ(fm.size(), 4u);
  EXPECT_NEAR(fm[0] / f0[0], std::sqrt(55.1 / (55.1 + 54.0 / 9.8)), 0.01);

  // A very stiff spring at the centre holds it as a restraint of its w does.
  Deck spring = base;
  spring.springCount = 1;
  spring.springs = {"    1.0E10" + rec("(2I5)", 1, 59)};
  Deck pinned = base;
  pinned.boundaries = testdeck::simplySupported(12, 8);
  pinned.boundaries.back() = rec("(A5,TR3,I2,6I5)", "HASIB", 1, 59, 0, 0, 0, 0, 100);
  const std::vector<double> fs = testdeck::frequencies(testdeck::run(spring));
  const std::vector<double> fp = testdeck::frequencies(testdeck::run(pinned));
  ASSERT_EQ(fs.size(), 4u);
  ASSERT_EQ(fp.size(), 4u);
  EXPECT_GT(fs[0], 1.5 * f0[0]);
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(fs[i], fp[i], 5e-3 * fp[i]) << i;

  // A rib without stiffness along the row y = 1.0 m (nodes 5, 14, .., 113) lumps half of each
  // segment's mass on its ends: the same as point masses of ρ·A·L = 2.4·0.06·0.25 t = 36 kgf
  // on the inner nodes (the end nodes lie on supported edges).
  Deck rib = base;
  rib.beamCount = 1;
  rib.beams = {rec("(E10.3,F10.1,E10.3,4I5)", 0.0f, 2.4f, 0.0f, 1, 5, 12, 113),
               rec("(3F10.1)", 200.0f, 300.0f, 0.0f)};
  Deck points = base;
  points.massCount = 1;
  points.masses = {rec("(F10.3,12I5)", 36.0f, 11, 14, 23, 32, 41, 50, 59, 68, 77, 86, 95, 104)};
  const std::vector<double> fr = testdeck::frequencies(testdeck::run(rib));
  const std::vector<double> fq = testdeck::frequencies(testdeck::run(points));
  ASSERT_EQ(fr.size(), 4u);
  ASSERT_EQ(fq.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(fr[i], fq[i], 0.011) << i;
  EXPECT_LT(fr[0], f0[0]);

  // The same rib with the stiffness of concrete and no mass only adds stiffness: no
  // frequency falls, and the modes that bend along the rib rise markedly.
  Deck stiff = rib;
  stiff.beams[0] = rec("(E10.3,F10.1,E10.3,4I5)", 2.1e5f, 0.0f, 0.0f, 1, 5, 12, 113);
  const std::vector<double> fb = testdeck::frequencies(testdeck::run(stiff));
  ASSERT_EQ(fb.size(), 4u);
  // (Mode 3, the (1,2) mode, has its nodal line on the rib and keeps its frequency within
  // the convergence of the iteration; the highest vector may stop early.)
  for (int i = 0; i < 3; ++i) EXPECT_GE(fb[i], f0[i] * (1 - 5e-4)) << i;
  EXPECT_GT(fb[0], 1.05 * f0[0]);
}

// Decks the program must refuse, before anything is sized or indexed by the bad value.
struct RejectCase {
  const char* name;
  std::string deck;
  const char* diagnostic;  // a part of the console line
};

std::vector<RejectCase> rejectCases() {
  std::vector<RejectCase> cases;
  auto add = [&](const char* name, const Deck& d, const char* diagnostic) {
    cases.push_back({name, d.text(), diagnostic});
  };
  Deck d;
  d.q = 0;
  add("no iteration vector", d, "line 2, field q (number of iteration vectors): value 0 is out of range, limit 1 to 100");
  d = Deck{};
  d.q = 101;
  add("too many vectors", d, "value 101 is out of range, limit 1 to 100");
  d = Deck{};
  d.nx = 1;
  d.ny = 1;
  d.q = 9;
  add("more vectors than free degrees", d, "field q (number of iteration vectors): value 9 is out of range, limit the number of free degrees, 8");
  d = Deck{};
  d.ny = 138;
  add("band too wide", d, "field NY (Y-division): value 138 is out of range, limit 1 to 137 (band width 5*NY+15 at most 700)");
  d = Deck{};
  d.nx = 50;
  d.ny = 50;
  add("too many elements", d, "field NX*NY (elements): value 2500 is out of range, limit 1 to 2400");
  d = Deck{};
  d.nx = 1200;
  d.ny = 2;
  add("too many nodes", d, "field (NX+1)*(NY+1) (nodes): value 3603 is out of range, limit 1 to 2501");
  d = Deck{};
  d.xLength = 0.0f;
  add("no length", d, "line 3, field X-length: value 0.000E+00 is out of range, limit above 0");
  d = Deck{};
  d.beamCount = 101;
  add("too many beams", d, "field beam count: value 101 is out of range, limit 0 to 100");
  d = Deck{};
  d.spacingMode = 1;
  d.spacing = {rec("(30I2)", 2, 2, 3), rec("(7F10.3)", 500.0f, 500.0f), rec("(30I2)", 1, 4),
               rec("(7F10.3)", 500.0f)};
  add("groups not covering the columns", d, "line 4, field column counts (sum): value 5 is out of range, limit NX = 6");
  d = Deck{};
  d.removal = {"    1    0", "   25", ""};
  add("removing an element beyond the grid", d, "line 5, field element to remove: value 25 is out of range, limit 1 to 24");
  d = Deck{};
  d.removal = {"    0    1", "", "   36"};
  add("fixing a node beyond the grid", d, "line 6, field node to fix: value 36 is out of range, limit 1 to 35");
  d = Deck{};
  d.sectionMode = 0;
  d.sections = {rec("(14I5)", 1, 1), rec("(I5,TR5,3(F8.1,4F3.1))", 4, 50.0f),
                rec("(3(E10.3,2F5.2))", 2.1e5f, 0.2f, 2.4f), rec("(12I5)", 1)};
  add("four layers", d, "line 6, field layer count: value 4 is out of range, limit 1 to 3");
  d.sections = {rec("(14I5)", 1, 1), rec("(I5,TR5,3(F8.1,4F3.1))", 1, 50.0f),
                rec("(3(E10.3,2F5.2))", 2.1e5f, 0.2f, 2.4f), rec("(12I5)", 0)};
  add("section element 0", d, "line 8, field element of a section type: value 0 is out of range, limit 1 to 24");
  d = Deck{};
  d.beamCount = 1;
  d.beams = {rec("(E10.3,F10.1,E10.3,4I5)", 2.1e5f, 2.4f, 0.0f, 1, 33, 6, 3),
             rec("(3F10.1)", 200.0f, 300.0f, 0.0f)};
  add("beam from the larger node", d, "line 5, field last node of the beam: value 3 is out of range, limit above the first node 33, at most 35");
  d.beams[0] = rec("(E10.3,F10.1,E10.3,4I5)", 2.1e5f, 2.4f, 0.0f, 1, 3, 3, 33);
  add("beam skipping grid lines", d, "field number of segments: value 3 is out of range, limit a node step (last - first) / segments of 1 along one grid line in Y, or 5 (NY+1) along X; the step is 10");
  d.beams[0] = rec("(E10.3,F10.1,E10.3,4I5)", 2.1e5f, 2.4f, 0.0f, 1, 3, 0, 33);
  add("beam without segments", d, "field number of segments: value 0 is out of range, limit 1 to 30");
  d = Deck{};
  d.boundaries = testdeck::simplySupported(6, 4);
  d.boundaries[3] = rec("(A5,4I5)", "HASIA", 5, 7, 40, 10);
  add("range beyond the last node", d, "line 8, field node of the range: value 40 is out of range, limit 1 to 35");
  d.boundaries = testdeck::simplySupported(6, 4);
  d.boundaries[4] = rec("(A5,TR3,I2,6I5)", "HASIB", 6, 1, 5, 31, 35, 0, 11);
  add("list of six nodes", d, "line 9, field list count: value 6 is out of range, limit 0 to 5");
  d = Deck{};
  d.massCount = 1;
  d.masses = {rec("(F10.3,12I5)", 10.0f, 12)};
  add("point record of twelve nodes", d, "field node count: value 12 is out of range, limit 0 to 11");
  d.masses = {rec("(F10.3,12I5)", 10.0f, 2, 3, 40)};
  add("point mass beyond the grid", d, "field node: value 40 is out of range, limit 1 to 35");
  d = Deck{};
  d.removal = {"    1    0", "   24", ""};
  add("corner node without any element", d, "the stiffness is not positive definite: the pivot of equation");
  cases.push_back({"empty deck", "", "end-of-file during read, unit 2, file eigen-d.txt"});
  return cases;
}

TEST(EigenRun, RejectsDecksBeyondItsCapacitiesWithOneLine) {
  for (const RejectCase& c : rejectCases()) {
    const RunOutput r = testdeck::run(c.deck);
    EXPECT_NE(r.status, 0) << c.name;
    EXPECT_NE(r.console.find(c.diagnostic), std::string::npos) << c.name << ": " << r.console;
    EXPECT_EQ(std::count(r.console.begin(), r.console.end(), '\n'), 1) << c.name << ": " << r.console;
  }
}

TEST(EigenRun, PlateFreeToMoveStopsOnANegativeFirstEigenvalue) {
  // No restraint at all: rounding leaves the factor of the singular stiffness positive, and
  // the iteration meets a negative lowest eigenvalue.  The report the run began is kept as
  // eigen-r.txt.failed and ends with that step's lines (no eigen-r.txt is made); the console
  // names the failure.
  Deck d;
  d.q = 4;
  d.boundaries = {rec("(A5,4I5)", "HASIA", 1, -1, 1, 0), rec("(A5,TR3,I2,6I5)", "HASIB", 0),
                  rec("(A5,4I5)", "HASIA", 1, -1, 1, 0), rec("(A5,TR3,I2,6I5)", "HASIB", 0)};
  const RunOutput r = testdeck::run(d);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.console.find("eigen-r.txt: the lowest eigenvalue of step "), std::string::npos) << r.console;
  EXPECT_NE(r.console.find("is negative"), std::string::npos) << r.console;
  EXPECT_TRUE(r.report.empty());
  ASSERT_GE(r.failedReport.size(), 2u);
  EXPECT_EQ(r.failedReport[r.failedReport.size() - 1].substr(0, 11), "0        -0");
  EXPECT_NE(r.failedReport[r.failedReport.size() - 2].find("IN SUBSPACE"), std::string::npos);
}

TEST(EigenRun, NodeWithoutElementsIsNamedByItsDegree) {
  Deck d;
  d.removal = {"    1    0", "   24", ""};
  const RunOutput r = testdeck::run(d);
  EXPECT_NE(r.status, 0);
  // Node 35, the far corner, belongs to element 24 alone; its u, v and w are held.
  EXPECT_NE(r.console.find("(node 35, degree theta1) is not above zero"), std::string::npos) << r.console;
}

}  // namespace
}  // namespace platemodes
