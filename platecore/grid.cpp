// The node sets of the boundary records and the restraint flags of the boundary codes.

#include "platecore.hpp"

namespace platecore::inline FLOOR_REAL_SPACE {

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

}  // namespace platecore::inline FLOOR_REAL_SPACE
