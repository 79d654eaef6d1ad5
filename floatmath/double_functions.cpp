// The double functions that the LLVM C library's archive lacks: atan, atan2, pow, sinh and cosh,
// built here from double-double arithmetic (double_double.hpp) and the archive's double log.
//
// Each function forms its result as a double-double whose relative error stays below about
// 2^-94 (pow near its overflow) or 2^-100 (all others), then rounds it once to the nearest
// double.  So a result can only miss the correctly rounded double where the exact value lies
// within that error of the midpoint between two doubles, which no argument of the test sweeps
// has shown.  Two cases sit on or next to a midpoint by their structure and are rounded apart:
// x^y with an exact result of 54 bits (10^23, for one), rounded from the exact integer power, and
// cosh x = 1 + x²/2 + ... for x near 2^-26, whose last part a double-double sum would drop.
// Arguments are kept scaled so that no step overflows or underflows, and every result in the
// subnormal range is rounded to the subnormal grid in one step.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "double_double.hpp"
#include "floatmath.hpp"

extern "C" double log(double);  // the archive's, correctly rounded

namespace floatmath {

namespace detail {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// ln 2 in three parts; the first two have 42 significant bits, so k times them is exact for
// |k| < 2^11.
constexpr double kLn2Hi = 0x1.62e42fefa38p-1;
constexpr double kLn2Mid = 0x1.ef35793c768p-45;
constexpr double kLn2Lo = -0x1.9ff0342542fc3p-90;
constexpr double kInverseLn2 = 0x1.71547652b82fep+0;

constexpr DoubleDouble kPi{0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53};
constexpr DoubleDouble kHalfPi{0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};
constexpr double kQuarterPi = 0x1.921fb54442d18p-1;        // nearest double
constexpr double kThreeQuarterPi = 0x1.2d97c7f3321d2p+1;   // nearest double

double magnitude(double x) { return std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) & ~(1ull << 63)); }
bool negative(double x) { return (std::bit_cast<std::uint64_t>(x) >> 63) != 0; }
double withSignOf(double v, double s) { return negative(s) ? -v : v; }

// 2^k for -1022 ≤ k ≤ 1023.
double powerOfTwo(int k) { return std::bit_cast<double>(static_cast<std::uint64_t>(k + 1023) << 52); }

// v·2^k, exact whenever the result is a normal double, or a subnormal one and v·2^(k mod 1022)
// is normal; overflows to ±inf.
double scaled(double v, long k) {
  for (; k > 1023; k -= 1023) v *= powerOfTwo(1023);
  for (; k < -1022; k += 1022) v *= powerOfTwo(-1022);
  return v * powerOfTwo(static_cast<int>(k));
}

// The exponent of a normal double: v = m·2^e with 1 ≤ |m| < 2.
int exponentOf(double v) { return static_cast<int>((std::bit_cast<std::uint64_t>(v) >> 52) & 0x7ff) - 1023; }

// The nearest integer of |t| < 2^31, ties away from zero (any near integer serves the reductions).
double nearestInteger(double t) { return static_cast<double>(static_cast<long long>(t < 0.0 ? t - 0.5 : t + 0.5)); }

// The double nearest (v.hi + v.lo)·2^k, ties to even, for v.hi positive, in about [0.5, 2]: in
// the normal range the sum is rounded and then scaled exactly; in the subnormal range the scaled
// sum is rounded once to a whole number of units 2^-1074.
double roundScaled(DoubleDouble v, int k) {
  const DoubleDouble n = fastTwoSum(v.hi, v.lo);
  if (exponentOf(n.hi) + k >= -1022) return scaled(n.hi, k);
  const int shift = k + 1074;
  if (shift < -2) return 0.0;
  const double hi = scaled(n.hi, shift);  // below 2^52
  const double lo = scaled(n.lo, shift);
  constexpr double kRounder = 0x1p52;  // adding and taking it off rounds to a whole number
  double units = (hi + kRounder) - kRounder;
  const double rest = hi - units;  // exact, in [-1/2, 1/2]
  if (rest == 0.5 && lo > 0.0) units += 1.0;
  if (rest == -0.5 && lo < 0.0) units -= 1.0;
  return units * 0x1p-1074;
}

