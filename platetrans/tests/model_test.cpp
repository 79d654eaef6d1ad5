// The two-slab model: combined numbering, restraint sets with connections, the slave map,
// the output region and beam segments.
#include "platetrans/model.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace platetrans;

TEST(TwoSlabModel, UpperNodesFollowTheirLowerNodes) {
  std::vector<char> carries(12, 0);
  carries[4] = carries[5] = 1;  // upper nodes above lower nodes 5 and 6
  const CombinedNumbering c = numberCombinedNodes(carries);
  EXPECT_EQ(c.lower[4], 5);
  EXPECT_EQ(c.upper[4], 6);
  EXPECT_EQ(c.lower[5], 7);
  EXPECT_EQ(c.upper[5], 8);
  EXPECT_EQ(c.lower[6], 9);
  EXPECT_EQ(c.upper[6], 0);
  EXPECT_EQ(c.lower[11], 14);
  EXPECT_EQ(c.nodes, 14);
  EXPECT_EQ(c.degrees(), 70);
}

TEST(TwoSlabModel, RestraintCodesDigitByDigit) {
  struct CodeCase { int inPlane, bending; std::vector<int> marks; };
  const CodeCase cases[] = {
      {11, 111, {1, 1, 1, 1, 1}}, {0, 1, {0, 0, 0, 0, 1}}, {20, 0, {1, 1, 0, 0, 0}},
      {10, 100, {1, 0, 1, 0, 0}}, {1, 110, {0, 1, 1, 1, 0}}, {0, 5, {0, 0, 1, 1, 1}},
  };
  for (const CodeCase& c : cases) {
    RestraintCodes codes(1);
    codes.inPlane[0] = c.inPlane;
    codes.bending[0] = c.bending;
    EXPECT_EQ(decodeRestraints(codes), c.marks) << c.inPlane << " " << c.bending;
  }
}

// Lower nodes 1 and 2, node 2 carrying an upper node (combined node 3) tied by a connection.
struct ConnectedPair {
  CombinedNumbering numbering = numberCombinedNodes({0, 1});
  RestraintCodes codes{3};
};

TEST(TwoSlabModel, ConnectionRestrainsTheUpperDegreeOnlyInTheSolvedSet) {
  ConnectedPair p;
  const std::vector<Connection> connections = {{2, 0, 100}};
  const std::vector<int> physical = decodeRestraints(p.codes);
  const std::vector<int> solvedSet = decodeRestraints(connectedCodes(p.codes, connections, p.numbering));
  const int upperW = degreeOf(3, kW);  // 13
  EXPECT_EQ(physical[upperW - 1], 0);
  EXPECT_EQ(solvedSet[upperW - 1], 1);
  const EquationLists lists = equationLists(physical, solvedSet);
  EXPECT_EQ(lists.solved.size(), 14u);
  EXPECT_EQ(lists.reported.size(), 15u);
  // The reported upper w carries the value of the lower w beneath (degree 8).
  const int reported = lists.reportedOfDegree[upperW - 1];
  ASSERT_GT(reported, 0);
  EXPECT_EQ(lists.solved[static_cast<std::size_t>(lists.slave[static_cast<std::size_t>(reported - 1)] - 1)],
            upperW - 5);
}

TEST(TwoSlabModel, ConnectedUpperDegreeOverRestrainedLowerReportsZero) {
  ConnectedPair p;
  p.codes.bending[1] = 100;  // lower node 2's w (degree 8) held
  const std::vector<Connection> connections = {{2, 11, 111}};
  const std::vector<int> physical = decodeRestraints(p.codes);
  const EquationLists lists =
      equationLists(physical, decodeRestraints(connectedCodes(p.codes, connections, p.numbering)));
  const int reported = lists.reportedOfDegree[degreeOf(3, kW) - 1];
  ASSERT_GT(reported, 0);
  EXPECT_EQ(lists.slave[static_cast<std::size_t>(reported - 1)], 0);
  // The upper u is reported through the lower u beneath, which is free.
  const int reportedU = lists.reportedOfDegree[degreeOf(3, 1) - 1];
  EXPECT_EQ(lists.solved[static_cast<std::size_t>(lists.slave[static_cast<std::size_t>(reportedU - 1)] - 1)],
            degreeOf(2, 1));
}

