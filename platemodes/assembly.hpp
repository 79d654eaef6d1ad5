// The global stiffness and mass of the slab: element blocks of the plate, point masses and
// springs, and the ribs, added in band storage and condensed to the free degrees.
#pragma once

#include <exception>
#include <span>

#include "model.hpp"
#include "platecore.hpp"
#include "real.hpp"
#include "team.hpp"

namespace platemodes::inline FLOOR_REAL_SPACE {

struct GlobalMatrices {
  band::BandMatrix stiffness;
  band::BandMatrix mass;
};

// Assembles K and M over all 5·NN degrees with band width 5·NY + 15, then condenses both to
// the free degrees (increasing).
GlobalMatrices assembleAndCondense(const SlabModel& model, std::span<const int> freeDegrees);

// Runs first() and second() side by side on two threads of the suite's team, for the same
// work on the two matrices; an exception thrown by either is thrown again here once both are
// over (the team's chunks themselves must not throw).
template <class First, class Second>
void sideBySide(const First& first, const Second& second) {
  std::exception_ptr failed[2];
  team::shareChunks(2, 2, [&](int c) {
    try {
      if (c == 0) first();
      else second();
    } catch (...) {
      failed[c] = std::current_exception();
    }
  });
  for (const std::exception_ptr& e : failed)
    if (e) std::rethrow_exception(e);
}

}  // namespace platemodes::inline FLOOR_REAL_SPACE
