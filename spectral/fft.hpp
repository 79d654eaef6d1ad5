// The forward transform shared by the two sound programs.
#pragma once

#include <span>

#include "complex.hpp"

namespace spectral {

// In-place radix-2 decimation-in-time transform of x (length a power of two), forwards and
// scaled by 1/N: x_out(k) = (1/N)·Σ_n x_in(n)·exp(-2πi·(n-1)·(k-1)/N), natural order in and
// out.  The caller guarantees that x.size() is a power of two.
void fft(std::span<Complex> x);

// kFftLanes series of one length transformed side by side, each exactly as fft transforms it
// alone: re and im hold sample k (from 0) of series l at k·kFftLanes + l.
constexpr int kFftLanes = 16;
void fftLanes(std::span<float> re, std::span<float> im);

// True for 1, 2, 4, ...: the lengths fft accepts.
constexpr bool isPowerOfTwo(long long n) { return n > 0 && (n & (n - 1)) == 0; }

}  // namespace spectral
