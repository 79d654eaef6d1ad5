// Every float and double function of floatmath.hpp against MPFR's correctly rounded value (round
// to nearest, the format's significand and exponent range with its subnormals): a few million
// arguments per float function and about a million per double function over the ranges the
// programs reach, the hard cases near multiples of π/2, exact and midpoint powers, and the ends
// of each range.  Every result must be bit for bit MPFR's (any NaN matches any NaN); the count of
// those that are not is reported.  The double functions floatmath builds itself are correctly
// rounded by test only: their tests say so in their names, and the accuracy of the double-double
// evaluation they round is measured against MPFR at 320 bits.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <mutex>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "double_double.hpp"
#include "floatmath.hpp"

namespace {

// The binary formats: MPFR's precision and exponent range for each, and the integer of the same
// width.  MPFR counts the exponent of 0.5 as 0, so the smallest subnormal 2^-149 (2^-1074) is
// 0.5·2^-148 (0.5·2^-1073).
template <typename Real>
struct Format;
template <>
struct Format<float> {
  using Bits = std::uint32_t;
  using Engine = std::mt19937;
  static constexpr int precision = 24, emin = -148, emax = 128;
  static float get(mpfr_srcptr r) { return mpfr_get_flt(r, MPFR_RNDN); }
  static void set(mpfr_ptr r, float v) { mpfr_set_flt(r, v, MPFR_RNDN); }
};
template <>
struct Format<double> {
  using Bits = std::uint64_t;
  using Engine = std::mt19937_64;
  static constexpr int precision = 53, emin = -1073, emax = 1024;
  static double get(mpfr_srcptr r) { return mpfr_get_d(r, MPFR_RNDN); }
  static void set(mpfr_ptr r, double v) { mpfr_set_d(r, v, MPFR_RNDN); }
};

using MpfrUnary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
using MpfrBinary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

// One argument (pair) of a function; b is unused by the unary ones.
template <typename Real>
struct Argument {
  Real a;
  Real b;
};

// The correctly rounded value of MPFR's function at the arguments, in the format of Real.
template <typename Real>
class Reference {
 public:
  Reference() {
    mpfr_set_emin(Format<Real>::emin);
    mpfr_set_emax(Format<Real>::emax);
    mpfr_inits2(Format<Real>::precision, x_, y_, r_, static_cast<mpfr_ptr>(nullptr));
  }
  ~Reference() {
    mpfr_clears(x_, y_, r_, static_cast<mpfr_ptr>(nullptr));
    mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE);  // this thread's constants (π, log 2 ...)
  }
  Reference(const Reference&) = delete;
  Reference& operator=(const Reference&) = delete;

  Real unary(MpfrUnary f, Real a) {
    Format<Real>::set(x_, a);
    return finish(f(r_, x_, MPFR_RNDN));
  }
  Real binary(MpfrBinary f, Real a, Real b) {
    Format<Real>::set(x_, a);
    Format<Real>::set(y_, b);
    return finish(f(r_, x_, y_, MPFR_RNDN));
  }

 private:
  Real finish(int ternary) {
    mpfr_subnormalize(r_, ternary, MPFR_RNDN);
    return Format<Real>::get(r_);
  }
  mpfr_t x_, y_, r_;
};

template <typename Real>
bool sameBits(Real got, Real expected) {
  using Bits = typename Format<Real>::Bits;
  if (std::isnan(got) || std::isnan(expected)) return std::isnan(got) && std::isnan(expected);
  return std::bit_cast<Bits>(got) == std::bit_cast<Bits>(expected);
}

std::string describe(float v) {
  char text[64];
  std::snprintf(text, sizeof text, "%a (%.9g)", static_cast<double>(v), static_cast<double>(v));
  return text;
}
std::string describe(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%a (%.17g)", v, v);
  return text;
}

// ---- argument sets

template <typename Real>
using Arguments = std::vector<Argument<Real>>;
template <typename Real>
using Engine = typename Format<Real>::Engine;

// Uniform values in [lo, hi].
template <typename Real, typename Engine>
void uniform(Arguments<Real>& out, Engine& rng, Real lo, Real hi, int count) {
  std::uniform_real_distribution<Real> d(lo, hi);
  for (int i = 0; i < count; ++i) out.push_back({d(rng), Real(0)});
}

