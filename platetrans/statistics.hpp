// Response statistics of platetrans: the largest displacement, velocity and acceleration over
// the nodes and steps, the largest displacement of each node, the displacement shape at the
// moment of the largest displacement, and the sums of squares behind the root mean squares.
// All quantities are held per lower-slab node; a node without a reported equation keeps 0.
#pragma once

#include "real.hpp"

#include <span>
#include <vector>

namespace platetrans::inline FLOOR_REAL_SPACE {

// The largest magnitudes of one step over the nodes, the node of the largest displacement, and
// whether every value of the step was a number (a NaN is never the largest of anything).
struct StepMaxima {
  real displacement = 0.0_r, velocity = 0.0_r, acceleration = 0.0_r;
  int displacementNode = 0;
  bool numbers = true;
};

class ResponseStatistics {
 public:
  // nodeMap: reported equation per lower node (0: the node takes no part).
  explicit ResponseStatistics(std::vector<int> nodeMap);

  // Maxima of step n from the reported vectors (index equation - 1); returns the step's own.
  StepMaxima gatherMaxima(int step, std::span<const real> dis, std::span<const real> vel,
                          std::span<const real> acc);
  // Adds the squares of one averaging step.
  void addSquares(std::span<const real> dis, std::span<const real> vel, std::span<const real> acc);

  real largestDisplacement() const { return gd_; }
  real largestVelocity() const { return gv_; }
  real largestAcceleration() const { return ga_; }
  int stepD() const { return stepD_; }
  int stepV() const { return stepV_; }
  int stepA() const { return stepA_; }
  int nodeD() const { return nodeD_; }
  int nodeV() const { return nodeV_; }
  int nodeA() const { return nodeA_; }
  const std::vector<real>& maxDisplacement() const { return maxD_; }
  const std::vector<real>& mode() const { return mode_; }
  const std::vector<real>& sumD() const { return sD_; }
  const std::vector<real>& sumV() const { return sV_; }
  const std::vector<real>& sumA() const { return sA_; }

 private:
  std::vector<int> map_;
  real gd_ = 0.0_r, gv_ = 0.0_r, ga_ = 0.0_r;
  int stepD_ = 0, stepV_ = 0, stepA_ = 0;
  int nodeD_ = 0, nodeV_ = 0, nodeA_ = 0;
  std::vector<real> maxD_, mode_, sD_, sV_, sA_;
};

// The values the report prints, in its units (micron, cm/sec, gal, msec).  A ratio whose
// divisor is zero (a response that stays zero) is printed as 0.
struct ResultTables {
  real maxD = 0.0_r, maxV = 0.0_r, maxA = 0.0_r;
  real timeD = 0.0_r, timeV = 0.0_r, timeA = 0.0_r;
  int nodeD = 0, nodeV = 0, nodeA = 0;
  std::vector<real> maxDistribution;  // maxD(n) / GD
  std::vector<real> modeDistribution;  // mode(n) / GD
  real meanTime = 0.0_r;
  int firstStep = 0;
  int steps = 0;
  int rmsNodeD = 0, rmsNodeV = 0, rmsNodeA = 0;
  real rmsD = 0.0_r, rmsV = 0.0_r, rmsA = 0.0_r;
  real meanD = 0.0_r, meanV = 0.0_r, meanA = 0.0_r;
  std::vector<real> rmsDistributionD, rmsDistributionV, rmsDistributionA;
};

// After the last step.  pitch in s; the averaging divisor is Q = N − s, and without averaging
// time (Q not above zero) every root mean square is 0; regionNodes are the lower nodes of
// the output region; area is the nodal area of every lower node.
ResultTables resultTables(const ResponseStatistics& stats, real pitch, int steps, int firstStep,
                          const std::vector<int>& regionNodes, const std::vector<real>& area);

}  // namespace platetrans::inline FLOOR_REAL_SPACE
