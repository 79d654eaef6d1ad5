/*
 * Builds the vector of forces over the degrees for one time step. formForceVector clears the
 * vector, works out each group's value at the Wilson point and lets addForce put it on the
 * targets. Moving and tabulated groups read their value lists without scaling them, so
 * normaliseValues has to run before the stepping starts.
 */
#include "forces.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "floatmath.hpp"

namespace platetrans {

namespace {

constexpr float kPi = 3.14159265f;

// The transfer degree is assigned, not added to, so repeated forces on one target count once
// beneath: 30 and then 20 leave 50 on both degrees.
void addForce(std::span<float> full, const ForceTarget& target, float f) {
  full[static_cast<std::size_t>(target.degree - 1)] += f;
  if (target.transferDegree != 0) {
    full[static_cast<std::size_t>(target.transferDegree - 1)] =
        full[static_cast<std::size_t>(target.degree - 1)];
  }
}

}  // namespace

void normaliseValues(std::vector<float>& values, float amplitude, int flag) {
  if (values.empty()) return;
  float r = 0.0f;
  if (flag != 0) {
    float sum = 0.0f;
    for (float v : values) sum += v * v;
    r = std::sqrt(sum / static_cast<float>(values.size()));
  } else {
    for (float v : values) r = std::max(r, std::fabs(v));
  }
  // The negated test also stops on a NaN root mean square. With flag 0 and amplitude 10, the
  // values -4 and 2 give r = 4 and become -10 and 5.
  if (!(r > 0.0f)) return;
  for (float& v : values) v = v * amplitude / r;
}

float listValue(const std::vector<float>& values, int i) {
  if (i < 1 || static_cast<std::size_t>(i) > values.size()) return 0.0f;
  return values[static_cast<std::size_t>(i - 1)];
}

float pulseForce(const PulseGroup& group, const PulsePoint& point, float t) {
  if (!(point.start <= t && t <= point.end)) return 0.0f;
  // For start 0.5, period 1 and duration 0.1, t = 2.55 gives tau = 0.05, the crest of the third
  // pulse.
  const float tau = std::fmod(t - point.start, group.period);
  if (tau > group.duration) return 0.0f;
  return group.amplitude * floatmath::sin(kPi * tau / group.duration);
}

float sineForce(const SineGroup& group, float t) {
  return group.amplitude * floatmath::sin(2.0f * kPi * std::fmod(t, group.period) / group.period + group.phase);
}

float interpolatedValue(const std::vector<float>& values, int step, float theta) {
  // A theta above 1 extrapolates; at step 0 the second term is 0, since the list starts at 1.
  return theta * listValue(values, step + 1) + (1.0f - theta) * listValue(values, step);
}

int actingSegment(const MovingGroup& group, float t, float pitch) {
  for (std::size_t s = 0; s < group.segments.size(); ++s) {
    // The first segment ending after t wins, so the segments must be in time order.
    if (t < static_cast<float>(group.segments[s].lastStep) * pitch) return static_cast<int>(s);
  }
  return -1;
}

void formForceVector(const ForceSet& forces, int step, float pitch, float theta, std::span<float> full) {
  std::fill(full.begin(), full.end(), 0.0f);
  const float t = (static_cast<float>(step) + theta) * pitch;
  for (const PulseGroup& group : forces.pulse)
    for (const PulsePoint& point : group.points) addForce(full, point.at, pulseForce(group, point, t));
  for (const SineGroup& group : forces.sine) {
    const float f = sineForce(group, t);
    for (const ForceTarget& node : group.nodes) addForce(full, node, f);
  }
  for (const MovingGroup& group : forces.moving) {
    const int s = actingSegment(group, t, pitch);
    if (s < 0) continue;
    addForce(full, group.segments[static_cast<std::size_t>(s)].at, interpolatedValue(group.values, step, theta));
  }
  for (const TabulatedGroup& group : forces.tabulated) {
    const float f = interpolatedValue(group.values, step, theta);
    for (const ForceTarget& node : group.nodes) addForce(full, node, f);
  }
}

}  // namespace platetrans
