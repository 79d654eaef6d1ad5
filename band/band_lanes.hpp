// What the band kernels of factor.cpp and solve.cpp share inside the component: the offset of
// a stored row, the kLanes reals of one vector (a 256-bit register of floats, a 512-bit one of
// doubles) with their loads and stores, and the reals one register holds in each build of a
// kernel (vector_width.hpp).
#pragma once

#include "real.hpp"
#include "vector_width.hpp"

#include <cstddef>
#include <cstring>

namespace band::lanes::inline FLOOR_REAL_SPACE {

// Offset of stored row i (1..n) of a band of width nb.
inline std::size_t index(int i, int nb) { return static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(nb); }

inline constexpr int kLanes = 8;
typedef real Lanes __attribute__((vector_size(kLanes * sizeof(real))));

// The reals of one register in the build of a kernel Bits wide: 16 floats or 8 doubles at 512
// bits, 8 or 4 at 256, 4 or 2 in the plain build.  A GCC vector wider than the build's
// registers is kept in memory between its operations, so a kernel's running sums are held in
// vectors of at most this many lanes.
template <int Bits>
inline constexpr int kLanesAt = Bits / 8 / static_cast<int>(sizeof(real));

// A GCC vector of L reals.
template <int L>
struct LanesOf {
  typedef real Type __attribute__((vector_size(L * sizeof(real))));
};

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

// Loads and stores of a vector of any width.
using floatmath::loadVector;
using floatmath::storeVector;

}  // namespace band::lanes::inline FLOOR_REAL_SPACE
