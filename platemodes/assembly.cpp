#include "assembly.hpp"

#include <array>
#include <cmath>
#include <cstddef>

namespace platemodes {

namespace {

// Element e's inputs to the element routines equal those of element prev: then its matrices
// are those already formed.
bool sameElementInputs(const SlabModel& model, int e, int prev) {
  const platecore::PlateGrid& grid = model.grid;
  const std::size_t a = static_cast<std::size_t>(e - 1);
  const std::size_t b = static_cast<std::size_t>(prev - 1);
  if (!(std::fabs(grid.dx[a] - grid.dx[b]) < 1.0e-10f)) return false;
  if (!(std::fabs(grid.dy[a] - grid.dy[b]) < 1.0e-10f)) return false;
  const Section& s = model.sections[a];
  const Section& t = model.sections[b];
  if (s.layers != t.layers) return false;
  for (std::size_t k = 0; k < s.layer.size(); ++k) {
    if (!(s.layer[k] == t.layer[k])) return false;
  }
  return true;
}

struct ElementMatrices {
  platecore::Matrix20 stiffness{};
  platecore::Matrix20 mass{};
};

ElementMatrices formElement(const SlabModel& model, int e) {
  const std::size_t i = static_cast<std::size_t>(e - 1);
  const float dx = model.grid.dx[i];
  const float dy = model.grid.dy[i];
  const Section& s = model.sections[i];
  const std::array<Layer, 3>& l = s.layer;
  // One homogeneous layer for the mass: total thickness and thickness-weighted density.
  float thickness = 0.0f;
  for (int k = 0; k < s.layers; ++k) thickness += l[static_cast<std::size_t>(k)].thickness;
  float weighted = 0.0f;
  for (int k = 0; k < s.layers; ++k) {
    weighted += l[static_cast<std::size_t>(k)].density * l[static_cast<std::size_t>(k)].thickness;
  }
  const float density = weighted / thickness;
  ElementMatrices m;
  m.mass = platecore::plateMass(platecore::bendingScaling(dx, dy), density, thickness, dx, dy);
  m.stiffness = platecore::plateStiffness(
      dx, dy, s.layers, l[0].thickness, l[1].thickness, l[2].thickness,
      l[0].f1, l[0].f2, l[0].f3, l[0].f4, l[1].f1, l[1].f2, l[1].f3, l[1].f4,
      l[2].f1, l[2].f2, l[2].f3, l[2].f4, l[0].modulus, l[1].modulus, l[2].modulus,
      l[0].poisson, l[1].poisson, l[2].poisson);
  return m;
}

void addPlateElements(const SlabModel& model, GlobalMatrices& g) {
  const bool uniformPlate = model.spacingMode == 0 && model.sectionMode == 1;
  ElementMatrices current;
  int previous = 1;
  for (int e = 1; e <= model.elements(); ++e) {
    if (e > 1 && model.removalGiven && model.removed[static_cast<std::size_t>(e - 1)] != 0) continue;
    bool reuse = false;
    if (e > 1) {
      if (uniformPlate) {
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
  for (const PointEntry& p : model.masses) g.mass.at(5 * p.node - 2, 1) += p.value;
  for (const PointEntry& p : model.springs) g.stiffness.at(5 * p.node - 2, 1) += p.value;
}

void addBeams(const SlabModel& model, GlobalMatrices& g) {
  const platecore::PlateGrid& grid = model.grid;
  for (const Beam& beam : model.beams) {
    const int step = (beam.last - beam.first) / beam.segments;
    for (int j = 1; j <= beam.segments; ++j) {
      const int n1 = beam.first + (j - 1) * step;
      const int n2 = n1 + step;
      const std::size_t a = static_cast<std::size_t>(n1 - 1);
      const std::size_t b = static_cast<std::size_t>(n2 - 1);
      const int direction = step != 1 ? 1 : 0;
      const float length = direction == 1 ? std::fabs(grid.x[b] - grid.x[a]) : std::fabs(grid.y[b] - grid.y[a]);
      const platecore::Matrix10 k =
          platecore::beamStiffness(beam.ea, beam.es, beam.ei, beam.gj, length, direction, false);
      const platecore::Matrix10 m = platecore::beamMass(beam.density, beam.area, length);
      const std::array<int, 2> nodes = {n1, n2};
      platecore::addElementBlock(g.stiffness, nodes, k);
      platecore::addElementBlock(g.mass, nodes, m);
    }
  }
}

}  // namespace

GlobalMatrices assembleAndCondense(const SlabModel& model, std::span<const int> freeDegrees) {
  GlobalMatrices g{platecore::BandMatrix(model.degrees(), model.bandWidth),
                   platecore::BandMatrix(model.degrees(), model.bandWidth)};
  addPlateElements(model, g);
  addPoints(model, g);
  addBeams(model, g);
  platecore::condense(g.stiffness, freeDegrees);
  platecore::condense(g.mass, freeDegrees);
  return g;
}

}  // namespace platemodes
