#include "fft.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using spectral::Complex;

TEST(Fft, LengthOneIsUnchanged) {
  std::vector<Complex> x{{3.5f, -1.0f}};
  spectral::fft(x);
  EXPECT_EQ(x[0].re, 3.5f);
  EXPECT_EQ(x[0].im, -1.0f);
}

TEST(Fft, LengthTwoIsHalfSumAndHalfDifference) {
  std::vector<Complex> x{{3.0f, 0.0f}, {1.0f, 0.0f}};
  spectral::fft(x);
  EXPECT_EQ(x[0].re, 2.0f);
  EXPECT_EQ(x[1].re, 1.0f);
}

TEST(Fft, ConstantSeriesGoesToLineOne) {
  std::vector<Complex> x(64, Complex{0.25f, 0.0f});
  spectral::fft(x);
  EXPECT_FLOAT_EQ(x[0].re, 0.25f);
  for (std::size_t k = 1; k < x.size(); ++k) {
    EXPECT_NEAR(x[k].re, 0.0, 1e-7) << k;
    EXPECT_NEAR(x[k].im, 0.0, 1e-7) << k;
  }
}

TEST(Fft, UnitImpulseIsFlat) {
  std::vector<Complex> x(16);
  x[0].re = 1.0f;
  spectral::fft(x);
  for (const Complex& v : x) {
    EXPECT_EQ(v.re, 1.0f / 16.0f);
    EXPECT_EQ(v.im, 0.0f);
  }
}

TEST(Fft, CosineAndSineLandOnTheirLines) {
  const int n = 16;
  const float pi = 4.0f * std::atan(1.0f);
  std::vector<Complex> c(n), s(n);
  for (int i = 0; i < n; ++i) {
    c[i].re = std::cos(2.0f * pi * static_cast<float>(i) * 3.0f / static_cast<float>(n));
    s[i].re = std::sin(2.0f * pi * static_cast<float>(i) / static_cast<float>(n));
  }
  spectral::fft(c);
  spectral::fft(s);
  for (int k = 0; k < n; ++k) {
    const double expectC = (k == 3 || k == 13) ? 0.5 : 0.0;
    EXPECT_NEAR(c[k].re, expectC, 1e-6) << k;
    EXPECT_NEAR(c[k].im, 0.0, 1e-6) << k;
    const double expectS = k == 1 ? -0.5 : (k == n - 1 ? 0.5 : 0.0);
    EXPECT_NEAR(s[k].re, 0.0, 1e-6) << k;
    EXPECT_NEAR(s[k].im, expectS, 1e-6) << k;
  }
}

// Against the defining sum, evaluated in double, for every length the programs can meet: a
// wrong bit reversal, twiddle sign or stage count shows as an error of the order of the values.
TEST(Fft, MatchesTheDefiningSumForEveryLength) {
  std::uint32_t seed = 12345u;
  auto nextValue = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;  // in [-1, 1)
  };
  for (int n = 2; n <= 2048; n *= 2) {
    std::vector<Complex> x(n);
    for (Complex& v : x) v = Complex{nextValue(), nextValue()};
    const std::vector<Complex> input = x;
    spectral::fft(x);
    double worst = 0.0;
    for (int k = 0; k < n; ++k) {
      double sumRe = 0.0, sumIm = 0.0;
      for (int i = 0; i < n; ++i) {
        const double angle = -2.0 * M_PI * static_cast<double>((static_cast<long long>(i) * k) % n) / n;
        sumRe += input[i].re * std::cos(angle) - input[i].im * std::sin(angle);
        sumIm += input[i].re * std::sin(angle) + input[i].im * std::cos(angle);
      }
      worst = std::max(worst, std::hypot(x[k].re - sumRe / n, x[k].im - sumIm / n));
    }
    // The lines are of size 1/sqrt(n); rounding grows with the number of stages.
    EXPECT_LT(worst, 2e-7 * std::log2(n) / std::sqrt(n) * 4.0) << "n = " << n;
  }
}

// A complex tone exp(+2πi·5·(n-1)/N) is one component of 5 cycles: all of it in line 6.
TEST(Fft, ComplexToneLandsOnItsLineWithUnitAmplitude) {
  const int n = 32;
  const float pi = 4.0f * std::atan(1.0f);
  std::vector<Complex> x(n);
  for (int i = 0; i < n; ++i) {
    const float angle = 2.0f * pi * static_cast<float>(5 * i) / static_cast<float>(n);
    x[i] = Complex{std::cos(angle), std::sin(angle)};
  }
  spectral::fft(x);
  for (int k = 0; k < n; ++k) {
    EXPECT_NEAR(x[k].re, k == 5 ? 1.0 : 0.0, 2e-6) << k;
    EXPECT_NEAR(x[k].im, 0.0, 2e-6) << k;
  }
}

// Each thread keeps the twiddle factors of the last length it transformed: a transform must
// come out bit for bit the same whatever lengths this thread or another transformed before.
TEST(Fft, BitsDoNotDependOnTheLengthsTransformedBefore) {
  auto series = [](int n) {
    std::vector<Complex> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = Complex{0.1f * static_cast<float>(i % 7) - 0.3f, 0.05f * static_cast<float>(i % 5)};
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

// Sixteen series side by side give, lane by lane, the very bits of their transforms one by one.
TEST(Fft, SeriesSideBySideGiveTheBitsOfEachAlone) {
  std::uint32_t seed = 777u;
  auto nextValue = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
  };
  constexpr std::size_t lanes = spectral::kFftLanes;
  for (std::size_t n : {1u, 2u, 8u, 64u, 2048u}) {
    std::vector<float> re(n * lanes), im(n * lanes);
    for (std::size_t k = 0; k < n * lanes; ++k) {
      re[k] = nextValue();
      im[k] = k % 3 == 0 ? 0.0f : nextValue();
    }
    std::vector<std::vector<Complex>> alone(lanes, std::vector<Complex>(n));
    for (std::size_t l = 0; l < lanes; ++l) {
      for (std::size_t k = 0; k < n; ++k) alone[l][k] = Complex{re[k * lanes + l], im[k * lanes + l]};
      spectral::fft(alone[l]);
    }
    spectral::fftLanes(re, im);
    std::size_t differing = 0;
    for (std::size_t l = 0; l < lanes; ++l) {
      for (std::size_t k = 0; k < n; ++k) {
        differing += std::memcmp(&alone[l][k].re, &re[k * lanes + l], sizeof(float)) != 0 ||
                     std::memcmp(&alone[l][k].im, &im[k * lanes + l], sizeof(float)) != 0;
      }
    }
    EXPECT_EQ(differing, 0u) << "n = " << n;
  }
}
