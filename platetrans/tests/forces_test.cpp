// Force evaluation: the four kinds at the Wilson point, normalisation of value lists, sums at
// one node and the transfer to the lower node beneath a connected upper node.
#include "platetrans/forces.hpp"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using platetrans::ForceSet;
using platetrans::ForceTarget;

// Degrees count from 1. A transfer of 0 means that no lower degree takes over the value; a nonzero
// one names the lower degree beneath a connected upper node.
ForceTarget at(int degree, int transfer = 0) { return ForceTarget{degree, transfer}; }

// The shape (duration, amplitude, period) belongs to the group, while the window from start to end
// belongs to its single point. The two act separately: a 50 ms half sine would be at its crest at
// 25 ms, but a window ending at 0.02 s makes the force zero there.
platetrans::PulseGroup pulse(float duration, float amplitude, float period, float start, float end, int degree) {
  platetrans::PulseGroup g{duration, amplitude, period, {}};
  g.points.push_back({start, end, at(degree)});
  return g;
}

// Entry i of values, counted from 0, is g(i + 1), so in {1, 3, 2} step 2 blends g(3) = 2 with g(2)
// = 3. All the nodes share this one list.
platetrans::TabulatedGroup tabulated(std::vector<float> values, std::vector<ForceTarget> nodes) {
  platetrans::TabulatedGroup g;
  g.values = std::move(values);
  g.nodes = std::move(nodes);
  return g;
}

// Two segments that meet at 10, with degree 3 loaded on the first and degree 8 on the second, so
// the loaded degree shows which segment was chosen.
platetrans::MovingGroup moving() {
  platetrans::MovingGroup g;
  g.segments = {{0, 10, at(3)}, {10, 20, at(8)}};
  g.values.assign(20, 0.0f);
  // A ramp with g(n) = n makes the entries used readable from the result: step 8 at θ 1.4 gives
  // 1.4·9 - 0.4·8 = 9.4. At step 19 the list still holds g(20) = 20, so the zero expected there
  // comes from the segments and not from the end of the list.
  for (int i = 0; i < 20; ++i) g.values[static_cast<std::size_t>(i)] = static_cast<float>(i + 1);
  return g;
}

struct ForceCase {
  std::string name;
  // A function rather than a value, so that each case builds its own force set when the loop
  // reaches it.
  std::function<ForceSet()> forces;
  int step;
  float pitch;
  float theta;
  std::vector<float> expected;  // over degrees 1..10
  // Absolute, in the unit of the force; 0.0 demands equality, used where the result is exactly
  // zero or a plain copy of a tabulated value.
  double tolerance;
};

// The degree must lie in 1..10, as it indexes the ten entries directly after the shift to base 0.
std::vector<float> only(int degree, float value) {
  std::vector<float> v(10, 0.0f);
  v[static_cast<std::size_t>(degree - 1)] = value;
  return v;
}

