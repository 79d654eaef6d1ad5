// The global stiffness and mass of the slab: element blocks of the plate, point masses and
// springs, and the ribs, added in band storage and condensed to the free degrees.
#pragma once

#include <span>

#include "model.hpp"
#include "platecore.hpp"

namespace platemodes {

struct GlobalMatrices {
  platecore::BandMatrix stiffness;
  platecore::BandMatrix mass;
};

// Assembles K and M over all 5·NN degrees with band width 5·NY + 15, then condenses both to
// the free degrees (increasing).
GlobalMatrices assembleAndCondense(const SlabModel& model, std::span<const int> freeDegrees);

}  // namespace platemodes
