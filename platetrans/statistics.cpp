#include "statistics.hpp"

#include <cmath>
#include <cstddef>

#include "model.hpp"

namespace platetrans {

namespace {

constexpr float kMicron = 1.0e6f;  // m to micron
constexpr float kCenti = 100.0f;   // m/s to cm/sec, m/s² to gal

float ratio(float value, float divisor) { return divisor != 0.0f ? value / divisor : 0.0f; }

// Root mean square of a sum of squares over the averaging divisor Q; without averaging time
// (Q not above zero: the first step of the statistics at or beyond the last step) it is 0.
float rootMean(float sum, float q) { return q > 0.0f ? std::sqrt(sum / q) : 0.0f; }

// Largest entry with its node (from 1); ties keep the highest node.
void largestWithNode(const std::vector<float>& sums, float& largest, int& node) {
  largest = 0.0f;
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
  const std::size_t nodes = map_.size();
  maxD_.assign(nodes, 0.0f);
  mode_.assign(nodes, 0.0f);
  sD_.assign(nodes, 0.0f);
  sV_.assign(nodes, 0.0f);
  sA_.assign(nodes, 0.0f);
}

StepMaxima ResponseStatistics::gatherMaxima(int step, std::span<const float> dis, std::span<const float> vel,
                                            std::span<const float> acc) {
  float dmax = 0.0f, vmax = 0.0f, amax = 0.0f;
  int dnode = 0, vnode = 0, anode = 0;
  bool nan = false;  // the sum of three magnitudes is NaN exactly when one of them is
  const int nodes = static_cast<int>(map_.size());
  for (int n = 1; n <= nodes; ++n) {
    const int k = at(map_, n);
    if (k == 0) continue;
    const float d = std::fabs(at(dis, k));
    const float v = std::fabs(at(vel, k));
    const float a = std::fabs(at(acc, k));
    nan |= std::isnan(d + v + a);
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
    for (int n = 1; n <= nodes; ++n) {
      const int k = at(map_, n);
      if (k != 0) at(mode_, n) = at(dis, k);
    }
  }
  return {dmax, vmax, amax, dnode, !nan};
}

void ResponseStatistics::addSquares(std::span<const float> dis, std::span<const float> vel,
                                    std::span<const float> acc) {
  const int nodes = static_cast<int>(map_.size());
  for (int n = 1; n <= nodes; ++n) {
    const int k = at(map_, n);
    if (k == 0) continue;
    at(sD_, n) += at(dis, k) * at(dis, k);
    at(sV_, n) += at(vel, k) * at(vel, k);
    at(sA_, n) += at(acc, k) * at(acc, k);
  }
}

ResultTables resultTables(const ResponseStatistics& stats, float pitch, int steps, int firstStep,
                          const std::vector<int>& regionNodes, const std::vector<float>& area) {
  ResultTables r;
  const float gd = stats.largestDisplacement();
  r.maxD = gd * kMicron;
  r.maxV = stats.largestVelocity() * kCenti;
  r.maxA = stats.largestAcceleration() * kCenti;
  r.timeD = static_cast<float>(stats.stepD()) * pitch * 1000.0f;
  r.timeV = static_cast<float>(stats.stepV()) * pitch * 1000.0f;
  r.timeA = static_cast<float>(stats.stepA()) * pitch * 1000.0f;
  r.nodeD = stats.nodeD();
  r.nodeV = stats.nodeV();
  r.nodeA = stats.nodeA();
  for (float v : stats.maxDisplacement()) r.maxDistribution.push_back(ratio(v, gd));
  for (float v : stats.mode()) r.modeDistribution.push_back(ratio(v, gd));

  const float q = static_cast<float>(steps - firstStep);
  r.meanTime = q * pitch * 1000.0f;
  r.firstStep = firstStep;
  r.steps = steps;

  float largestD = 0.0f, largestV = 0.0f, largestA = 0.0f;
  largestWithNode(stats.sumD(), largestD, r.rmsNodeD);
  largestWithNode(stats.sumV(), largestV, r.rmsNodeV);
  largestWithNode(stats.sumA(), largestA, r.rmsNodeA);
  r.rmsD = rootMean(largestD, q) * kMicron;
  r.rmsV = rootMean(largestV, q) * kCenti;
  r.rmsA = rootMean(largestA, q) * kCenti;

  float w = 0.0f;
  float weightedD = 0.0f, weightedV = 0.0f, weightedA = 0.0f;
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
    r.rmsDistributionD.push_back(ratio(rootMean(stats.sumD()[n], q) * kMicron, r.rmsD));
    r.rmsDistributionV.push_back(ratio(rootMean(stats.sumV()[n], q) * kCenti, r.rmsV));
    r.rmsDistributionA.push_back(ratio(rootMean(stats.sumA()[n], q) * kCenti, r.rmsA));
  }
  return r;
}

}  // namespace platetrans
