// The Wilson θ step on small band systems: θ = 1 is the linear-acceleration method, a system
// at rest without force stays exactly at rest, and θ > 1 keeps equilibrium at the Wilson point.
#include "platetrans/integration.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using band::BandMatrix;
using platetrans::WilsonState;

// A chain of three masses on springs, with some damping: tridiagonal K and D, diagonal M.
struct Chain {
  BandMatrix k{3, 2}, m{3, 2}, d{3, 2};
  Chain() {
    const float kd[3] = {2.0e4f, 3.0e4f, 2.5e4f}, ko = -1.0e4f;
    for (int i = 1; i <= 3; ++i) {
      k.at(i, 1) = kd[i - 1];
      m.at(i, 1) = 1.0f + 0.5f * static_cast<float>(i);
      d.at(i, 1) = 0.02f * kd[i - 1];
      if (i < 3) {
        k.at(i, 2) = ko;
        d.at(i, 2) = 0.02f * ko;
      }
    }
  }
  // y = A·x for a band of width 2, in full.
  static std::vector<double> times(const BandMatrix& a, const std::vector<float>& x) {
    std::vector<double> y(3, 0.0);
    for (int i = 1; i <= 3; ++i) {
      y[i - 1] += static_cast<double>(a.at(i, 1)) * x[i - 1];
      if (i < 3) {
        y[i - 1] += static_cast<double>(a.at(i, 2)) * x[i];
        y[i] += static_cast<double>(a.at(i, 2)) * x[i - 1];
      }
    }
    return y;
  }
};

// Runs steps with a force of the given value per step at every mass, evaluated at the Wilson
// point; returns the state and checks equilibrium at the time that the method holds it.
void runChain(float theta, int steps, float force, bool checkAtStepEnd, WilsonState& s) {
  Chain c;
  const BandMatrix k = c.k;
  const platetrans::WilsonConstants w = platetrans::wilsonConstants(theta, 0.002f);
  platetrans::formEffectiveStiffness(c.k, c.d, c.m, w);
  ASSERT_EQ(band::bandFactor(c.k), 0);
  const std::vector<float> f(3, force);
  for (int n = 1; n <= steps; ++n) {
    platetrans::wilsonStep(c.k, c.m, c.d, w, f, s);
    if (checkAtStepEnd) {
      // Linear acceleration: M·A₁ + D·V₁ + K·U₁ = F at the end of the step.
      const auto ma = Chain::times(c.m, s.a1), dv = Chain::times(c.d, s.v1), ku = Chain::times(k, s.u1);
      for (int i = 0; i < 3; ++i) {
        const double residual = ma[i] + dv[i] + ku[i] - force;
        EXPECT_NEAR(residual, 0.0, 1e-3 * force) << "step " << n << ", mass " << i + 1;
      }
    }
    platetrans::advanceState(s);
  }
}

TEST(WilsonStep, ThetaOneIsTheLinearAccelerationMethod) {
  WilsonState s(3);
  runChain(1.0f, 40, 100.0f, true, s);
  // The acceleration at the Wilson point is the new acceleration itself.
  Chain c;
  const platetrans::WilsonConstants w = platetrans::wilsonConstants(1.0f, 0.002f);
  EXPECT_EQ(w.tau, 0.002f);
  platetrans::formEffectiveStiffness(c.k, c.d, c.m, w);
  ASSERT_EQ(band::bandFactor(c.k), 0);
  const std::vector<float> f = {100.0f, -50.0f, 20.0f};
  WilsonState t(3);
  t.u = {1.0e-3f, 2.0e-3f, -1.0e-3f};
  t.v = {0.1f, -0.2f, 0.05f};
  t.a = {3.0f, 1.0f, -2.0f};
  const std::vector<float> u0 = t.u, v0 = t.v, a0 = t.a;
  platetrans::wilsonStep(c.k, c.m, c.d, w, f, t);
  for (std::size_t i = 0; i < 3; ++i) {
    const float atTheta = w.a0 * (t.ut[i] - u0[i]) - w.a2 * v0[i] - 2.0f * a0[i];
    EXPECT_EQ(t.a1[i], atTheta);
    EXPECT_NEAR(t.u1[i], t.ut[i], 1e-7 + 1e-4 * std::fabs(t.ut[i]));  // θ = 1: the Wilson point is the step end
  }
}

TEST(WilsonStep, ZeroForceKeepsTheStateExactlyZero) {
  for (float theta : {1.0f, 1.4f}) {
    WilsonState s(3);
    runChain(theta, 100, 0.0f, false, s);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(s.u[i], 0.0f);
      EXPECT_EQ(s.v[i], 0.0f);
      EXPECT_EQ(s.a[i], 0.0f);
    }
  }
}

