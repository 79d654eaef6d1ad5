#include "complex.hpp"

#include <cmath>

#include <gtest/gtest.h>

using spectral::Complex;

// The quotient is the textbook one, rounded step by step: (1 + 2i)/(3 + 4i) = (11 + 2i)/25.
TEST(ComplexArithmetic, PlainProductAndQuotient) {
  const Complex a{1.0f, 2.0f}, b{3.0f, 4.0f};
  const Complex p = a * b;
  EXPECT_EQ(p.re, -5.0f);
  EXPECT_EQ(p.im, 10.0f);
  const Complex q = a / b;
  EXPECT_EQ(q.re, 11.0f / 25.0f);
  EXPECT_EQ(q.im, 2.0f / 25.0f);
  const Complex r = 2.0f / Complex{0.0f, 4.0f};  // 2/(4i) = -0.5i
  EXPECT_EQ(r.re, 0.0f);
  EXPECT_EQ(r.im, -0.5f);
}

TEST(ComplexArithmetic, ExponentialHyperbolicAndLogarithm) {
  const float pi = 4.0f * std::atan(1.0f);
  const Complex e = spectral::cexp(Complex{0.0f, pi / 2.0f});
  EXPECT_NEAR(e.re, 0.0, 1e-7);
  EXPECT_NEAR(e.im, 1.0, 1e-7);
  // cosh(ix) = cos x and sinh(ix) = i·sin x.
  const Complex c = spectral::ccosh(Complex{0.0f, 1.0f});
  const Complex s = spectral::csinh(Complex{0.0f, 1.0f});
  EXPECT_NEAR(c.re, std::cos(1.0), 1e-6);
  EXPECT_NEAR(c.im, 0.0, 1e-7);
  EXPECT_NEAR(s.re, 0.0, 1e-7);
  EXPECT_NEAR(s.im, std::sin(1.0), 1e-6);
  const Complex w = spectral::ccosh(Complex{0.5f, -0.25f});
  EXPECT_NEAR(w.re, std::cosh(0.5) * std::cos(-0.25), 1e-6);
  EXPECT_NEAR(w.im, std::sinh(0.5) * std::sin(-0.25), 1e-6);
  // The principal logarithm: the angle of on the negative real axis it is +π.
  const Complex l = spectral::clog(Complex{-1.0f, 0.0f});
  EXPECT_EQ(l.re, 0.0f);
  EXPECT_EQ(l.im, pi);
  const Complex m = spectral::clog(Complex{0.0f, -2.0f});
  EXPECT_NEAR(m.re, std::log(2.0), 1e-6);
  EXPECT_NEAR(m.im, -M_PI / 2.0, 1e-6);
}
