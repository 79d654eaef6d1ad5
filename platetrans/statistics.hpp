// Response statistics of platetrans: the largest displacement, velocity and acceleration over
// the nodes and steps, the largest displacement of each node, the displacement shape at the
// moment of the largest displacement, and the sums of squares behind the root mean squares.
// All quantities are held per lower-slab node; a node without a reported equation keeps 0.
#pragma once

#include <span>
#include <vector>

namespace platetrans {

// The largest magnitudes of one step over the nodes, the node of the largest displacement, and
// whether every value of the step was a number (a NaN is never the largest of anything).
struct StepMaxima {
  float displacement = 0.0f, velocity = 0.0f, acceleration = 0.0f;
  int displacementNode = 0;
  bool numbers = true;
};

class ResponseStatistics {
 public:
  // nodeMap: reported equation per lower node (0: the node takes no part).
  explicit ResponseStatistics(std::vector<int> nodeMap);

  // Maxima of step n from the reported vectors (index equation - 1); returns the step's own.
  StepMaxima gatherMaxima(int step, std::span<const float> dis, std::span<const float> vel,
                          std::span<const float> acc);
  // Adds the squares of one averaging step.
  void addSquares(std::span<const float> dis, std::span<const float> vel, std::span<const float> acc);

  float largestDisplacement() const { return gd_; }
  float largestVelocity() const { return gv_; }
  float largestAcceleration() const { return ga_; }
  int stepD() const { return stepD_; }
  int stepV() const { return stepV_; }
  int stepA() const { return stepA_; }
  int nodeD() const { return nodeD_; }
  int nodeV() const { return nodeV_; }
  int nodeA() const { return nodeA_; }
  const std::vector<float>& maxDisplacement() const { return maxD_; }
  const std::vector<float>& mode() const { return mode_; }
  const std::vector<float>& sumD() const { return sD_; }
  const std::vector<float>& sumV() const { return sV_; }
  const std::vector<float>& sumA() const { return sA_; }

 private:
  std::vector<int> map_;
  float gd_ = 0.0f, gv_ = 0.0f, ga_ = 0.0f;
  int stepD_ = 0, stepV_ = 0, stepA_ = 0;
  int nodeD_ = 0, nodeV_ = 0, nodeA_ = 0;
  std::vector<float> maxD_, mode_, sD_, sV_, sA_;
};

// The values the report prints, in its units (micron, cm/sec, gal, msec).  A ratio whose
// divisor is zero (a response that stays zero) is printed as 0.
struct ResultTables {
  float maxD = 0.0f, maxV = 0.0f, maxA = 0.0f;
  float timeD = 0.0f, timeV = 0.0f, timeA = 0.0f;
  int nodeD = 0, nodeV = 0, nodeA = 0;
  std::vector<float> maxDistribution;  // maxD(n) / GD
  std::vector<float> modeDistribution;  // mode(n) / GD
  float meanTime = 0.0f;
  int firstStep = 0;
  int steps = 0;
  int rmsNodeD = 0, rmsNodeV = 0, rmsNodeA = 0;
  float rmsD = 0.0f, rmsV = 0.0f, rmsA = 0.0f;
  float meanD = 0.0f, meanV = 0.0f, meanA = 0.0f;
  std::vector<float> rmsDistributionD, rmsDistributionV, rmsDistributionA;
};

// After the last step.  pitch in s; the averaging divisor is Q = N − s, and without averaging
// time (Q not above zero) every root mean square is 0; regionNodes are the lower nodes of
// the output region; area is the nodal area of every lower node.
ResultTables resultTables(const ResponseStatistics& stats, float pitch, int steps, int firstStep,
                          const std::vector<int>& regionNodes, const std::vector<float>& area);

}  // namespace platetrans
