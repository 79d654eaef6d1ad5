#include "bands.hpp"

#include <cmath>
#include <cstddef>

#include "constants.hpp"
#include "floatmath.hpp"

namespace panelpwl {

float lowerEdge(float centre) { return centre / 1.1225f; }
float upperEdge(float centre) { return centre * 1.1225f; }

float bandWeight(float centre, float frequency) {
  const float low = lowerEdge(centre);
  const float high = upperEdge(centre);
  if (frequency >= low && frequency <= high) return 1.0f;
  const float octaves = frequency < low ? floatmath::log10(low / frequency) / 0.30103f
                                        : floatmath::log10(frequency / high) / 0.30103f;
  return floatmath::pow(10.0f, -octaves * 50.0f / 20.0f);
}

BandSums bandSums(std::span<const float> frequency, std::span<const float> total,
                  std::span<const float> meanSquare, std::span<const float> reference) {
  BandSums sums;
  for (std::size_t b = 0; b < kBandCentres.size(); ++b) {
    float ptb = 0.0f;
    float qb = 0.0f;
    float pvb = 0.0f;
    for (std::size_t j = 0; j < frequency.size(); ++j) {
      const float w = bandWeight(kBandCentres[b], frequency[j]);
      ptb += std::fabs(total[j]) * w;
      qb += std::fabs(meanSquare[j]) * w;
      pvb += std::fabs(reference[j]) * w;
    }
    sums.total[b] = ptb;
    sums.meanSquare[b] = qb;
    sums.reference[b] = pvb;
  }
  return sums;
}

BandLevels bandLevels(const BandSums& sums, int band) {
  const auto b = static_cast<std::size_t>(band - 1);
  const float pi = 4.0f * floatmath::atan(1.0f);
  const float centre = kBandCentres[b];
  const float ptb = sums.total[b];
  const float qb = sums.meanSquare[b];
  const float pvb = sums.reference[b];
  BandLevels levels{0.0f, 0.0f, 0.0f, 0.0f};
  const float efficiency = pvb > 0.0f ? ptb / pvb : 0.0f;
  if (efficiency > 0.0f) levels.radiation = 10.0f * floatmath::log10(efficiency);
  if (qb > 0.0f) {
    levels.velocity = 10.0f * floatmath::log10(qb);
    levels.acceleration = 20.0f * floatmath::log10(2.0f * pi * centre * std::sqrt(qb) / physics::kReferenceAcceleration<float>);
  }
  if (ptb > 0.0f) levels.power = 10.0f * floatmath::log10(ptb / physics::kReferencePower<float>);
  return levels;
}

}  // namespace panelpwl