// Values spread evenly over the bit patterns between lo and hi (both > 0), i.e. evenly over
// every binade: log-uniform, subnormals included when lo is one.
template <typename Real, typename Engine>
Real logUniform(Engine& rng, Real lo, Real hi) {
  using Bits = typename Format<Real>::Bits;
  std::uniform_int_distribution<Bits> d(std::bit_cast<Bits>(lo), std::bit_cast<Bits>(hi));
  return std::bit_cast<Real>(d(rng));
}
template <typename Real, typename Engine>
void logUniform(Arguments<Real>& out, Engine& rng, Real lo, Real hi, int count, bool bothSigns) {
  for (int i = 0; i < count; ++i) {
    Real v = logUniform(rng, lo, hi);
    if (bothSigns && (rng() & 1u)) v = -v;
    out.push_back({v, Real(0)});
  }
}

// v and its n neighbours on each side.
template <typename Real>
void around(Arguments<Real>& out, Real v, int n, Real b = Real(0)) {
  Real down = v, up = v;
  out.push_back({v, b});
  for (int i = 0; i < n; ++i) {
    down = std::nextafter(down, -std::numeric_limits<Real>::infinity());
    up = std::nextafter(up, std::numeric_limits<Real>::infinity());
    out.push_back({down, b});
    out.push_back({up, b});
  }
}

// The values nearest k·π/2 for k = 1 .. kmax and both signs, with a few neighbours each: where
// sin or cos nearly vanishes, so the argument reduction must keep every bit of π.
template <typename Real>
void nearHalfPiMultiples(Arguments<Real>& out, int kmax, int neighbours) {
  mpfr_t t;
  mpfr_init2(t, 200);
  for (int k = 1; k <= kmax; ++k) {
    mpfr_const_pi(t, MPFR_RNDN);
    mpfr_mul_si(t, t, k, MPFR_RNDN);
    mpfr_div_2ui(t, t, 1, MPFR_RNDN);
    const Real v = Format<Real>::get(t);
    around(out, v, neighbours);
    around(out, -v, neighbours);
  }
  mpfr_clear(t);
  mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE);
}

// The ends every function must meet: zeros, subnormals, the largest values, infinities, NaN.
template <typename Real>
void specials(Arguments<Real>& out) {
  using Limits = std::numeric_limits<Real>;
  for (Real v : {Real(0), -Real(0), Limits::infinity(), -Limits::infinity(), Limits::quiet_NaN(),
                 Limits::denorm_min(), -Limits::denorm_min(), Limits::min(), -Limits::min(), Limits::max(),
                 -Limits::max(), Real(1), -Real(1)}) {
    out.push_back({v, Real(0)});
  }
}

// Every pair of the special values: zeros, ±1, ±2, ±0.5, infinities, NaN, the smallest
// subnormal (the edge cases of the two-argument functions).
template <typename Real>
void specialPairs(Arguments<Real>& out) {
  using Limits = std::numeric_limits<Real>;
  const Real values[] = {Real(0), -Real(0), Real(1), -Real(1), Real(2), -Real(2), Real(0.5), -Real(0.5),
                         Limits::infinity(), -Limits::infinity(), Limits::quiet_NaN(), Limits::denorm_min(),
                         -Limits::denorm_min()};
  for (Real a : values) {
    for (Real b : values) out.push_back({a, b});
  }
}

// ---- the comparison, on every processor

template <typename Real>
struct Mismatch {
  Argument<Real> at;
  Real got;
  Real expected;
};

// Every argument checked against MPFR; the count of results that differ, and the first of them.
template <typename Real>
struct Comparison {
  std::size_t differing = 0;
  std::vector<Mismatch<Real>> first;
};

template <typename Real, typename Check>
Comparison<Real> compareAll(const Arguments<Real>& args, Check check) {
  const unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  std::atomic<std::size_t> next{0};
  std::mutex lock;
  Comparison<Real> result;
  std::atomic<std::size_t> count{0};
  std::vector<std::thread> team;
  for (unsigned t = 0; t < threads; ++t) {
    team.emplace_back([&] {
      Reference<Real> reference;
      constexpr std::size_t chunk = 4096;
      for (std::size_t begin; (begin = next.fetch_add(chunk)) < args.size();) {
        const std::size_t end = std::min(args.size(), begin + chunk);
        for (std::size_t i = begin; i < end; ++i) {
          Real got = 0, expected = 0;
          check(reference, args[i], got, expected);
          if (!sameBits(got, expected)) {
            count.fetch_add(1);
            const std::lock_guard<std::mutex> guard(lock);
            if (result.first.size() < 10) result.first.push_back({args[i], got, expected});
          }
        }
      }
    });
  }
  for (auto& t : team) t.join();
  result.differing = count.load();
  return result;
}

