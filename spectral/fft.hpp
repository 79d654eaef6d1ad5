// The forward transform shared by the two sound programs.
#pragma once

#include <span>

#include "complex.hpp"

namespace spectral {

// In-place radix-2 decimation-in-time transform of x (length a power of two), forwards and
// scaled by 1/N: x_out(k) = (1/N)·Σ_n x_in(n)·exp(-2πi·(n-1)·(k-1)/N), natural order in and
// out.  The caller guarantees that x.size() is a power of two.
void fft(std::span<Complex> x);

// True for 1, 2, 4, ...: the lengths fft accepts.
constexpr bool isPowerOfTwo(long long n) { return n > 0 && (n & (n - 1)) == 0; }

}  // namespace spectral
