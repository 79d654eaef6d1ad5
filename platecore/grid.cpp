// The plate grid: element sides, node coordinates, node sets of the boundary records and the
// restraint flags of the boundary codes.
#include <stdexcept>
#include <string>

#include "platecore.hpp"

namespace platecore {

namespace {

void checkDivisions(int nx, int ny) {
  if (nx < 1 || ny < 1) {
    throw std::invalid_argument("plate grid needs at least one element each way, got " +
                                std::to_string(nx) + " by " + std::to_string(ny));
  }
}

// Node coordinates from the element sides: grid line i along X lies at the sum of the widths
// of columns 1 .. i - 1, row j along Y at the sum of the heights of the elements 1 .. j - 1 of
// column 1.
void formCoordinates(PlateGrid& g) {
  std::vector<float> xi(static_cast<std::size_t>(g.nx) + 1);
  std::vector<float> yj(static_cast<std::size_t>(g.ny) + 1);
  xi[0] = 0.0f;
  for (int i = 1; i <= g.nx; ++i) {
    const int firstOfColumn = (i - 1) * g.ny + 1;
    xi[i] = xi[i - 1] + g.dx[firstOfColumn - 1];
  }
  yj[0] = 0.0f;
  for (int j = 1; j <= g.ny; ++j) yj[j] = yj[j - 1] + g.dy[j - 1];

  g.x.assign(static_cast<std::size_t>(g.nodes()), 0.0f);
  g.y.assign(static_cast<std::size_t>(g.nodes()), 0.0f);
  for (int i = 1; i <= g.nx + 1; ++i) {
    for (int j = 1; j <= g.ny + 1; ++j) {
      const int n = (i - 1) * (g.ny + 1) + j;
      g.x[n - 1] = xi[i - 1];
      g.y[n - 1] = yj[j - 1];
    }
  }
}

}  // namespace

int PlateGrid::corner(int e, int c) const {
  const int n1 = e + (column(e) - 1);
  switch (c) {
    case 1: return n1;
    case 2: return n1 + 1;
    case 3: return n1 + ny + 1;
    case 4: return n1 + ny + 2;
    default: throw std::invalid_argument("element corner must be 1 to 4, got " + std::to_string(c));
  }
}

PlateGrid uniformGrid(int nx, int ny, float xLength, float yLength) {
  checkDivisions(nx, ny);
  PlateGrid g;
  g.nx = nx;
  g.ny = ny;
  const float side = xLength / static_cast<float>(nx);
  const float height = yLength / static_cast<float>(ny);
  g.dx.assign(static_cast<std::size_t>(g.elements()), side);
  g.dy.assign(static_cast<std::size_t>(g.elements()), height);
  formCoordinates(g);
  return g;
}

PlateGrid groupedGrid(int nx, int ny, std::span<const int> columnCounts,
                      std::span<const float> columnWidths, std::span<const int> rowCounts,
                      std::span<const float> rowHeights) {
  checkDivisions(nx, ny);
  if (columnCounts.size() != columnWidths.size() || rowCounts.size() != rowHeights.size()) {
    throw std::invalid_argument("spacing groups need one width or height per count");
  }
  PlateGrid g;
  g.nx = nx;
  g.ny = ny;
  g.dx.assign(static_cast<std::size_t>(g.elements()), 0.0f);
  g.dy.assign(static_cast<std::size_t>(g.elements()), 0.0f);

  // Columns: each group's count of whole columns, every element of a column the same width.
  int column = 1;
  for (std::size_t grp = 0; grp < columnCounts.size(); ++grp) {
    for (int c = 0; c < columnCounts[grp]; ++c) {
      if (column > nx) throw std::invalid_argument("spacing groups give more than " + std::to_string(nx) + " columns");
      for (int j = 1; j <= ny; ++j) g.dx[static_cast<std::size_t>((column - 1) * ny + j - 1)] = columnWidths[grp];
      ++column;
    }
  }
  // Rows: each group's count of rows, the element of the row in every column the same height.
  int row = 1;
  for (std::size_t grp = 0; grp < rowCounts.size(); ++grp) {
    for (int c = 0; c < rowCounts[grp]; ++c) {
      if (row > ny) throw std::invalid_argument("spacing groups give more than " + std::to_string(ny) + " rows");
      for (int i = 1; i <= nx; ++i) g.dy[static_cast<std::size_t>((i - 1) * ny + row - 1)] = rowHeights[grp];
      ++row;
    }
  }
  if (column != nx + 1 || row != ny + 1) {
    throw std::invalid_argument("spacing groups cover " + std::to_string(column - 1) + " columns and " +
                                std::to_string(row - 1) + " rows of a " + std::to_string(nx) +
                                " by " + std::to_string(ny) + " grid");
  }
  formCoordinates(g);
  return g;
}

std::vector<int> rangeItems(int first, int steps, int last) {
  std::vector<int> items;
  if (steps < 0) return items;
  if (steps == 0) {
    items.push_back(first);
    return items;
  }
  const int step = (last - first) / steps;  // C++ division truncates toward zero
  items.reserve(static_cast<std::size_t>(steps) + 1);
  for (int k = 0; k <= steps; ++k) items.push_back(first + k * step);
  return items;
}

std::array<int, 5> restraintFlags(int inPlaneCode, int bendingCode) {
  std::array<int, 5> f{0, 0, 0, 0, 0};
  // In-plane code: tens digit u, units digit v; any value but 0, 1 and 10 holds both.
  switch (inPlaneCode) {
    case 0: break;
    case 1: f[1] = 1; break;
    case 10: f[0] = 1; break;
    default: f[0] = f[1] = 1; break;
  }
  // Bending code: hundreds digit w, tens θ1, units θ2; values other than the seven
  // combinations of 0 and 1 hold all three.
  switch (bendingCode) {
    case 0: break;
    case 1: f[4] = 1; break;
    case 10: f[3] = 1; break;
    case 11: f[3] = f[4] = 1; break;
    case 100: f[2] = 1; break;
    case 101: f[2] = f[4] = 1; break;
    case 110: f[2] = f[3] = 1; break;
    default: f[2] = f[3] = f[4] = 1; break;
  }
  return f;
}

}  // namespace platecore
