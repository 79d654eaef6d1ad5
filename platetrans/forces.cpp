/*
 * Builds the nodal load vector for one time step from four kinds of force. formForceVector clears
 * the vector, then evaluates pulses and sines at a time, and moving and tabulated lists by step
 * number. Each contribution goes through addForce, which indexes without a bounds check, so the
 * vector must cover every degree used.
 */
#include "forces.hpp"
#include "real.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "floatmath.hpp"

namespace platetrans::inline FLOOR_REAL_SPACE {

namespace {

// π to the real's own precision; in 32 bits the very float of the 3.14159265 the forces have
// always been formed with.
constexpr real kPi = 3.14159265358979323846_r;
static_assert(kRealBits != 32 || kPi == static_cast<real>(3.14159265f));

void addForce(std::span<real> full, const ForceTarget& target, real f) {
  full[static_cast<std::size_t>(target.degree - 1)] += f;
  if (target.transferDegree != 0) {
    // Assignment replaces whatever the lower entry held, so the order of additions matters when
    // both degrees are loaded.
    full[static_cast<std::size_t>(target.transferDegree - 1)] =
        full[static_cast<std::size_t>(target.degree - 1)];
  }
}

}  // namespace

void normaliseValues(std::vector<real>& values, real amplitude, int flag) {
  if (values.empty()) return;
  real r = 0.0_r;
  if (flag != 0) {
    real sum = 0.0_r;
    for (real v : values) sum += v * v;
    r = std::sqrt(sum / static_cast<real>(values.size()));
  } else {
    for (real v : values) r = std::max(r, std::fabs(v));
  }
  // Written as a negation so that a NaN r also leaves the list alone.
  if (!(r > 0.0_r)) return;
  for (real& v : values) v = v * amplitude / r;
}

real listValue(const std::vector<real>& values, int i) {
  if (i < 1 || static_cast<std::size_t>(i) > values.size()) return 0.0_r;
  return values[static_cast<std::size_t>(i - 1)];
}

real pulseForce(const PulseGroup& group, const PulsePoint& point, real t) {
  if (!(point.start <= t && t <= point.end)) return 0.0_r;
  // With start 0.5, period 1 and duration 0.2, t = 1.6 gives tau = 0.1, the crest of the second
  // pulse.
  const real tau = std::fmod(t - point.start, group.period);
  if (tau > group.duration) return 0.0_r;
  return group.amplitude * floatmath::sin(kPi * tau / group.duration);
}

real sineForce(const SineGroup& group, real t) {
  // Reducing t to one period first keeps the sine's argument small, which preserves precision late
  // in a run.
  return group.amplitude * floatmath::sin(2.0_r * kPi * std::fmod(t, group.period) / group.period + group.phase);
}

real interpolatedValue(const std::vector<real>& values, int step, real theta) {
  // At step 0 the second term is 0, leaving θ·g(1). A θ above 1 extrapolates: 1.4 with values 10
  // and 20 gives 24.
  return theta * listValue(values, step + 1) + (1.0_r - theta) * listValue(values, step);
}

int actingSegment(const MovingGroup& group, real t, real pitch) {
  for (std::size_t s = 0; s < group.segments.size(); ++s) {
    // The first segment whose end lies after t wins, so segments must be ordered by lastStep. An
    // end is exclusive: lastStep 10 at pitch 0.5 stops acting at t = 5.
    if (t < static_cast<real>(group.segments[s].lastStep) * pitch) return static_cast<int>(s);
  }
  return -1;
}

void formForceVector(const ForceSet& forces, int step, real pitch, real theta, std::span<real> full) {
  std::fill(full.begin(), full.end(), 0.0_r);
  const real t = (static_cast<real>(step) + theta) * pitch;
  for (const PulseGroup& group : forces.pulse)
    for (const PulsePoint& point : group.points) addForce(full, point.at, pulseForce(group, point, t));
  for (const SineGroup& group : forces.sine) {
    const real f = sineForce(group, t);
    for (const ForceTarget& node : group.nodes) addForce(full, node, f);
  }
  for (const MovingGroup& group : forces.moving) {
    const int s = actingSegment(group, t, pitch);
    if (s < 0) continue;
    addForce(full, group.segments[static_cast<std::size_t>(s)].at, interpolatedValue(group.values, step, theta));
  }
  for (const TabulatedGroup& group : forces.tabulated) {
    const real f = interpolatedValue(group.values, step, theta);
    for (const ForceTarget& node : group.nodes) addForce(full, node, f);
  }
}

}  // namespace platetrans::inline FLOOR_REAL_SPACE
