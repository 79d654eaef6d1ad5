// The room modes of the admittance-walled box below the floor.
#pragma once

#include <span>

#include "complex.hpp"
#include "floatmath.hpp"
#include "model.hpp"

namespace roomspl {

// π as the room model forms it: 4·arctan(1) in 32 bits.
inline float piValue() { return 4.0f * floatmath::atan(1.0f); }

// The argument of a mode-shape factor: μ times the imaginary number iπ·coordinate/length,
// minus the phase φ.
Complex shapeArgument(Complex mu, float coordinate, float length, Complex phi);

// The frequency (Hz) of mode (l, m, n) of the room with rigid walls:
// f = c/2·√((l/lx)² + (m/ly)² + (n/lz)²).
float rigidWallFrequency(const Room& room, int l, int m, int n);

ModeSolution solveMode(const Room& room, const Admittance& admittance, int l, int m, int n);

RoomModes solveRoomModes(const Room& room, const Admittance& admittance, int nmx, int nmy,
                         int nmz, std::span<const Point> points);

}  // namespace roomspl
