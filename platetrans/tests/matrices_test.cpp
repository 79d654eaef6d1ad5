// The global matrices of the two-slab plate on decks of 2 by 2 elements of 0.5 m: springs
// between the slabs, the point-spring list, connections, beams on shared grid lines and
// point masses on the upper slab.
#include "platetrans/matrices.hpp"

#include <array>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platetrans/deck.hpp"
#include "decks.hpp"
#include "test_support.hpp"

namespace {

using decks::Deck;
using namespace platetrans;

struct TwoSlabOptions {
  bool pointSprings = false;
  float coverStiffness = 1.0e6f;
  std::function<void(Deck&)> connections;  // record 11 when set
  std::function<void(Deck&)> beams;        // records 13 when set
  int beamCount = 0;
  int omitLower = 0, omitUpper = 0;
  int massCount = 0;
};

// Lower and upper slab over all four elements of a 1 m by 1 m plate; nothing restrained, so
// that the condensed matrices are the full ones.
Study readTwoSlabStudy(const TwoSlabOptions& o) {
  Deck d;
  d.raw("TWO SLABS");
  d.add("(14I5)", std::array<int, 14>{1, 0, 1, o.beamCount, 0, 0, 0, o.massCount, 0, 0, o.connections ? 1 : 0, 0,
                                      o.omitLower, o.omitUpper});
  decks::concrete(d, 150.0f);
  decks::concrete(d, 60.0f);
  d.add("(2F10.1,2I5)", 1000.0f, 1000.0f, 2, 2);
  d.add("(5F10.3)", 1.0f, 0.001f, 2.0f, 0.002f, 0.01f);
  d.add("(7I5)", 1, 3, 7, 9, 2, 2, o.pointSprings ? 1 : 0);
  d.add("(A5,3I5,E10.3)", "OWARI", 1, 3, 4, o.coverStiffness);
  d.add("(A5,3I5)", "OWARI", 1, 8, 9);
  if (o.pointSprings) d.add("(A5,3I5,E10.3)", "OWARI", 5, 0, 5, 7.0e5f);
  if (o.connections) o.connections(d);
  if (o.beams) o.beams(d);
  d.add("(2F10.2,2I5,6I5)", 1.4f, 1.0f, 4, 1, 0, 0, 0, 0, 0, 0);
  d.add("(4I5,4I5)", 0, 0, 0, 0, 0, 0, 0, 0);
  decks::free(d);
  decks::free(d);
  if (o.massCount > 0) d.add("(F10.3,12I5)", 98.0f, 1, 1, 5);

  testsupport::TempDir dir;
  testsupport::writeFile(dir.file("respn-d.txt"), d.text());
  records::InputFile deck(2, dir.file("respn-d.txt"));
  records::OutputFile report(3, dir.file("respn-r.txt"));
  Study study;
  DeckReader reader(deck, report, study);
  readStudy(reader);
  return study;
}

// Full entry (i, j), i <= j, of a band matrix.
float full(const band::BandMatrix& a, int i, int j) { return a.at(i, j - i + 1); }

int lowerW(const TwoSlabModel& m, int n) { return m.wDegree(n, false); }
int upperW(const TwoSlabModel& m, int n) { return m.wDegree(n, true); }

TEST(TwoSlabMatrices, PerAreaSpringsJoinEveryCoveredCorner) {
  const Study s = readTwoSlabStudy({});
  const TwoSlabModel& m = s.model;
  EXPECT_EQ(m.numbering.nodes, 18);
  EXPECT_EQ(elementNodeTable(m, 1), (std::vector<int>{1, 3, 7, 9, 2, 4, 8, 10}));
  const GlobalMatrices g = assembleGlobalMatrices(m);
  // Node 5, a corner of all four elements: 4 × 1.0E6·0.5·0.5/4 = 250000 kg/m.
  EXPECT_EQ(full(g.k, lowerW(m, 5), upperW(m, 5)), -250000.0f);
  EXPECT_NEAR(full(g.d, lowerW(m, 5), upperW(m, 5)), -0.01 * 250000.0, 1e-3);
  // Node 1, a corner of element 1 alone.
  EXPECT_EQ(full(g.k, lowerW(m, 1), upperW(m, 1)), -62500.0f);
}

TEST(TwoSlabMatrices, ListedPointSpringIsUsedOnce) {
  TwoSlabOptions o;
  o.pointSprings = true;
  const Study s = readTwoSlabStudy(o);
  const TwoSlabModel& m = s.model;
  const GlobalMatrices g = assembleGlobalMatrices(m);
  EXPECT_EQ(full(g.k, lowerW(m, 5), upperW(m, 5)), -7.0e5f);
  EXPECT_EQ(full(g.k, lowerW(m, 1), upperW(m, 1)), 0.0f);  // covered corner without an entry
}

TEST(TwoSlabMatrices, UncoveredElementAddsOnlyItsLowerCorners) {
  TwoSlabOptions o;
  const Study s = readTwoSlabStudy(o);
  TwoSlabModel m = s.model;
  m.covered[3] = 0;  // element 4 uncovered
  EXPECT_EQ(elementNodeTable(m, 4), (std::vector<int>{9, 11, 15, 17}));
}

// Blocks of element 1 as formed, beside the plain element matrices of both slabs.
struct ElementOne {
  ElementBlock block;
  platecore::Matrix20 lowerK, upperK;
  explicit ElementOne(const TwoSlabModel& m) {
    BlockBuilder builder(m);
    builder.form(1, block);
    const float h = 0.5f;
    lowerK = platecore::plateStiffness(platecore::homogeneousSection(0.15f, m.lower.modulus, 0.2f, 0.0f), h, h);
    upperK = platecore::plateStiffness(platecore::homogeneousSection(0.06f, m.upperMaterial.modulus, 0.2f, 0.0f), h, h);
  }
};

TEST(TwoSlabMatrices, FullConnectionMovesTheUpperCornerOntoTheLowerCorner) {
  TwoSlabOptions o;
  o.coverStiffness = 0.0f;
  o.connections = [](Deck& d) { d.add("(A5,5I5)", "OWARI", 1, 8, 9, 11, 111); };
  const Study s = readTwoSlabStudy(o);
  const ElementOne e(s.model);
  for (int r = 1; r <= 20; ++r) {
    for (int c = 1; c <= 20; ++c) {
      const std::size_t i = static_cast<std::size_t>((r - 1) * 20 + (c - 1));
      ASSERT_EQ(entry(e.block.k, r, c), e.lowerK[i] + e.upperK[i]) << r << "," << c;
      ASSERT_EQ(entry(e.block.k, r + 20, c + 20), e.upperK[i]) << "moved entries stay where they were";
    }
  }
  // Every upper degree is restrained in the solved set, none in the physical set.
  for (int n = 1; n <= 9; ++n) {
    for (int comp = 1; comp <= 5; ++comp) {
      const int degree = degreeOf(at(s.model.numbering.upper, n), comp);
      EXPECT_EQ(at(s.model.solvedSet, degree), 1);
      EXPECT_EQ(at(s.model.physical, degree), 0);
    }
  }
}

TEST(TwoSlabMatrices, BendingCodeTenTiesNothingButRestrainsTheUpperRotation) {
  TwoSlabOptions o;
  o.coverStiffness = 0.0f;
  o.connections = [](Deck& d) { d.add("(A5,5I5)", "OWARI", 1, 0, 1, 0, 10); };
  const Study s = readTwoSlabStudy(o);
  const ElementOne e(s.model);
  for (int r = 1; r <= 20; ++r)
    for (int c = 1; c <= 20; ++c)
      ASSERT_EQ(entry(e.block.k, r, c), e.lowerK[static_cast<std::size_t>((r - 1) * 20 + (c - 1))]);
  const int upper1 = at(s.model.numbering.upper, 1);
  EXPECT_EQ(at(s.model.solvedSet, degreeOf(upper1, 4)), 1);  // θ1
  EXPECT_EQ(at(s.model.solvedSet, degreeOf(upper1, 3)), 0);  // w
}

TEST(TwoSlabMatrices, BeamOnASharedGridLineGoesToTheLowerNumberedElement) {
  TwoSlabOptions o;
  o.omitLower = 1;
  o.omitUpper = 1;
  o.beamCount = 1;
  // Along Y on grid line 2 (nodes 4, 5, 6), shared by elements 1 and 3, 2 and 4.
  o.beams = [](Deck& d) {
    d.add("(E10.3,F10.1,E10.3,5I5)", 2.1e5f, 2.4f, 1.0e6f, 1, 4, 2, 6, 0);
    d.add("(3F10.1)", 200.0f, 300.0f, 0.0f);
  };
  const Study s = readTwoSlabStudy(o);
  BlockBuilder builder(s.model);
  ElementBlock block;
  auto nonZero = [&] {
    int count = 0;
    for (float v : block.k) count += v != 0.0f;
    return count;
  };
  builder.form(1, block);
  EXPECT_GT(nonZero(), 0);
  // Corner 3 (node 4) and corner 4 (node 5) of element 1: the beam's w stiffness 12·EI/L³.
  const Beam& b = s.model.beams[0];
  EXPECT_FLOAT_EQ(entry(block.k, 13, 13), 12.0f * b.section.ei / (0.5f * 0.5f * 0.5f));
  builder.form(2, block);
  EXPECT_GT(nonZero(), 0);
  builder.form(3, block);
  EXPECT_EQ(nonZero(), 0);
  builder.form(4, block);
  EXPECT_EQ(nonZero(), 0);
  EXPECT_TRUE(builder.unusedSegments().empty());
}

TEST(TwoSlabMatrices, PointMassOnTheUpperSlab) {
  const Study plain = readTwoSlabStudy({});
  TwoSlabOptions o;
  o.massCount = 1;
  const Study loaded = readTwoSlabStudy(o);
  const GlobalMatrices a = assembleGlobalMatrices(plain.model);
  const GlobalMatrices b = assembleGlobalMatrices(loaded.model);
  const int d = upperW(loaded.model, 5);
  EXPECT_NEAR(full(b.m, d, d) - full(a.m, d, d), 10.0, 1e-4);
  EXPECT_EQ(full(b.m, lowerW(loaded.model, 5), lowerW(loaded.model, 5)),
            full(a.m, lowerW(plain.model, 5), lowerW(plain.model, 5)));
}

}  // namespace
