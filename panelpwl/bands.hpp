// One-third-octave bands from 25 Hz to 5000 Hz, formed from the line values by a fixed
// synthetic filter: weight 1 between the band edges, falling by a factor 10^2.5 per octave
// outside them; every line contributes to every band.
#pragma once

#include <array>
#include <span>

namespace panelpwl {

inline constexpr int kBandCount = 24;
inline constexpr std::array<float, kBandCount> kBandCentres = {
    25.0f,  31.5f,  40.0f,  50.0f,  63.0f,  80.0f,  100.0f,  125.0f,  160.0f,  200.0f,  250.0f,  315.0f,
    400.0f, 500.0f, 630.0f, 800.0f, 1000.0f, 1250.0f, 1600.0f, 2000.0f, 2500.0f, 3150.0f, 4000.0f, 5000.0f};

// Band edges fc/1.1225 and fc·1.1225.
float lowerEdge(float centre);
float upperEdge(float centre);

// Weight of a line of frequency f in the band of nominal centre fc: 1 from the lower to the
// upper edge (both included), else 10^(−(octaves beyond the edge)·50/20), the octaves
// counted as log10(ratio)/0.30103.
float bandWeight(float centre, float frequency);

// Band sums of the absolute line values: PTB, QB and PVB of every band.
struct BandSums {
  std::array<float, kBandCount> total{}, meanSquare{}, reference{};
};
// Lines j = 1..NF at [j−1]: frequency, total power PT, plate-mean square velocity Q and
// reference power PV.
BandSums bandSums(std::span<const float> frequency, std::span<const float> total,
                  std::span<const float> meanSquare, std::span<const float> reference);

// The four printed levels of one band.  A band sum of zero has no logarithm: its level is
// printed as 0.00, the same mark the efficiency row uses for a band that does not radiate
// (every Vel(dB) and Acc(dB) of a unit-spectrum run, whose Q is zero).
struct BandLevels {
  float radiation;     // Rad(dB) = 10·log10(PTB/PVB), 0 unless PTB/PVB > 0 (also when PVB = 0)
  float velocity;      // Vel(dB) = 10·log10(QB), re 1 (m/s)²
  float acceleration;  // Acc(dB) = 20·log10(2π·fc·√QB / 1e-5)
  float power;         // PWL(dB) = 10·log10(PTB / 1e-12)
};
BandLevels bandLevels(const BandSums& sums, int band);  // band from 1

}  // namespace panelpwl
