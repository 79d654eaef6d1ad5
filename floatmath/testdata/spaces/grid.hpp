// A fixture of the real-space check: the uses it must name and the look-alikes it must not.
#pragma once
#include "real.hpp"

namespace plate::inline FLOOR_REAL_SPACE {
struct Grid {
  real dx = 0.5_r;  // inside: fine
};
inline real half(real x) { return x / 2_r; }
}  // namespace plate::inline FLOOR_REAL_SPACE

namespace plate {
inline real twice(real x) { return x * 2.0_r; }  // outside: named, three times
// a comment about the real part, and "real" in a string, are not uses
inline const char* kWord = "real";
struct Complex { float real_part; };
}  // namespace plate