// The double nearest b + a.hi + a.lo, rounded once, for |a.hi| ≤ |b|: b + a.hi is split
// exactly into s + t, and t + a.lo is rounded to odd (its last bit set where it is inexact), which
// keeps the information the final rounding of s + t needs.
double roundedSum(double b, DoubleDouble a) {
  const DoubleDouble s = twoSum(b, a.hi);
  const DoubleDouble t = twoSum(s.lo, a.lo);
  auto bits = std::bit_cast<std::uint64_t>(t.hi);
  if (t.lo != 0.0 && (bits & 1u) == 0) bits += negative(t.hi) == negative(t.lo) ? 1 : -1;
  return s.hi + std::bit_cast<double>(bits);
}

// The double nearest N·2^e, ties to even, subnormals and overflow included.
double roundInteger(unsigned __int128 n, long e) {
  if (n == 0) return 0.0;
  const auto high = static_cast<std::uint64_t>(n >> 64);
  const int bits = high != 0 ? 128 - std::countl_zero(high) : 64 - std::countl_zero(static_cast<std::uint64_t>(n));
  const long top = bits - 1 + e;  // the exponent of the leading bit
  if (top > 1023) return kInfinity;
  if (top < -1075) return 0.0;
  const long precision = top >= -1022 ? 53 : top + 1075;  // the bits the result can keep
  if (precision == 0) return (n & (n - 1)) == 0 ? 0.0 : 0x1p-1074;  // in [2^-1075, 2^-1074)
  const long shift = bits - precision;
  if (shift <= 0) return scaled(static_cast<double>(static_cast<std::uint64_t>(n)), e);
  unsigned __int128 kept = n >> shift;
  const unsigned __int128 rest = n - (kept << shift);
  const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
  if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
  return scaled(static_cast<double>(static_cast<std::uint64_t>(kept)), e + shift);
}

// x = a·2^e with a odd (x > 0 finite).
std::uint64_t oddPart(double x, long& e) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  const auto biased = static_cast<long>(bits >> 52);
  std::uint64_t significand = bits & ((1ull << 52) - 1);
  e = -1074;
  if (biased != 0) {
    significand |= 1ull << 52;
    e = biased - 1075;
  }
  const int zeros = std::countr_zero(significand);
  e += zeros;
  return significand >> zeros;
}

// x^y (x > 0) when it is a rational number that the integer arithmetic can hold, else nothing.
// For x = 2^e it is 2^(e·y) where e·y is whole.  Otherwise it is rational only for y = n/2^f > 0
// (n odd) and x a perfect 2^f-th power z^(2^f) (f ≤ 5 for x^y to fit in a double), and
// x^y = z^n = (a·2^b)^n with a odd, formed exactly while a^n fits in 128 bits.  That holds every
// x^y that is a double or the midpoint of two (they have at most 54 bits).
std::optional<double> exactPower(double x, double y) {
  long e = 0;
  if (oddPart(x, e) == 1) {
    const DoubleDouble t = twoProduct(static_cast<double>(e), y);
    if (t.lo != 0.0 || magnitude(t.hi) > 4096.0 || t.hi != nearestInteger(t.hi)) return std::nullopt;
    return roundInteger(1, static_cast<long>(t.hi));
  }
  if (y <= 0.0 || y > 128.0) return std::nullopt;
  double whole = y;
  int f = 0;
  for (; whole != static_cast<double>(static_cast<long long>(whole)); whole *= 2.0) {
    if (++f > 5) return std::nullopt;
  }
  double z = x;
  for (int i = 0; i < f; ++i) {
    const double root = std::sqrt(z);
    const DoubleDouble square = twoProduct(root, root);
    if (square.hi != z || square.lo != 0.0) return std::nullopt;
    z = root;
  }
  const std::uint64_t odd = oddPart(z, e);
  const auto power = static_cast<long>(whole);
  unsigned __int128 value = 1;
  const unsigned __int128 limit = ~static_cast<unsigned __int128>(0) / odd;
  for (long i = 0; i < power; ++i) {
    if (value > limit) return std::nullopt;
    value *= odd;
  }
  return roundInteger(value, e * power);
}

