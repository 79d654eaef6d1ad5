#include "bessel.hpp"

#include <cmath>

#include "floatmath.hpp"

namespace panelpwl {

float besselJ1(float x) {
  if (x <= 3.0f) {
    // x·(0.5 − 0.56249985·t² + 0.21093573·t⁴ − … + 0.00001109·t¹²), t = x/3; the even
    // powers are formed by repeated multiplication with t².
    const float t = x / 3.0f;
    const float t2 = t * t;
    const float t4 = t2 * t2;
    const float t6 = t4 * t2;
    const float t8 = t6 * t2;
    const float t10 = t8 * t2;
    const float t12 = t10 * t2;
    const float sum = 0.5f - 0.56249985f * t2 + 0.21093573f * t4 - 0.03954289f * t6 +
                      0.00443319f * t8 - 0.00031761f * t10 + 0.00001109f * t12;
    return x * sum;
  }
  // (f1/√x)·sin(x − φ), t = 3/x, with the amplitude f1 and the phase offset φ (constant π/4)
  // as polynomials in t; the powers are formed by repeated multiplication with t.
  const float t = 3.0f / x;
  const float t2 = t * t;
  const float t3 = t2 * t;
  const float t4 = t3 * t;
  const float t5 = t4 * t;
  const float t6 = t5 * t;
  const float f1 = 0.79788456f + 0.00000156f * t + 0.01659667f * t2 + 0.00017105f * t3 -
                   0.00249511f * t4 + 0.00113653f * t5 - 0.00020033f * t6;
  const float phi = 0.78539816f - 0.12499612f * t - 0.00005650f * t2 + 0.00637879f * t3 -
                    0.00074348f * t4 - 0.00079824f * t5 + 0.00029166f * t6;
  return (f1 / std::sqrt(x)) * floatmath::sin(x - phi);
}

}  // namespace panelpwl
