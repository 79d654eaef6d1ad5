/*
 * Tests the two helpers that decode boundary records, one listing the items of a stepped range and
 * the other turning restraint codes into five flags, each through a table of inputs and full
 * expected results.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platecore.hpp"

using namespace platecore;

TEST(BoundaryRecords, RangesUseTruncatedSteps) {
  struct Case { int first, steps, last; std::vector<int> items; };
  // The last item need not be reached: 1 to 8 in 3 steps gives 1 + 3·2 = 7.
  const Case cases[] = {
      {1, 4, 5, {1, 2, 3, 4, 5}},
      {1, 2, 21, {1, 11, 21}},     // along X with NY = 9
      {1, 3, 8, {1, 3, 5, 7}},     // step 7 / 3 = 2
      {7, 0, 99, {7}},
      {7, -1, 9, {}},
      {9, 2, 1, {9, 5, 1}},        // descending
      {5, 2, 0, {5, 3, 1}},        // -5 / 2 truncates to -2
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rangeItems(c.first, c.steps, c.last), c.items) << c.first << " " << c.steps << " " << c.last;
  }
}

TEST(BoundaryRecords, RestraintCodes) {
  struct Case { int inPlane, bending; std::array<int, 5> flags; };
  // Flags run u, v, w, θ1, θ2. The codes 2, -1 and 5 are no listed combination and must hold their
  // whole group.
  const Case cases[] = {
      {0, 0, {0, 0, 0, 0, 0}},   {1, 0, {0, 1, 0, 0, 0}},   {10, 0, {1, 0, 0, 0, 0}},
      {11, 0, {1, 1, 0, 0, 0}},  {2, 0, {1, 1, 0, 0, 0}},   {-1, 0, {1, 1, 0, 0, 0}},
      {0, 1, {0, 0, 0, 0, 1}},   {0, 10, {0, 0, 0, 1, 0}},  {0, 11, {0, 0, 0, 1, 1}},
      {0, 100, {0, 0, 1, 0, 0}}, {0, 101, {0, 0, 1, 0, 1}}, {0, 110, {0, 0, 1, 1, 0}},
      {0, 111, {0, 0, 1, 1, 1}}, {0, 5, {0, 0, 1, 1, 1}},   {11, 111, {1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(restraintFlags(c.inPlane, c.bending), c.flags) << c.inPlane << " " << c.bending;
  }
}
