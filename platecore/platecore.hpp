// The plate finite-element core shared by platemodes and platetrans: the degrees of the plate
// grid's nodes and its boundary records, the element matrices of layered plates and beams, and
// their assembly into the band matrices of band.hpp.
//
// Conventions of the whole module: nodes, elements, degrees, equations and band columns are
// numbered from 1, as the domain numbers them; every real is the `real` of
// real.hpp, a 32-bit float or, in the 64-bit build, a double.
#pragma once

#include "real.hpp"

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "band.hpp"
#include "plategrid.hpp"

namespace platecore::inline FLOOR_REAL_SPACE {

// ---------------------------------------------------------------------------------------------
// Plate grid and boundary records

// The plate programs' grid is the suite's one plate grid (plategrid.hpp).  Node n carries the
// degrees 5n - 4 .. 5n: u, v, w, θ1 = -∂w/∂y, θ2 = ∂w/∂x.
using plategrid::PlateGrid;
using plategrid::groupedGrid;
using plategrid::uniformGrid;

// The items f + k·((l - f) / n), k = 0..n, integer division truncating toward zero; n = 0
// names f alone and n < 0 names nothing.
std::vector<int> rangeItems(int first, int steps, int last);

// Restraint flags of one node from its in-plane code (u, v) and bending code (w, θ1, θ2):
// flags[0..4] for u, v, w, θ1, θ2, 1 restrained and 0 free.
std::array<int, 5> restraintFlags(int inPlaneCode, int bendingCode);

// ---------------------------------------------------------------------------------------------
// Element matrices.  Element vector: corner i (1..4), component c (1..5: u, v, w, θ1, θ2) at
// position 5(i - 1) + c.  Matrices are dense, row-major, (row - 1)·size + (column - 1).

using Matrix20 = std::array<real, 20 * 20>;
using Matrix10 = std::array<real, 10 * 10>;
using Matrix12 = std::array<real, 12 * 12>;

// A layer of a plate section.
//   thickness  layer thickness t (m), above zero for a layer in use
//   f1 .. f4   stiffness factors of the layer: f1 scales the membrane strains along X, f2 the
//              bending strains along X, f3 the membrane strains along Y, f4 the bending strains
//              along Y (1 for an isotropic layer)
//   modulus    Young's modulus E (kg/m², that is kgf per m²)
//   poisson    Poisson's ratio ν
//   density    mass density ρ (kg·s²/m⁴, weight density over g)
struct Layer {
  real thickness = 0.0_r;
  real f1 = 0.0_r;
  real f2 = 0.0_r;
  real f3 = 0.0_r;
  real f4 = 0.0_r;
  real modulus = 0.0_r;
  real poisson = 0.0_r;
  real density = 0.0_r;
  bool operator==(const Layer&) const = default;
};

// The section of one plate element: layers 1..layers of layer[], stacked from the reference
// face (the outer face of layer 1) upwards.  Layers above the count are carried but unused.
struct Section {
  int layers = 1;
  std::array<Layer, 3> layer{};
  bool operator==(const Section&) const = default;
};

// One isotropic layer (factors 1) of thickness t, modulus E, Poisson's ratio ν and mass
// density ρ.
Section homogeneousSection(real thickness, real modulus, real poisson, real density);

// Layered plate element stiffness by exact integration over the element of sides dx by dy
// (m), about the reference face of the section.  Every entry is the exact integral of the
// inputs, rounded once to the real.  Throws std::invalid_argument when section.layers is not 1..3.
Matrix20 plateStiffness(const Section& section, real dx, real dy);

// The stiffness and consistent mass of one layered element.
struct PlateElement {
  Matrix20 stiffness{};
  Matrix20 mass{};
};

// Both matrices of an element of sides dx by dy (m) with the given section.  The mass treats
// the section as one homogeneous layer: the total thickness t = Σ t_k and the thickness-
// weighted density ρ = (Σ ρ_k·t_k) / t, both summed over the layers in order from zero.
PlateElement plateElement(const Section& section, real dx, real dy);

// Section sums of a beam about the plate's reference face, summed over its rectangular parts
// from zero in the order the deck lists them:
//   ea    axial stiffness EA = Σ E·b·h          (kgf)
//   es    first moment ES = Σ E·b·h·e           (kgf·m)
//   ei    bending stiffness EI = Σ E·b·(h³/12 + e²·h), in the grouping of BendingGrouping (kgf·m²)
//   area  cross-section A = Σ b·h               (m²)
struct BeamSection {
  real ea = 0.0_r;
  real es = 0.0_r;
  real ei = 0.0_r;
  real area = 0.0_r;
};

// The order in which a part's bending stiffness E·b·(h³/12 + e²·h) is multiplied out; the two
// differ in the last bit for ordinary concrete moduli, and each program keeps its own.
enum class BendingGrouping {
  secondMomentFirst,  // (h³/12 + e²·h)·E·b: platemodes
  modulusFirst,       // E·b·(h³/12 + e²·h): platetrans
};

// Adds one rectangular part to the sums of s: modulus E (kg/m²), width b and height h (m),
// and the height e (m) of the part's centre above the reference face; grouping says how EI's
// term is multiplied out.  Both plate programs form their beams through this one routine.
void addBeamPart(BeamSection& s, real modulus, real width, real height, real centre, BendingGrouping grouping);

// Beam segment stiffness; direction 1 along X, 0 along Y; transverse adds EA/L on the
// in-plane component across the segment at both ends.  Beam vector: end 1's five degrees,
// then end 2's.
Matrix10 beamStiffness(real ea, real es, real ei, real gj, real length, int direction,
                       bool transverse);

// The bending scaling matrix callers pass: diag(1, dy, dx) for each corner.
Matrix12 bendingScaling(real dx, real dy);

// Consistent plate element mass (ρ a mass density, t the thickness).
Matrix20 plateMass(const Matrix12& t, real rho, real thickness, real dx, real dy);

// Beam segment mass: ρ·A·L/2 on the w of each end.
Matrix10 beamMass(real rho, real area, real length);

// ---------------------------------------------------------------------------------------------
// Assembly

// The plate programs' bound on the order and the band width of their band matrices.
inline constexpr int kBandRowCapacity = 25010;
inline constexpr int kBandColumnCapacity = 700;

// Adds a square symmetric block over the degrees of the increasing nodes (node h at block
// positions 5(h - 1) + 1..5(h - 1) + 5); only entries on and below the block's diagonal are
// read.  block is row-major of order 5·nodes.size().
void addElementBlock(band::BandMatrix& a, std::span<const int> nodes, std::span<const real> block);

}  // namespace platecore::inline FLOOR_REAL_SPACE