// 1/j! for j = 1 .. 7 as double-doubles and for j = 8 .. 14 as doubles, the coefficients of the
// exponential's series.
constexpr DoubleDouble kInverseFactorialLow[7] = {
    {0x1p+0, 0.0},
    {0x1p-1, 0.0},
    {0x1.5555555555555p-3, 0x1.5555555555555p-57},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},
    {0x1.6c16c16c16c17p-10, -0x1.f49f49f49f49fp-65},
    {0x1.a01a01a01a01ap-13, 0x1.a01a01a01a01ap-73},
};
constexpr double kInverseFactorialHigh[7] = {
    0x1.a01a01a01a01ap-16, 0x1.71de3a556c734p-19, 0x1.27e4fb7789f5cp-22, 0x1.ae64567f544e4p-26,
    0x1.1eed8eff8d898p-29, 0x1.6124613a86d09p-33, 0x1.93974a8c07c9dp-37,
};

// 1/(2j + 1) for j = 0 .. 7, the coefficients of the arctangent's series.
constexpr DoubleDouble kInverseOdd[8] = {
    {1.0, 0.0},
    {0x1.5555555555555p-2, 0x1.5555555555555p-56},
    {0x1.999999999999ap-3, -0x1.999999999999ap-57},
    {0x1.2492492492492p-3, 0x1.2492492492492p-57},
    {0x1.c71c71c71c71cp-4, 0x1.c71c71c71c71cp-58},
    {0x1.745d1745d1746p-4, -0x1.745d1745d1746p-59},
    {0x1.3b13b13b13b14p-4, -0x1.3b13b13b13b14p-58},
    {0x1.1111111111111p-4, 0x1.1111111111111p-60},
};

