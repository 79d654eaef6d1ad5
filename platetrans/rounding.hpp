// How much of the response the arithmetic of a run may have lost.
//
// Each step of the Wilson method carries the plate's restoring force K·u through the
// effective stiffness K̂ = K + a₁·D + a₀·M: K̂ is formed, factored and applied in the run's
// real, so each entry of it is rounded at about the unit round-off ε of that real, and what the
// step sees of K·u carries an error of about ε·|K̂|·|u|.  For a smooth response |K|·|u| grows
// against K·u as the fourth power of the element's inverse size: on a fine grid K·u is the
// small sum of large entries of both signs, the rounding becomes a part of it, and the response
// comes out too stiff or too soft with nothing else to show it.
//
// The measure of a run is that error relative to the restoring force,
//     ε · ‖ (|K| + a₁·|D| + a₀·|M|)·|u| ‖ / ‖ K·u ‖,
// formed in 64 bits over the nonzero entries of K, M and D on the displacement of every sampled
// step and kept at its largest.  Against the same decks run in 64 bits (24 of them: slabs of
// 100 to 300 mm, 18 by 12 to 60 by 40 elements, time pitches of 0.25 to 2 ms, with and without
// damping) the error of the largest displacement was from 0 to 0.94 times the measure: under
// 1 % the response holds to 1 %, above it the response may be off by up to the measure.
#pragma once

#include "real.hpp"

#include <optional>
#include <span>
#include <string>

#include "band.hpp"
#include "integration.hpp"
#include "model.hpp"

namespace platetrans::inline FLOOR_REAL_SPACE {

// A measure above it is warned of: the response may be off by more than 1 %.
inline constexpr double kLostResponseLimit = 0.01;

class RoundingMeasure {
 public:
  // stiffness: K over the solved equations, before the effective stiffness replaces it.  The
  // measure keeps the lists of its nonzero entries (or, for a matrix too full for them, a copy);
  // the lists that this call makes on `stiffness` go as soon as it is changed.
  explicit RoundingMeasure(band::BandMatrix& stiffness);

  // Every 32nd step and the last are sampled (one pass over the nonzero entries of K, M and
  // D each, about a thirtieth of a step's work on every step).
  static bool sampled(int step, int steps) { return step % 32 == 0 || step == steps; }

  // The measure on displacement u (over the solved equations) of a step; the largest is kept.
  // A displacement without a restoring force (the plate at rest) gives none.
  void sample(int step, const band::BandMatrix& m, const band::BandMatrix& d, const WilsonConstants& c,
              std::span<const real> u);

  struct Largest {
    double measure = 0.0;
    int step = 0;
  };
  // None before a sample with a restoring force.
  const std::optional<Largest>& largest() const { return largest_; }

 private:
  int n_ = 0;
  band::BandMatrix::Nonzeros nonzeros_;
  band::BandMatrix k_;  // when K has no lists
  std::optional<Largest> largest_;
};

// One warning when the largest measure of a run passes kLostResponseLimit.
void warnOfLostResponse(const RoundingMeasure& measure);

// The measure a run of the deck would reach, in closed form from the lower slab alone: its
// elements' sides, its lengths as the half wave lengths of the response (a slab held along its
// edges), the damping β of the lower slab and the Wilson constants.  For such a slab it comes
// within a few per cent of the run's own measure; beams, springs, an upper slab or other
// supports move it, and the run's measure tells then.
double estimatedRoundingMeasure(const TwoSlabModel& model, const WilsonConstants& c);

// The warning of `--check` when the estimate passes kLostResponseLimit, and the words that the
// failure of the factor adds on such a grid (empty on a coarser one).
void warnOfFineGrid(const TwoSlabModel& model, const WilsonConstants& c);
std::string fineGridNote(const TwoSlabModel& model, const WilsonConstants& c);

}  // namespace platetrans::inline FLOOR_REAL_SPACE
