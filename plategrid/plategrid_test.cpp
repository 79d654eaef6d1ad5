#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "plategrid.hpp"

using namespace plategrid;

TEST(PlateGrid, SingleElementCornersAndCoordinates) {
  const PlateGrid g = uniformGrid(1, 1, 2.0f, 3.0f);
  EXPECT_EQ(g.elements(), 1);
  EXPECT_EQ(g.nodes(), 4);
  for (int c = 1; c <= 4; ++c) EXPECT_EQ(g.corner(1, c), c);
  const std::vector<float> x{0.0f, 0.0f, 2.0f, 2.0f}, y{0.0f, 3.0f, 0.0f, 3.0f};
  EXPECT_EQ(g.x, x);
  EXPECT_EQ(g.y, y);
}

TEST(PlateGrid, NumberingAlongYFirst) {
  const PlateGrid g = uniformGrid(2, 3, 4.0f, 1.5f);
  EXPECT_EQ(g.elements(), 6);
  EXPECT_EQ(g.nodes(), 12);
  EXPECT_EQ(g.column(3), 1);
  EXPECT_EQ(g.column(4), 2);
  // Element 4: column 2, row 1.
  EXPECT_EQ(g.corner(4, 1), 5);
  EXPECT_EQ(g.corner(4, 2), 6);
  EXPECT_EQ(g.corner(4, 3), 9);
  EXPECT_EQ(g.corner(4, 4), 10);
  // Node 12: grid line 3, row 4, the far corner.
  EXPECT_EQ(g.x[11], 4.0f);
  EXPECT_EQ(g.y[11], 1.5f);
  EXPECT_EQ(g.x[4], 2.0f);  // node 5 starts grid line 2
  EXPECT_EQ(g.y[4], 0.0f);
  EXPECT_EQ(g.dx[5], 2.0f);
  EXPECT_EQ(g.dy[5], 0.5f);
  EXPECT_THROW(g.corner(1, 5), std::invalid_argument);
}

TEST(PlateGrid, SpacingGroupsSetColumnsAndRows) {
  const std::vector<int> cc{1, 2};
  const std::vector<float> cw{0.5f, 1.0f};
  const std::vector<int> rc{2, 1};
  const std::vector<float> rh{0.25f, 2.0f};
  const PlateGrid g = groupedGrid(3, 3, cc, cw, rc, rh);
  // Columns: 0.5, 1, 1; rows: 0.25, 0.25, 2 in every column.
  for (int e = 1; e <= 9; ++e) {
    const int i = g.column(e), j = e - (i - 1) * 3;
    EXPECT_EQ(g.dx[e - 1], i == 1 ? 0.5f : 1.0f) << e;
    EXPECT_EQ(g.dy[e - 1], j == 3 ? 2.0f : 0.25f) << e;
  }
  // Grid lines at 0, 0.5, 1.5, 2.5; rows at 0, 0.25, 0.5, 2.5.
  const std::vector<float> xs{0.0f, 0.5f, 1.5f, 2.5f}, ys{0.0f, 0.25f, 0.5f, 2.5f};
  for (int i = 1; i <= 4; ++i) {
    for (int j = 1; j <= 4; ++j) {
      const int n = (i - 1) * 4 + j;
      EXPECT_EQ(g.x[n - 1], xs[i - 1]);
      EXPECT_EQ(g.y[n - 1], ys[j - 1]);
    }
  }
  const std::vector<int> tooFew{1, 1};
  EXPECT_THROW(groupedGrid(3, 3, tooFew, cw, rc, rh), std::invalid_argument);
  const std::vector<int> tooMany{2, 2};
  EXPECT_THROW(groupedGrid(3, 3, cc, cw, tooMany, rh), std::invalid_argument);
}
