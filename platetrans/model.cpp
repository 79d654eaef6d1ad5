/*
 * Turns restraint codes and node tables into the numberings that the matrices, the solution and
 * the reports share. Nodes of both slabs get combined numbers, each with five degrees, and two
 * sets of marks sort the degrees: those restrained by the boundary, and those left out of the
 * solution, which also cover degrees tied by connections. settleEquations runs this chain and
 * needs the codes, connections, combined numbering, grid and region filled beforehand.
 */
#include "model.hpp"
#include "real.hpp"

namespace platetrans::inline FLOOR_REAL_SPACE {

CombinedNumbering numberCombinedNodes(const std::vector<char>& carriesUpper) {
  CombinedNumbering numbering;
  const int lowerNodes = static_cast<int>(carriesUpper.size());
  numbering.lower.assign(carriesUpper.size(), 0);
  numbering.upper.assign(carriesUpper.size(), 0);
  int next = 0;
  // With three lower nodes of which only the second carries an upper one, lower becomes 1, 2, 4
  // and upper 0, 3, 0. An upper node thus directly follows its lower node, and equationLists
  // depends on that gap of five degrees.
  for (int n = 1; n <= lowerNodes; ++n) {
    at(numbering.lower, n) = ++next;
    if (at(carriesUpper, n)) at(numbering.upper, n) = ++next;
  }
  numbering.nodes = next;
  return numbering;
}

std::vector<int> decodeRestraints(const RestraintCodes& codes) {
  const int nodes = static_cast<int>(codes.inPlane.size());
  std::vector<int> marks(5 * codes.inPlane.size(), 0);
  for (int k = 1; k <= nodes; ++k) {
    const std::array<int, 5> flags = platecore::restraintFlags(at(codes.inPlane, k), at(codes.bending, k));
    // The two codes of node k fill marks 5k - 4 to 5k; both code lists must have the same length.
    for (int c = 1; c <= 5; ++c) at(marks, degreeOf(k, c)) = flags[static_cast<std::size_t>(c - 1)];
  }
  return marks;
}

RestraintCodes connectedCodes(RestraintCodes codes, const std::vector<Connection>& connections,
                              const CombinedNumbering& numbering) {
  // The codes are a copy, so the caller's boundary codes stay as they were for the reported
  // equations. An entry replaces both codes of the upper node and does not merge with them.
  for (const Connection& entry : connections) {
    const int upper = at(numbering.upper, entry.node);
    if (upper == 0) continue;  // checked when read: every connection node carries an upper node
    at(codes.inPlane, upper) = entry.inPlaneCode;
    at(codes.bending, upper) = entry.bendingCode;
  }
  return codes;
}

EquationLists equationLists(const std::vector<int>& physical, const std::vector<int>& solvedSet) {
  EquationLists lists;
  const int degrees = static_cast<int>(physical.size());
  lists.solvedOfDegree.assign(physical.size(), 0);
  lists.reportedOfDegree.assign(physical.size(), 0);
  // Both lists grow in ascending degree order, and the number stored per degree is the list's
  // length after adding it, so 0 stays free to mean no equation.
  for (int d = 1; d <= degrees; ++d) {
    if (at(solvedSet, d) == 0) {
      lists.solved.push_back(d);
      at(lists.solvedOfDegree, d) = static_cast<int>(lists.solved.size());
    }
    if (at(physical, d) == 0) {
      lists.reported.push_back(d);
      at(lists.reportedOfDegree, d) = static_cast<int>(lists.reported.size());
    }
  }
  // A reported degree outside the solved list takes the value of the same component five
  // degrees lower: the lower node beneath a connected upper node.  When that one is
  // restrained too the reported value is 0 (no solved equation).
  lists.slave.reserve(lists.reported.size());
  for (int degree : lists.reported) {
    int equation = at(lists.solvedOfDegree, degree);
    // If only degree 8 of ten is tied, it takes solved equation 3, that of degree 3, while degree
    // 9 has equation 8. The test on 5 keeps the first node, which has none beneath it, from
    // reaching before the table.
    if (equation == 0 && degree > 5) equation = at(lists.solvedOfDegree, degree - 5);
    lists.slave.push_back(equation);
  }
  return lists;
}

void addBeamRectangle(Beam& beam, real slabThickness, const BeamRectangle& r) {
  // The beam's modulus must already be set, as it is read here for each rectangle added.
  const real e = slabThickness + r.offset;
  platecore::addBeamPart(beam.section, beam.modulus, r.width, r.height, e, platecore::BendingGrouping::modulusFirst);
}

std::vector<real> nodalAreas(const platecore::PlateGrid& grid) {
  std::vector<real> area(static_cast<std::size_t>(grid.nodes()), 0.0_r);
  for (int e = 1; e <= grid.elements(); ++e) {
    // An inner node among equal elements of 2 by 3 m collects four quarters of 1.5, so 6 m²; a
    // corner node of the floor gets 1.5.
    const real quarter = at(grid.dx, e) * at(grid.dy, e) / 4.0_r;
    for (int c = 1; c <= 4; ++c) at(area, grid.corner(e, c)) += quarter;
  }
  return area;
}

std::vector<int> regionNodes(const Rectangle& region, int ny) {
  std::vector<int> nodes;
  nodes.reserve(static_cast<std::size_t>((region.rx + 1) * (region.ry + 1)));
  // With first = 7, rx = 1, ry = 2 and NY = 4 the nodes are 7, 8, 9, 12, 13, 14. Zero divisions
  // both ways give the first node alone.
  for (int a = 1; a <= region.rx + 1; ++a)
    for (int b = 1; b <= region.ry + 1; ++b) nodes.push_back(region.first + (a - 1) * (ny + 1) + (b - 1));
  return nodes;
}

ResponseMaps responseMaps(const CombinedNumbering& numbering, const EquationLists& lists,
                          bool upperResponse, const std::vector<int>& pointNodes,
                          const Rectangle& region, int ny) {
  // The reported equation of the w of lower node n, or of its upper node; 0 when that w is
  // restrained or, on the upper slab, when n carries no upper node.
  auto wEquation = [&](int n) {
    const int node = upperResponse ? at(numbering.upper, n) : at(numbering.lower, n);
    if (node == 0) return 0;
    // These are numbers in the reported list, not the solved one; the slave map leads from one to
    // the other.
    return at(lists.reportedOfDegree, degreeOf(node, kW));
  };
  ResponseMaps maps;
  const int lowerNodes = static_cast<int>(numbering.lower.size());
  for (int n = 1; n <= lowerNodes; ++n) maps.node.push_back(wEquation(n));
  for (int n : pointNodes) maps.point.push_back(wEquation(n));
  maps.regionLowerNodes = regionNodes(region, ny);
  for (int n : maps.regionLowerNodes) maps.region.push_back(wEquation(n));
  return maps;
}

int TwoSlabModel::wDegree(int lowerNode, bool upperSlabSide) const {
  const int node = upperSlabSide ? at(numbering.upper, lowerNode) : at(numbering.lower, lowerNode);
  // Node 0 is caught first, because degreeOf would turn it into -2.
  return node == 0 ? 0 : degreeOf(node, kW);
}

void settleEquations(TwoSlabModel& model, const std::vector<int>& pointNodes) {
  model.physical = decodeRestraints(model.codes);
  if (model.control.connectionList != 0) {
    model.solvedSet = decodeRestraints(connectedCodes(model.codes, model.connections, model.numbering));
  } else {
    // Without connections the two sets are equal, so every reported equation is its own solved
    // equation.
    model.solvedSet = model.physical;
  }
  model.equations = equationLists(model.physical, model.solvedSet);
  // The maps look up reported equations, so the equation lists must be settled first.
  model.maps = responseMaps(model.numbering, model.equations, model.control.upperResponse == 1,
                            pointNodes, model.region, model.grid.ny);
  model.nodalArea = nodalAreas(model.grid);
}

}  // namespace platetrans::inline FLOOR_REAL_SPACE
