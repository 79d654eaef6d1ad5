// The global stiffness K, mass M and damping D of the two-slab plate, built element by
// element from 40 by 40 blocks (the four lower corners, then the four upper corners of a
// covered element), and condensed to the solved equations.
#pragma once

#include "real.hpp"

#include <array>
#include <optional>
#include <vector>

#include "model.hpp"
#include "platecore.hpp"

namespace platetrans::inline FLOOR_REAL_SPACE {

inline constexpr int kBlockSize = 40;

// One element's stiffness, mass and damping blocks, row-major, (row - 1)·40 + (column - 1).
// Rows and columns 1..20 belong to the four lower corners, 21..40 to the four upper ones;
// corner i takes 5(i - 1) + 1 .. 5(i - 1) + 5 for u, v, w, θ1, θ2.
using Block = std::array<real, kBlockSize * kBlockSize>;
inline real& entry(Block& a, int row, int column) {
  return a[static_cast<std::size_t>((row - 1) * kBlockSize + (column - 1))];
}
inline real entry(const Block& a, int row, int column) {
  return a[static_cast<std::size_t>((row - 1) * kBlockSize + (column - 1))];
}

struct ElementBlock {
  Block k{}, m{}, d{};
  void clear() {
    k.fill(0.0_r);
    m.fill(0.0_r);
    d.fill(0.0_r);
  }
};

// Forms the blocks element after element, in order: it keeps which point springs and beam
// segments are used up, and the element matrices last formed for reuse.
class BlockBuilder {
 public:
  explicit BlockBuilder(const TwoSlabModel& model);
  void form(int element, ElementBlock& block);
  // Beam segments that no element took (they name no element edge); empty when all were added.
  std::vector<std::array<int, 2>> unusedSegments() const;  // (beam, segment), from 1

 private:
  void addLowerSlab(int e, ElementBlock& block);
  void addUpperSlab(int e, ElementBlock& block);
  void addBeams(int e, ElementBlock& block);
  void addConnections(int e, ElementBlock& block);

  const TwoSlabModel& model_;
  std::vector<char> springUsed_;
  std::vector<std::vector<char>> segmentUsed_;
  // The element matrices last formed, with their inputs.
  struct Formed {
    bool valid = false;
    real dx = 0.0_r, dy = 0.0_r;
    Section section;
    platecore::Matrix20 k{}, m{};
  } lowerFormed_, upperFormed_;
};

// The element's combined nodes: lower(corner 1..4), then upper(corner 1..4) when covered.
std::vector<int> elementNodeTable(const TwoSlabModel& model, int element);

// Adds a block over the node table into K, M and D (only pairs whose first degree does not
// fall below the row's, as the band holds the upper triangle).
void addBlock(band::BandMatrix& k, band::BandMatrix& m, band::BandMatrix& d,
              const std::vector<int>& nodes, const ElementBlock& block);

// A beam segment (beam and segment numbered from 1) whose two nodes are not corners of one
// element, or for a beam on the upper slab not corners of one covered element: no element
// takes it.
struct UnplacedSegment {
  int beam = 0;
  int segment = 0;
  bool upperSlab = false;
};

struct GlobalMatrices {
  band::BandMatrix k, m, d;
  std::optional<UnplacedSegment> unplaced;  // set: the first such segment; k, m, d are incomplete
};

// Assembles all elements, the point masses, springs and dashpots, and condenses to the
// solved equations.  A beam segment that no element takes stops the assembly with
// GlobalMatrices::unplaced set.
GlobalMatrices assembleGlobalMatrices(const TwoSlabModel& model);

}  // namespace platetrans::inline FLOOR_REAL_SPACE