TEST(Forces, EvaluatedAtTheWilsonPoint) {
  const std::vector<ForceCase> cases = {
      // A half sine of 70 kg lasting 50 ms every 500 ms: t = (524 + 1)·1 ms = 0.525 s is the
      // middle of the second pulse, 0.56 s lies between pulses.
      {"pulse at the crest of its second half sine",
       [] { ForceSet f; f.pulse.push_back(pulse(0.05f, 70.0f, 0.5f, 0.0f, 1.0f, 3)); return f; },
       524, 0.001f, 1.0f, only(3, 70.0f), 1e-3},
      {"pulse between half sines", [] { ForceSet f; f.pulse.push_back(pulse(0.05f, 70.0f, 0.5f, 0.0f, 1.0f, 3)); return f; },
       559, 0.001f, 1.0f, only(3, 0.0f), 0.0},
      {"pulse before its window opens",
       [] { ForceSet f; f.pulse.push_back(pulse(0.05f, 70.0f, 0.5f, 0.1f, 1.0f, 3)); return f; },
       49, 0.001f, 1.0f, only(3, 0.0f), 0.0},
      {"pulse after its window closes",
       [] { ForceSet f; f.pulse.push_back(pulse(0.05f, 70.0f, 0.5f, 0.0f, 0.02f, 3)); return f; },
       24, 0.001f, 1.0f, only(3, 0.0f), 0.0},
      {"pulse rising: a quarter of its duration",
       [] { ForceSet f; f.pulse.push_back(pulse(0.04f, 10.0f, 1.0f, 0.0f, 1.0f, 3)); return f; },
       9, 0.001f, 1.0f, only(3, 10.0f * std::sin(3.14159265f / 4.0f)), 1e-4},
      {"sine at a whole period",
       [] { ForceSet f; f.sine.push_back({0.1f, 0.0f, 5.0f, {at(8)}}); return f; },
       99, 0.001f, 1.0f, only(8, 0.0f), 1e-3},
      {"sine at a quarter period",
       [] { ForceSet f; f.sine.push_back({0.1f, 0.0f, 5.0f, {at(8)}}); return f; },
       24, 0.001f, 1.0f, only(8, 5.0f), 1e-4},
      {"sine with a phase of a quarter turn",
       [] { ForceSet f; f.sine.push_back({0.1f, 1.5707963f, 5.0f, {at(8)}}); return f; },
       49, 0.001f, 1.0f, only(8, -5.0f), 1e-4},
      {"tabulated at theta 1.4: 1.4 g(n+1) - 0.4 g(n)",
       [] { ForceSet f; f.tabulated.push_back(tabulated({1.0f, 3.0f, 2.0f}, {at(3)})); return f; },
       2, 0.001f, 1.4f, only(3, 1.4f * 2.0f - 0.4f * 3.0f), 1e-6},
      {"tabulated at the last step uses g(N+1) = 0",
       [] { ForceSet f; f.tabulated.push_back(tabulated({1.0f, 3.0f, 2.0f}, {at(3)})); return f; },
       3, 0.001f, 1.4f, only(3, -0.4f * 2.0f), 1e-6},
      {"moving load on its first segment while t < 10 dt",
       [] { ForceSet f; f.moving.push_back(moving()); return f; }, 8, 1.0f, 1.4f,
       only(3, 1.4f * 9.0f - 0.4f * 8.0f), 1e-5},
      {"moving load on its second segment while t < 20 dt",
       [] { ForceSet f; f.moving.push_back(moving()); return f; }, 9, 1.0f, 1.4f,
       only(8, 1.4f * 10.0f - 0.4f * 9.0f), 1e-5},
      {"moving load past its last segment acts nowhere",
       [] { ForceSet f; f.moving.push_back(moving()); return f; }, 19, 1.0f, 1.4f, only(3, 0.0f), 0.0},
      {"two groups at one node add up",
       [] {
         ForceSet f;
         f.tabulated.push_back(tabulated({2.0f, 2.0f}, {at(3), at(8)}));
         // At step 1 the time is 2 ms, a quarter of the 8 ms period, so the sine gives 5 and
         // degree 3 sums to 2 + 5 = 7, while degree 8 keeps 2.
         f.sine.push_back({0.008f, 0.0f, 5.0f, {at(3)}});
         return f;
       },
       1, 0.001f, 1.0f, [] { auto v = only(3, 7.0f); v[7] = 2.0f; return v; }(), 1e-4},
      {"force on a connected upper node: the lower w beneath takes the upper value",
       [] {
         ForceSet f;
         f.tabulated.push_back(tabulated({4.0f, 4.0f}, {at(3)}));         // lower w, 4
         // The transfer replaces what the lower degree has gathered: degree 3 ends at 6, neither
         // its own 4 nor the sum 10.
         f.tabulated.push_back(tabulated({6.0f, 6.0f}, {at(8, 3)}));      // upper w above it
         return f;
       },
       1, 0.001f, 1.0f, [] { auto v = only(3, 6.0f); v[7] = 6.0f; return v; }(), 0.0},
  };
  for (const ForceCase& c : cases) {
    // Filled with -1 so that a degree that no group loads passes only if the call itself clears it
    // to zero.
    std::vector<float> full(10, -1.0f);
    platetrans::formForceVector(c.forces(), c.step, c.pitch, c.theta, full);
    // All ten degrees are compared, so a force that also lands on a wrong degree fails the case.
    for (std::size_t d = 0; d < full.size(); ++d)
      EXPECT_NEAR(full[d], c.expected[d], c.tolerance) << c.name << ", degree " << d + 1;
  }
}

TEST(Forces, NormalisationToPeakOrRootMeanSquare) {
  std::vector<float> peak = {1.0f, -3.0f, 2.0f};
  // Mode 0 scales by the largest magnitude, here 3 from the negative entry, so the factor is 30/3
  // = 10 and the signs stay.
  platetrans::normaliseValues(peak, 30.0f, 0);
  EXPECT_EQ(peak, (std::vector<float>{10.0f, -30.0f, 20.0f}));

  std::vector<float> rms = {1.0f, -3.0f, 2.0f};
  // Mode 1 scales by the root mean square: √(14/3) ≈ 2.160 gives a factor of about 13.89, and the
  // peak may then exceed 30 (about -41.7 here).
  platetrans::normaliseValues(rms, 30.0f, 1);
  double sum = 0.0;
  for (float v : rms) sum += static_cast<double>(v) * v;
  EXPECT_NEAR(std::sqrt(sum / 3.0), 30.0, 1e-4);
  // An unchanged ratio shows that one common factor was applied, which the root mean square alone
  // would not prove.
  EXPECT_NEAR(rms[1] / rms[0], -3.0, 1e-6);

  // Nothing to scale: the list stays zero instead of turning into non-numbers.
  std::vector<float> zeros = {0.0f, 0.0f};
  platetrans::normaliseValues(zeros, 30.0f, 1);
  EXPECT_EQ(zeros, (std::vector<float>{0.0f, 0.0f}));
  // Reuses the list that the call above must have left at zero, now with a zero peak as the
  // divisor.
  platetrans::normaliseValues(zeros, 30.0f, 0);
  EXPECT_EQ(zeros, (std::vector<float>{0.0f, 0.0f}));
}

}  // namespace
