/*
 * Gathers the peaks and sums of squares of a stepped response and turns them into the values a
 * report prints. Both gathering methods go through the node map, reading the step's vectors by
 * equation and storing by node. The table builder runs after the last step and only reads what was
 * gathered, so it can scale to report units without touching the running sums.
 */
#include "statistics.hpp"
#include "real.hpp"

#include <cmath>
#include <cstddef>

#include "model.hpp"

namespace platetrans::inline FLOOR_REAL_SPACE {

namespace {

constexpr real kMicron = 1.0e6_r;  // m to micron
constexpr real kCenti = 100.0_r;   // m/s to cm/sec, m/s² to gal

// Only an exact zero divisor is caught. A NaN divisor compares unequal to zero and passes on into
// the quotient.
real ratio(real value, real divisor) { return divisor != 0.0_r ? value / divisor : 0.0_r; }

// Root mean square of a sum of squares over the averaging divisor Q; without averaging time
// (Q not above zero: the first step of the statistics at or beyond the last step) it is 0.
real rootMean(real sum, real q) { return q > 0.0_r ? std::sqrt(sum / q) : 0.0_r; }

// Largest entry with its node (from 1); ties keep the highest node.
void largestWithNode(const std::vector<real>& sums, real& largest, int& node) {
  // Since the comparison also accepts equality with the starting 0, sums {0, 4, 4} give node 3,
  // five zero sums give node 5, and an empty list leaves node 0.
  largest = 0.0_r;
  node = 0;
  for (std::size_t n = 0; n < sums.size(); ++n) {
    if (sums[n] >= largest) {
      largest = sums[n];
      node = static_cast<int>(n) + 1;
    }
  }
}

}  // namespace

ResponseStatistics::ResponseStatistics(std::vector<int> nodeMap) : map_(std::move(nodeMap)) {
  // The size comes from the member, as the parameter has already been moved from.
  const std::size_t nodes = map_.size();
  maxD_.assign(nodes, 0.0_r);
  mode_.assign(nodes, 0.0_r);
  sD_.assign(nodes, 0.0_r);
  sV_.assign(nodes, 0.0_r);
  sA_.assign(nodes, 0.0_r);
}

StepMaxima ResponseStatistics::gatherMaxima(int step, std::span<const real> dis, std::span<const real> vel,
                                            std::span<const real> acc) {
  real dmax = 0.0_r, vmax = 0.0_r, amax = 0.0_r;
  int dnode = 0, vnode = 0, anode = 0;
  bool nan = false;  // the sum of three magnitudes is NaN exactly when one of them is
  const int nodes = static_cast<int>(map_.size());
  for (int n = 1; n <= nodes; ++n) {
    const int k = at(map_, n);
    // Equations count from 1, so a 0 must be skipped before it is used as an index.
    if (k == 0) continue;
    const real d = std::fabs(at(dis, k));
    const real v = std::fabs(at(vel, k));
    const real a = std::fabs(at(acc, k));
    // Taking magnitudes first matters: infinities of opposite sign would add up to NaN, while
    // those of one sign stay infinite.
    nan |= std::isnan(d + v + a);
    // The strict comparison keeps the lowest node on a tie and leaves node 0 when the whole step
    // is zero.
    if (a > amax) {
      amax = a;
      anode = n;
    }
    if (v > vmax) {
      vmax = v;
      vnode = n;
    }
    if (d > dmax) {
      dmax = d;
      dnode = n;
    }
    if (d >= at(maxD_, n)) at(maxD_, n) = d;
  }
  // Strict again, so the earliest step that reaches a peak is the one reported.
  if (amax > ga_) {
    ga_ = amax;
    stepA_ = step;
    nodeA_ = anode;
  }
  if (vmax > gv_) {
    gv_ = vmax;
    stepV_ = step;
    nodeV_ = vnode;
  }
  if (dmax > gd_) {
    gd_ = dmax;
    stepD_ = step;
    nodeD_ = dnode;
    // The whole shape is rewritten at each new peak, with signs kept: a peak reached at a negative
    // displacement later shows as -1 in the distribution.
    for (int n = 1; n <= nodes; ++n) {
      const int k = at(map_, n);
      if (k != 0) at(mode_, n) = at(dis, k);
    }
  }
  return {dmax, vmax, amax, dnode, !nan};
}

void ResponseStatistics::addSquares(std::span<const real> dis, std::span<const real> vel,
                                    std::span<const real> acc) {
  const int nodes = static_cast<int>(map_.size());
  for (int n = 1; n <= nodes; ++n) {
    const int k = at(map_, n);
    if (k == 0) continue;
    at(sD_, n) += at(dis, k) * at(dis, k);
    at(sV_, n) += at(vel, k) * at(vel, k);
    at(sA_, n) += at(acc, k) * at(acc, k);
  }
}

ResultTables resultTables(const ResponseStatistics& stats, real pitch, int steps, int firstStep,
                          const std::vector<int>& regionNodes, const std::vector<real>& area) {
  ResultTables r;
  const real gd = stats.largestDisplacement();
  r.maxD = gd * kMicron;
  r.maxV = stats.largestVelocity() * kCenti;
  r.maxA = stats.largestAcceleration() * kCenti;
  r.timeD = static_cast<real>(stats.stepD()) * pitch * 1000.0_r;
  r.timeV = static_cast<real>(stats.stepV()) * pitch * 1000.0_r;
  r.timeA = static_cast<real>(stats.stepA()) * pitch * 1000.0_r;
  r.nodeD = stats.nodeD();
  r.nodeV = stats.nodeV();
  r.nodeA = stats.nodeA();
  for (real v : stats.maxDisplacement()) r.maxDistribution.push_back(ratio(v, gd));
  for (real v : stats.mode()) r.modeDistribution.push_back(ratio(v, gd));

  // The divisor is right only if squares were added for exactly this many steps: with 10 steps and
  // a first step of 4, six of them.
  const real q = static_cast<real>(steps - firstStep);
  r.meanTime = q * pitch * 1000.0_r;
  r.firstStep = firstStep;
  r.steps = steps;

  real largestD = 0.0_r, largestV = 0.0_r, largestA = 0.0_r;
  largestWithNode(stats.sumD(), largestD, r.rmsNodeD);
  largestWithNode(stats.sumV(), largestV, r.rmsNodeV);
  largestWithNode(stats.sumA(), largestA, r.rmsNodeA);
  r.rmsD = rootMean(largestD, q) * kMicron;
  r.rmsV = rootMean(largestV, q) * kCenti;
  r.rmsA = rootMean(largestA, q) * kCenti;

  real w = 0.0_r;
  real weightedD = 0.0_r, weightedV = 0.0_r, weightedA = 0.0_r;
  // Squares are weighted by area before the root is taken: sums 4 and 12 on areas 1 and 3 give 40
  // / 4 = 10, and with Q = 10 a mean of 1. An empty region has w = 0 and gives 0.
  for (int n : regionNodes) w += at(area, n);
  for (int n : regionNodes) {
    weightedD += at(stats.sumD(), n) * at(area, n);
    weightedV += at(stats.sumV(), n) * at(area, n);
    weightedA += at(stats.sumA(), n) * at(area, n);
  }
  r.meanD = rootMean(ratio(weightedD, w), q) * kMicron;
  r.meanV = rootMean(ratio(weightedV, w), q) * kCenti;
  r.meanA = rootMean(ratio(weightedA, w), q) * kCenti;

  const std::size_t nodes = stats.sumD().size();
  for (std::size_t n = 0; n < nodes; ++n) {
    // Numerator and divisor carry the same unit factor, so it cancels; the three largest values
    // must be set before this loop.
    r.rmsDistributionD.push_back(ratio(rootMean(stats.sumD()[n], q) * kMicron, r.rmsD));
    r.rmsDistributionV.push_back(ratio(rootMean(stats.sumV()[n], q) * kCenti, r.rmsV));
    r.rmsDistributionA.push_back(ratio(rootMean(stats.sumA()[n], q) * kCenti, r.rmsA));
  }
  return r;
}

}  // namespace platetrans::inline FLOOR_REAL_SPACE
