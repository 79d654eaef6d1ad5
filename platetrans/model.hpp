// The two-slab plate model of platetrans: a lower slab of layered elements with beams, and an
// optional upper (floating) slab carried on springs over chosen elements.
//
// Numbering convention of the whole program: nodes, elements, degrees and equations are
// numbered from 1 as the domain numbers them; every table indexed by such a number holds
// number k at index k - 1 (the helper at() below makes that shift visible).  Node numbers of
// the deck are lower-slab grid numbers; the combined numbering of both slabs is the one the
// global matrices use.
#pragma once

#include "real.hpp"

#include <array>
#include <cstddef>
#include <vector>

#include "platecore.hpp"

namespace platetrans::inline FLOOR_REAL_SPACE {

// Entry of number k (from 1) of a table held from index 0.
template <class Table>
inline auto& at(Table& table, int k) {
  return table[static_cast<std::size_t>(k - 1)];
}

// The fourteen integers of the control record.  A field called a flag is on when not 0.
struct Control {
  int sectionMode = 1;     // 1: one material for the lower slab; else section types follow
  int spacingMode = 0;     // 1: element widths in groups
  int upperSlab = 0;       // 1: an upper slab is present
  int beamCount = 0;
  int regionGiven = 0;     // flag: the output-region record follows
  int workFileMode = 0;    // 0: no work file; 2: velocities; other: accelerations
  int waveFile = 0;        // flag: wave0.txt is written
  int massCount = 0;
  int springCount = 0;
  int dashpotCount = 0;
  int connectionList = 0;  // flag
  int upperResponse = 0;   // 1: responses are those of the upper slab
  int omitLower = 0;       // flag: the lower slab's element matrices are left out
  int omitUpper = 0;       // flag: the upper slab and its springs are left out
};

// One slab's material, converted to the gravitational metre system.
struct SlabMaterial {
  real modulus = 0.0_r;      // kg/m²
  real poisson = 0.0_r;
  real density = 0.0_r;      // mass density, kg·s²/m⁴
  real thickness = 0.0_r;    // m
  real densityRead = 0.0_r;  // t/m³ as read, for the report
};

// Damping constants: mass and stiffness proportional parts of each slab, and the factor of
// the springs between the slabs.
struct Damping {
  real alphaLower = 0.0_r;
  real betaLower = 0.0_r;
  real alphaUpper = 0.0_r;
  real betaUpper = 0.0_r;
  real springFactor = 0.0_r;
};

// Layers and sections are the plate core's (thicknesses in m, moduli in kg/m²).
using Layer = platecore::Layer;
using Section = platecore::Section;

// A beam along a grid line, its section summed over its rectangles.
struct Beam {
  int first = 0;
  int segments = 0;
  int last = 0;
  int slab = 0;  // 1: upper slab, other values: lower slab
  real modulus = 0.0_r;
  real density = 0.0_r;
  real gj = 0.0_r;
  platecore::BeamSection section{};
  int step() const { return (last - first) / segments; }
  // End nodes of segment m = 1..segments.
  int segmentStart(int m) const { return first + (m - 1) * step(); }
  int segmentEnd(int m) const { return first + m * step(); }
  bool upper() const { return slab == 1; }
};

// A rectangle of a beam's section: width, height and offset in m.
struct BeamRectangle {
  real width = 0.0_r;
  real height = 0.0_r;
  real offset = 0.0_r;
};

// Adds one rectangle to the section sums of a beam; slabThickness is that of the beam's slab.
void addBeamRectangle(Beam& beam, real slabThickness, const BeamRectangle& r);

struct PointSpring {
  int node = 0;  // lower node
  real stiffness = 0.0_r;
};

struct Connection {
  int node = 0;  // lower node
  int inPlaneCode = 0;
  int bendingCode = 0;
};

// A point-mass, point-spring or dashpot record: one value at the w of each named node.
struct PointRecord {
  real value = 0.0_r;  // mass (weight / g), stiffness or damping coefficient
  int slab = 0;        // 1: upper slab
  std::vector<int> nodes;
};

// A rectangle of lower-slab nodes: first node and divisions.
struct Rectangle {
  int first = 1;
  int rx = 0;
  int ry = 0;
};

// The combined numbering of the nodes of both slabs: each lower node takes the next number
// and is followed at once by its upper node when it carries one.
struct CombinedNumbering {
  std::vector<int> lower;  // per lower node: its combined number
  std::vector<int> upper;  // per lower node: the combined number of its upper node, or 0
  int nodes = 0;           // combined nodes
  int degrees() const { return 5 * nodes; }
};

CombinedNumbering numberCombinedNodes(const std::vector<char>& carriesUpper);

// Degree of component c (1..5: u, v, w, θ1, θ2) of combined node k.
inline int degreeOf(int node, int component) { return 5 * node - 5 + component; }
inline constexpr int kW = 3;

// Restraint codes per combined node.
struct RestraintCodes {
  std::vector<int> inPlane;
  std::vector<int> bending;
  explicit RestraintCodes(int nodes = 0) : inPlane(static_cast<std::size_t>(nodes), 0),
                                           bending(static_cast<std::size_t>(nodes), 0) {}
};

// 0/1 mark per degree from the codes of every combined node.
std::vector<int> decodeRestraints(const RestraintCodes& codes);

// The codes after each connection entry has set the codes of the upper node above its lower
// node to the entry's codes.
RestraintCodes connectedCodes(RestraintCodes codes, const std::vector<Connection>& connections,
                              const CombinedNumbering& numbering);

// The solved and reported equation lists and the slave map.
struct EquationLists {
  std::vector<int> solved;            // degree of solved equation k
  std::vector<int> reported;          // degree of reported equation k
  std::vector<int> slave;             // per reported equation: its solved equation, or 0
  std::vector<int> reportedOfDegree;  // per degree: its reported equation, or 0
  std::vector<int> solvedOfDegree;    // per degree: its solved equation, or 0
};

EquationLists equationLists(const std::vector<int>& physical, const std::vector<int>& solvedSet);

// Nodal area of every lower node: Σ dx·dy/4 over the elements that have it as a corner.
std::vector<real> nodalAreas(const platecore::PlateGrid& grid);

// Region nodes in work-file order (Y fastest): lower node numbers.
std::vector<int> regionNodes(const Rectangle& region, int ny);

// The equation maps of the responses: reported equation of the w of each node, 0 for none.
struct ResponseMaps {
  std::vector<int> node;              // per lower node
  std::vector<int> point;             // per output point
  std::vector<int> region;            // per region node
  std::vector<int> regionLowerNodes;  // lower node of each region node
};

ResponseMaps responseMaps(const CombinedNumbering& numbering, const EquationLists& lists,
                          bool upperResponse, const std::vector<int>& pointNodes,
                          const Rectangle& region, int ny);

// Everything the global matrices and the integration need.
struct TwoSlabModel {
  Control control;
  platecore::PlateGrid grid;
  real xLength = 0.0_r;  // m, as read (echoed)
  real yLength = 0.0_r;
  std::vector<Section> sections;  // per element
  SlabMaterial lower;
  SlabMaterial upperMaterial;
  Damping damping;
  bool hasUpper = false;
  Rectangle upperRectangle;              // first corner and upper divisions
  int pointSpringFlag = 0;
  std::vector<char> covered;             // per element
  std::vector<real> coverStiffness;     // spring stiffness per area k_a, per element
  std::vector<char> carriesUpper;        // per lower node
  std::vector<PointSpring> pointSprings;
  std::vector<Connection> connections;
  std::vector<Beam> beams;
  std::vector<PointRecord> masses, springs, dashpots;
  CombinedNumbering numbering;
  int bandWidth = 0;
  RestraintCodes codes;                  // of the boundary records
  std::vector<int> physical;             // restraint marks per degree
  std::vector<int> solvedSet;
  EquationLists equations;
  Rectangle region;
  ResponseMaps maps;
  std::vector<real> nodalArea;

  int lowerNodes() const { return grid.nodes(); }
  int elements() const { return grid.elements(); }
  // The w degree of a lower node, or of its upper node (0 when it carries none).
  int wDegree(int lowerNode, bool upperSlabSide) const;
};

// Band width of the global matrices: 5·NY + 15, or 10·NY + 30 with an upper slab.
inline int bandWidthFor(int ny, bool upperSlab) { return upperSlab ? 10 * ny + 30 : 5 * ny + 15; }

// Restraint sets, equation lists and response maps, once the codes are known.
void settleEquations(TwoSlabModel& model, const std::vector<int>& pointNodes);

}  // namespace platetrans::inline FLOOR_REAL_SPACE
