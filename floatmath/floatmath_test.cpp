// Every float function of floatmath.hpp against MPFR's correctly rounded value (round to nearest,
// 24-bit significand, the float exponent range with its subnormals): a few million arguments per
// function over the ranges the programs reach, the hard cases near multiples of π/2, and the ends
// of each range.  Every result must be bit for bit MPFR's (any NaN matches any NaN).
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
#include <vector>

#include "floatmath.hpp"

namespace {

using Unary = float (*)(float);
using Binary = float (*)(float, float);
using MpfrUnary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
using MpfrBinary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

// One argument (pair) of a function; x is unused by the unary ones.
struct Argument {
  float a;
  float b;
};

// The correctly rounded float of MPFR's function at the arguments, in the float format.
class Reference {
 public:
  Reference() {
    mpfr_set_emin(-148);  // 2^-149, the smallest subnormal, is 0.5·2^-148 in MPFR's convention
    mpfr_set_emax(128);
    mpfr_inits2(24, x_, y_, r_, static_cast<mpfr_ptr>(nullptr));
  }
  ~Reference() {
    mpfr_clears(x_, y_, r_, static_cast<mpfr_ptr>(nullptr));
    mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE);  // this thread's constants (π, log 2 ...)
  }
  Reference(const Reference&) = delete;
  Reference& operator=(const Reference&) = delete;

  float unary(MpfrUnary f, float a) {
    mpfr_set_flt(x_, a, MPFR_RNDN);
    return finish(f(r_, x_, MPFR_RNDN));
  }
  float binary(MpfrBinary f, float a, float b) {
    mpfr_set_flt(x_, a, MPFR_RNDN);
    mpfr_set_flt(y_, b, MPFR_RNDN);
    return finish(f(r_, x_, y_, MPFR_RNDN));
  }

 private:
  float finish(int ternary) {
    mpfr_subnormalize(r_, ternary, MPFR_RNDN);
    return mpfr_get_flt(r_, MPFR_RNDN);
  }
  mpfr_t x_, y_, r_;
};

bool sameBits(float got, float expected) {
  if (std::isnan(got) || std::isnan(expected)) return std::isnan(got) && std::isnan(expected);
  return std::bit_cast<std::uint32_t>(got) == std::bit_cast<std::uint32_t>(expected);
}

std::string describe(float v) {
  char text[64];
  std::snprintf(text, sizeof text, "%a (%.9g)", static_cast<double>(v), static_cast<double>(v));
  return text;
}

// ---- argument sets

// Uniform values in [lo, hi].
void uniform(std::vector<Argument>& out, std::mt19937& rng, float lo, float hi, int count) {
  std::uniform_real_distribution<float> d(lo, hi);
  for (int i = 0; i < count; ++i) out.push_back({d(rng), 0.0f});
}

// Floats spread evenly over the bit patterns between lo and hi (both > 0), i.e. evenly over
// every binade: log-uniform, subnormals included when lo is one.
float logUniform(std::mt19937& rng, float lo, float hi) {
  std::uniform_int_distribution<std::uint32_t> d(std::bit_cast<std::uint32_t>(lo), std::bit_cast<std::uint32_t>(hi));
  return std::bit_cast<float>(d(rng));
}
void logUniform(std::vector<Argument>& out, std::mt19937& rng, float lo, float hi, int count, bool bothSigns) {
  for (int i = 0; i < count; ++i) {
    float v = logUniform(rng, lo, hi);
    if (bothSigns && (rng() & 1u)) v = -v;
    out.push_back({v, 0.0f});
  }
}

// v and its n neighbours on each side.
void around(std::vector<Argument>& out, float v, int n, float b = 0.0f) {
  float down = v, up = v;
  out.push_back({v, b});
  for (int i = 0; i < n; ++i) {
    down = std::nextafter(down, -std::numeric_limits<float>::infinity());
    up = std::nextafter(up, std::numeric_limits<float>::infinity());
    out.push_back({down, b});
    out.push_back({up, b});
  }
}

// The floats nearest k·π/2 for k = 1 .. kmax and both signs, with a few neighbours each: where
// sin or cos nearly vanishes, so the argument reduction must keep every bit of π.
void nearHalfPiMultiples(std::vector<Argument>& out, int kmax, int neighbours) {
  mpfr_t t;
  mpfr_init2(t, 200);
  for (int k = 1; k <= kmax; ++k) {
    mpfr_const_pi(t, MPFR_RNDN);
    mpfr_mul_si(t, t, k, MPFR_RNDN);
    mpfr_div_2ui(t, t, 1, MPFR_RNDN);
    const float v = mpfr_get_flt(t, MPFR_RNDN);
    around(out, v, neighbours);
    around(out, -v, neighbours);
  }
  mpfr_clear(t);
  mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE);
}

