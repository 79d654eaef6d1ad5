// The plate grid of the suite, one for all four programs: NX by NY rectangular elements with
// their sides, the coordinates of their nodes and their centres.
//
// Conventions of the whole module: nodes and elements are numbered from 1, as the domain
// numbers them; tables are stored from index 0 (element e at [e - 1], node n at [n - 1]);
// every real is a 32-bit real.
#pragma once

#include "real.hpp"

#include <array>
#include <span>
#include <vector>

namespace plategrid::inline FLOOR_REAL_SPACE {

// NX by NY rectangular elements numbered along Y first: element e = (i - 1)·NY + j in column
// i = 1..NX and row j = 1..NY; node n = (i - 1)·(NY + 1) + j on grid line i = 1..NX + 1 and
// row j = 1..NY + 1.
//
// Coordinates from the element sides, each a running sum from zero in increasing index:
// grid line i lies at x = Σ of the widths of the first elements of columns 1 … i - 1, row j at
// y = Σ of the heights of the elements 1 … j - 1 of column 1; the centre of element e is the
// mean of its corners, (x(a) + x(b) + x(c) + x(d)) / 4 in the order of corners(e), y alike.
struct PlateGrid {
  int nx = 0;
  int ny = 0;
  std::vector<real> dx;  // element sides, index e - 1 (m)
  std::vector<real> dy;
  std::vector<real> x;   // node coordinates, index n - 1 (m), node 1 at the origin
  std::vector<real> y;
  std::vector<real> xe;  // element centres, index e - 1 (m), in the frame of the nodes
  std::vector<real> ye;

  int elements() const { return nx * ny; }
  int nodes() const { return (nx + 1) * (ny + 1); }
  int element(int column, int row) const { return (column - 1) * ny + row; }
  int column(int e) const { return (e - 1) / ny + 1; }
  // The corners of element e in increasing node numbers: (lower x, lower y), (lower x, upper y),
  // (upper x, lower y), (upper x, upper y).
  std::array<int, 4> corners(int e) const {
    const int first = e + (column(e) - 1);
    return {first, first + 1, first + ny + 1, first + ny + 2};
  }
  // Corner c = 1..4 of corners(e); throws std::invalid_argument for another c.
  int corner(int e, int c) const;
};

// Uniform spacing: every element X-length / NX by Y-length / NY.  Coordinates and centres are
// formed too.  Both builders throw std::invalid_argument for a grid without an element.
PlateGrid uniformGrid(int nx, int ny, real xLength, real yLength);

// Spacing groups: group g gives counts[g] element columns of width widths[g] (already in m),
// rows likewise, in group order.  The caller has checked that the counts add up to nx and ny
// (else std::invalid_argument).
PlateGrid groupedGrid(int nx, int ny, std::span<const int> columnCounts,
                      std::span<const real> columnWidths, std::span<const int> rowCounts,
                      std::span<const real> rowHeights);

}  // namespace plategrid::inline FLOOR_REAL_SPACE
