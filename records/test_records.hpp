// Helpers for tests that write decks with the record component: the records of one layout,
// and the group records of a graded grid.
#pragma once

#include <string>
#include <vector>

#include "records.hpp"

namespace testsupport {

// The records the layout makes of the values.
template <class... Values>
std::vector<std::string> recs(const char* layout, const Values&... values) {
  return records::format(layout, values...);
}

// The first (usually the only) record the layout makes of the values.
template <class... Values>
std::string rec(const char* layout, const Values&... values) {
  return records::format(layout, values...).front();
}

// The two records of one direction of a graded grid, "(30I2)" counts and "(7F10.3)" sizes:
// `groups` groups, the first holding all divisions, the others none but a size.
inline std::vector<std::string> gradedGroups(int groups, int divisions, float size) {
  std::vector<int> counts = {groups, divisions};
  counts.resize(static_cast<std::size_t>(groups) + 1, 0);
  std::vector<std::string> lines = recs("(30I2)", counts);
  for (const std::string& l : recs("(7F10.3)", std::vector<float>(static_cast<std::size_t>(groups), size)))
    lines.push_back(l);
  return lines;
}

}  // namespace testsupport
