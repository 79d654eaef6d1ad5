// Plates and spectra for the tests of the radiation model, in the real of the build the test
// links.
#pragma once

#include "real.hpp"

#include <cstddef>
#include <vector>

#include "plategrid.hpp"
#include "spectra.hpp"

namespace panelpwl::inline FLOOR_REAL_SPACE {

// A graded grid from the (count, size) groups of its columns and of its rows.
struct Group { int count; real size; };
inline PlateGrid gradedGrid(int nx, int ny, const std::vector<Group>& columns, const std::vector<Group>& rows) {
  std::vector<int> columnCounts, rowCounts;
  std::vector<real> widths, heights;
  for (const Group& g : columns) columnCounts.push_back(g.count), widths.push_back(g.size);
  for (const Group& g : rows) rowCounts.push_back(g.count), heights.push_back(g.size);
  return plategrid::groupedGrid(nx, ny, columnCounts, widths, rowCounts, heights);
}

// Spectra of the given line count with the same value for every line of every element.
inline ElementSpectra constantSpectra(int elements, int lines, const std::vector<Complex>& byElement) {
  ElementSpectra s;
  s.elementCount = elements;
  s.lineCount = lines;
  for (int j = 0; j < lines; ++j) s.values.insert(s.values.end(), byElement.begin(), byElement.end());
  s.q.assign(static_cast<std::size_t>(lines), 0.0_r);
  return s;
}

}  // namespace panelpwl::inline FLOOR_REAL_SPACE
