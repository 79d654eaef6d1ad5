// Transverse forces of platetrans: pulse trains, sines, moving loads and tabulated waveforms,
// all acting on the w of nodes, in kilogram-force.  The nodes are resolved to degrees of the
// combined numbering when the deck is read, so that evaluating the forces needs no model.
#pragma once

#include "real.hpp"

#include <array>
#include <span>
#include <vector>

namespace platetrans::inline FLOOR_REAL_SPACE {

// Where one force acts: the w degree, and, for a force on the upper slab at a connected node,
// the w degree of the lower node beneath, which takes the upper value after each addition.
struct ForceTarget {
  int degree = 0;
  int transferDegree = 0;  // 0: no connection transfer
};

struct PulsePoint {
  real start = 0.0_r;  // s
  real end = 0.0_r;    // s
  ForceTarget at;
};

// Half sines of duration T_d repeated every T_p, within each point's window.
struct PulseGroup {
  real duration = 0.0_r;   // s
  real amplitude = 0.0_r;  // kg
  real period = 0.0_r;     // s
  std::vector<PulsePoint> points;
};

struct SineGroup {
  real period = 0.0_r;  // s
  real phase = 0.0_r;   // rad
  real amplitude = 0.0_r;
  std::vector<ForceTarget> nodes;
};

struct MovingSegment {
  int firstStep = 0;
  int lastStep = 0;
  ForceTarget at;
};

// Value lists g(1 ...) are held from index 0; a value beyond those read is 0.
struct MovingGroup {
  real amplitude = 0.0_r;
  int normalisation = 0;
  std::vector<MovingSegment> segments;
  std::vector<real> values;
};

struct TabulatedGroup {
  real amplitude = 0.0_r;
  int normalisation = 0;
  std::vector<ForceTarget> nodes;
  std::vector<real> values;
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
void normaliseValues(std::vector<real>& values, real amplitude, int flag);

// g(i) of a value list, i from 1; 0 beyond the values read.
real listValue(const std::vector<real>& values, int i);

real pulseForce(const PulseGroup& group, const PulsePoint& point, real t);
real sineForce(const SineGroup& group, real t);
// Value of a moving or tabulated list at step n: θ·g(n + 1) + (1 − θ)·g(n).
real interpolatedValue(const std::vector<real>& values, int step, real theta);
// The segment of a moving group that acts at time t (index into segments), or -1.
int actingSegment(const MovingGroup& group, real t, real pitch);

// The force vector over all degrees (index degree - 1) of step n, evaluated at the Wilson
// point t = (n + θ)·Δt.  full is set to zero first.
void formForceVector(const ForceSet& forces, int step, real pitch, real theta, std::span<real> full);

}  // namespace platetrans::inline FLOOR_REAL_SPACE