// A function of floatmath.hpp, its MPFR counterpart and the arguments it is checked on.  The
// functions floatmath builds itself are correctly rounded by test only: their sweeps name them.
template <typename Real, typename Function, typename MpfrFunction>
struct Case {
  const char* name;
  Function f;
  MpfrFunction reference;
  void (*arguments)(Arguments<Real>&, Engine<Real>&);
  bool byTestOnly = false;
};
template <typename Real>
using UnaryCase = Case<Real, Real (*)(Real), MpfrUnary>;
template <typename Real>
using BinaryCase = Case<Real, Real (*)(Real, Real), MpfrBinary>;

// Fails on every result that is not MPFR's, with the count and the first of them.
template <typename Real, typename CaseType>
void expectCorrectlyRounded(const CaseType& c, unsigned seed) {
  Engine<Real> rng(seed);
  Arguments<Real> args;
  c.arguments(args, rng);
  const auto comparison = compareAll(args, [&](Reference<Real>& r, Argument<Real> a, Real& got, Real& expected) {
    if constexpr (std::is_same_v<CaseType, UnaryCase<Real>>) {
      got = c.f(a.a);
      expected = r.unary(c.reference, a.a);
    } else {
      got = c.f(a.a, a.b);
      expected = r.binary(c.reference, a.a, a.b);
    }
  });
  if (comparison.differing > 0) {
    ADD_FAILURE() << c.name << ": " << comparison.differing << " of " << args.size()
                  << " results differ from MPFR; the first ones:";
  }
  for (const auto& m : comparison.first) {
    if constexpr (std::is_same_v<CaseType, UnaryCase<Real>>) {
      ADD_FAILURE() << c.name << "(" << describe(m.at.a) << ") = " << describe(m.got) << ", correctly rounded "
                    << describe(m.expected);
    } else {
      ADD_FAILURE() << c.name << "(" << describe(m.at.a) << ", " << describe(m.at.b) << ") = " << describe(m.got)
                    << ", correctly rounded " << describe(m.expected);
    }
  }
  if (c.byTestOnly) {
    std::printf("%s: %zu of %zu results differ from MPFR; correctly rounded by test only, not proven\n", c.name,
                comparison.differing, args.size());
  }
  const std::size_t atLeast = std::is_same_v<Real, float> ? 1000000u : 500000u;
  EXPECT_GT(args.size(), atLeast);
}

// ---- the float functions

constexpr int kMillion = 1000000;

// sin and cos: the Jacobi angles (|θ| ≤ π/4), the transform and pulse angles (a few turns), the
// pair factors sin(kr)/kr and the Bessel phase (up to a few thousand radians), deck phases of any
// size, and the hard cases near k·π/2.
void angleArguments(Arguments<float>& out, std::mt19937& rng) {
  uniform(out, rng, -0.7854f, 0.7854f, kMillion / 2);
  uniform(out, rng, -6.2832f, 12.5664f, kMillion);
  uniform(out, rng, -5000.0f, 5000.0f, kMillion / 2);
  logUniform(out, rng, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(), kMillion / 2, true);
  nearHalfPiMultiples(out, 20000, 3);
  specials(out);
}

// atan: the Jacobi ratio 2a/d takes any size and sign.
void atanArguments(Arguments<float>& out, std::mt19937& rng) {
  logUniform(out, rng, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(), 2 * kMillion, true);
  uniform(out, rng, -4.0f, 4.0f, kMillion / 2);
  around(out, 1.0f, 1000);
  around(out, -1.0f, 1000);
  specials(out);
}

// exp: the real parts of the complex exponentials of the room model, up to the ends where the
// result overflows or runs through the subnormals to zero.
void expArguments(Arguments<float>& out, std::mt19937& rng) {
  uniform(out, rng, -104.0f, 89.0f, 2 * kMillion);
  uniform(out, rng, -1.0f, 1.0f, kMillion / 2);
  for (float end : {88.7228391f, -87.3365479f, -103.972084f}) around(out, end, 2000);
  specials(out);
}

