// The transform in the real of the build: against the defining sum to the rounding of that
// real, and bit for bit the same whatever was transformed before and however many series go
// side by side.  Built in both precisions: spectral_test over the 32-bit build,
// spectral_test_r64 over the 64-bit one.
#include "fft.hpp"
#include "vector_width.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using spectral::Complex;

// Against the defining sum, evaluated in long double, for every length the programs can meet:
// a wrong bit reversal, twiddle sign or stage count shows as an error of the order of the
// values, and a factor left in a narrower real than the build's as an error far above its
// rounding.
TEST(Fft, MatchesTheDefiningSumForEveryLength) {
  std::uint32_t seed = 12345u;
  auto nextValue = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<real>(seed >> 8) / 8388608.0_r - 1.0_r;  // in [-1, 1)
  };
  // 2e-7 in 32 bits, as much smaller in 64 bits as the unit round-off is.
  const double scale =
      2e-7 * static_cast<double>(std::numeric_limits<real>::epsilon() / std::numeric_limits<float>::epsilon());
  const long double pi = 3.141592653589793238462643383279502884L;
  for (int n = 2; n <= 2048; n *= 2) {
    std::vector<Complex> x(n);
    for (Complex& v : x) v = Complex{nextValue(), nextValue()};
    const std::vector<Complex> input = x;
    spectral::fft(x);
    double worst = 0.0;
    for (int k = 0; k < n; ++k) {
      long double sumRe = 0.0L, sumIm = 0.0L;
      for (int i = 0; i < n; ++i) {
        const long double angle = -2.0L * pi * static_cast<long double>((static_cast<long long>(i) * k) % n) / n;
        sumRe += input[i].re * std::cos(angle) - input[i].im * std::sin(angle);
        sumIm += input[i].re * std::sin(angle) + input[i].im * std::cos(angle);
      }
      worst = std::max(worst, static_cast<double>(std::hypot(x[k].re - sumRe / n, x[k].im - sumIm / n)));
    }
    // The lines are of size 1/sqrt(n); rounding grows with the number of stages.
    EXPECT_LT(worst, scale * std::log2(n) / std::sqrt(n) * 4.0) << "n = " << n;
  }
}

// Each thread keeps the twiddle factors of the last length it transformed: a transform must
// come out bit for bit the same whatever lengths this thread or another transformed before.
TEST(Fft, BitsDoNotDependOnTheLengthsTransformedBefore) {
  auto series = [](int n) {
    std::vector<Complex> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = Complex{0.1_r * static_cast<real>(i % 7) - 0.3_r, 0.05_r * static_cast<real>(i % 5)};
    return x;
  };
  auto transformed = [&series](int n) {
    std::vector<Complex> x = series(n);
    spectral::fft(x);
    return x;
  };
  auto same = [](const std::vector<Complex>& a, const std::vector<Complex>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Complex)) == 0;
  };
  std::vector<Complex> first64, first2048;  // each formed on a thread of its own, before anything else
  std::thread([&] { first64 = transformed(64); }).join();
  std::thread([&] { first2048 = transformed(2048); }).join();
  for (int round = 0; round < 2; ++round) {
    EXPECT_TRUE(same(transformed(2048), first2048)) << round;
    EXPECT_TRUE(same(transformed(64), first64)) << round;
  }
  bool otherSame = false;
  std::thread other([&] { otherSame = same(transformed(64), first64) && same(transformed(2048), first2048); });
  const bool thisSame = same(transformed(2048), first2048);
  other.join();
  EXPECT_TRUE(otherSame && thisSame);
}

// kFftLanes series side by side give, lane by lane, the very bits of their transforms one by one,
// at every vector width this processor runs (512 and 256 bits and the plain build).
TEST(Fft, SeriesSideBySideGiveTheBitsOfEachAloneAtEveryWidth) {
  std::uint32_t seed = 777u;
  auto nextValue = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<real>(seed >> 8) / 8388608.0_r - 1.0_r;
  };
  constexpr std::size_t lanes = spectral::kFftLanes;
  for (std::size_t n : {1u, 2u, 8u, 64u, 2048u}) {
    std::vector<real> re(n * lanes), im(n * lanes);
    for (std::size_t k = 0; k < n * lanes; ++k) {
      re[k] = nextValue();
      im[k] = k % 3 == 0 ? 0.0_r : nextValue();
    }
    std::vector<std::vector<Complex>> alone(lanes, std::vector<Complex>(n));
    for (std::size_t l = 0; l < lanes; ++l) {
      for (std::size_t k = 0; k < n; ++k) alone[l][k] = Complex{re[k * lanes + l], im[k * lanes + l]};
      spectral::fft(alone[l]);
    }
    const int forced = floatmath::forceVectorBits(0);
    for (const int bits : {512, 256, 128}) {
      floatmath::forceVectorBits(bits);
      std::vector<real> sideRe = re, sideIm = im;
      spectral::fftLanes(sideRe, sideIm);
      std::size_t differing = 0;
      for (std::size_t l = 0; l < lanes; ++l) {
        for (std::size_t k = 0; k < n; ++k) {
          differing += std::memcmp(&alone[l][k].re, &sideRe[k * lanes + l], sizeof(real)) != 0 ||
                       std::memcmp(&alone[l][k].im, &sideIm[k * lanes + l], sizeof(real)) != 0;
        }
      }
      EXPECT_EQ(differing, 0u) << "n = " << n << ", " << floatmath::vectorBits() << " bits";
    }
    floatmath::forceVectorBits(forced);
  }
}
