// Complex arithmetic on pairs of reals (32 or 64 bits, as the build is), by the plain formulas.
//
// The library's complex type may scale its quotients or call helpers, which changes the last
// bits; the printed levels depend on them, so every operation here is the textbook one:
//   (a + ib)(c + id) = (ac - bd) + i(ad + bc)
//   (a + ib)/(c + id) = ((ac + bd) + i(bc - ad)) / (c² + d²)
// A real operand r acts on both parts: r·z = (r·a, r·b), z/r = (a/r, b/r), z ± r changes the
// real part only; a real divided by a complex is the complex quotient of (r, 0).
//   exp(a + ib) = e^a·(cos b + i·sin b)
//   cosh w = (E + 1/E)/2 and sinh w = (E - 1/E)/2 with E = exp(w) and 1/E a complex quotient
//   Log w = ln|w| + i·atan2(Im w, Re w), the principal logarithm.
#pragma once

#include "real.hpp"

#include <cmath>

#include "floatmath.hpp"

namespace spectral::inline FLOOR_REAL_SPACE {

// A complex value as a pair of reals.
struct Complex {
  real re = 0.0_r;
  real im = 0.0_r;
};

constexpr Complex operator+(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }
constexpr Complex operator-(Complex a, Complex b) { return {a.re - b.re, a.im - b.im}; }
constexpr Complex operator-(Complex a) { return {-a.re, -a.im}; }
constexpr Complex operator*(Complex a, Complex b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
constexpr Complex operator/(Complex a, Complex b) {
  const real den = b.re * b.re + b.im * b.im;
  return {(a.re * b.re + a.im * b.im) / den, (a.im * b.re - a.re * b.im) / den};
}

constexpr Complex operator+(Complex a, real r) { return {a.re + r, a.im}; }
constexpr Complex operator+(real r, Complex a) { return {r + a.re, a.im}; }
constexpr Complex operator-(Complex a, real r) { return {a.re - r, a.im}; }
constexpr Complex operator-(real r, Complex a) { return {r - a.re, -a.im}; }
constexpr Complex operator*(real r, Complex a) { return {r * a.re, r * a.im}; }
constexpr Complex operator*(Complex a, real r) { return {a.re * r, a.im * r}; }
constexpr Complex operator/(Complex a, real r) { return {a.re / r, a.im / r}; }
constexpr Complex operator/(real r, Complex a) { return Complex{r, 0.0_r} / a; }

constexpr bool operator==(Complex a, Complex b) { return a.re == b.re && a.im == b.im; }

// |z|² = (Re z)² + (Im z)².
constexpr real norm(Complex z) { return z.re * z.re + z.im * z.im; }

inline Complex cexp(Complex z) {
  const real scale = floatmath::exp(z.re);
  return {scale * floatmath::cos(z.im), scale * floatmath::sin(z.im)};
}

inline Complex ccosh(Complex w) {
  const Complex e = cexp(w);
  return (e + 1.0_r / e) / 2.0_r;
}

inline Complex csinh(Complex w) {
  const Complex e = cexp(w);
  return (e - 1.0_r / e) / 2.0_r;
}

inline Complex clog(Complex w) {
  return {floatmath::log(std::sqrt(norm(w))), floatmath::atan2(w.im, w.re)};
}

inline bool isFinite(Complex z) { return std::isfinite(z.re) && std::isfinite(z.im); }

}  // namespace spectral::inline FLOOR_REAL_SPACE