// atan(i/64) for i = 0 .. 64, each the nearest double-double.
constexpr DoubleDouble kAtanTable[65] = {
    {0x0p+0, 0x0p+0},
    {0x1.fff555bbb729bp-7, -0x1.220c39d4dff5p-61},
    {0x1.ffd55bba97625p-6, -0x1.5ec431444912cp-60},
    {0x1.7fb818430da2ap-5, -0x1.86ef8f794f105p-63},
    {0x1.ff55bb72cfdeap-5, -0x1.c934d86d23f1dp-60},
    {0x1.3f59f0e7c559dp-4, 0x1.ac4ce285df847p-58},
    {0x1.7ee182602f10fp-4, -0x1.cfb654c0c3d98p-58},
    {0x1.be39ebe6f07c3p-4, 0x1.f7b8f29a05987p-58},
    {0x1.fd5ba9aac2f6ep-4, -0x1.cd37686760c17p-59},
    {0x1.1e1fafb043727p-3, -0x1.b485914dacf8cp-59},
    {0x1.3d6eee8c6626cp-3, 0x1.61a3b0ce9281bp-57},
    {0x1.5c9811e3ec26ap-3, -0x1.054ab2c010f3dp-58},
    {0x1.7b97b4bce5b02p-3, 0x1.347b0b4f881cap-58},
    {0x1.9a6a8e96c8626p-3, 0x1.cf601e7b4348ep-59},
    {0x1.b90d7529260a2p-3, 0x1.17b10d2e0e5abp-61},
    {0x1.d77d5df205736p-3, 0x1.c648d1534597ep-57},
    {0x1.f5b75f92c80ddp-3, 0x1.8ab6e3cf7afbdp-57},
    {0x1.09dc597d86362p-2, 0x1.62e47390cb865p-56},
    {0x1.18bf5a30bf178p-2, 0x1.30ca4748b1bf9p-57},
    {0x1.278372057ef46p-2, -0x1.077cdd36dfc81p-56},
    {0x1.362773707ebccp-2, -0x1.963a544b672d8p-57},
    {0x1.44aa436c2af0ap-2, -0x1.5d5e43c55b3bap-56},
    {0x1.530ad9951cd4ap-2, -0x1.2566480884082p-57},
    {0x1.614840309cfe2p-2, -0x1.a725715711fp-56},
    {0x1.6f61941e4def1p-2, -0x1.c63aae6f6e918p-56},
    {0x1.7d5604b63b3f7p-2, 0x1.69c885c2b249ap-56},
    {0x1.8b24d394a1b25p-2, 0x1.b6d0ba3748fa8p-56},
    {0x1.98cd5454d6b18p-2, 0x1.9e6c988fd0a77p-56},
    {0x1.a64eec3cc23fdp-2, -0x1.24dec1b50b7ffp-56},
    {0x1.b3a911da65c6cp-2, 0x1.ae187b1ca504p-56},
    {0x1.c0db4c94ec9fp-2, -0x1.cc1ce70934c34p-56},
    {0x1.cde53432c1351p-2, -0x1.a2cfa4418f1adp-56},
    {0x1.dac670561bb4fp-2, 0x1.a2b7f222f65e2p-56},
    {0x1.e77eb7f175a34p-2, 0x1.0e53dc1bf3435p-56},
    {0x1.f40dd0b541418p-2, -0x1.a3992dc382a23p-57},
    {0x1.0039c73c1a40cp-1, -0x1.b32c949c9d593p-55},
    {0x1.0657e94db30dp-1, -0x1.d5b495f6349e6p-56},
    {0x1.0c6145b5b43dap-1, 0x1.974fa13b5404fp-58},
    {0x1.1255d9bfbd2a9p-1, -0x1.2bdaee1c0ee35p-58},
    {0x1.1835a88be7c13p-1, 0x1.c621cec00c301p-55},
    {0x1.1e00babdefeb4p-1, -0x1.928df287a668fp-58},
    {0x1.23b71e2cc9e6ap-1, 0x1.c421c9f38224ep-57},
    {0x1.2958e59308e31p-1, -0x1.09e73b0c6c087p-56},
    {0x1.2ee628406cbcap-1, 0x1.c5d5e9ff0cf8dp-55},
    {0x1.345f01cce37bbp-1, 0x1.1021137c71102p-55},
    {0x1.39c391cd4171ap-1, -0x1.2304331d8bf46p-55},
    {0x1.3f13fb89e96f4p-1, 0x1.ecf8b492644fp-56},
    {0x1.445065b795b56p-1, -0x1.f76d0163f79c8p-56},
    {0x1.4978fa3269ee1p-1, 0x1.2419a87f2a458p-56},
    {0x1.4e8de5bb6ec04p-1, 0x1.4a33dbeb3796cp-55},
    {0x1.538f57b89061fp-1, -0x1.1bb74abda520cp-55},
    {0x1.587d81f732fbbp-1, -0x1.5e5c9d8c5a95p-56},
    {0x1.5d58987169b18p-1, 0x1.0028e4bc5e7cap-57},
    {0x1.6220d115d7b8ep-1, -0x1.2b785350ee8c1p-57},
    {0x1.66d663923e087p-1, -0x1.6ea6febe8bbbap-56},
    {0x1.6b798920b3d99p-1, -0x1.a80386188c50ep-55},
    {0x1.700a7c5784634p-1, -0x1.8c34d25aadef6p-56},
    {0x1.748978fba8e0fp-1, 0x1.7b2a6165884a1p-59},
    {0x1.78f6bbd5d315ep-1, 0x1.406a08980374p-55},
    {0x1.7d528289fa093p-1, 0x1.560821e2f3aa9p-55},
    {0x1.819d0b7158a4dp-1, -0x1.bf76229d3b917p-56},
    {0x1.85d69576cc2c5p-1, 0x1.6b66e7fc8b8c3p-57},
    {0x1.89ff5ff57f1f8p-1, -0x1.55b9a5e177a1bp-55},
    {0x1.8e17aa99cc05ep-1, -0x1.ec182ab042f61p-56},
    {0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55},
};

