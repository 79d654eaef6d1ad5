// The real type of the numerics, chosen when a library is built.
//
// Every numeric library of the suite is built twice from the same source: once with every real
// a 32-bit float (the default, whose printed digits are the suite's reference) and once with
// every real a 64-bit double (the 64-bit mode, `--precision 64`).  The build names the precision
// with FLOOR_REAL_BITS (32 or 64); this header turns it into
//   real               float or double
//   1.5_r              a literal of that type: the decimal text rounded once to the real
//                      (a literal written 1.5f would be widened, not rounded, in 64 bits:
//                      9.8f widened is 9.80000019..., not 9.8)
//   FLOOR_REAL_SPACE   r32 or r64, the inline namespace that every declaration over `real`
//                      lives in, so that the two builds of one routine are two symbols and a
//                      program can link both:
//                          namespace platecore::inline FLOOR_REAL_SPACE { ... }
// A program's main, which links both builds and picks one from the run's precision, includes
// none of their headers; it names the two entry points itself.
#pragma once

#if !defined(FLOOR_REAL_BITS)
#error "FLOOR_REAL_BITS (32 or 64) names the precision this library is built in"
#elif FLOOR_REAL_BITS == 32
#define FLOOR_REAL_SPACE r32
#elif FLOOR_REAL_BITS == 64
#define FLOOR_REAL_SPACE r64
#else
#error "FLOOR_REAL_BITS must be 32 or 64"
#endif

namespace floorreal::inline FLOOR_REAL_SPACE {

#if FLOOR_REAL_BITS == 32
using real = float;
#else
using real = double;
#endif

// The literal's text is read by the compiler into the widest real the machine has and rounded
// from it to `real`; a test checks every such literal of the sources against the correctly
// rounded value of its text in both precisions, so that no literal is rounded twice astray.
// constexpr, not consteval: clang 14 leaves a consteval literal inside a template to be called
// when the program runs, and then finds no definition to link; every literal is still folded
// at compile time.
constexpr real operator""_r(long double value) { return static_cast<real>(value); }
constexpr real operator""_r(unsigned long long value) { return static_cast<real>(value); }

// Bits of the real's significand, and the unit round-off 2^-p of one operation.
inline constexpr int kRealBits = FLOOR_REAL_BITS;

}  // namespace floorreal::inline FLOOR_REAL_SPACE

using namespace floorreal::FLOOR_REAL_SPACE;  // real and _r in every component built over it