// The ends every function must meet: zeros, subnormals, the largest floats, infinities, NaN.
void specials(std::vector<Argument>& out) {
  const float inf = std::numeric_limits<float>::infinity();
  for (float v : {0.0f, -0.0f, inf, -inf, std::numeric_limits<float>::quiet_NaN(),
                  std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
                  std::numeric_limits<float>::min(), -std::numeric_limits<float>::min(),
                  std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), 1.0f, -1.0f}) {
    out.push_back({v, 0.0f});
  }
}

// ---- the comparison, on every processor

struct Mismatch {
  Argument at;
  float got;
  float expected;
};

template <typename Check>
std::vector<Mismatch> compareAll(const std::vector<Argument>& args, Check check) {
  const unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  std::atomic<std::size_t> next{0};
  std::mutex lock;
  std::vector<Mismatch> mismatches;
  std::atomic<std::size_t> count{0};
  std::vector<std::thread> team;
  for (unsigned t = 0; t < threads; ++t) {
    team.emplace_back([&] {
      Reference reference;
      constexpr std::size_t chunk = 4096;
      for (std::size_t begin; (begin = next.fetch_add(chunk)) < args.size();) {
        const std::size_t end = std::min(args.size(), begin + chunk);
        for (std::size_t i = begin; i < end; ++i) {
          float got = 0.0f, expected = 0.0f;
          check(reference, args[i], got, expected);
          if (!sameBits(got, expected)) {
            count.fetch_add(1);
            const std::lock_guard<std::mutex> guard(lock);
            if (mismatches.size() < 10) mismatches.push_back({args[i], got, expected});
          }
        }
      }
    });
  }
  for (auto& t : team) t.join();
  if (count.load() > mismatches.size()) {
    ADD_FAILURE() << count.load() << " results differ from MPFR in all; the first ones:";
  }
  return mismatches;
}

struct UnaryCase {
  const char* name;
  Unary f;
  MpfrUnary reference;
  void (*arguments)(std::vector<Argument>&, std::mt19937&);
};

struct BinaryCase {
  const char* name;
  Binary f;
  MpfrBinary reference;
  void (*arguments)(std::vector<Argument>&, std::mt19937&);
};

constexpr int kMillion = 1000000;

// sin and cos: the Jacobi angles (|θ| ≤ π/4), the transform and pulse angles (a few turns), the
// pair factors sin(kr)/kr and the Bessel phase (up to a few thousand radians), deck phases of any
// size, and the hard cases near k·π/2.
void angleArguments(std::vector<Argument>& out, std::mt19937& rng) {
  uniform(out, rng, -0.7854f, 0.7854f, kMillion / 2);
  uniform(out, rng, -6.2832f, 12.5664f, kMillion);
  uniform(out, rng, -5000.0f, 5000.0f, kMillion / 2);
  logUniform(out, rng, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(), kMillion / 2, true);
  nearHalfPiMultiples(out, 20000, 3);
  specials(out);
}

// atan: the Jacobi ratio 2a/d takes any size and sign.
void atanArguments(std::vector<Argument>& out, std::mt19937& rng) {
  logUniform(out, rng, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(), 2 * kMillion, true);
  uniform(out, rng, -4.0f, 4.0f, kMillion / 2);
  around(out, 1.0f, 1000);
  around(out, -1.0f, 1000);
  specials(out);
}

// exp: the real parts of the complex exponentials of the room model, up to the ends where the
// result overflows or runs through the subnormals to zero.
void expArguments(std::vector<Argument>& out, std::mt19937& rng) {
  uniform(out, rng, -104.0f, 89.0f, 2 * kMillion);
  uniform(out, rng, -1.0f, 1.0f, kMillion / 2);
  for (float end : {88.7228391f, -87.3365479f, -103.972084f}) around(out, end, 2000);
  specials(out);
}

// log and log10: levels of energies and ratios of any size, the moduli of the room model's
// complex logarithms; the ends: the subnormals, the largest float, the neighbours of 1 and the
// exact powers of ten.
void logArguments(std::vector<Argument>& out, std::mt19937& rng) {
  logUniform(out, rng, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(), 2 * kMillion, false);
  uniform(out, rng, 0.5f, 2.0f, kMillion / 2);
  around(out, 1.0f, 2000);
  float power = 1.0f;
  for (int k = 0; k <= 10; ++k, power *= 10.0f) around(out, power, 50);
  specials(out);
}