// log and log10: levels of energies and ratios of any size, the moduli of the room model's
// complex logarithms; the ends: the subnormals, the largest float, the neighbours of 1 and the
// exact powers of ten.
void logArguments(Arguments<float>& out, std::mt19937& rng) {
  logUniform(out, rng, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(), 2 * kMillion, false);
  uniform(out, rng, 0.5f, 2.0f, kMillion / 2);
  around(out, 1.0f, 2000);
  float power = 1.0f;
  for (int k = 0; k <= 10; ++k, power *= 10.0f) around(out, power, 50);
  specials(out);
}

// sinh and cosh: not reached by the programs today; their whole finite range.
void hyperbolicArguments(Arguments<float>& out, std::mt19937& rng) {
  uniform(out, rng, -90.0f, 90.0f, kMillion);
  logUniform(out, rng, std::numeric_limits<float>::denorm_min(), 90.0f, kMillion / 2, true);
  for (float end : {89.4159851f, -89.4159851f}) around(out, end, 500);
  specials(out);
}

// pow: the decibel ratios 10^(L/10) and 10^(-octaves·k/20) (levels from far below zero to past
// 300 dB), the admittance f^e over the audio frequencies, and the ends of both.
void powArguments(Arguments<float>& out, std::mt19937& rng) {
  std::uniform_real_distribution<float> level(-46.0f, 39.0f);
  for (int i = 0; i < kMillion; ++i) out.push_back({10.0f, level(rng)});
  for (int k = -45; k <= 38; ++k) {
    out.push_back({10.0f, static_cast<float>(k)});
    out.push_back({10.0f, std::nextafter(static_cast<float>(k), 100.0f)});
    out.push_back({10.0f, std::nextafter(static_cast<float>(k), -100.0f)});
  }
  std::uniform_real_distribution<float> frequency(1.0f, 100000.0f);
  std::uniform_real_distribution<float> exponent(-4.0f, 4.0f);
  for (int i = 0; i < kMillion; ++i) out.push_back({frequency(rng), exponent(rng)});
  for (int i = 0; i < kMillion / 2; ++i) {
    out.push_back({logUniform(rng, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max()),
                   std::uniform_real_distribution<float>(-30.0f, 30.0f)(rng)});
  }
  for (float y : {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 2.0f}) out.push_back({10.0f, y});
  out.push_back({1.0f, std::numeric_limits<float>::quiet_NaN()});
  out.push_back({0.0f, -1.0f});
}

// atan2: the arguments of the room model's complex logarithms, any quadrant and size, the axes
// and the signed zeros.
void atan2Arguments(Arguments<float>& out, std::mt19937& rng) {
  const float tiny = std::numeric_limits<float>::denorm_min(), big = std::numeric_limits<float>::max();
  for (int i = 0; i < 2 * kMillion; ++i) {
    float y = logUniform(rng, tiny, big), x = logUniform(rng, tiny, big);
    if (rng() & 1u) y = -y;
    if (rng() & 1u) x = -x;
    out.push_back({y, x});
  }
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  for (int i = 0; i < kMillion / 2; ++i) out.push_back({unit(rng), unit(rng)});
  const float inf = std::numeric_limits<float>::infinity();
  for (float y : {0.0f, -0.0f, 1.0f, -1.0f, inf, -inf, tiny, -tiny}) {
    for (float x : {0.0f, -0.0f, 1.0f, -1.0f, inf, -inf, tiny, -tiny}) out.push_back({y, x});
  }
}

// hypot: not reached by the programs today; pairs of any size, where the squares would overflow
// or underflow.
void hypotArguments(Arguments<float>& out, std::mt19937& rng) {
  const float tiny = std::numeric_limits<float>::denorm_min(), big = std::numeric_limits<float>::max();
  for (int i = 0; i < kMillion; ++i) out.push_back({logUniform(rng, tiny, big), logUniform(rng, tiny, big)});
  for (int i = 0; i < kMillion / 2; ++i) {
    const float x = logUniform(rng, 1.0e-3f, 1.0e3f);
    out.push_back({x, x * logUniform(rng, 1.0e-4f, 1.0f)});
  }
  out.push_back({big, big});
  out.push_back({3.0f, 4.0f});
  out.push_back({std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()});
}