TEST(WilsonStep, ThetaAboveOneSettlesOnTheStaticDeflection) {
  // A constant force on a damped system: the state tends to K⁻¹F, with no velocity left.
  WilsonState s(3);
  runChain(1.4f, 3000, 100.0f, false, s);
  Chain c;
  const auto ku = Chain::times(c.k, s.u);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(ku[static_cast<std::size_t>(i)], 100.0, 0.05);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(s.v[static_cast<std::size_t>(i)], 0.0, 1e-5);
}

// The method assumes the acceleration linear over τ = θ·Δt, so a motion of constant
// acceleration, u(t) = t², is reproduced exactly by its extrapolation formulas:
//   ü(t+τ) = a0·(u(t+τ) − u(t)) − a2·u̇(t) − 2·ü(t),   u̇(t+τ) = a1·(u(t+τ) − u(t)) − 2·u̇(t) − a3·ü(t)
// A wrong constant (a factor, τ for Δt, a missing θ) moves either far beyond rounding.
TEST(WilsonStep, ConstantsReproduceAConstantAcceleration) {
  for (const float theta : {1.0f, 1.4f, 2.0f}) {
    for (const float pitch : {0.0005f, 0.001f, 0.002f}) {
      SCOPED_TRACE(std::to_string(theta) + " " + std::to_string(pitch));
      const platetrans::WilsonConstants w = platetrans::wilsonConstants(theta, pitch);
      const double tau = static_cast<double>(theta) * pitch;
      EXPECT_NEAR(w.tau, tau, 1e-7 * tau);
      EXPECT_NEAR(w.pitch2, static_cast<double>(pitch) * pitch, 1e-7 * pitch * pitch);
      const double t = 0.25;  // u = t², u̇ = 2t, ü = 2
      const double du = (t + tau) * (t + tau) - t * t;
      const double acceleration = w.a0 * du - w.a2 * 2 * t - 2 * 2;
      const double velocity = w.a1 * du - 2 * (2 * t) - w.a3 * 2;
      EXPECT_NEAR(acceleration, 2.0, 2e-3);
      EXPECT_NEAR(velocity, 2 * (t + tau), 1e-5);
    }
  }
}

}  // namespace

