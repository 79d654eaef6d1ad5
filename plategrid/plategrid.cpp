// The plate grid: element sides, node coordinates and element centres.
#include "plategrid.hpp"

#include <stdexcept>
#include <string>

namespace plategrid::inline FLOOR_REAL_SPACE {

namespace {

void checkDivisions(int nx, int ny) {
  if (nx < 1 || ny < 1) {
    throw std::invalid_argument("plate grid needs at least one element each way, got " +
                                std::to_string(nx) + " by " + std::to_string(ny));
  }
}

// Node coordinates and element centres from the element sides, as the header states them.
void formCoordinates(PlateGrid& g) {
  std::vector<real> xi(static_cast<std::size_t>(g.nx) + 1);
  std::vector<real> yj(static_cast<std::size_t>(g.ny) + 1);
  xi[0] = 0.0_r;
  for (int i = 1; i <= g.nx; ++i) xi[i] = xi[i - 1] + g.dx[static_cast<std::size_t>(g.element(i, 1) - 1)];
  yj[0] = 0.0_r;
  for (int j = 1; j <= g.ny; ++j) yj[j] = yj[j - 1] + g.dy[j - 1];

  g.x.assign(static_cast<std::size_t>(g.nodes()), 0.0_r);
  g.y.assign(static_cast<std::size_t>(g.nodes()), 0.0_r);
  for (int i = 1; i <= g.nx + 1; ++i) {
    for (int j = 1; j <= g.ny + 1; ++j) {
      const int n = (i - 1) * (g.ny + 1) + j;
      g.x[n - 1] = xi[i - 1];
      g.y[n - 1] = yj[j - 1];
    }
  }

  g.xe.assign(static_cast<std::size_t>(g.elements()), 0.0_r);
  g.ye.assign(static_cast<std::size_t>(g.elements()), 0.0_r);
  auto at = [](const std::vector<real>& v, int n) { return v[static_cast<std::size_t>(n - 1)]; };
  for (int e = 1; e <= g.elements(); ++e) {
    const std::array<int, 4> k = g.corners(e);
    g.xe[e - 1] = (at(g.x, k[0]) + at(g.x, k[1]) + at(g.x, k[2]) + at(g.x, k[3])) / 4.0_r;
    g.ye[e - 1] = (at(g.y, k[0]) + at(g.y, k[1]) + at(g.y, k[2]) + at(g.y, k[3])) / 4.0_r;
  }
}

// Gives the lines 1, 2, … of a direction their sizes group by group: set(k, size) for each of
// the counts[g] lines of group g in turn, at most `lines` in all.  Returns the lines given.
template <class Set>
int spreadGroups(std::span<const int> counts, std::span<const real> sizes, int lines, const char* what,
                 const Set& set) {
  int line = 0;
  for (std::size_t group = 0; group < counts.size(); ++group) {
    for (int c = 0; c < counts[group]; ++c) {
      if (++line > lines) throw std::invalid_argument("spacing groups give more than " + std::to_string(lines) + " " + what);
      set(line, sizes[group]);
    }
  }
  return line;
}

}  // namespace

int PlateGrid::corner(int e, int c) const {
  if (c < 1 || c > 4) throw std::invalid_argument("element corner must be 1 to 4, got " + std::to_string(c));
  return corners(e)[static_cast<std::size_t>(c - 1)];
}

PlateGrid uniformGrid(int nx, int ny, real xLength, real yLength) {
  checkDivisions(nx, ny);
  PlateGrid g;
  g.nx = nx;
  g.ny = ny;
  const real side = xLength / static_cast<real>(nx);
  const real height = yLength / static_cast<real>(ny);
  g.dx.assign(static_cast<std::size_t>(g.elements()), side);
  g.dy.assign(static_cast<std::size_t>(g.elements()), height);
  formCoordinates(g);
  return g;
}

PlateGrid groupedGrid(int nx, int ny, std::span<const int> columnCounts,
                      std::span<const real> columnWidths, std::span<const int> rowCounts,
                      std::span<const real> rowHeights) {
  checkDivisions(nx, ny);
  if (columnCounts.size() != columnWidths.size() || rowCounts.size() != rowHeights.size()) {
    throw std::invalid_argument("spacing groups need one width or height per count");
  }
  PlateGrid g;
  g.nx = nx;
  g.ny = ny;
  g.dx.assign(static_cast<std::size_t>(g.elements()), 0.0_r);
  g.dy.assign(static_cast<std::size_t>(g.elements()), 0.0_r);

  // Columns: each group's count of whole columns, every element of a column the same width;
  // rows: each group's count of rows, the element of the row in every column the same height.
  const int columns = spreadGroups(columnCounts, columnWidths, nx, "columns", [&g](int i, real width) {
    for (int j = 1; j <= g.ny; ++j) g.dx[static_cast<std::size_t>(g.element(i, j) - 1)] = width;
  });
  const int rows = spreadGroups(rowCounts, rowHeights, ny, "rows", [&g](int j, real height) {
    for (int i = 1; i <= g.nx; ++i) g.dy[static_cast<std::size_t>(g.element(i, j) - 1)] = height;
  });
  if (columns != nx || rows != ny) {
    throw std::invalid_argument("spacing groups cover " + std::to_string(columns) + " columns and " +
                                std::to_string(rows) + " rows of a " + std::to_string(nx) +
                                " by " + std::to_string(ny) + " grid");
  }
  formCoordinates(g);
  return g;
}

}  // namespace plategrid::inline FLOOR_REAL_SPACE