const UnaryCase<float> kUnary[] = {
    {"sin", floatmath::sin, mpfr_sin, angleArguments},
    {"cos", floatmath::cos, mpfr_cos, angleArguments},
    {"atan", floatmath::atan, mpfr_atan, atanArguments},
    {"exp", floatmath::exp, mpfr_exp, expArguments},
    {"log", floatmath::log, mpfr_log, logArguments},
    {"log10", floatmath::log10, mpfr_log10, logArguments},
    {"sinh", floatmath::sinh, mpfr_sinh, hyperbolicArguments},
    {"cosh", floatmath::cosh, mpfr_cosh, hyperbolicArguments},
};

const BinaryCase<float> kBinary[] = {
    {"pow", floatmath::pow, mpfr_pow, powArguments},
    {"atan2", floatmath::atan2, mpfr_atan2, atan2Arguments},
    {"hypot", floatmath::hypot, mpfr_hypot, hypotArguments},
};

// ---- the double functions

constexpr double kPi = 3.141592653589793;
constexpr double kTiny = std::numeric_limits<double>::denorm_min();
constexpr double kBig = std::numeric_limits<double>::max();

// sin and cos: the ranges of the float functions, and the hard cases near k·π/2.
void angleArguments64(Arguments<double>& out, std::mt19937_64& rng) {
  uniform(out, rng, -kPi / 4.0, kPi / 4.0, 200000);
  uniform(out, rng, -2.0 * kPi, 4.0 * kPi, 300000);
  uniform(out, rng, -5000.0, 5000.0, 200000);
  logUniform(out, rng, kTiny, kBig, 200000, true);
  nearHalfPiMultiples(out, 5000, 2);
  specials(out);
}

// atan: the Jacobi ratio takes any finite value; atan(1) gives π.
void atanArguments64(Arguments<double>& out, std::mt19937_64& rng) {
  logUniform(out, rng, kTiny, kBig, 1500000, true);
  uniform(out, rng, -4.0, 4.0, 500000);
  around(out, 1.0, 1000);
  around(out, -1.0, 1000);
  for (double edge : {0x1p-27, 0x1p54}) around(out, edge, 100);  // where the evaluation changes
  specials(out);
}

// exp: up to the ends where the result overflows, turns subnormal and runs out to zero.
void expArguments64(Arguments<double>& out, std::mt19937_64& rng) {
  uniform(out, rng, -746.0, 710.0, 500000);
  uniform(out, rng, -1.0, 1.0, 200000);
  for (double end : {709.782712893384, -708.3964185322641, -745.1332191019411}) around(out, end, 1000);
  specials(out);
}

// log and log10: every binade, the neighbours of 1 and the exact powers of ten.
void logArguments64(Arguments<double>& out, std::mt19937_64& rng) {
  logUniform(out, rng, kTiny, kBig, 500000, false);
  uniform(out, rng, 0.5, 2.0, 200000);
  around(out, 1.0, 2000);
  double power = 1.0;
  for (int k = 0; k <= 22; ++k, power *= 10.0) around(out, power, 50);
  specials(out);
}

// sinh and cosh: the room and radiation models' |x| < 100, the whole finite range, the
// overflow ends and the ends of the series near 0.
void hyperbolicArguments64(Arguments<double>& out, std::mt19937_64& rng) {
  uniform(out, rng, -100.0, 100.0, 1000000);
  uniform(out, rng, -711.0, 711.0, 300000);
  logUniform(out, rng, kTiny, 711.0, 400000, true);
  for (double end : {710.4758600739439, -710.4758600739439, 0x1p-26, -0x1p-26, 0.34, 0.3466}) around(out, end, 200);
  specials(out);
}

