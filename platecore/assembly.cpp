// Assembly of element blocks into the band matrices of the plate.
#include <stdexcept>
#include <string>

#include "platecore.hpp"

namespace platecore::inline FLOOR_REAL_SPACE {

// Adds the lower triangle of a row-major element block, five unknowns per node, into the upper
// band of the matrix. All checks come before the first addition, so a rejected block leaves the
// matrix unchanged.
void addElementBlock(band::BandMatrix& a, std::span<const int> nodes, std::span<const real> block) {
  const int count = static_cast<int>(nodes.size());
  const int size = 5 * count;
  if (block.size() != static_cast<std::size_t>(size) * static_cast<std::size_t>(size)) {
    throw std::invalid_argument("element block of " + std::to_string(block.size()) +
                                " entries does not match " + std::to_string(count) + " nodes");
  }
  for (int h = 0; h < count; ++h) {
    if (nodes[h] < 1 || 5 * nodes[h] > a.n()) {
      throw std::invalid_argument("element block node " + std::to_string(nodes[h]) +
                                  " lies outside a matrix of order " + std::to_string(a.n()));
    }
    // Increasing nodes keep the target column at or right of the row, so the band index never
    // falls below 1.
    if (h > 0 && nodes[h] <= nodes[h - 1]) {
      throw std::invalid_argument("element block nodes must increase");
    }
  }
  // First and last node give the widest reach: nodes 2 and 5 need 5·3 + 5 = 20 band columns.
  if (count > 0 && 5 * (nodes[count - 1] - nodes[0]) + 5 > a.nb()) {
    throw std::invalid_argument("element block spans " + std::to_string(5 * (nodes[count - 1] - nodes[0]) + 5) +
                                " band columns, more than the band width " + std::to_string(a.nb()));
  }
  for (int h = 1; h <= count; ++h) {
    for (int l = h; l <= count; ++l) {
      for (int p = 1; p <= 5; ++p) {
        const int r = 5 * nodes[h - 1] - 5 + p;
        // Within one node's own block q starts at p, so no symmetric term is added twice.
        for (int q = (l == h ? p : 1); q <= 5; ++q) {
          const int row = 5 * (l - 1) + q, col = 5 * (h - 1) + p;  // on or below the diagonal
          // Nodes {1, 3} with h = 1, l = 2, p = 2, q = 4: row 2, column 14, band index 13, read
          // from block[8·10 + 1].
          a.at(r, 5 * nodes[l - 1] - 5 + q - r + 1) +=
              block[static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(size) + static_cast<std::size_t>(col - 1)];
        }
      }
    }
  }
}

}  // namespace platecore::inline FLOOR_REAL_SPACE
