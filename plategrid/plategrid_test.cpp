/*
 * Checks the numbering, coordinates and refusals of the grids that uniformGrid and groupedGrid
 * build. Each case builds a small grid and compares its tables, read at [n - 1] or [e - 1], with
 * values worked out by hand or summed again. Where the sides are exact in binary, plain equality
 * holds; the graded grid repeats the builder's order of additions to reach the same bits.
 */
#include <gtest/gtest.h>

#include <array>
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
  // Element 3 ends column 1, (3 - 1) / 3 + 1 = 1, and element 4 opens the next, 3 / 3 + 1 = 2.
  EXPECT_EQ(g.column(3), 1);
  EXPECT_EQ(g.column(4), 2);
  // Element 4: column 2, row 1.
  EXPECT_EQ(g.corner(4, 1), 5);
  EXPECT_EQ(g.corner(4, 2), 6);
  // The upper-x corners lie one grid line of NY + 1 = 4 nodes further on: 5 + 4 = 9.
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
    // The row follows from e = (i - 1)·NY + j: element 8 is in column 3, so j = 8 - 6 = 2.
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
  // These counts cover 2 of 3 columns, which shows only in the totals compared after both spreads.
  const std::vector<int> tooFew{1, 1};
  EXPECT_THROW(groupedGrid(3, 3, tooFew, cw, rc, rh), std::invalid_argument);
  // Here 2 + 2 rows overrun NY = 3, so spreadGroups throws at the fourth row.
  const std::vector<int> tooMany{2, 2};
  EXPECT_THROW(groupedGrid(3, 3, cc, cw, tooMany, rh), std::invalid_argument);
}

// Columns of two widths whose running sums are not exact in binary: the coordinates are the
// running sums of the first elements' widths and the centres the means of the four corners,
// bit for bit.
TEST(PlateGrid, CoordinatesAndCentresOfAGradedGrid) {
  const std::vector<int> cc{3, 5}, rc{2};
  const std::vector<float> cw{0.4f, 0.56f}, rh{0.5f};
  const PlateGrid g = groupedGrid(8, 2, cc, cw, rc, rh);
  float line = 0.0f;
  const double columns[] = {0.0, 0.4, 0.8, 1.2, 1.76, 2.32, 2.88, 3.44, 4.0};
  for (int i = 1; i <= 9; ++i) {
    if (i > 1) line = line + (i <= 4 ? 0.4f : 0.56f);
    for (int j = 1; j <= 3; ++j) {
      const int n = (i - 1) * 3 + j;
      EXPECT_EQ(g.x[n - 1], line) << "node " << n;
      EXPECT_NEAR(g.x[n - 1], columns[i - 1], 1.0e-6) << "node " << n;
      EXPECT_EQ(g.y[n - 1], 0.5f * static_cast<float>(j - 1));
    }
  }
  // Element 8 = column 4, row 2: corners 11, 12, 14, 15, centre (1.48, 0.75).
  EXPECT_EQ(g.element(4, 2), 8);
  EXPECT_EQ(g.corners(8), (std::array<int, 4>{11, 12, 14, 15}));
  for (int e = 1; e <= g.elements(); ++e) {
    const std::array<int, 4> k = g.corners(e);
    EXPECT_EQ(g.xe[e - 1], (g.x[k[0] - 1] + g.x[k[1] - 1] + g.x[k[2] - 1] + g.x[k[3] - 1]) / 4.0f) << e;
    EXPECT_EQ(g.ye[e - 1], (g.y[k[0] - 1] + g.y[k[1] - 1] + g.y[k[2] - 1] + g.y[k[3] - 1]) / 4.0f) << e;
  }
  EXPECT_NEAR(g.xe[7], 1.48, 1.0e-6);
  EXPECT_NEAR(g.ye[7], 0.75, 1.0e-7);
  EXPECT_EQ(g.dx[7], 0.56f);
}
