// Wilson θ integration of M·ü + D·u̇ + K·u = F(t) over the condensed equations, from rest.
#pragma once

#include "real.hpp"

#include <span>
#include <vector>

#include "band.hpp"

namespace platetrans::inline FLOOR_REAL_SPACE {

// The least θ for which the Wilson method is unconditionally stable (1.366 to four figures):
// below it a step longer than a fraction of the shortest period of the model makes the
// response grow without bound.
inline constexpr real kUnconditionallyStableTheta = 1.37_r;

// Constants of the method, computed once from θ and the time pitch Δt (s).
struct WilsonConstants {
  real theta = 0.0_r;
  real pitch = 0.0_r;   // Δt
  real tau = 0.0_r;     // θ·Δt
  real a0 = 0.0_r;      // 6 / τ²
  real a1 = 0.0_r;      // 3 / τ
  real a2 = 0.0_r;      // 6 / τ
  real a3 = 0.0_r;      // τ / 2
  real pitch2 = 0.0_r;  // Δt·Δt
};

WilsonConstants wilsonConstants(real theta, real pitch);

// K̂ = K + a₁·D + a₀·M entry by entry over the band within the matrix; K̂ replaces K.  The
// caller factors it.
void formEffectiveStiffness(band::BandMatrix& k, const band::BandMatrix& d,
                            const band::BandMatrix& m, const WilsonConstants& c);

// State over the solved equations, and the work vectors of one step.
struct WilsonState {
  std::vector<real> u, v, a;     // displacement, velocity, acceleration
  std::vector<real> u1, v1, a1;  // the new state at the end of the step
  std::vector<real> p, q, r, ut;  // products, effective load, solution at the Wilson point
  // M·p and D·q of the next step, formed while the back step of this one ran; used by the
  // next step when advanceState has taken the new state (ahead), else formed again.
  std::vector<real> mp, dq;
  bool formedAhead = false;  // by the last step, for the state it formed
  bool ahead = false;        // and taken by advanceState
  explicit WilsonState(int equations = 0);
};

// One step: forms the effective load from the state and the force vector F (over the solved
// equations, evaluated at the Wilson point), solves with the factored K̂ and forms the new
// state in u1, v1, a1.  The state itself is not yet advanced.  The two products run side by
// side on threads (0: the team's), each sharing its rows; the solution is one chain of
// dependent rows.  Where M and D have their lists of nonzero entries and two threads may run,
// the new state and the next step's products are formed on a second thread while the back
// step runs, trailing it by the band.  The state is the same to the bit on any count.
void wilsonStep(const band::BandMatrix& factor, const band::BandMatrix& m,
                const band::BandMatrix& d, const WilsonConstants& c, std::span<const real> force,
                WilsonState& s, int threads = 0);

// Takes the new state: U = U₁, V = V₁, A = A₁.
void advanceState(WilsonState& s);

}  // namespace platetrans::inline FLOOR_REAL_SPACE
