// Transverse forces of platetrans: pulse trains, sines, moving loads and tabulated waveforms,
// all acting on the w of nodes, in kilogram-force.  The nodes are resolved to degrees of the
// combined numbering when the deck is read, so that evaluating the forces needs no model.
#pragma once

#include <array>
#include <span>
#include <vector>

namespace platetrans {

// Where one force acts: the w degree, and, for a force on the upper slab at a connected node,
// the w degree of the lower node beneath, which takes the upper value after each addition.
struct ForceTarget {
  int degree = 0;
  int transferDegree = 0;  // 0: no connection transfer
};

struct PulsePoint {
  float start = 0.0f;  // s
  float end = 0.0f;    // s
  ForceTarget at;
};

// Half sines of duration T_d repeated every T_p, within each point's window.
struct PulseGroup {
  float duration = 0.0f;   // s
  float amplitude = 0.0f;  // kg
  float period = 0.0f;     // s
  std::vector<PulsePoint> points;
};

struct SineGroup {
  float period = 0.0f;  // s
  float phase = 0.0f;   // rad
  float amplitude = 0.0f;
  std::vector<ForceTarget> nodes;
};

struct MovingSegment {
  int firstStep = 0;
  int lastStep = 0;
  ForceTarget at;
};

// Value lists g(1 ...) are held from index 0; a value beyond those read is 0.
struct MovingGroup {
  float amplitude = 0.0f;
  int normalisation = 0;
  std::vector<MovingSegment> segments;
  std::vector<float> values;
};

struct TabulatedGroup {
  float amplitude = 0.0f;
  int normalisation = 0;
  std::vector<ForceTarget> nodes;
  std::vector<float> values;
};

struct ForceSet {
  std::vector<PulseGroup> pulse;
  std::vector<SineGroup> sine;
  std::vector<MovingGroup> moving;
  std::vector<TabulatedGroup> tabulated;
  std::array<int, 4> slab{};  // per kind: 0 the lower slab, other the upper slab
};

// Scales a value list to the target amplitude: its root mean square (flag not 0) or its peak
// magnitude (flag 0) becomes the amplitude.  A list of zeros, or an empty one, has nothing to
// scale and stays as it is.
void normaliseValues(std::vector<float>& values, float amplitude, int flag);

// g(i) of a value list, i from 1; 0 beyond the values read.
float listValue(const std::vector<float>& values, int i);

float pulseForce(const PulseGroup& group, const PulsePoint& point, float t);
float sineForce(const SineGroup& group, float t);
// Value of a moving or tabulated list at step n: θ·g(n + 1) + (1 − θ)·g(n).
float interpolatedValue(const std::vector<float>& values, int step, float theta);
// The segment of a moving group that acts at time t (index into segments), or -1.
int actingSegment(const MovingGroup& group, float t, float pitch);

// The force vector over all degrees (index degree - 1) of step n, evaluated at the Wilson
// point t = (n + θ)·Δt.  full is set to zero first.
void formForceVector(const ForceSet& forces, int step, float pitch, float theta, std::span<float> full);

}  // namespace platetrans
