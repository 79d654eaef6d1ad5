// What the band kernels of factor.cpp and solve.cpp share inside the component: the offset of
// a stored row, and the kLanes reals of one vector (a 256-bit register of floats, a 512-bit one
// of doubles) with their loads and stores.
#pragma once

#include "real.hpp"

#include <cstddef>
#include <cstring>

namespace band::lanes::inline FLOOR_REAL_SPACE {

// Offset of stored row i (1..n) of a band of width nb.
inline std::size_t index(int i, int nb) { return static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(nb); }

inline constexpr int kLanes = 8;
typedef real Lanes __attribute__((vector_size(kLanes * sizeof(real))));

// The helpers are always inlined: a vector passed by value between a wide-vector build and a
// plain one would cross two calling conventions.
[[gnu::always_inline]] inline Lanes loadLanes(const real* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

[[gnu::always_inline]] inline Lanes loadLanes(const real* p, int count) {
  Lanes v = {};
  for (int q = 0; q < count; ++q) v[q] = p[q];
  return v;
}

[[gnu::always_inline]] inline Lanes broadcast(real x) {
  Lanes v;
  for (int q = 0; q < kLanes; ++q) v[q] = x;
  return v;
}

[[gnu::always_inline]] inline void storeLanes(real* p, Lanes v) { std::memcpy(p, &v, sizeof v); }

}  // namespace band::lanes::inline FLOOR_REAL_SPACE
