// One-third-octave bands from 25 Hz to 5000 Hz, formed from the line values by a fixed
// synthetic filter: weight 1 between the band edges, falling by a factor 10^2.5 per octave
// outside them; every line contributes to every band.
#pragma once

#include "real.hpp"

#include <array>
#include <span>

namespace panelpwl::inline FLOOR_REAL_SPACE {

inline constexpr int kBandCount = 24;
inline constexpr std::array<real, kBandCount> kBandCentres = {
    25.0_r,  31.5_r,  40.0_r,  50.0_r,  63.0_r,  80.0_r,  100.0_r,  125.0_r,  160.0_r,  200.0_r,  250.0_r,  315.0_r,
    400.0_r, 500.0_r, 630.0_r, 800.0_r, 1000.0_r, 1250.0_r, 1600.0_r, 2000.0_r, 2500.0_r, 3150.0_r, 4000.0_r, 5000.0_r};

// Band edges fc/1.1225 and fc·1.1225.
real lowerEdge(real centre);
real upperEdge(real centre);

// Weight of a line of frequency f in the band of nominal centre fc: 1 from the lower to the
// upper edge (both included), else 10^(−(octaves beyond the edge)·50/20), the octaves
// counted as log10(ratio)/0.30103.
real bandWeight(real centre, real frequency);

// Band sums of the absolute line values: PTB, QB and PVB of every band.
struct BandSums {
  std::array<real, kBandCount> total{}, meanSquare{}, reference{};
};
// Lines j = 1..NF at [j−1]: frequency, total power PT, plate-mean square velocity Q and
// reference power PV.
BandSums bandSums(std::span<const real> frequency, std::span<const real> total,
                  std::span<const real> meanSquare, std::span<const real> reference);

// The four printed levels of one band.  A band sum of zero has no logarithm: its level is
// printed as 0.00, the same mark the efficiency row uses for a band that does not radiate
// (every Vel(dB) and Acc(dB) of a unit-spectrum run, whose Q is zero).
struct BandLevels {
  real radiation;     // Rad(dB) = 10·log10(PTB/PVB), 0 unless PTB/PVB > 0 (also when PVB = 0)
  real velocity;      // Vel(dB) = 10·log10(QB), re 1 (m/s)²
  real acceleration;  // Acc(dB) = 20·log10(2π·fc·√QB / 1e-5)
  real power;         // PWL(dB) = 10·log10(PTB / 1e-12)
};
BandLevels bandLevels(const BandSums& sums, int band);  // band from 1

}  // namespace panelpwl::inline FLOOR_REAL_SPACE
