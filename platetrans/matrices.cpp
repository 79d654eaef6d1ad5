/*
 * Each element's block is built up in layers, slabs first, then springs and beams, with
 * connections copying the sums last, and the result is added to upper-triangle bands. One builder
 * serves the elements in ascending order, and its marks let a beam segment or point spring enter
 * once, so the first element that has it takes it. Point records are added by uncondensed degree
 * number, so condensing to the solved equations has to come last.
 */
#include "matrices.hpp"
#include "real.hpp"

#include <cmath>

namespace platetrans::inline FLOOR_REAL_SPACE {

namespace {

inline real m20(const platecore::Matrix20& a, int row, int column) {
  return a[static_cast<std::size_t>((row - 1) * 20 + (column - 1))];
}
inline real m10(const platecore::Matrix10& a, int row, int column) {
  return a[static_cast<std::size_t>((row - 1) * 10 + (column - 1))];
}

// Puts a 20 by 20 slab block at offset 0 (lower) or 20 (upper): stiffness, mass and
// α·mass + β·stiffness as damping.
void putSlabBlock(ElementBlock& block, int offset, const platecore::Matrix20& k, const platecore::Matrix20& m,
                  real alpha, real beta) {
  // The slab entries are assigned, not added, so this must run before springs and beams add to the
  // same quadrant. Only the 20 by 20 quadrant at the offset is written; the quadrants coupling the
  // slabs keep what they held.
  for (int r = 1; r <= 20; ++r) {
    for (int c = 1; c <= 20; ++c) {
      entry(block.m, offset + r, offset + c) = m20(m, r, c);
      entry(block.k, offset + r, offset + c) = m20(k, r, c);
      entry(block.d, offset + r, offset + c) = alpha * m20(m, r, c) + beta * m20(k, r, c);
    }
  }
}

// Components a connection code ties: in-plane code 10 u, 1 v, 11 both; bending code 100 w,
// 101 w and θ2, 110 w and θ1, 111 all three; any other code ties nothing.
std::array<bool, 5> tiedComponents(const Connection& c) {
  // Indices 0 to 4 stand for u, v, w, θ1 and θ2. In-plane code 11 with bending code 101, for
  // example, marks all but θ1.
  std::array<bool, 5> marked{};
  switch (c.inPlaneCode) {
    case 10: marked[0] = true; break;
    case 1: marked[1] = true; break;
    case 11: marked[0] = marked[1] = true; break;
    default: break;
  }
  switch (c.bendingCode) {
    case 100: marked[2] = true; break;
    case 101: marked[2] = marked[4] = true; break;
    case 110: marked[2] = marked[3] = true; break;
    case 111: marked[2] = marked[3] = marked[4] = true; break;
    default: break;
  }
  return marked;
}

}  // namespace

// The model is held by reference and must outlive the builder. The marks start at unused and are
// not reset by form, so a second assembly needs a new builder.
BlockBuilder::BlockBuilder(const TwoSlabModel& model) : model_(model) {
  springUsed_.assign(model.pointSprings.size(), 0);
  for (const Beam& beam : model.beams) segmentUsed_.emplace_back(static_cast<std::size_t>(beam.segments), 0);
}

void BlockBuilder::form(int e, ElementBlock& block) {
  block.clear();
  // Leaving out the lower slab drops only its plate matrices; its beams are still added below.
  // Leaving out the upper slab also drops the springs, which addUpperSlab adds.
  if (model_.control.omitLower == 0) addLowerSlab(e, block);
  if (at(model_.covered, e) && model_.control.omitUpper == 0) addUpperSlab(e, block);
  addBeams(e, block);
  // Connections come last because they copy entries already summed in the block; anything added to
  // the upper corners afterwards would not reach the lower ones.
  if (model_.control.connectionList != 0 && at(model_.covered, e)) addConnections(e, block);
}

void BlockBuilder::addLowerSlab(int e, ElementBlock& block) {
  const real dx = at(model_.grid.dx, e);
  const real dy = at(model_.grid.dy, e);
  const Section& s = at(model_.sections, e);
  Formed& f = lowerFormed_;
  // Only the last element's matrices are kept, so a run of equal elements forms them once, while
  // alternating sizes form them each time. The sizes are compared exactly. Damping is applied
  // afterwards and needs no part in the comparison.
  if (!(f.valid && f.dx == dx && f.dy == dy && f.section == s)) {
    const platecore::PlateElement formed = platecore::plateElement(s, dx, dy);
    f.m = formed.mass;
    f.k = formed.stiffness;
    f.valid = true;
    f.dx = dx;
    f.dy = dy;
    f.section = s;
  }
  putSlabBlock(block, 0, f.k, f.m, model_.damping.alphaLower, model_.damping.betaLower);
}

void BlockBuilder::addUpperSlab(int e, ElementBlock& block) {
  const real dx = at(model_.grid.dx, e);
  const real dy = at(model_.grid.dy, e);
  const SlabMaterial& u = model_.upperMaterial;
  Formed& f = upperFormed_;
  // The upper slab has one material for all elements, so the two side lengths alone decide whether
  // the kept matrices still hold.
  if (!(f.valid && f.dx == dx && f.dy == dy)) {
    f.m = platecore::plateMass(platecore::bendingScaling(dx, dy), u.density, u.thickness, dx, dy);
    // One isotropic layer; its own density, not a thickness-weighted one, for the mass.
    f.k = platecore::plateStiffness(platecore::homogeneousSection(u.thickness, u.modulus, u.poisson, u.density), dx, dy);
    f.valid = true;
    f.dx = dx;
    f.dy = dy;
  }
  putSlabBlock(block, 20, f.k, f.m, model_.damping.alphaUpper, model_.damping.betaUpper);

  // Springs between the slabs, lower w of each corner to the upper w above it.
  const real gamma = model_.damping.springFactor;
  for (int i = 1; i <= 4; ++i) {
    // The w degrees of corner i within the block: corner 2 gives 8 on the lower slab and 28 on the
    // upper.
    const int a = 5 * i - 2;
    const int b = 5 * i + 18;
    real k = 0.0_r;
    if (model_.pointSpringFlag != 0) {
      const int node = model_.grid.corner(e, i);
      bool found = false;
      for (std::size_t s = 0; s < model_.pointSprings.size(); ++s) {
        // Each corner takes the first unused spring at its node. Neighbouring elements share the
        // node, and the mark keeps them from adding the same spring again; a second spring listed
        // at the node goes to the next covered element that visits it.
        if (!springUsed_[s] && model_.pointSprings[s].node == node) {
          springUsed_[s] = 1;
          k = model_.pointSprings[s].stiffness;
          found = true;
          break;
        }
      }
      if (!found) continue;
    } else {
      // Without point springs, each corner carries a quarter of the element's spring area, and
      // elements meeting at a node add up their quarters.
      k = at(model_.coverStiffness, e) * dx * dy / 4.0_r;
    }
    // The signs give +k on the diagonal and -k between the slabs, so equal w above and below
    // strains no spring. The damping follows the same pattern, scaled by gamma.
    entry(block.k, a, a) += k;
    entry(block.k, b, b) += k;
    entry(block.k, a, b) += -k;
    entry(block.k, b, a) += -k;
    entry(block.d, a, a) += gamma * k;
    entry(block.d, b, b) += gamma * k;
    entry(block.d, a, b) += -(gamma * k);
    entry(block.d, b, a) += -(gamma * k);
  }
}

void BlockBuilder::addBeams(int e, ElementBlock& block) {
  const platecore::PlateGrid& g = model_.grid;
  const real alpha = model_.damping.alphaLower;
  const real beta = model_.damping.betaLower;
  for (std::size_t b = 0; b < model_.beams.size(); ++b) {
    const Beam& beam = model_.beams[b];
    // A beam on the upper slab acts on upper corners, which only a covered element has.
    if (beam.upper() && !at(model_.covered, e)) continue;
    for (int seg = 1; seg <= beam.segments; ++seg) {
      // An inner grid line borders two elements; the mark leaves the segment to the first of them,
      // so it is not counted twice.
      if (segmentUsed_[b][static_cast<std::size_t>(seg - 1)]) continue;
      const int n1 = beam.segmentStart(seg);
      const int n2 = beam.segmentEnd(seg);
      std::array<int, 2> h{0, 0};
      for (int c = 1; c <= 4; ++c) {
        if (g.corner(e, c) == n1) h[0] = c;
        if (g.corner(e, c) == n2) h[1] = c;
      }
      // The segment belongs to this element only when both its end nodes are corners; otherwise it
      // stays unmarked for a later element.
      if (h[0] == 0 || h[1] == 0) continue;
      // Node numbers run fastest along Y, so a step of 1 between segment ends means a beam along
      // Y; any other step is taken as along X.
      const bool alongY = beam.step() == 1;
      const real length = alongY ? std::fabs(at(g.y, n2) - at(g.y, n1)) : std::fabs(at(g.x, n2) - at(g.x, n1));
      const platecore::Matrix10 bk =
          platecore::beamStiffness(beam.section.ea, beam.section.es, beam.section.ei, beam.gj, length, alongY ? 0 : 1, true);
      const platecore::Matrix10 bm = platecore::beamMass(beam.density, beam.section.area, length);
      const int offset = beam.upper() ? 20 : 0;
      for (int ea = 1; ea <= 2; ++ea) {
        for (int eb = 1; eb <= 2; ++eb) {
          for (int p = 1; p <= 5; ++p) {
            for (int q = 1; q <= 5; ++q) {
              const int r = 5 * (ea - 1) + p;
              const int s = 5 * (eb - 1) + q;
              // Beam end ea sits at element corner h[ea - 1], and its five components go to that
              // corner's places. With end 2 at corner 3, w (p = 3) lands at 13 on the lower slab
              // and 33 on the upper.
              const int R = 5 * (h[static_cast<std::size_t>(ea - 1)] - 1) + p + offset;
              const int S = 5 * (h[static_cast<std::size_t>(eb - 1)] - 1) + q + offset;
              entry(block.k, S, R) += m10(bk, s, r);
              entry(block.m, S, R) += m10(bm, s, r);
              entry(block.d, S, R) += alpha * m10(bm, s, r) + beta * m10(bk, s, r);
            }
          }
        }
      }
      segmentUsed_[b][static_cast<std::size_t>(seg - 1)] = 1;
    }
  }
}

void BlockBuilder::addConnections(int e, ElementBlock& block) {
  std::array<bool, 5> marked[5] = {};  // per corner 1..4 (index 0 unused)
  bool connected[5] = {};
  bool any = false;
  for (int i = 1; i <= 4; ++i) {
    const int node = model_.grid.corner(e, i);
    for (const Connection& c : model_.connections) {
      if (c.node == node) {
        connected[i] = true;
        // The first connection listed for a node decides the tied components here, as the search
        // stops at it.
        marked[i] = tiedComponents(c);
        any = true;
        break;
      }
    }
  }
  if (!any) return;
  // P maps block corners 1..8 to corners: an upper corner above a connected corner moves
  // onto the lower corner beneath.
  auto mapped = [&](int h) { return h > 4 && connected[h - 4] ? h - 4 : h; };
  for (int a = 5; a <= 8; ++a) {
    for (int b = 5; b <= 8; ++b) {
      // At least one corner of the pair is connected from here on, so the target has a row or
      // column in 1..20. It lies outside the upper quadrant being read, and no entry is moved
      // twice.
      if (!connected[a - 4] && !connected[b - 4]) continue;
      for (int p = 1; p <= 5; ++p) {
        for (int q = 1; q <= 5; ++q) {
          if (!marked[a - 4][static_cast<std::size_t>(p - 1)] && !marked[b - 4][static_cast<std::size_t>(q - 1)])
            continue;
          const int row = 5 * (a - 1) + p;
          const int column = 5 * (b - 1) + q;
          const int toRow = 5 * (mapped(a) - 1) + p;
          const int toColumn = 5 * (mapped(b) - 1) + q;
          // The source entry stays where it is. With w tied at corner 1 and corner 2 not
          // connected, entry (23, 26) is added to (3, 26).
          entry(block.k, toRow, toColumn) += entry(block.k, row, column);
          entry(block.m, toRow, toColumn) += entry(block.m, row, column);
          entry(block.d, toRow, toColumn) += entry(block.d, row, column);
        }
      }
    }
  }
}

std::vector<std::array<int, 2>> BlockBuilder::unusedSegments() const {
  std::vector<std::array<int, 2>> unused;
  // The result means something only after form has run for every element. It is ordered by beam,
  // then segment, so its front is the first unplaced segment.
  for (std::size_t b = 0; b < segmentUsed_.size(); ++b)
    for (std::size_t s = 0; s < segmentUsed_[b].size(); ++s)
      if (!segmentUsed_[b][s]) unused.push_back({static_cast<int>(b) + 1, static_cast<int>(s) + 1});
  return unused;
}

std::vector<int> elementNodeTable(const TwoSlabModel& model, int e) {
  std::vector<int> nodes;
  // The position in this table is the block corner number, which addBlock relies on: upper corners
  // must follow as 5 to 8.
  for (int c = 1; c <= 4; ++c) nodes.push_back(at(model.numbering.lower, model.grid.corner(e, c)));
  if (at(model.covered, e))
    for (int c = 1; c <= 4; ++c) nodes.push_back(at(model.numbering.upper, model.grid.corner(e, c)));
  return nodes;
}

void addBlock(band::BandMatrix& k, band::BandMatrix& m, band::BandMatrix& d,
              const std::vector<int>& nodes, const ElementBlock& block) {
  const int n = static_cast<int>(nodes.size());
  for (int i = 1; i <= n; ++i) {
    const int gi = 5 * at(nodes, i) - 4;
    for (int j = 1; j <= n; ++j) {
      const int gj = 5 * at(nodes, j) - 4;
      // Each pair of different nodes comes up in both orders; this keeps the one that falls in the
      // upper triangle. On a node's own pair, q starts at p for the same reason.
      if (gj < gi) continue;
      for (int p = 1; p <= 5; ++p) {
        const int row = gi + p - 1;
        for (int q = (j == i ? p : 1); q <= 5; ++q) {
          // Band column 1 is the diagonal. For nodes 3 and 5, gi = 11 and gj = 21; p = 2 and q = 4
          // give row 12, degree 24 and column 13. Opposite corners are NY + 2 lower nodes apart,
          // so the last column reached without an upper slab is 5(NY + 2) + 5 = 5·NY + 15, the
          // full band width.
          const int column = gj + q - row;
          // The block is read at the mirrored place, with node j as row and node i as column, so
          // the result relies on symmetric blocks.
          const int br = 5 * (j - 1) + q;
          const int bc = 5 * (i - 1) + p;
          k.at(row, column) += entry(block.k, br, bc);
          m.at(row, column) += entry(block.m, br, bc);
          d.at(row, column) += entry(block.d, br, bc);
        }
      }
    }
  }
}

GlobalMatrices assembleGlobalMatrices(const TwoSlabModel& model) {
  const int degrees = model.numbering.degrees();
  GlobalMatrices g{band::BandMatrix(degrees, model.bandWidth), band::BandMatrix(degrees, model.bandWidth),
                   band::BandMatrix(degrees, model.bandWidth), std::nullopt};
  BlockBuilder builder(model);
  ElementBlock block;
  for (int e = 1; e <= model.elements(); ++e) {
    builder.form(e, block);
    addBlock(g.k, g.m, g.d, elementNodeTable(model, e), block);
  }
  const auto unused = builder.unusedSegments();
  // This return comes before the point records and the condensing, so the matrices still have
  // their full size; callers must test unplaced before using them.
  if (!unused.empty()) {
    const int beam = unused.front()[0];
    g.unplaced = UnplacedSegment{beam, unused.front()[1], model.beams[static_cast<std::size_t>(beam - 1)].upper()};
    return g;
  }
  // Point values go on the diagonal alone, so these springs and dashpots act against fixed ground,
  // not between the slabs. Nodes named for the upper slab must carry an upper node, since wDegree
  // gives 0 otherwise and rows count from 1.
  for (const PointRecord& r : model.masses)
    for (int n : r.nodes) g.m.at(model.wDegree(n, r.slab == 1), 1) += r.value;
  for (const PointRecord& r : model.springs)
    for (int n : r.nodes) g.k.at(model.wDegree(n, r.slab == 1), 1) += r.value;
  for (const PointRecord& r : model.dashpots)
    for (int n : r.nodes) g.d.at(model.wDegree(n, r.slab == 1), 1) += r.value;

  // All three are condensed with the same list, so a row number means the same equation in each.
  band::condense(g.k, model.equations.solved);
  band::condense(g.m, model.equations.solved);
  band::condense(g.d, model.equations.solved);
  return g;
}

}  // namespace platetrans::inline FLOOR_REAL_SPACE
