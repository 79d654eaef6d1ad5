// A fixture for direct_calls.py: the calls it must report, and the look-alikes it must not.
#include <cmath>
#include "floatmath.hpp"
float a(float x) { return std::sin(x) + sinf(x); }
float b(float x, float y) { return ::powf(x, y) * exp(y); }
float c(float x) {  // two lines, and a product
  return std::log10(x)
       + std::atan2 (x, 1.0f) * log(x);
}
// std::cos(x) in a comment is no call; nor is "std::tan(x)" in a string or /* exp(x) */ here.
const char* text = "std::tan(x)"; /* exp(x) */
float d(float x) { return floatmath::sin(x) + floatmath::pow(x, 2.0f) + std::sqrt(x); }
struct Wave { float cos(float) const; };
float e(const Wave& w, const Wave* p, float x) { return w.cos(x) + p->cos(x) + spectral::cexp(x) + clog(x); }
float f(float x) { return std::fabs(x) + std::fmod(x, 2.0f) + expose(x) + sinus(x); }
// The double names and a code over its real type: the same check.
template <typename Real> Real g(Real x) { return std::pow(x, Real(2)) + ::cosh(x) + sinhl(x); }
template <typename Real> Real h(Real x) { return floatmath::atan2(x, Real(1)) + floatmath::hypot(x, x); }
