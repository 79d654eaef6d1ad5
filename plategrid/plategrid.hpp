// The plate grid of the suite, one for all four programs: NX by NY rectangular elements with
// their sides and the coordinates of their nodes.
//
// Conventions of the whole module: nodes and elements are numbered from 1, as the domain
// numbers them; tables are stored from index 0 (element e at [e - 1], node n at [n - 1]);
// every real is a 32-bit float.
#pragma once

#include <span>
#include <vector>

namespace plategrid {

// NX by NY rectangular elements numbered along Y first: element e = (i - 1)·NY + j in column
// i = 1..NX and row j = 1..NY; node n = (i - 1)·(NY + 1) + j on grid line i = 1..NX + 1 and
// row j = 1..NY + 1.
struct PlateGrid {
  int nx = 0;
  int ny = 0;
  std::vector<float> dx;  // element sides, index e - 1 (m)
  std::vector<float> dy;
  std::vector<float> x;   // node coordinates, index n - 1 (m), node 1 at the origin
  std::vector<float> y;

  int elements() const { return nx * ny; }
  int nodes() const { return (nx + 1) * (ny + 1); }
  int column(int e) const { return (e - 1) / ny + 1; }
  // Local corner c = 1..4 of element e: (lower x, lower y), (lower x, upper y),
  // (upper x, lower y), (upper x, upper y); increasing node numbers.
  int corner(int e, int c) const;
};

// Uniform spacing: every element X-length / NX by Y-length / NY.  Coordinates are formed too.
PlateGrid uniformGrid(int nx, int ny, float xLength, float yLength);

// Spacing groups: group g gives counts[g] element columns of width widths[g] (already in m),
// rows likewise.  The caller has checked that the counts add up to nx and ny.
PlateGrid groupedGrid(int nx, int ny, std::span<const int> columnCounts,
                      std::span<const float> columnWidths, std::span<const int> rowCounts,
                      std::span<const float> rowHeights);

}  // namespace plategrid
