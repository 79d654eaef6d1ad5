/*
 * Builds the slab's stiffness and mass in two bands of equal size and reduces both to the free
 * degrees. Plate elements, point entries and beam segments are added in turn, addressed by the
 * full node numbering with five degrees a node. Condensation therefore comes last, once nothing
 * more is added by those numbers. Making and condensing the bands is shared between two threads,
 * while the additions between run one after another.
 */
#include "assembly.hpp"

#include <array>
#include <cmath>
#include <cstddef>

namespace platemodes::inline FLOOR_REAL_SPACE {

namespace {

// Element e's inputs to the element routines equal those of element prev: then its matrices
// are those already formed.
bool sameElementInputs(const SlabModel& model, int e, int prev) {
  const platecore::PlateGrid& grid = model.grid;
  const std::size_t a = static_cast<std::size_t>(e - 1);
  const std::size_t b = static_cast<std::size_t>(prev - 1);
  // Written as !(… < …) so that a NaN side counts as different and the element is formed anew.
  // Near 0.5 m, neighbouring 32-bit reals lie over 1e-8 apart, so there the bound admits equal
  // sides only.
  if (!(std::fabs(grid.dx[a] - grid.dx[b]) < 1.0e-10_r)) return false;
  if (!(std::fabs(grid.dy[a] - grid.dy[b]) < 1.0e-10_r)) return false;
  const Section& s = model.sections[a];
  const Section& t = model.sections[b];
  if (s.layers != t.layers) return false;
  for (std::size_t k = 0; k < s.layer.size(); ++k) {
    if (!(s.layer[k] == t.layer[k])) return false;
  }
  return true;
}

// Sections, like the sides, are stored one per element at [e - 1].
platecore::PlateElement formElement(const SlabModel& model, int e) {
  const std::size_t i = static_cast<std::size_t>(e - 1);
  return platecore::plateElement(model.sections[i], model.grid.dx[i], model.grid.dy[i]);
}

void addPlateElements(const SlabModel& model, GlobalMatrices& g) {
  const bool uniformPlate = model.spacingMode == 0 && model.sectionMode == 1;
  platecore::PlateElement current;
  int previous = 1;
  for (int e = 1; e <= model.elements(); ++e) {
    // A skipped element leaves previous and current untouched, so the next one is compared with
    // the last element added, whose matrices current still holds.
    if (e > 1 && model.removalGiven && model.removed[static_cast<std::size_t>(e - 1)] != 0) continue;
    bool reuse = false;
    if (e > 1) {
      if (uniformPlate) {
        // Under these two modes the matrices formed for element 1 serve the whole plate without a
        // comparison.
        reuse = true;
      } else {
        reuse = sameElementInputs(model, e, previous);
        previous = e;
      }
    }
    if (!reuse) current = formElement(model, e);
    const std::array<int, 4> nodes = {model.grid.corner(e, 1), model.grid.corner(e, 2),
                                      model.grid.corner(e, 3), model.grid.corner(e, 4)};
    platecore::addElementBlock(g.stiffness, nodes, current.stiffness);
    platecore::addElementBlock(g.mass, nodes, current.mass);
  }
}

void addPoints(const SlabModel& model, GlobalMatrices& g) {
  // 5 · node - 2 is the third of the node's five degrees: node 2 has degrees 6 to 10, and its
  // entry goes to 8. Entries are summed, so repeated records for one node add up.
  for (const PointEntry& p : model.masses) g.mass.at(5 * p.node - 2, 1) += p.value;
  for (const PointEntry& p : model.springs) g.stiffness.at(5 * p.node - 2, 1) += p.value;
}

void addBeams(const SlabModel& model, GlobalMatrices& g) {
  const platecore::PlateGrid& grid = model.grid;
  for (const Beam& beam : model.beams) {
    // The division must come out even for the last segment to end at beam.last. With NY = 3, nodes
    // 2 to 10 in 2 segments give step 4 and the pairs 2–6 and 6–10.
    const int step = (beam.last - beam.first) / beam.segments;
    for (int j = 1; j <= beam.segments; ++j) {
      const int n1 = beam.first + (j - 1) * step;
      const int n2 = n1 + step;
      const std::size_t a = static_cast<std::size_t>(n1 - 1);
      const std::size_t b = static_cast<std::size_t>(n2 - 1);
      // Neighbours along Y differ by 1 in node number and those along X by NY + 1, at least 2, so
      // a step of 1 marks a beam along Y.
      const int direction = step != 1 ? 1 : 0;
      const real length = direction == 1 ? std::fabs(grid.x[b] - grid.x[a]) : std::fabs(grid.y[b] - grid.y[a]);
      const platecore::Matrix10 k =
          platecore::beamStiffness(beam.section.ea, beam.section.es, beam.section.ei, beam.gj, length, direction, false);
      const platecore::Matrix10 m = platecore::beamMass(beam.density, beam.section.area, length);
      const std::array<int, 2> nodes = {n1, n2};
      platecore::addElementBlock(g.stiffness, nodes, k);
      platecore::addElementBlock(g.mass, nodes, m);
    }
  }
}

}  // namespace

GlobalMatrices assembleAndCondense(const SlabModel& model, std::span<const int> freeDegrees) {
  // The two bands are made side by side, each thread first touching the pages of its own.
  GlobalMatrices g;
  sideBySide([&] { g.stiffness = band::BandMatrix(model.degrees(), model.bandWidth); },
             [&] { g.mass = band::BandMatrix(model.degrees(), model.bandWidth); });
  addPlateElements(model, g);
  addPoints(model, g);
  addBeams(model, g);
  // The two condensations are independent and run side by side.
  sideBySide([&] { band::condense(g.stiffness, freeDegrees); }, [&] { band::condense(g.mass, freeDegrees); });
  return g;
}

}  // namespace platemodes::inline FLOOR_REAL_SPACE
