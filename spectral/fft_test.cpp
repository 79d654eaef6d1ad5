/*
 * Checks the scaled forward transform against inputs whose spectra are known in closed form, each
 * test building a series, transforming it in place and reading the lines back. Results that
 * involve no rounding are compared exactly, the others within a small tolerance.
 */
#include "fft.hpp"

#include <cmath>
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
  // The 1/N scaling gives (3 + 1)/2 = 2 and (3 - 1)/2 = 1.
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
    // Exact equality holds because the zero samples add nothing whatever their twiddle factors,
    // and 1/16 is a power of two.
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
    // A real cosine of 3 cycles splits evenly between k = 3 and its mirror 16 - 3 = 13.
    const double expectC = (k == 3 || k == 13) ? 0.5 : 0.0;
    EXPECT_NEAR(c[k].re, expectC, 1e-6) << k;
    EXPECT_NEAR(c[k].im, 0.0, 1e-6) << k;
    // The sine's halves are imaginary with opposite signs; the negative one at k = 1 pins the
    // forward exponent's sign.
    const double expectS = k == 1 ? -0.5 : (k == n - 1 ? 0.5 : 0.0);
    EXPECT_NEAR(s[k].re, 0.0, 1e-6) << k;
    EXPECT_NEAR(s[k].im, expectS, 1e-6) << k;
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
