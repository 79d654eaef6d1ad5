// Octave band levels: band energies of one-sided spectra with a flat band weight that rolls
// off by 17.5 dB per octave outside its flat range, and their levels in dB.
#include <cmath>

#include "constants.hpp"
#include "floatmath.hpp"
#include "bands.hpp"
#include "deckcheck.hpp"

namespace roomspl::inline FLOOR_REAL_SPACE {

namespace {

constexpr std::array<real, kBands> kCentres{31.5_r, 63.0_r, 125.0_r, 250.0_r, 500.0_r, 1000.0_r};
constexpr real kRollOff = 35.0_r;            // used as 35/20 decades of energy per doubling
constexpr real kOctaveDivisor = 0.30103_r;   // log10 2 to five places
constexpr real kOneSided = 2.0_r;            // energy of a line of the one-sided spectrum
constexpr real kAccelerationReference = physics::kReferenceAccelerationSquared<real>;
constexpr real kPressureReference = physics::kReferencePressureSquared<real>;

// Why a level formed from finite accelerations is not finite: a sum behind it overflowed.
std::string overflowCause() {
  return "the accelerations in accwork0 are too large for " + std::to_string(kRealBits) +
         "-bit sums; check that platetrans wrote it for this deck (work-file mode 1, accelerations in m/s2)";
}

struct FlatRange {
  real low, high;
};

FlatRange flatRange(int band) {
  const real fc = kCentres[static_cast<std::size_t>(band - 1)];
  const real root2 = std::sqrt(2.0_r);
  return {fc / root2 * 1.06_r, root2 * fc / 1.06_r};
}

// W_b(f_j) for every band and line, band-major: evaluated once, used by every spectrum.
struct WeightTable {
  std::size_t lines = 0;
  std::vector<real> w;
  explicit WeightTable(std::span<const real> frequencies)
      : lines(frequencies.size()), w(kBands * frequencies.size()) {
    for (int b = 1; b <= kBands; ++b)
      for (std::size_t j = 0; j < lines; ++j)
        w[static_cast<std::size_t>(b - 1) * lines + j] = bandWeight(b, frequencies[j]);
  }
  real at(int b, std::size_t j) const { return w[static_cast<std::size_t>(b - 1) * lines + j]; }
};

// E(b) = Σ_j 2·|X(j)|²·W_b(f_j), lines ascending.
template <class Line>
std::array<real, kBands> bandEnergies(const WeightTable& weights, Line line) {
  std::array<real, kBands> energy{};
  for (int b = 1; b <= kBands; ++b) {
    real sum = 0.0_r;
    for (std::size_t j = 0; j < weights.lines; ++j)
      sum = sum + kOneSided * spectral::norm(line(j)) * weights.at(b, j);
    energy[static_cast<std::size_t>(b - 1)] = sum;
  }
  return energy;
}

// The energy ratio 10^(L/10) of a level L for the totals.  A band without energy adds nothing:
// its level kNoEnergyLevel stands for no number (in 32 bits its ratio underflows to 0 anyway;
// in 64 bits it would be 1e-100).
real levelRatio(real level) { return level == kNoEnergyLevel ? 0.0_r : floatmath::pow(10.0_r, level / 10.0_r); }

}  // namespace

real bandWeight(int band, real f) {
  const FlatRange r = flatRange(band);
  if (f < r.low) return floatmath::pow(10.0_r, -(floatmath::log10(r.low / f) / kOctaveDivisor) * kRollOff / 20.0_r);
  if (f > r.high) return floatmath::pow(10.0_r, -(floatmath::log10(f / r.high) / kOctaveDivisor) * kRollOff / 20.0_r);
  return 1.0_r;
}

// 10·log10(E/reference); a zero energy has the level kNoEnergyLevel.  An energy that is no
// number gives a level that is none, for requireFiniteLevels to find.
real bandLevel(real energy, real reference) {
  const real ratio = energy / reference;
  if (std::isnan(ratio)) return ratio;
  if (!(ratio > 0.0_r)) return kNoEnergyLevel;
  return 10.0_r * floatmath::log10(ratio);
}

// The levels come out infinite or not a number only when a sum behind them overflowed the
// reals; the report would print asterisks or a level for them, so the run stops first, naming
// the first such level: the elements or points in order, each band in order, then the totals.
void requireFiniteLevels(const BandLevels& levels, std::string_view quantity, std::string_view per,
                         std::string_view cause) {
  const auto band = [](int b) { return records::shown(kCentres[static_cast<std::size_t>(b)]) + " Hz band"; };
  for (std::size_t k = 0; k < levels.levels.size(); ++k)
    for (int b = 0; b < kBands; ++b) {
      const real level = levels.levels[k][static_cast<std::size_t>(b)];
      if (!std::isfinite(level))
        records::rejectNonFinite("sound-r.txt: the " + std::string(quantity) + " " + std::string(per) + " " +
                                     std::to_string(k + 1) + " in the " + band(b),
                                 level, cause);
    }
  for (int b = 0; b < kBands; ++b) {
    const real total = levels.total[static_cast<std::size_t>(b)];
    if (!std::isfinite(total))
      records::rejectNonFinite("sound-r.txt: the total " + std::string(quantity) + " in the " + band(b), total, cause);
  }
}

BandLevels vibrationLevels(const ElementSpectra& spectra, std::span<const real> frequencies,
                           const PlateGrid& grid) {
  const WeightTable weights(frequencies);
  BandLevels out;
  out.levels.resize(static_cast<std::size_t>(spectra.elements));
  for (int e = 1; e <= spectra.elements; ++e) {
    const std::span<const Complex> a = spectra.element(e);
    const auto energy = bandEnergies(weights, [&](std::size_t j) { return a[j]; });
    for (int b = 0; b < kBands; ++b)
      out.levels[static_cast<std::size_t>(e - 1)][static_cast<std::size_t>(b)] =
          bandLevel(energy[static_cast<std::size_t>(b)], kAccelerationReference);
  }
  // Area-weighted energy mean over the elements.
  for (int b = 0; b < kBands; ++b) {
    real weighted = 0.0_r, area = 0.0_r;
    for (int e = 1; e <= spectra.elements; ++e) {
      const real level = out.of(e)[static_cast<std::size_t>(b)];
      weighted = weighted + levelRatio(level) * grid.width(e) * grid.height(e);
    }
    for (int e = 1; e <= spectra.elements; ++e) area = area + grid.width(e) * grid.height(e);
    out.total[static_cast<std::size_t>(b)] = bandLevel(weighted / area, 1.0_r);
  }
  requireFiniteLevels(out, "vibration level", "of element", overflowCause());
  return out;
}

BandLevels pressureLevels(const PressureSpectra& pressure, std::span<const real> frequencies) {
  const WeightTable weights(frequencies);
  BandLevels out;
  out.levels.resize(static_cast<std::size_t>(pressure.points));
  for (int p = 1; p <= pressure.points; ++p) {
    const auto energy = bandEnergies(weights, [&](std::size_t j) {
      return pressure.at(static_cast<int>(j) + 1, p);
    });
    for (int b = 0; b < kBands; ++b)
      out.levels[static_cast<std::size_t>(p - 1)][static_cast<std::size_t>(b)] =
          bandLevel(energy[static_cast<std::size_t>(b)], kPressureReference);
  }
  // Plain energy mean over the points.
  for (int b = 0; b < kBands; ++b) {
    real sum = 0.0_r;
    for (int p = 1; p <= pressure.points; ++p)
      sum = sum + levelRatio(out.of(p)[static_cast<std::size_t>(b)]);
    out.total[static_cast<std::size_t>(b)] = bandLevel(sum / static_cast<real>(pressure.points), 1.0_r);
  }
  requireFiniteLevels(out, "sound pressure level", "at point", overflowCause());
  return out;
}

}  // namespace roomspl::inline FLOOR_REAL_SPACE
