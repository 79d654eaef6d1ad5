// The forward transform shared by the two sound programs.
#pragma once

#include "real.hpp"

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "complex.hpp"

namespace spectral::inline FLOOR_REAL_SPACE {

// In-place radix-2 decimation-in-time transform of x (length a power of two), forwards and
// scaled by 1/N: x_out(k) = (1/N)·Σ_n x_in(n)·exp(-2πi·(n-1)·(k-1)/N), natural order in and
// out.  The caller guarantees that x.size() is a power of two.
void fft(std::span<Complex> x);

// kFftLanes series of one length transformed side by side, each exactly as fft transforms it
// alone: re and im hold sample k (from 0) of series l at k·kFftLanes + l.
constexpr int kFftLanes = 16;
void fftLanes(std::span<real> re, std::span<real> im);

// The transforms of `count` real series of `samples` values (a power of two), kFftLanes at a
// time through fftLanes: sample(s, i) is value i (from 0) of series s (from 0), asked for step
// by step across a group; take(s, k, line) receives line k (from 0) of series s, the series in
// increasing order and the lines of each in increasing order.
template <class Sample, class Take>
void fftSeries(int count, int samples, const Sample& sample, const Take& take) {
  const auto lanes = static_cast<std::size_t>(kFftLanes);
  const auto n = static_cast<std::size_t>(samples);
  std::vector<real> re(n * lanes), im(n * lanes);
  for (int first = 0; first < count; first += kFftLanes) {
    const int group = std::min(kFftLanes, count - first);  // the unused lanes of a last group hold zeros
    std::fill(re.begin(), re.end(), 0.0_r);
    std::fill(im.begin(), im.end(), 0.0_r);
    for (std::size_t i = 0; i < n; ++i) {
      for (int l = 0; l < group; ++l) re[i * lanes + static_cast<std::size_t>(l)] = sample(first + l, static_cast<int>(i));
    }
    fftLanes(re, im);
    for (int l = 0; l < group; ++l) {
      for (std::size_t k = 0; k < n; ++k) {
        const std::size_t at = k * lanes + static_cast<std::size_t>(l);
        take(first + l, static_cast<int>(k), Complex{re[at], im[at]});
      }
    }
  }
}

// True for 1, 2, 4, ...: the lengths fft accepts.
constexpr bool isPowerOfTwo(long long n) { return n > 0 && (n & (n - 1)) == 0; }

}  // namespace spectral::inline FLOOR_REAL_SPACE
