// The width of the vector registers the suite's wide kernels run on, and the one way a kernel
// is built for each width and called at the width in force.
//
// A kernel that runs across independent results is written once, as a template over the
// width (VectorBuild<Bits>: 512, 256 or 128 bits), and called through atVectorWidth, which
// runs it inside a function built for the processor's 512-bit (AVX-512F), 256-bit (AVX2) or
// plain (128-bit) vector units; every call the kernel makes is inlined into that build.  Lanes
// hold independent results and products and sums are never fused, so every width does the
// same operations in the same order and gives the same bits; the width only says how many
// results a register holds, and so which form keeps a kernel's sums in registers.
//
// The width in force is the processor's widest, narrowed by FLOOR_VECTOR_BITS (512, 256 or
// 128), so that a machine with 512-bit units also runs and measures the 256-bit and the plain
// builds.  The setting is read once; a value that is none of these is reported once on
// standard error and ignored, and a width the processor lacks gives its widest.  Compilers and
// processors without these builds run the plain build at every width.
#pragma once

#include <cstring>

namespace floatmath {

inline constexpr int kPlainVectorBits = 128;

// The width the kernels run at: 512, 256 or 128.
int vectorBits();
// The widest the processor (and this build) offers.
int processorVectorBits();

// For tests and benchmarks: from now on the kernels run at most `bits` wide (512, 256 or 128,
// within what the processor offers), or with 0 again as the setting says; returns what was
// forced before (0 for none), so that a test can put it back.  Call it while no kernel runs.
int forceVectorBits(int bits);

// A vector V (a compiler vector of any width) loaded from and stored to reals at any address.
// Always inlined: a vector passed by value between two builds would cross two calling
// conventions.
template <class V, class Real>
[[gnu::always_inline]] inline V loadVector(const Real* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class V, class Real>
[[gnu::always_inline]] inline void storeVector(Real* p, V v) {
  std::memcpy(p, &v, sizeof v);
}

// The build of a kernel for one width.
template <int Bits>
struct VectorBuild {
  static constexpr int kBits = Bits;
};

#if defined(__GNUC__) && defined(__x86_64__)
#define FLOOR_VECTOR_BUILDS 1
namespace detail {
// Each calls the kernel with everything it calls inlined into a build for its width.
template <class Kernel>
[[gnu::target("avx512f"), gnu::flatten]] inline decltype(auto) at512(const Kernel& kernel) {
  return kernel(VectorBuild<512>{});
}
template <class Kernel>
[[gnu::target("avx2"), gnu::flatten]] inline decltype(auto) at256(const Kernel& kernel) {
  return kernel(VectorBuild<256>{});
}
template <class Kernel>
[[gnu::flatten]] inline decltype(auto) atPlain(const Kernel& kernel) {
  return kernel(VectorBuild<kPlainVectorBits>{});
}
}  // namespace detail

// kernel(VectorBuild<Bits>{}) built for the width Bits, which a kernel already built for it
// passes on to work it hands to other threads (a call through a pointer is not inlined).
template <int Bits, class Kernel>
decltype(auto) inBuild(const Kernel& kernel) {
  if constexpr (Bits >= 512) return detail::at512(kernel);
  else if constexpr (Bits >= 256) return detail::at256(kernel);
  else return detail::atPlain(kernel);
}
#else
#define FLOOR_VECTOR_BUILDS 0
template <int Bits, class Kernel>
decltype(auto) inBuild(const Kernel& kernel) {
  return kernel(VectorBuild<kPlainVectorBits>{});
}
#endif

// kernel(VectorBuild<B>{}) for the width B in force, built for it.
template <class Kernel>
decltype(auto) atVectorWidth(const Kernel& kernel) {
  const int bits = vectorBits();
  if (bits >= 512) return inBuild<512>(kernel);
  if (bits >= 256) return inBuild<256>(kernel);
  return inBuild<kPlainVectorBits>(kernel);
}

}  // namespace floatmath