// sinh or cosh of |x| ≥ 2^-26 (the sign of sinh is the caller's): (E ∓ 1/E)/2 with E = e^|x|,
// and near 0, where E - 1/E cancels, from e^|x| - 1 itself.
double hyperbolic(double ax, bool sine) {
  if (ax > 711.0) return kInfinity;
  if (ax < 0.34) {
    const DoubleDouble em = expm1Reduced({ax, 0.0});
    const DoubleDouble e = em + 1.0;
    if (sine) {
      const DoubleDouble r = (em + em / e) * 0.5;  // sinh = (em + em/e)/2
      return r.hi + r.lo;
    }
    // cosh = 1 + em²/(2e), which lies just above a midpoint for |x| = 2^-26
    return roundedSum(1.0, (em * em) / (e * 2.0));
  }
  const Scaled e = expScaled({ax, 0.0});
  DoubleDouble inverse{0.0, 0.0};
  if (e.k < 60) {
    const DoubleDouble i = DoubleDouble{1.0, 0.0} / e.m;
    inverse = {scaled(i.hi, -2L * e.k), scaled(i.lo, -2L * e.k)};
  }
  const DoubleDouble s = sine ? e.m - inverse : e.m + inverse;
  return scaled(s.hi + s.lo, e.k - 1L);
}

// atan2 of finite, nonzero |y| and |x|, for y ≥ 0.
double angle(double ay, double ax, bool xNegative) {
  const bool steep = ay > ax;  // reduced through atan(y/x) = π/2 - atan(x/y)
  const double num = steep ? ax : ay;
  const double den = steep ? ay : ax;
  const double quotient = num / den;
  if (quotient < 0x1p-54) {
    // atan q = q - q³/3 + ...: within 2^-108 of q relative
    if (steep) {
      const DoubleDouble r = xNegative ? kHalfPi + quotient : kHalfPi + (-quotient);
      return r.hi + r.lo;
    }
    if (xNegative) {
      const DoubleDouble r = kPi + (-quotient);
      return r.hi + r.lo;
    }
    // A normal quotient is at least 2^-107 of itself away from every midpoint, so atan q rounds
    // as q does.  A subnormal one can be a midpoint exactly; atan q lies just below it then.
    if (quotient >= 0x1p-1022 || quotient == 0.0) return quotient;
    const int e = den >= 0x1p-1022 ? exponentOf(den) : exponentOf(den * 0x1p54) - 54;
    const double below = scaled(quotient, 1075) - 1.0;  // the midpoint under the quotient, in units 2^-1075
    const DoubleDouble product = twoProduct(below, scaled(den, -e));
    const bool onMidpoint = product.hi == scaled(num, 1075L - e) && product.lo == 0.0;
    return onMidpoint ? quotient - 0x1p-1074 : quotient;
  }
  // Scale both so that the larger is in [1, 2); the smaller stays normal (q ≥ 2^-54).
  const int e = den >= 0x1p-1022 ? exponentOf(den) : exponentOf(den * 0x1p54) - 54;
  const DoubleDouble q = DoubleDouble{scaled(num, -e), 0.0} / scaled(den, -e);
  const DoubleDouble a = atanReduced(q);
  DoubleDouble r;
  if (steep) {
    r = xNegative ? kHalfPi + a : kHalfPi - a;
  } else {
    r = xNegative ? kPi - a : a;
  }
  return r.hi + r.lo;
}

