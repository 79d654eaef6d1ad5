// Double-double arithmetic: the working precision of the double functions that floatmath builds
// itself (atan, atan2, pow, sinh, cosh in double; see floatmath.hpp).
//
// A value is the unevaluated sum hi + lo of two doubles with |lo| ≤ ulp(hi)/2, about 106
// significant bits.  Every operation here is made of IEEE additions, subtractions,
// multiplications and divisions of doubles, each rounded to nearest, with no fused multiply-add
// (Dekker's splitting gives the exact products) and no reliance on a wider register format, so
// it gives the same bits on every machine.  The operations keep a relative error of a few units
// of 2^-106 as long as nothing overflows or underflows on the way (|values| within about
// 2^±990); the callers keep their arguments scaled so.
//
// Internal to floatmath: programs call the functions of floatmath.hpp.
#pragma once

namespace floatmath::detail {

struct DoubleDouble {
  double hi = 0.0;
  double lo = 0.0;
};

// a + b exactly (Knuth).
inline DoubleDouble twoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// a + b exactly, when |a| ≥ |b| or a is 0.
inline DoubleDouble fastTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// a·b exactly (Dekker): each factor is split into two halves of 26 bits, whose products are
// exact in double.
inline DoubleDouble twoProduct(double a, double b) {
  constexpr double kSplitter = 134217729.0;  // 2^27 + 1
  const double p = a * b;
  const double ta = kSplitter * a;
  const double ah = ta - (ta - a);
  const double al = a - ah;
  const double tb = kSplitter * b;
  const double bh = tb - (tb - b);
  const double bl = b - bh;
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

inline DoubleDouble operator-(DoubleDouble a) { return {-a.hi, -a.lo}; }

inline DoubleDouble operator+(DoubleDouble a, double b) {
  DoubleDouble s = twoSum(a.hi, b);
  return fastTwoSum(s.hi, s.lo + a.lo);
}

inline DoubleDouble operator+(DoubleDouble a, DoubleDouble b) {
  const DoubleDouble s = twoSum(a.hi, b.hi);
  const DoubleDouble t = twoSum(a.lo, b.lo);
  const DoubleDouble u = fastTwoSum(s.hi, s.lo + t.hi);
  return fastTwoSum(u.hi, u.lo + t.lo);
}

inline DoubleDouble operator-(DoubleDouble a, DoubleDouble b) { return a + (-b); }

inline DoubleDouble operator*(DoubleDouble a, double b) {
  const DoubleDouble p = twoProduct(a.hi, b);
  return fastTwoSum(p.hi, p.lo + a.lo * b);
}

inline DoubleDouble operator*(DoubleDouble a, DoubleDouble b) {
  const DoubleDouble p = twoProduct(a.hi, b.hi);
  return fastTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

inline DoubleDouble operator/(DoubleDouble a, double b) {
  const double q1 = a.hi / b;
  const DoubleDouble p = twoProduct(q1, b);
  const double rest = ((a.hi - p.hi) - p.lo) + a.lo;  // a.hi - p.hi is exact
  return fastTwoSum(q1, rest / b);
}

// Three quotient digits, each from the remainder the earlier ones leave.
inline DoubleDouble operator/(DoubleDouble a, DoubleDouble b) {
  const double q1 = a.hi / b.hi;
  DoubleDouble r = a - b * q1;
  const double q2 = r.hi / b.hi;
  r = r - b * q2;
  const double q3 = r.hi / b.hi;
  return fastTwoSum(q1, q2) + q3;
}

// The building blocks of the double functions, exposed for their accuracy test.

// e^r - 1 for |r| ≤ 0.35 (the reduced argument of an exponential), with a relative error
// below 2^-100 also where the result is tiny.
DoubleDouble expm1Reduced(DoubleDouble r);

// e^x as m·2^k with m in about [0.7, 1.42], for |x.hi| ≤ 1100; relative error below 2^-100
// (x is taken as exact; an error δ in x becomes a relative error δ of the result).
struct Scaled {
  DoubleDouble m;
  int k = 0;
};
Scaled expScaled(DoubleDouble x);

// ln x for x > 0 finite (normal or subnormal), with a relative error below 2^-100.
DoubleDouble logOf(double x);

// atan t for 0 ≤ t ≤ 1 (t.hi and t.hi + t.lo in [0, 1]), with a relative error below 2^-100.
DoubleDouble atanReduced(DoubleDouble t);

}  // namespace floatmath::detail
