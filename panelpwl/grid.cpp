#include "grid.hpp"

#include <cstddef>

namespace panelpwl {

namespace {

std::size_t at(int number) { return static_cast<std::size_t>(number - 1); }

PlateGrid sizedGrid(int nx, int ny) {
  PlateGrid grid;
  grid.nx = nx;
  grid.ny = ny;
  const auto elements = static_cast<std::size_t>(grid.elementCount());
  const auto nodes = static_cast<std::size_t>(grid.nodeCount());
  grid.dx.assign(elements, 0.0f);
  grid.dy.assign(elements, 0.0f);
  grid.xe.assign(elements, 0.0f);
  grid.ye.assign(elements, 0.0f);
  grid.xn.assign(nodes, 0.0f);
  grid.yn.assign(nodes, 0.0f);
  return grid;
}

// Node column ix lies at the sum of the widths of the first elements of grid columns
// 1..ix−1, node row iy at the sum of the heights of the elements 1..iy−1 of the first grid
// column; each element centre is the mean of its four corners.
void placeNodesAndCentres(PlateGrid& grid) {
  const int nx = grid.nx;
  const int ny = grid.ny;
  float x = 0.0f;
  for (int ix = 1; ix <= nx + 1; ++ix) {
    if (ix > 1) x += grid.dx[at((ix - 2) * ny + 1)];
    float y = 0.0f;
    for (int iy = 1; iy <= ny + 1; ++iy) {
      if (iy > 1) y += grid.dy[at(iy - 1)];
      const int n = (ix - 1) * (ny + 1) + iy;
      grid.xn[at(n)] = x;
      grid.yn[at(n)] = y;
    }
  }
  for (int e = 1; e <= grid.elementCount(); ++e) {
    const int nA = grid.cornerA(e);
    const int nB = nA + 1;
    const int nC = nA + ny + 1;
    const int nD = nA + ny + 2;
    grid.xe[at(e)] = (grid.xn[at(nA)] + grid.xn[at(nB)] + grid.xn[at(nC)] + grid.xn[at(nD)]) / 4.0f;
    grid.ye[at(e)] = (grid.yn[at(nA)] + grid.yn[at(nB)] + grid.yn[at(nC)] + grid.yn[at(nD)]) / 4.0f;
  }
}

}  // namespace

PlateGrid uniformGrid(int nx, int ny, float plx, float ply) {
  PlateGrid grid = sizedGrid(nx, ny);
  const float width = plx / static_cast<float>(nx);
  const float height = ply / static_cast<float>(ny);
  grid.dx.assign(grid.dx.size(), width);
  grid.dy.assign(grid.dy.size(), height);
  placeNodesAndCentres(grid);
  return grid;
}

PlateGrid gradedGrid(int nx, int ny, const std::vector<GridGroup>& columns,
                     const std::vector<GridGroup>& rows) {
  PlateGrid grid = sizedGrid(nx, ny);
  int ix = 1;
  for (const GridGroup& group : columns) {
    for (int c = 0; c < group.count; ++c, ++ix) {
      for (int iy = 1; iy <= ny; ++iy) grid.dx[at((ix - 1) * ny + iy)] = group.length;
    }
  }
  int iy = 1;
  for (const GridGroup& group : rows) {
    for (int c = 0; c < group.count; ++c, ++iy) {
      for (int column = 1; column <= nx; ++column) grid.dy[at((column - 1) * ny + iy)] = group.length;
    }
  }
  placeNodesAndCentres(grid);
  return grid;
}

}  // namespace panelpwl