bool isInteger(double y) {
  return magnitude(y) >= 0x1p52 || y == static_cast<double>(static_cast<long long>(y));
}
bool isOddInteger(double y) {
  return magnitude(y) < 0x1p53 && isInteger(y) && (static_cast<long long>(y) & 1) != 0;
}

}  // namespace

DoubleDouble expm1Reduced(DoubleDouble r) {
  // e^s - 1 for s = r/16 by its Taylor series to s^14, in Horner's form; the terms from s^8/8!
  // on are below 2^-50 of the sum and need only double.  Then (1 + e)² - 1 = e² + 2e four times.
  const DoubleDouble s{r.hi * 0x1p-4, r.lo * 0x1p-4};
  double high = kInverseFactorialHigh[6];
  for (int j = 5; j >= 0; --j) high = high * s.hi + kInverseFactorialHigh[j];
  DoubleDouble p = DoubleDouble{high * s.hi, 0.0} + kInverseFactorialLow[6];
  for (int j = 5; j >= 0; --j) p = p * s + kInverseFactorialLow[j];
  DoubleDouble e = p * s;
  for (int i = 0; i < 4; ++i) e = e * e + DoubleDouble{2.0 * e.hi, 2.0 * e.lo};
  return e;
}

Scaled expScaled(DoubleDouble x) {
  // x = k·ln 2 + r with |r| ≤ ln 2/2: k·ln2Hi and k·ln2Mid are exact, x.hi - k·ln2Hi too (the
  // two are within a factor 2 of each other).
  const double k = nearestInteger(x.hi * kInverseLn2);
  const DoubleDouble r = twoSum(x.hi - k * kLn2Hi, -(k * kLn2Mid)) + x.lo + (-(k * kLn2Lo));
  return {expm1Reduced(r) + 1.0, static_cast<int>(k)};
}

DoubleDouble logOf(double x) {
  // x = m·2^E with m in [√½, √2); ln m = y0 + ln(1 + t), y0 the archive's ln m (within half an
  // ulp), t = m·e^-y0 - 1 = (m - 1) + m·(e^-y0 - 1) of the order of 2^-53·|y0|, so
  // ln(1 + t) = t - t²/2 to far below 2^-106 of ln m.
  int extra = 0;
  if (x < 0x1p-1022) {
    x *= 0x1p54;
    extra = -54;
  }
  int e = exponentOf(x);
  double m = scaled(x, -e);
  if (m > 0x1.6a09e667f3bcdp+0) {
    m *= 0.5;
    e += 1;
  }
  const double y0 = ::log(m);
  const DoubleDouble t = expm1Reduced({-y0, 0.0}) * m + (m - 1.0);
  const DoubleDouble lnM = (t + (-0.5 * t.hi * t.hi)) + y0;
  const double big = static_cast<double>(e + extra);
  return twoSum(big * kLn2Hi, big * kLn2Mid) + lnM + big * kLn2Lo;
}

DoubleDouble atanReduced(DoubleDouble t) {
  // atan t = atan c + atan u, c = i/64 the nearest point of the table, u = (t - c)/(1 + tc),
  // |u| ≤ 1/128; atan u = u(1 - u²/3 + u⁴/5 - ... - u^14/15) within 2^-116, in Horner's form;
  // the terms from u^8/9 on are below 2^-59 of the sum and need only double.
  const int i = static_cast<int>(t.hi * 64.0 + 0.5);
  const double c = static_cast<double>(i) / 64.0;
  const DoubleDouble u = i == 0 ? t : (t + (-c)) / (t * c + 1.0);
  const DoubleDouble w = u * u;
  double high = kInverseOdd[7].hi;
  for (int j = 6; j >= 4; --j) high = kInverseOdd[j].hi - w.hi * high;
  DoubleDouble p = DoubleDouble{-(w.hi * high), 0.0} + kInverseOdd[3];
  for (int j = 2; j >= 0; --j) p = kInverseOdd[j] - w * p;
  return kAtanTable[i] + u * p;
}

}  // namespace detail

