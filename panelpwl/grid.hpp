// The plate grid of the radiated power program: NX by NY rectangular elements, numbered
// along y first.  Element e (1..NX·NY) in grid column ix and row iy is e = (ix−1)·NY + iy;
// node n in node column ix and node row iy is n = (ix−1)·(NY+1) + iy, the order of the
// values on every record of the work file.  Tables are stored from index 0: element e at
// [e−1], node n at [n−1].
#pragma once

#include <vector>

namespace panelpwl {

struct PlateGrid {
  int nx = 0;  // elements along x
  int ny = 0;  // elements along y
  std::vector<float> dx, dy;  // element width along x and height along y (m), by element
  std::vector<float> xe, ye;  // element centre (m) relative to the corner of node 1
  std::vector<float> xn, yn;  // node coordinates (m)

  int elementCount() const { return nx * ny; }
  int nodeCount() const { return (nx + 1) * (ny + 1); }
  // The four corner nodes of element e (all numbers from 1): lower-x lower-y corner nA, then
  // nA + 1 (next in y), nA + NY + 1 (next in x) and nA + NY + 2 (next in x and y).
  int cornerA(int e) const { return e + (e - 1) / ny; }
};

// One group of a graded grid: count columns (or rows) of the same width (or height).
struct GridGroup {
  int count = 0;
  float length = 0.0f;
};

// Every element gets DX = PLX/NX and DY = PLY/NY.
PlateGrid uniformGrid(int nx, int ny, float plx, float ply);

// Widths by column groups and heights by row groups, in group order; the counts add up to
// NX and NY (the deck reader has checked that).
PlateGrid gradedGrid(int nx, int ny, const std::vector<GridGroup>& columns,
                     const std::vector<GridGroup>& rows);

}  // namespace panelpwl
