// The slab model of platemodes as its deck gives it, in the units of the computation (m, s,
// kgf; moduli in kg/m², mass densities in kg·s²/m⁴), and the steps that read it from
// eigen-d.txt.  Each reading step checks every count and number of its records against the
// capacities before anything is sized or indexed by it.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "platecore.hpp"
#include "real.hpp"
#include "records.hpp"

namespace platemodes::inline FLOOR_REAL_SPACE {

// Layers and sections are the plate core's (thicknesses in m, moduli in kg/m²).
using Layer = platecore::Layer;
using Section = platecore::Section;

// A rib along a grid line, first node to last node in equal segments, with the rigidities of
// its section accumulated over its rectangular parts (about the plate's reference face).
struct Beam {
  int first = 0;
  int segments = 0;
  int last = 0;
  real modulus = 0.0_r;
  real density = 0.0_r;
  real gj = 0.0_r;
  platecore::BeamSection section{};
};

// A point mass or point spring on the transverse displacement of a node.
struct PointEntry {
  int node = 0;
  real value = 0.0_r;
};

struct SlabModel {
  std::array<records::Text<5>, 12> title;

  // Plate material of record 2.
  real modulus = 0.0_r;      // kg/m²
  real poisson = 0.0_r;
  real density = 0.0_r;      // mass density
  real thicknessMm = 0.0_r;  // as read

  int vectors = 0;  // q, the number of iteration vectors
  int vectorsLine = 0;  // the deck line that gave q
  int sectionMode = 1;
  int spacingMode = 0;
  int beamCount = 0;
  int massRecords = 0;
  int springRecords = 0;

  real xLength = 0.0_r;  // m
  real yLength = 0.0_r;
  real tol = 0.001_r;
  int freqListFlag = 0;

  platecore::PlateGrid grid;
  int bandWidth = 0;  // 5·NY + 15

  bool removalGiven = false;        // the removal count was not 9999
  std::vector<char> removed;        // per element, index e - 1: 1 when named for removal
  std::vector<int> fixedNodes;      // as listed

  std::vector<Section> sections;    // per element, index e - 1
  std::vector<Beam> beams;
  std::vector<PointEntry> masses;   // in the order read (mass = weight / g)
  std::vector<PointEntry> springs;

  std::vector<int> inPlaneCode;     // per node, index n - 1
  std::vector<int> bendingCode;

  int elements() const { return grid.elements(); }
  int nodes() const { return grid.nodes(); }
  int degrees() const { return 5 * grid.nodes(); }
};

// The reading steps, in the order of a run.
void readPlateRecords(records::InputFile& deck, SlabModel& model);  // records 1, 2, 3
void readSpacing(records::InputFile& deck, SlabModel& model);       // records 4..7, the grid
void readRemoval(records::InputFile& deck, SlabModel& model);       // records 8, 9, 10
void readSections(records::InputFile& deck, SlabModel& model);      // plate section, 11..14
void readBeams(records::InputFile& deck, SlabModel& model);         // records 15, 16
void fixRemovalNodes(SlabModel& model);                             // codes 0, fixed nodes
void readBoundaries(records::InputFile& deck, SlabModel& model);    // records 17..20
void readPoints(records::InputFile& deck, SlabModel& model);        // records 21, 22

// The blocks of eigen-d.txt, in the order they are read.
enum class DeckBlock { plate, spacing, removal, sections, beams, boundaries, points };

// Reads the whole deck, the reading steps above one after another in the order of a run (the
// codes of the fixed nodes are set after the beams), into `model`.  afterBlock, when given,
// hears each block as soon as it is read: the run writes its input list after the beams, the
// check lists every block.  Faults throw records::RunError.
void readSlabDeck(records::InputFile& deck, SlabModel& model, const std::function<void(DeckBlock)>& afterBlock = {});

// The free degrees (1..5·NN) in increasing order, from the restraint codes of every node.
std::vector<int> freeDegrees(const SlabModel& model);

}  // namespace platemodes::inline FLOOR_REAL_SPACE