using namespace detail;

double atan(double x) {
  if (x != x) return x + x;
  const double ax = magnitude(x);
  if (ax < 0x1p-27) return x;  // atan x = x(1 - x²/3 + ...) rounds to x
  DoubleDouble r;
  if (ax > 0x1p54) {
    r = kHalfPi + (-1.0 / ax);  // the next term, 1/(3x³), is below 2^-162
  } else if (ax > 1.0) {
    r = kHalfPi - atanReduced(DoubleDouble{1.0, 0.0} / ax);
  } else {
    r = atanReduced({ax, 0.0});
  }
  return withSignOf(r.hi + r.lo, x);
}

double atan2(double y, double x) {
  if (x != x || y != y) return x + y;
  const double ax = magnitude(x), ay = magnitude(y);
  const bool xNegative = negative(x);
  double r;
  if (ay == 0.0) {
    r = xNegative ? kPi.hi : 0.0;
  } else if (ax == kInfinity) {
    r = ay == kInfinity ? (xNegative ? kThreeQuarterPi : kQuarterPi) : (xNegative ? kPi.hi : 0.0);
  } else if (ay == kInfinity || ax == 0.0) {
    r = kHalfPi.hi;
  } else {
    r = angle(ay, ax, xNegative);
  }
  return withSignOf(r, y);
}

double pow(double x, double y) {
  if (y == 0.0 || x == 1.0) return 1.0;
  if (x != x || y != y) return x + y;
  const double ax = magnitude(x);
  const double ay = magnitude(y);
  const bool yOdd = isOddInteger(y);
  const double sign = negative(x) && yOdd ? -1.0 : 1.0;
  if (ay == kInfinity) {
    if (ax == 1.0) return 1.0;
    return (ax < 1.0) == (y < 0.0) ? kInfinity : 0.0;
  }
  if (ax == 0.0 || ax == kInfinity) {
    const bool large = (ax == kInfinity) == (y > 0.0);
    return sign * (large ? kInfinity : 0.0);
  }
  if (negative(x) && !isInteger(y)) return std::numeric_limits<double>::quiet_NaN();
  // |x|^y = e^(y·ln|x|); ln|x| is at least about 2^-53 away from 0, so y·ln|x| is formed
  // without overflow once its leading part is known to be below 746.
  const DoubleDouble lnX = logOf(ax);
  const double leading = lnX.hi * y;
  if (leading > 710.0) return sign * kInfinity;
  if (leading < -746.0) return sign * 0.0;
  const Scaled e = expScaled(lnX * y);
  double r = roundScaled(e.m, e.k);
  // The exact power can sit on a midpoint (10^23 = 5^23·2^23 with 5^23 of 54 bits); where the
  // rounding is not certain within a generous bound, look for an exact result.
  const double bound = e.m.hi * 0x1p-80;
  if (roundScaled({e.m.hi, e.m.lo - bound}, e.k) != roundScaled({e.m.hi, e.m.lo + bound}, e.k)) {
    if (const std::optional<double> exact = exactPower(ax, y)) r = *exact;
  }
  return sign * r;
}

double sinh(double x) {
  if (x != x) return x + x;
  const double ax = magnitude(x);
  if (ax < 0x1p-26) return x;  // sinh x = x(1 + x²/6 + ...) rounds to x
  return withSignOf(hyperbolic(ax, true), x);
}

double cosh(double x) {
  if (x != x) return x + x;
  const double ax = magnitude(x);
  if (ax < 0x1p-26) return 1.0;  // cosh x = 1 + x²/2 + ... rounds to 1
  return hyperbolic(ax, false);
}

}  // namespace floatmath
