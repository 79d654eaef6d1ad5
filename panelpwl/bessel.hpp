// The Bessel function of the first kind of order one, as the piston formulas need it.
#pragma once

#include "real.hpp"

namespace panelpwl::inline FLOOR_REAL_SPACE {

// J1(x) for x >= 0 by the two classical polynomial approximations: the power series in
// t = x/3 up to x = 3 (3 included), and the amplitude-and-phase form in t = 3/x beyond.
// Each term of a polynomial is formed and rounded on its own, then the terms are added in
// the order of the published formula.  The coefficients are the reals nearest to the
// published eight-place decimals; in 32 bits the result is good to about 1e-7 on both sides
// of 3, where the two forms meet without a visible step.  In 64 bits it is as good as the
// approximations themselves: J1(x)/x within about 1.3e-8 up to 3, amplitude and phase within
// about 1e-7 beyond; for small x the error of J1(x)/x falls with x² (the series' constant term is
// exact).
real besselJ1(real x);

}  // namespace panelpwl::inline FLOOR_REAL_SPACE
