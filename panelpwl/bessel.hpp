// The Bessel function of the first kind of order one, as the piston formulas need it.
#pragma once

namespace panelpwl {

// J1(x) for x >= 0 by the two classical polynomial approximations: the power series in
// t = x/3 up to x = 3 (3 included), and the amplitude-and-phase form in t = 3/x beyond.
// Each term of a polynomial is formed and rounded on its own, then the terms are added in
// the order of the published formula.  The coefficients are the 32-bit reals nearest to the
// published eight-place decimals; in 32 bits the result is good to about 1e-7 on both sides
// of 3, where the two forms meet without a visible step.
float besselJ1(float x);

}  // namespace panelpwl