// pow: the decibel ratios 10^(L/10) and 10^(L/20) for levels L up to ±400 dB, the admittances
// f^e over the audio frequencies, x near 1 with large y, results from the overflow down through
// the subnormals, the powers that are exact or lie on a midpoint, and the special pairs.
void powArguments64(Arguments<double>& out, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> level(-41.0, 41.0);
  for (int i = 0; i < 600000; ++i) out.push_back({10.0, level(rng)});
  for (int l = -400; l <= 400; ++l) {
    out.push_back({10.0, l / 10.0});
    out.push_back({10.0, l / 20.0});
  }
  for (int k = -45; k <= 45; ++k) around(out, 10.0, 1, static_cast<double>(k));
  std::uniform_real_distribution<double> frequency(1.0, 20000.0);
  std::uniform_real_distribution<double> exponent(-3.0, 3.0);
  for (int i = 0; i < 600000; ++i) out.push_back({frequency(rng), exponent(rng)});
  for (int f = 1; f <= 20000; f += 7) {
    for (double e : {-3.0, -2.0, -1.0, -0.5, 0.5, 1.0, 1.5, 2.0, 3.0}) out.push_back({static_cast<double>(f), e});
  }
  std::uniform_real_distribution<double> nearOne(-1.0e-3, 1.0e-3);
  for (int i = 0; i < 200000; ++i) {
    const double y = logUniform(rng, 1.0, 1.0e6);
    out.push_back({1.0 + nearOne(rng), (rng() & 1u) ? y : -y});
  }
  std::uniform_real_distribution<double> target(-746.0, 710.0);
  for (int i = 0; i < 300000; ++i) {
    const double x = logUniform(rng, 1.0e-300, 1.0e300);
    if (x != 1.0) out.push_back({x, target(rng) / std::log(x)});
  }
  std::uniform_real_distribution<double> any(-30.0, 30.0);
  for (int i = 0; i < 200000; ++i) out.push_back({logUniform(rng, kTiny, kBig), any(rng)});
  const double exact[][2] = {
      {10.0, 23.0},             // 5^23 has 54 bits: a midpoint
      {10.0, -23.0},
      {94906267.0, 2.0},        // a square of 54 bits
      {-94906267.0, 3.0},
      {43291044225.0, 1.5},     // 208065³, 54 bits
      {43046721.0, 0.125},      // 3^16 to the 1/8: 9
      {3.0 * 0x1p-215, 5.0},    // 243·2^-1075: a midpoint of the subnormals
      {2.0, -1075.0},           // half the smallest subnormal
      {0.5, 1075.0},
      {2.0, -1074.0},
      {2.0, 1023.0},
      {2.0, 1024.0},
      {3.0, 34.0},
      {5.0, 22.0},
      {-2.0, -1075.0},
  };
  for (const auto& p : exact) around(out, p[0], 1, p[1]);
  specialPairs(out);
}

// atan2: pairs of any size and quadrant, the unit square, quotients near the ends of the
// evaluation, a quotient on a subnormal midpoint, and the special pairs.
void atan2Arguments64(Arguments<double>& out, std::mt19937_64& rng) {
  for (int i = 0; i < 1200000; ++i) {
    double y = logUniform(rng, kTiny, kBig), x = logUniform(rng, kTiny, kBig);
    if (rng() & 1u) y = -y;
    if (rng() & 1u) x = -x;
    out.push_back({y, x});
  }
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int i = 0; i < 300000; ++i) out.push_back({unit(rng), unit(rng)});
  for (int i = 0; i < 100000; ++i) {
    const double x = logUniform(rng, 1.0e-3, 1.0e3);
    out.push_back({x * logUniform(rng, 0x1p-60, 0x1p-50), (rng() & 1u) ? x : -x});
  }
  out.push_back({3.0 * 0x1p-1000, 0x1p75});  // y/x = 3·2^-1075, a midpoint; atan2 lies just below
  out.push_back({-3.0 * 0x1p-1000, 0x1p75});
  out.push_back({5.0 * 0x1p-1000, 0x1p75});
  specialPairs(out);
}

// hypot: pairs of any size, where the squares would overflow or underflow.
void hypotArguments64(Arguments<double>& out, std::mt19937_64& rng) {
  for (int i = 0; i < 500000; ++i) out.push_back({logUniform(rng, kTiny, kBig), logUniform(rng, kTiny, kBig)});
  for (int i = 0; i < 200000; ++i) {
    const double x = logUniform(rng, 1.0e-3, 1.0e3);
    out.push_back({x, x * logUniform(rng, 1.0e-8, 1.0)});
  }
  out.push_back({kBig, kBig});
  specialPairs(out);
}

