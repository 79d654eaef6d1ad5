// The float discipline of the programs, and the one home of their transcendental functions.
//
// Every printed digit must come out the same on every machine that builds this suite, so every
// real is a 32-bit float that is rounded after each operation (no wider intermediate, no fused
// multiply-add, sums in their stated order), and every function below returns the correctly
// rounded value of the exact mathematical result (round to nearest, ties to even): there is one
// right answer for each argument, so another C library or another compiler cannot move a bit.
// A system libm gives no such promise (its float sine and arctangent miss the nearest float for
// about one argument in a hundred), so no program code calls std::sin, sinf, std::pow ... itself:
// it calls floatmath::sin and the others here.  A test fails on any direct call.
//
// All functions take and return float and follow the C library's conventions at the edges
// (NaN in, NaN out; log of 0 is -inf, of a negative number NaN; exp overflows to +inf and
// underflows through the subnormals to 0).  errno is not a reliable error channel here: test the
// result (std::isfinite) where a deck value can reach an edge.
//
//   sin(x), cos(x)   x in radians, any finite x (the reduction is exact for huge x too)
//   atan(x)          result in [-π/2, π/2]
//   atan2(y, x)      angle of the point (x, y), result in [-π, π]; atan2(±0, -0) = ±π
//   exp(x)           e^x;  overflow to +inf above about 88.72, 0 below about -103.97
//   log(x), log10(x) natural and decimal logarithm, x > 0
//   pow(x, y)        x^y; pow(10, y) is the level-to-ratio of the decibel formulas
//   hypot(x, y)      √(x² + y²) without overflow or underflow on the way
//   sinh(x), cosh(x) hyperbolic sine and cosine
//
// Behind them are the correctly rounded float functions of the LLVM C library, linked statically
// (the CMake option FLOOR_CRLIBM names the archive), so the shared libm is never consulted.
#pragma once

#include <cfloat>

// Each float operation is evaluated in float itself, never in a wider register format.
static_assert(FLT_EVAL_METHOD == 0, "float expressions must be evaluated in 32 bits");

namespace floatmath {

float sin(float x);
float cos(float x);
float atan(float x);
float atan2(float y, float x);
float exp(float x);
float log(float x);
float log10(float x);
float pow(float x, float y);
float hypot(float x, float y);
float sinh(float x);
float cosh(float x);

}  // namespace floatmath
