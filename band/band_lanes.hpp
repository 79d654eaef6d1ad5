// What the band kernels of factor.cpp and solve.cpp share inside the component: the offset of
// a stored row, and the kLanes floats of one 256-bit register with their loads and stores.
#pragma once

#include <cstddef>
#include <cstring>

namespace band::lanes {

// Offset of stored row i (1..n) of a band of width nb.
inline std::size_t index(int i, int nb) { return static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(nb); }

inline constexpr int kLanes = 8;
typedef float Lanes __attribute__((vector_size(kLanes * sizeof(float))));

// The helpers are always inlined: a vector passed by value between a wide-vector build and a
// plain one would cross two calling conventions.
[[gnu::always_inline]] inline Lanes loadLanes(const float* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

[[gnu::always_inline]] inline Lanes loadLanes(const float* p, int count) {
  Lanes v = {};
  for (int q = 0; q < count; ++q) v[q] = p[q];
  return v;
}

[[gnu::always_inline]] inline Lanes broadcast(float x) {
  Lanes v;
  for (int q = 0; q < kLanes; ++q) v[q] = x;
  return v;
}

[[gnu::always_inline]] inline void storeLanes(float* p, Lanes v) { std::memcpy(p, &v, sizeof v); }

}  // namespace band::lanes
