#include "bessel.hpp"

#include <cmath>

#include "floatmath.hpp"

namespace panelpwl::inline FLOOR_REAL_SPACE {

real besselJ1(real x) {
  if (x <= 3.0_r) {
    // x·(0.5 − 0.56249985·t² + 0.21093573·t⁴ − … + 0.00001109·t¹²), t = x/3; the even
    // powers are formed by repeated multiplication with t².
    const real t = x / 3.0_r;
    const real t2 = t * t;
    const real t4 = t2 * t2;
    const real t6 = t4 * t2;
    const real t8 = t6 * t2;
    const real t10 = t8 * t2;
    const real t12 = t10 * t2;
    const real sum = 0.5_r - 0.56249985_r * t2 + 0.21093573_r * t4 - 0.03954289_r * t6 +
                      0.00443319_r * t8 - 0.00031761_r * t10 + 0.00001109_r * t12;
    return x * sum;
  }
  // (f1/√x)·sin(x − φ), t = 3/x, with the amplitude f1 and the phase offset φ (constant π/4)
  // as polynomials in t; the powers are formed by repeated multiplication with t.
  const real t = 3.0_r / x;
  const real t2 = t * t;
  const real t3 = t2 * t;
  const real t4 = t3 * t;
  const real t5 = t4 * t;
  const real t6 = t5 * t;
  const real f1 = 0.79788456_r + 0.00000156_r * t + 0.01659667_r * t2 + 0.00017105_r * t3 -
                   0.00249511_r * t4 + 0.00113653_r * t5 - 0.00020033_r * t6;
  const real phi = 0.78539816_r - 0.12499612_r * t - 0.00005650_r * t2 + 0.00637879_r * t3 -
                    0.00074348_r * t4 - 0.00079824_r * t5 + 0.00029166_r * t6;
  return (f1 / std::sqrt(x)) * floatmath::sin(x - phi);
}

}  // namespace panelpwl::inline FLOOR_REAL_SPACE
