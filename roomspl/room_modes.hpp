// The room modes of the admittance-walled box below the floor.
#pragma once

#include "real.hpp"

#include <span>

#include "complex.hpp"
#include "floatmath.hpp"
#include "model.hpp"

namespace roomspl::inline FLOOR_REAL_SPACE {

// π as the room model forms it: 4·arctan(1) in the reals of the build, formed once (every
// mode shape at every point and element asks for it).
inline real piValue() {
  static const real pi = 4.0_r * floatmath::atan(1.0_r);
  return pi;
}

// The argument of a mode-shape factor: μ times the imaginary number iπ·coordinate/length,
// minus the phase φ.
Complex shapeArgument(Complex mu, real coordinate, real length, Complex phi);

// The frequency (Hz) of mode (l, m, n) of the room with rigid walls:
// f = c/2·√((l/lx)² + (m/ly)² + (n/lz)²).
real rigidWallFrequency(const Room& room, int l, int m, int n);

ModeSolution solveMode(const Room& room, const Admittance& admittance, int l, int m, int n);

RoomModes solveRoomModes(const Room& room, const Admittance& admittance, int nmx, int nmy,
                         int nmz, std::span<const Point> points);

}  // namespace roomspl::inline FLOOR_REAL_SPACE
