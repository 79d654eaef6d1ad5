// The physical constants of the suite's models, one home for every program.  Each is the 32-bit
// float the models are built on; the values are the models' own (g = 9.8, c = 340), not the
// more precise ones of a handbook, and every formula that needs one reads it from here.
#pragma once

namespace physics {

// Acceleration of gravity g (m/s²) of the plate decks' gravitational units: a weight density
// over g is a mass density (t/m³ · 1000 / g in kg·s²/m⁴), a weight over g a mass.
inline constexpr float kGravity = 9.8f;

// Speed of sound c (m/s) and density ρ (kg/m³) of the air of the rooms and of the half space
// above a radiating plate.
inline constexpr float kSoundSpeed = 340.0f;
inline constexpr float kAirDensity = 1.2f;
// ρ·c² of that air (Pa), formed as ρ·(c·c): c·c is exact, and the one rounding of the product
// gives 138720 (grouped as (ρ·c)·c it would round twice, to 138720.016).
inline constexpr float kAirBulkModulus = kAirDensity * (kSoundSpeed * kSoundSpeed);
static_assert(kAirBulkModulus == 138720.0f, "the room model's ρ·c² is 138720 Pa to the bit");

// Reference values of the levels in dB.  The band levels of spectra compare energies, that is
// squares: the squared references are constants of their own, each the decimal square rounded
// once (1.0e-5f squared in floats would give 9.9999994e-11, not 1.0e-10f).
inline constexpr float kReferenceAcceleration = 1.0e-5f;          // a0 (m/s²)
inline constexpr float kReferenceAccelerationSquared = 1.0e-10f;  // a0² (m²/s⁴)
inline constexpr float kReferencePressureSquared = 4.0e-10f;      // p0² = (20 µPa)² (Pa²)
inline constexpr float kReferencePower = 1.0e-12f;                // W0 (W)

}  // namespace physics