TEST(TwoSlabModel, RegionNodesRunAlongYFirst) {
  EXPECT_EQ(regionNodes(Rectangle{6, 1, 1}, 3), (std::vector<int>{6, 7, 10, 11}));
  EXPECT_EQ(regionNodes(Rectangle{1, 2, 1}, 1), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST(TwoSlabModel, ResponseMapsOfTheUpperSlabSkipNodesWithoutUpperNodes) {
  const CombinedNumbering c = numberCombinedNodes({0, 1, 1, 0});
  RestraintCodes codes(c.nodes);
  codes.bending[0] = 100;  // lower node 1 held in w
  const std::vector<int> marks = decodeRestraints(codes);
  const EquationLists lists = equationLists(marks, marks);
  const ResponseMaps lower = responseMaps(c, lists, false, {1, 2}, Rectangle{1, 1, 1}, 1);
  EXPECT_EQ(lower.node[0], 0);
  EXPECT_EQ(lower.node[1], lists.reportedOfDegree[degreeOf(2, kW) - 1]);
  EXPECT_EQ(lower.point, (std::vector<int>{0, lower.node[1]}));
  const ResponseMaps upper = responseMaps(c, lists, true, {1, 2}, Rectangle{1, 1, 1}, 1);
  EXPECT_EQ(upper.node[0], 0);
  EXPECT_EQ(upper.node[1], lists.reportedOfDegree[degreeOf(3, kW) - 1]);
  EXPECT_EQ(upper.node[3], 0);
  // A point on a node without an upper node reports nothing, not the next node's w.
  EXPECT_EQ(upper.point[0], 0);
  EXPECT_EQ(upper.region, upper.node);
}

TEST(TwoSlabModel, BeamSegmentsAndSection) {
  Beam along{1, 3, 13};
  EXPECT_EQ(along.step(), 4);
  EXPECT_EQ(along.segmentStart(1), 1);
  EXPECT_EQ(along.segmentEnd(1), 5);
  EXPECT_EQ(along.segmentEnd(3), 13);

  Beam beam;
  beam.modulus = 2.0f;
  addBeamRectangle(beam, 0.1f, BeamRectangle{0.2f, 0.3f, 0.05f});
  const double e = 0.15, b = 0.2, h = 0.3;
  EXPECT_NEAR(beam.section.ea, 2 * b * h, 1e-6);
  EXPECT_NEAR(beam.section.es, 2 * b * h * e, 1e-6);
  EXPECT_NEAR(beam.section.ei, 2 * b * (h * h * h / 12 + e * e * h), 1e-6);
  EXPECT_NEAR(beam.section.area, b * h, 1e-7);

  // platetrans multiplies its EI out as E·b·(h³/12 + e²·h), E·b first; platemodes forms the
  // same part as (h³/12 + e²·h)·E·b.  For a concrete modulus the two differ in the last bit.
  Beam concrete;
  concrete.modulus = 2.1e9f;
  addBeamRectangle(concrete, 0.1f, BeamRectangle{0.2f, 0.3f, 0.05f});
  const float centre = 0.1f + 0.05f;
  const float secondMoment = 0.3f * 0.3f * 0.3f / 12.0f + centre * centre * 0.3f;
  EXPECT_EQ(concrete.section.ei, 2.1e9f * 0.2f * secondMoment);
  EXPECT_NE(concrete.section.ei, secondMoment * 2.1e9f * 0.2f);
  platecore::BeamSection platemodesForm;
  platecore::addBeamPart(platemodesForm, 2.1e9f, 0.2f, 0.3f, centre, platecore::BendingGrouping::secondMomentFirst);
  EXPECT_EQ(platemodesForm.ei, secondMoment * 2.1e9f * 0.2f);
  EXPECT_EQ(concrete.section.es, platemodesForm.es);
}

TEST(TwoSlabModel, NodalAreasAreQuarterElements) {
  const platecore::PlateGrid g = platecore::uniformGrid(2, 1, 2.0f, 0.5f);
  const std::vector<float> area = nodalAreas(g);
  EXPECT_FLOAT_EQ(area[0], 0.125f);
  EXPECT_FLOAT_EQ(area[2], 0.25f);
  EXPECT_FLOAT_EQ(area[5], 0.125f);
}

}  // namespace
