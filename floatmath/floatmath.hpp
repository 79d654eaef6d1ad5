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
//
// Each function also exists for double, with the same name and the same conventions at the
// edges, so that code written over its real type calls floatmath::sin(x) in either precision.
// Every double result is the same on every machine, and the nearest double of the exact result
// on every argument the tests have tried (floatmath_test.cpp compares them with MPFR over the
// ranges noted below and over the whole double range).  Two kinds stand behind them:
//  - correctly rounded by construction: sin, cos, exp, log, log10 and hypot are the LLVM C
//    library's double functions from the same archive, correctly rounded by the library's own
//    error analysis;
//  - correctly rounded by test only: atan, atan2, pow, sinh and cosh, which the archive lacks,
//    are built here (double_functions.cpp) in double-double arithmetic with a relative error
//    below 2^-100 (pow: below about 2^-94 as x^y nears the overflow) and rounded once, so one
//    could miss only where the exact result lies that close to the midpoint of two doubles; the
//    exact results of pow on a midpoint (10^23) are told apart and rounded exactly.
#pragma once

#include <cfloat>

// Each float and double operation is evaluated in its own type, never in a wider register format.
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

// sin x, cos x in double, x in radians; checked on the Jacobi angles, a few turns, ±5000 rad,
// the doubles nearest k·π/2 and every binade.  The archive's: correctly rounded by construction.
double sin(double x);
double cos(double x);

// atan x in double, in [-π/2, π/2]; checked on every binade of either sign (the Jacobi ratio
// takes any finite value), [-4, 4] and the neighbours of ±1.  Correctly rounded by test only.
double atan(double x);

// atan2(y, x) in double, the angle of the point (x, y) in [-π, π] (atan2(±0, -0) = ±π);
// checked on pairs of any size and quadrant, the unit square, the axes, zeros and infinities.
// Correctly rounded by test only.
double atan2(double y, double x);

// e^x in double (+inf above about 709.78, 0 below about -745.13); checked on [-746, 710], [-1, 1]
// and the ends.  The archive's: correctly rounded by construction.
double exp(double x);

// ln x and log10 x in double, x > 0; checked on every binade, [1/2, 2], the neighbours of 1 and
// of the powers of ten.  The archive's: correctly rounded by construction.
double log(double x);
double log10(double x);

// x^y in double, with the C library's rules for zeros, infinities, NaN and negative x; checked
// on the decibel ratios 10^y for y in [-41, 41] (levels of ±400 dB over 10 and 20), the
// admittances f^e for f in [1, 20000] Hz and e in [-3, 3], the exact and midpoint powers, and
// pairs over the whole range.  Correctly rounded by test only.
double pow(double x, double y);

// √(x² + y²) in double without overflow or underflow on the way; checked on pairs of any size.
// The archive's: correctly rounded by construction.
double hypot(double x, double y);

// sinh x, cosh x in double (±inf beyond about ±710.48); checked on |x| < 100, the whole finite
// range and the overflow ends.  Correctly rounded by test only.
double sinh(double x);
double cosh(double x);

}  // namespace floatmath