const UnaryCase<double> kUnary64[] = {
    {"sin", floatmath::sin, mpfr_sin, angleArguments64},
    {"cos", floatmath::cos, mpfr_cos, angleArguments64},
    {"atan", floatmath::atan, mpfr_atan, atanArguments64, true},
    {"exp", floatmath::exp, mpfr_exp, expArguments64},
    {"log", floatmath::log, mpfr_log, logArguments64},
    {"log10", floatmath::log10, mpfr_log10, logArguments64},
    {"sinh", floatmath::sinh, mpfr_sinh, hyperbolicArguments64, true},
    {"cosh", floatmath::cosh, mpfr_cosh, hyperbolicArguments64, true},
};

const BinaryCase<double> kBinary64[] = {
    {"pow", floatmath::pow, mpfr_pow, powArguments64, true},
    {"atan2", floatmath::atan2, mpfr_atan2, atan2Arguments64, true},
    {"hypot", floatmath::hypot, mpfr_hypot, hypotArguments64},
};

// Test names and failure reports show the function's name; the names of the double functions
// that are correctly rounded by test only say so.
template <typename Real, typename F, typename M>
void PrintTo(const Case<Real, F, M>& c, std::ostream* os) {
  *os << c.name;
}
template <typename CaseType>
std::string caseName(const testing::TestParamInfo<CaseType>& i) {
  return std::string(i.param.name) + (i.param.byTestOnly ? "_by_test_only" : "");
}

class UnaryFunction : public testing::TestWithParam<UnaryCase<float>> {};
class BinaryFunction : public testing::TestWithParam<BinaryCase<float>> {};
class UnaryFunction64 : public testing::TestWithParam<UnaryCase<double>> {};
class BinaryFunction64 : public testing::TestWithParam<BinaryCase<double>> {};

TEST_P(UnaryFunction, EveryResultIsMpfrsCorrectlyRoundedFloat) {
  expectCorrectlyRounded<float>(GetParam(), 20261224u);
}
TEST_P(BinaryFunction, EveryResultIsMpfrsCorrectlyRoundedFloat) {
  expectCorrectlyRounded<float>(GetParam(), 20261225u);
}
TEST_P(UnaryFunction64, EveryResultIsMpfrsCorrectlyRoundedDouble) {
  expectCorrectlyRounded<double>(GetParam(), 20270101u);
}
TEST_P(BinaryFunction64, EveryResultIsMpfrsCorrectlyRoundedDouble) {
  expectCorrectlyRounded<double>(GetParam(), 20270102u);
}

INSTANTIATE_TEST_SUITE_P(Floatmath, UnaryFunction, testing::ValuesIn(kUnary), caseName<UnaryCase<float>>);
INSTANTIATE_TEST_SUITE_P(Floatmath, BinaryFunction, testing::ValuesIn(kBinary), caseName<BinaryCase<float>>);
INSTANTIATE_TEST_SUITE_P(Floatmath, UnaryFunction64, testing::ValuesIn(kUnary64), caseName<UnaryCase<double>>);
INSTANTIATE_TEST_SUITE_P(Floatmath, BinaryFunction64, testing::ValuesIn(kBinary64), caseName<BinaryCase<double>>);

// The comparison itself must see a one-ulp fault: a sine that is off by one unit in the last
// place on one argument in 64 is caught, in either format.
template <typename Real>
void expectOneUlpFaultCaught() {
  using Bits = typename Format<Real>::Bits;
  Engine<Real> rng(7u);
  Arguments<Real> args;
  uniform(args, rng, Real(-6.2832), Real(6.2832), 20000);
  std::size_t differing = 0;
  Reference<Real> reference;
  for (const Argument<Real>& a : args) {
    Real r = floatmath::sin(a.a);
    if ((std::bit_cast<Bits>(a.a) & 63u) == 7u) r = std::nextafter(r, Real(2));
    differing += sameBits(r, reference.unary(mpfr_sin, a.a)) ? 0u : 1u;
  }
  EXPECT_GT(differing, 200u);
}

TEST(FloatmathReference, CatchesAOneUlpFault) {
  expectOneUlpFaultCaught<float>();
  expectOneUlpFaultCaught<double>();
}

// ---- the accuracy of the double-double evaluation

using floatmath::detail::DoubleDouble;

