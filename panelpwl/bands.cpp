/*
 * Turns spectrum lines into one-third-octave sums and then decibel levels. bandSums weights each
 * line through bandWeight and adds it into all bands; bandLevels later reads those sums one band
 * at a time. No state is kept between calls.
 */
#include "bands.hpp"

#include <cmath>
#include <cstddef>

#include "constants.hpp"
#include "floatmath.hpp"

namespace panelpwl::inline FLOOR_REAL_SPACE {

real lowerEdge(real centre) { return centre / 1.1225_r; }
real upperEdge(real centre) { return centre * 1.1225_r; }

real bandWeight(real centre, real frequency) {
  const real low = lowerEdge(centre);
  const real high = upperEdge(centre);
  if (frequency >= low && frequency <= high) return 1.0_r;
  // At frequency 0 the ratio is infinite, so the weight falls to 0.
  const real octaves = frequency < low ? floatmath::log10(low / frequency) / 0.30103_r
                                        : floatmath::log10(frequency / high) / 0.30103_r;
  // One octave past an edge gives 10^-2.5, about 0.0032.
  return floatmath::pow(10.0_r, -octaves * 50.0_r / 20.0_r);
}

// The three value spans must be at least as long as frequency, whose size alone bounds the loop.
BandSums bandSums(std::span<const real> frequency, std::span<const real> total,
                  std::span<const real> meanSquare, std::span<const real> reference) {
  BandSums sums;
  for (std::size_t b = 0; b < kBandCentres.size(); ++b) {
    real ptb = 0.0_r;
    real qb = 0.0_r;
    real pvb = 0.0_r;
    for (std::size_t j = 0; j < frequency.size(); ++j) {
      const real w = bandWeight(kBandCentres[b], frequency[j]);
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
  // A band outside 1 to 24 would index past the arrays.
  const auto b = static_cast<std::size_t>(band - 1);
  const real pi = 4.0_r * floatmath::atan(1.0_r);
  const real centre = kBandCentres[b];
  const real ptb = sums.total[b];
  const real qb = sums.meanSquare[b];
  const real pvb = sums.reference[b];
  BandLevels levels{0.0_r, 0.0_r, 0.0_r, 0.0_r};
  const real efficiency = pvb > 0.0_r ? ptb / pvb : 0.0_r;
  if (efficiency > 0.0_r) levels.radiation = 10.0_r * floatmath::log10(efficiency);
  if (qb > 0.0_r) {
    levels.velocity = 10.0_r * floatmath::log10(qb);
    // Velocity becomes acceleration at the band centre, not line by line: centre 1000 with qb 1e-4
    // gives about 136 dB.
    levels.acceleration = 20.0_r * floatmath::log10(2.0_r * pi * centre * std::sqrt(qb) / physics::kReferenceAcceleration<real>);
  }
  if (ptb > 0.0_r) levels.power = 10.0_r * floatmath::log10(ptb / physics::kReferencePower<real>);
  return levels;
}

}  // namespace panelpwl::inline FLOOR_REAL_SPACE