namespace {

// A longer chain of n masses whose springs and dashpots join mass i to mass i + m - 1 for each
// band offset m given (in a band nb wide), with its effective stiffness formed and factored.
struct LongChain {
  BandMatrix k, m, d;
  platetrans::WilsonConstants w;
  int failedPivot = 0;  // the factor's answer: 0 when it succeeded
  LongChain(int n, int nb, std::initializer_list<int> offsets) : k(n, nb), m(n, nb), d(n, nb) {
    for (int i = 1; i <= n; ++i) {
      k.at(i, 1) = 3.0e4f + 10.0f * static_cast<float>(i % 5);
      m.at(i, 1) = 1.0f + 0.1f * static_cast<float>(i % 3);
      d.at(i, 1) = 0.02f * k.at(i, 1);
      for (int mm : offsets) {
        if (i + mm - 1 > n) continue;
        k.at(i, mm) = -4.0e3f / static_cast<float>(mm);
        m.at(i, mm) = 0.01f / static_cast<float>(mm);
        d.at(i, mm) = 0.02f * k.at(i, mm);
      }
    }
    w = platetrans::wilsonConstants(1.4f, 0.002f);
    platetrans::formEffectiveStiffness(k, d, m, w);
    failedPivot = band::bandFactor(k, 1);
  }
};

// The displacements, velocities and accelerations of two states hold the same bits.
void expectSameState(const WilsonState& got, const WilsonState& want, const std::string& what) {
  for (const auto member : {&WilsonState::u, &WilsonState::v, &WilsonState::a}) {
    const std::vector<float>& g = got.*member;
    const std::vector<float>& v = want.*member;
    ASSERT_EQ(g.size(), v.size()) << what;
    EXPECT_EQ(std::memcmp(g.data(), v.data(), sizeof(float) * v.size()), 0) << what;
  }
}

// A longer chain whose springs and dashpots reach three masses on (band 4), for steps on
// several threads: the products share their rows, which a short chain has too few of.
TEST(WilsonStep, EveryThreadCountGivesTheSameBits) {
  const int n = 240;
  const LongChain c(n, 4, {2, 3, 4});
  ASSERT_EQ(c.failedPivot, 0);
  const BandMatrix &k = c.k, &m = c.m, &d = c.d;
  const platetrans::WilsonConstants& w = c.w;
  std::vector<float> f(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) f[static_cast<std::size_t>(i)] = static_cast<float>((i * 37) % 11) - 5.0f;
  WilsonState first(n);
  for (int threads : {1, 2, 3, 8}) {
    WilsonState s(n);
    for (int step = 1; step <= 20; ++step) {
      platetrans::wilsonStep(k, m, d, w, f, s, threads);
      platetrans::advanceState(s);
    }
    if (threads == 1) {
      first = s;
      continue;
    }
    expectSameState(s, first, std::to_string(threads) + " threads");
  }
}

// Masses, springs and dashpots reaching four and eight equations on (band 9, mostly zero): M
// and D keep lists of their nonzero entries, and on two threads or more the new state and the
// next step's products are formed while the back step runs.  Every count, with the lists and
// without them, gives the bits of the plain sequence on one thread.
TEST(WilsonStep, StepsAheadOfTheBackSolutionKeepEveryBit) {
  const int n = 600;  // three blocks of rows for the work that trails the back step
  const LongChain c(n, 9, {5, 9});
  ASSERT_EQ(c.failedPivot, 0);
  const BandMatrix &k = c.k, &m = c.m, &d = c.d;
  const platetrans::WilsonConstants& w = c.w;
  BandMatrix ml = m, dl = d;
  ml.indexNonzeros();
  dl.indexNonzeros();
  ASSERT_NE(static_cast<const BandMatrix&>(ml).nonzeros(), nullptr);
  std::vector<float> f(static_cast<std::size_t>(n));
  // A force that overflows at one step sends the solution through its infinities and NaNs,
  // which the steps on two threads must meet exactly as the plain step does.
  for (bool overflow : {false, true}) {
    WilsonState first(n);
    for (bool lists : {false, true}) {
      for (int threads : {1, 2, 3}) {
        WilsonState s(n);
        // With the overflow, the state is compared at the end of the step that meets it.
        for (int step = 1; step <= (overflow ? 7 : 12); ++step) {
          for (int i = 0; i < n; ++i)
            f[static_cast<std::size_t>(i)] = static_cast<float>((i * 37 + step) % 11) - 5.0f;
          if (overflow && step == 7) f[300] = std::numeric_limits<float>::infinity();
          platetrans::wilsonStep(k, lists ? ml : m, lists ? dl : d, w, f, s, threads);
          platetrans::advanceState(s);
        }
        if (!lists && threads == 1) {
          first = s;
          continue;
        }
        expectSameState(s, first,
                        std::to_string(threads) + " threads, lists " + std::to_string(lists) + ", overflow " +
                            std::to_string(overflow));
      }
    }
    if (overflow) {
      EXPECT_FALSE(std::isfinite(first.a[299]));
    }
  }
}

// The largest displacement of the undamped chain over the last 20 of `steps` steps of free
// vibration after one step of force, against that over the first 20.
float freeGrowth(float theta, float pitch, int steps) {
  Chain c;
  const BandMatrix none(3, 2);
  const platetrans::WilsonConstants w = platetrans::wilsonConstants(theta, pitch);
  platetrans::formEffectiveStiffness(c.k, none, c.m, w);
  EXPECT_EQ(band::bandFactor(c.k), 0);
  WilsonState s(3);
  const std::vector<float> kick(3, 100.0f), rest(3, 0.0f);
  float first = 0.0f, last = 0.0f;
  for (int n = 1; n <= steps; ++n) {
    platetrans::wilsonStep(c.k, c.m, none, w, n == 1 ? kick : rest, s);
    for (const float u : s.u1) {
      if (n <= 20) first = std::max(first, std::fabs(u));
      if (n > steps - 20 && !(std::fabs(u) <= last)) last = std::fabs(u);  // a NaN counts as growth
    }
    platetrans::advanceState(s);
  }
  return last / first;
}

// The least θ of unconditional stability, against the method itself: at a step of about
// sixteen periods of the chain's modes, free vibration grows without bound just below it and
// dies away at it; at a step well below the periods θ = 1 is stable too.
TEST(WilsonStep, UnconditionallyStableFromTheThetaTheCheckNames) {
  EXPECT_GT(freeGrowth(1.3f, 1.0f, 100), 1.0e3f);
  EXPECT_LT(freeGrowth(platetrans::kUnconditionallyStableTheta, 1.0f, 100), 1.0f);
  EXPECT_LT(freeGrowth(1.0f, 0.002f, 100), 2.0f);
}

}  // namespace
