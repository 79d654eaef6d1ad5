// The physical constants of the suite's models, one home for every program.  The values are the
// models' own (g = 9.8, c = 340), not the more precise ones of a handbook, and every formula that
// needs one reads it from here.  Each constant is given in the real of its user, the nearest
// float or the nearest double of its decimal value (physics::kGravity<real>): the 64-bit mode
// takes 9.8 itself, not the float 9.8f widened.
#pragma once

#include <concepts>

namespace physics {

// Acceleration of gravity g (m/s²) of the plate decks' gravitational units: a weight density
// over g is a mass density (t/m³ · 1000 / g in kg·s²/m⁴), a weight over g a mass.
template <std::floating_point Real>
inline constexpr Real kGravity = static_cast<Real>(9.8L);

// Speed of sound c (m/s) and density ρ (kg/m³) of the air of the rooms and of the half space
// above a radiating plate.
template <std::floating_point Real>
inline constexpr Real kSoundSpeed = static_cast<Real>(340);
template <std::floating_point Real>
inline constexpr Real kAirDensity = static_cast<Real>(1.2L);
// ρ·c² of that air (Pa), formed as ρ·(c·c): c·c is exact, and the one rounding of the product
// gives 138720 in 32 bits (grouped as (ρ·c)·c it would round twice, to 138720.016).
template <std::floating_point Real>
inline constexpr Real kAirBulkModulus = kAirDensity<Real> * (kSoundSpeed<Real> * kSoundSpeed<Real>);
static_assert(kAirBulkModulus<float> == 138720.0f, "the room model's ρ·c² is 138720 Pa to the bit");

// Reference values of the levels in dB.  The band levels of spectra compare energies, that is
// squares: the squared references are constants of their own, each the decimal square rounded
// once (1.0e-5f squared in floats would give 9.9999994e-11, not 1.0e-10f).
template <std::floating_point Real>
inline constexpr Real kReferenceAcceleration = static_cast<Real>(1.0e-5L);  // a0 (m/s²)
template <std::floating_point Real>
inline constexpr Real kReferenceAccelerationSquared = static_cast<Real>(1.0e-10L);  // a0² (m²/s⁴)
template <std::floating_point Real>
inline constexpr Real kReferencePressureSquared = static_cast<Real>(4.0e-10L);  // p0² = (20 µPa)² (Pa²)
template <std::floating_point Real>
inline constexpr Real kReferencePower = static_cast<Real>(1.0e-12L);  // W0 (W)

// Each is the correctly rounded value of its decimal text in both precisions (rounded from the
// long double the compiler reads it into, which could in principle round twice astray).
static_assert(kGravity<float> == 9.8f && kGravity<double> == 9.8);
static_assert(kAirDensity<float> == 1.2f && kAirDensity<double> == 1.2);
static_assert(kReferenceAcceleration<float> == 1.0e-5f && kReferenceAcceleration<double> == 1.0e-5);
static_assert(kReferenceAccelerationSquared<float> == 1.0e-10f && kReferenceAccelerationSquared<double> == 1.0e-10);
static_assert(kReferencePressureSquared<float> == 4.0e-10f && kReferencePressureSquared<double> == 4.0e-10);
static_assert(kReferencePower<float> == 1.0e-12f && kReferencePower<double> == 1.0e-12);

}  // namespace physics
