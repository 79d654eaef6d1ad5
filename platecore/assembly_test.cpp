/*
 * Checks the band assembly against a dense matrix summed separately in double from the same random
 * blocks, then its rejection of blocks that do not fit. Each entry of the upper triangle is
 * compared, including those that no block touches and that must stay 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platecore.hpp"

using band::BandMatrix;
using platecore::addElementBlock;

TEST(Assembly, ElementBlockAddsItsLowerTriangleIntoTheBand) {
  // Two blocks over nodes (1, 3) and (2, 3) of a 3-node matrix; dense reference.
  const int order = 15, nb = 15;
  BandMatrix a(order, nb);
  std::vector<double> dense(order * order, 0.0);
  std::mt19937 rng(4);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  // Nodes 2 and 3 each occur in two lists, so their diagonal blocks show that entries accumulate.
  const std::vector<std::vector<int>> lists = {{1, 3}, {2, 3}, {2}};
  for (const auto& nodes : lists) {
    const int size = 5 * static_cast<int>(nodes.size());
    std::vector<float> block(size * size);
    for (float& v : block) v = d(rng);  // unsymmetric on purpose: only the lower part counts
    addElementBlock(a, nodes, block);
    for (int r = 0; r < size; ++r) {
      for (int c = 0; c <= r; ++c) {
        const int gr = 5 * (nodes[r / 5] - 1) + r % 5, gc = 5 * (nodes[c / 5] - 1) + c % 5;
        // min and max fold the entry into the upper triangle: for nodes {1, 3}, r = 7, c = 1 goes
        // to row 1, column 12, counted from 0.
        dense[std::min(gr, gc) * order + std::max(gr, gc)] += block[r * size + c];
      }
    }
  }
  for (int i = 1; i <= order; ++i)
    for (int j = i; j <= order; ++j) EXPECT_FLOAT_EQ(a.at(i, j - i + 1), static_cast<float>(dense[(i - 1) * order + (j - 1)])) << i << " " << j;

  // Nodes 1 and 2 reach 5·(2 - 1) + 5 = 10 band columns.
  const std::vector<int> pair{1, 2};
  const std::vector<float> block(100, 1.0f);
  BandMatrix narrow(15, 9), enough(15, 10);
  EXPECT_THROW(addElementBlock(narrow, pair, block), std::invalid_argument);
  EXPECT_NO_THROW(addElementBlock(enough, pair, block));
  const std::vector<int> outside{3, 4};
  // Node 4 would need order 20, beyond 15, although the span of 10 fits the band.
  EXPECT_THROW(addElementBlock(enough, outside, block), std::invalid_argument);
}