// The largest relative error of a double-double result against MPFR at 320 bits, as a power of 2.
class ErrorMeter {
 public:
  ErrorMeter() {
    mpfr_set_emin(mpfr_get_emin_min());
    mpfr_set_emax(mpfr_get_emax_max());
    mpfr_inits2(320, x_, exact_, got_, static_cast<mpfr_ptr>(nullptr));
  }
  ~ErrorMeter() {
    mpfr_clears(x_, exact_, got_, static_cast<mpfr_ptr>(nullptr));
    mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE);
  }
  ErrorMeter(const ErrorMeter&) = delete;
  ErrorMeter& operator=(const ErrorMeter&) = delete;

  // The argument x.hi + x.lo, exactly.
  mpfr_ptr argument(DoubleDouble x) {
    mpfr_set_d(x_, x.hi, MPFR_RNDN);
    mpfr_add_d(x_, x_, x.lo, MPFR_RNDN);
    return x_;
  }
  mpfr_ptr exact() { return exact_; }
  // Records the error of (v.hi + v.lo)·2^k against exact(); returns it.
  double record(DoubleDouble v, long k = 0) {
    mpfr_set_d(got_, v.hi, MPFR_RNDN);
    mpfr_add_d(got_, got_, v.lo, MPFR_RNDN);
    mpfr_mul_2si(got_, got_, k, MPFR_RNDN);
    mpfr_sub(got_, got_, exact_, MPFR_RNDN);
    mpfr_div(got_, got_, exact_, MPFR_RNDN);
    mpfr_abs(got_, got_, MPFR_RNDN);
    const double error = mpfr_zero_p(got_) ? -400.0 : std::log2(mpfr_get_d(got_, MPFR_RNDN));
    worst_ = std::max(worst_, error);
    return error;
  }
  double worst() const { return worst_; }

 private:
  mpfr_t x_, exact_, got_;
  double worst_ = -400.0;
};

// A double-double near v: v and a low part of up to half its last unit.
DoubleDouble nearby(std::mt19937_64& rng, double v) {
  std::uniform_real_distribution<double> part(-0.5, 0.5);
  return floatmath::detail::fastTwoSum(v, v * 0x1p-53 * part(rng));
}

// Each building block keeps a relative error below 2^-100 on its whole domain, small results
// included (the rounding of every double function made from them rests on it).
TEST(FloatmathDoubleDouble, BuildingBlocksStayWithin2ToTheMinus100) {
  std::mt19937_64 rng(20270103u);
  std::uniform_real_distribution<double> reduced(-0.3466, 0.3466), exponent(-746.0, 710.0), unit(0.0, 1.0);
  ErrorMeter expm1, exp, log, atan;
  for (int i = 0; i < 40000; ++i) {
    const double r = i % 2 ? reduced(rng) : logUniform(rng, 0x1p-60, 0.3466) * (rng() & 1u ? 1.0 : -1.0);
    const DoubleDouble x = nearby(rng, r);
    mpfr_expm1(expm1.exact(), expm1.argument(x), MPFR_RNDN);
    expm1.record(floatmath::detail::expm1Reduced(x));

    const DoubleDouble y = nearby(rng, exponent(rng));
    mpfr_exp(exp.exact(), exp.argument(y), MPFR_RNDN);
    const auto e = floatmath::detail::expScaled(y);
    exp.record(e.m, e.k);

    const double z = i % 2 ? logUniform(rng, kTiny, kBig) : 1.0 + 0x1p-10 * reduced(rng);
    mpfr_log(log.exact(), log.argument({z, 0.0}), MPFR_RNDN);
    log.record(floatmath::detail::logOf(z));

    const double t = i % 2 ? unit(rng) : logUniform(rng, 0x1p-30, 1.0);
    const DoubleDouble u = t == 1.0 ? DoubleDouble{1.0, 0.0} : nearby(rng, t);
    mpfr_atan(atan.exact(), atan.argument(u), MPFR_RNDN);
    atan.record(floatmath::detail::atanReduced(u));
  }
  const struct {
    const char* name;
    const ErrorMeter& meter;
  } blocks[] = {{"e^r - 1", expm1}, {"e^x", exp}, {"ln x", log}, {"atan t", atan}};
  for (const auto& b : blocks) {
    std::printf("%s: largest relative error 2^%.1f\n", b.name, b.meter.worst());
    EXPECT_LT(b.meter.worst(), -100.0) << b.name;
  }
}

}  // namespace