// sinh and cosh: not reached by the programs today; their whole finite range.
void hyperbolicArguments(std::vector<Argument>& out, std::mt19937& rng) {
  uniform(out, rng, -90.0f, 90.0f, kMillion);
  logUniform(out, rng, std::numeric_limits<float>::denorm_min(), 90.0f, kMillion / 2, true);
  for (float end : {89.4159851f, -89.4159851f}) around(out, end, 500);
  specials(out);
}

// pow: the decibel ratios 10^(L/10) and 10^(-octaves·k/20) (levels from far below zero to past
// 300 dB), the admittance f^e over the audio frequencies, and the ends of both.
void powArguments(std::vector<Argument>& out, std::mt19937& rng) {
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
void atan2Arguments(std::vector<Argument>& out, std::mt19937& rng) {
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
void hypotArguments(std::vector<Argument>& out, std::mt19937& rng) {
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

const UnaryCase kUnary[] = {
    {"sin", floatmath::sin, mpfr_sin, angleArguments},
    {"cos", floatmath::cos, mpfr_cos, angleArguments},
    {"atan", floatmath::atan, mpfr_atan, atanArguments},
    {"exp", floatmath::exp, mpfr_exp, expArguments},
    {"log", floatmath::log, mpfr_log, logArguments},
    {"log10", floatmath::log10, mpfr_log10, logArguments},
    {"sinh", floatmath::sinh, mpfr_sinh, hyperbolicArguments},
    {"cosh", floatmath::cosh, mpfr_cosh, hyperbolicArguments},
};

const BinaryCase kBinary[] = {
    {"pow", floatmath::pow, mpfr_pow, powArguments},
    {"atan2", floatmath::atan2, mpfr_atan2, atan2Arguments},
    {"hypot", floatmath::hypot, mpfr_hypot, hypotArguments},
};

// Test names and failure reports show the function's name.
void PrintTo(const UnaryCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(const BinaryCase& c, std::ostream* os) { *os << c.name; }

class UnaryFunction : public testing::TestWithParam<UnaryCase> {};
class BinaryFunction : public testing::TestWithParam<BinaryCase> {};

TEST_P(UnaryFunction, EveryResultIsMpfrsCorrectlyRoundedFloat) {
  const UnaryCase& c = GetParam();
  std::mt19937 rng(20261224u);
  std::vector<Argument> args;
  c.arguments(args, rng);
  const auto mismatches = compareAll(args, [&](Reference& r, Argument a, float& got, float& expected) {
    got = c.f(a.a);
    expected = r.unary(c.reference, a.a);
  });
  for (const Mismatch& m : mismatches) {
    ADD_FAILURE() << c.name << "(" << describe(m.at.a) << ") = " << describe(m.got) << ", correctly rounded "
                  << describe(m.expected);
  }
  EXPECT_GT(args.size(), kMillion);
}

TEST_P(BinaryFunction, EveryResultIsMpfrsCorrectlyRoundedFloat) {
  const BinaryCase& c = GetParam();
  std::mt19937 rng(20261225u);
  std::vector<Argument> args;
  c.arguments(args, rng);
  const auto mismatches = compareAll(args, [&](Reference& r, Argument a, float& got, float& expected) {
    got = c.f(a.a, a.b);
    expected = r.binary(c.reference, a.a, a.b);
  });
  for (const Mismatch& m : mismatches) {
    ADD_FAILURE() << c.name << "(" << describe(m.at.a) << ", " << describe(m.at.b) << ") = " << describe(m.got)
                  << ", correctly rounded " << describe(m.expected);
  }
  EXPECT_GT(args.size(), kMillion);
}

INSTANTIATE_TEST_SUITE_P(Floatmath, UnaryFunction, testing::ValuesIn(kUnary),
                         [](const testing::TestParamInfo<UnaryCase>& i) { return std::string(i.param.name); });
INSTANTIATE_TEST_SUITE_P(Floatmath, BinaryFunction, testing::ValuesIn(kBinary),
                         [](const testing::TestParamInfo<BinaryCase>& i) { return std::string(i.param.name); });

// The comparison itself must see a one-ulp fault: a function that is off by one unit in the last
// place on one argument in 64 is caught.
float faultySin(float x) {
  const float r = floatmath::sin(x);
  return (std::bit_cast<std::uint32_t>(x) & 63u) == 7u ? std::nextafter(r, 2.0f) : r;
}

TEST(FloatmathReference, CatchesAOneUlpFault) {
  std::mt19937 rng(7u);
  std::vector<Argument> args;
  uniform(args, rng, -6.2832f, 6.2832f, 20000);
  std::size_t differing = 0;
  Reference reference;
  for (const Argument& a : args) differing += sameBits(faultySin(a.a), reference.unary(mpfr_sin, a.a)) ? 0u : 1u;
  EXPECT_GT(differing, 200u);
}

}  // namespace
