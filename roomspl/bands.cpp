// Octave band levels: band energies of one-sided spectra with a flat band weight that rolls
// off by 17.5 dB per octave outside its flat range, and their levels in dB.
#include <cmath>

#include "constants.hpp"
#include "floatmath.hpp"
#include "bands.hpp"
#include "deckcheck.hpp"

namespace roomspl {

namespace {

constexpr std::array<float, kBands> kCentres{31.5f, 63.0f, 125.0f, 250.0f, 500.0f, 1000.0f};
constexpr float kRollOff = 35.0f;            // used as 35/20 decades of energy per doubling
constexpr float kOctaveDivisor = 0.30103f;   // log10 2 to five places
constexpr float kOneSided = 2.0f;            // energy of a line of the one-sided spectrum
constexpr float kAccelerationReference = physics::kReferenceAccelerationSquared<float>;
constexpr float kPressureReference = physics::kReferencePressureSquared<float>;

// Why a level formed from finite accelerations is not finite: a sum behind it overflowed.
constexpr const char* kOverflowCause =
    "the accelerations in accwork0 are too large for 32-bit sums; check that platetrans wrote it for this deck "
    "(work-file mode 1, accelerations in m/s2)";

struct FlatRange {
  float low, high;
};

FlatRange flatRange(int band) {
  const float fc = kCentres[static_cast<std::size_t>(band - 1)];
  const float root2 = std::sqrt(2.0f);
  return {fc / root2 * 1.06f, root2 * fc / 1.06f};
}

// W_b(f_j) for every band and line, band-major: evaluated once, used by every spectrum.
struct WeightTable {
  std::size_t lines = 0;
  std::vector<float> w;
  explicit WeightTable(std::span<const float> frequencies)
      : lines(frequencies.size()), w(kBands * frequencies.size()) {
    for (int b = 1; b <= kBands; ++b)
      for (std::size_t j = 0; j < lines; ++j)
        w[static_cast<std::size_t>(b - 1) * lines + j] = bandWeight(b, frequencies[j]);
  }
  float at(int b, std::size_t j) const { return w[static_cast<std::size_t>(b - 1) * lines + j]; }
};

// E(b) = Σ_j 2·|X(j)|²·W_b(f_j), lines ascending.
template <class Line>
std::array<float, kBands> bandEnergies(const WeightTable& weights, Line line) {
  std::array<float, kBands> energy{};
  for (int b = 1; b <= kBands; ++b) {
    float sum = 0.0f;
    for (std::size_t j = 0; j < weights.lines; ++j)
      sum = sum + kOneSided * spectral::norm(line(j)) * weights.at(b, j);
    energy[static_cast<std::size_t>(b - 1)] = sum;
  }
  return energy;
}

}  // namespace

float bandWeight(int band, float f) {
  const FlatRange r = flatRange(band);
  if (f < r.low) return floatmath::pow(10.0f, -(floatmath::log10(r.low / f) / kOctaveDivisor) * kRollOff / 20.0f);
  if (f > r.high) return floatmath::pow(10.0f, -(floatmath::log10(f / r.high) / kOctaveDivisor) * kRollOff / 20.0f);
  return 1.0f;
}

// 10·log10(E/reference); a zero energy has the level kNoEnergyLevel.  An energy that is no
// number gives a level that is none, for requireFiniteLevels to find.
float bandLevel(float energy, float reference) {
  const float ratio = energy / reference;
  if (std::isnan(ratio)) return ratio;
  if (!(ratio > 0.0f)) return kNoEnergyLevel;
  return 10.0f * floatmath::log10(ratio);
}

// The levels come out infinite or not a number only when a sum behind them overflowed the
// reals; the report would print asterisks or a level for them, so the run stops first, naming
// the first such level: the elements or points in order, each band in order, then the totals.
void requireFiniteLevels(const BandLevels& levels, std::string_view quantity, std::string_view per,
                         std::string_view cause) {
  const auto band = [](int b) { return records::shown(kCentres[static_cast<std::size_t>(b)]) + " Hz band"; };
  for (std::size_t k = 0; k < levels.levels.size(); ++k)
    for (int b = 0; b < kBands; ++b) {
      const float level = levels.levels[k][static_cast<std::size_t>(b)];
      if (!std::isfinite(level))
        records::rejectNonFinite("sound-r.txt: the " + std::string(quantity) + " " + std::string(per) + " " +
                                     std::to_string(k + 1) + " in the " + band(b),
                                 level, cause);
    }
  for (int b = 0; b < kBands; ++b) {
    const float total = levels.total[static_cast<std::size_t>(b)];
    if (!std::isfinite(total))
      records::rejectNonFinite("sound-r.txt: the total " + std::string(quantity) + " in the " + band(b), total, cause);
  }
}

BandLevels vibrationLevels(const ElementSpectra& spectra, std::span<const float> frequencies,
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
    float weighted = 0.0f, area = 0.0f;
    for (int e = 1; e <= spectra.elements; ++e) {
      const float level = out.of(e)[static_cast<std::size_t>(b)];
      weighted = weighted + floatmath::pow(10.0f, level / 10.0f) * grid.width(e) * grid.height(e);
    }
    for (int e = 1; e <= spectra.elements; ++e) area = area + grid.width(e) * grid.height(e);
    out.total[static_cast<std::size_t>(b)] = bandLevel(weighted / area, 1.0f);
  }
  requireFiniteLevels(out, "vibration level", "of element", kOverflowCause);
  return out;
}

BandLevels pressureLevels(const PressureSpectra& pressure, std::span<const float> frequencies) {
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
    float sum = 0.0f;
    for (int p = 1; p <= pressure.points; ++p)
      sum = sum + floatmath::pow(10.0f, out.of(p)[static_cast<std::size_t>(b)] / 10.0f);
    out.total[static_cast<std::size_t>(b)] = bandLevel(sum / static_cast<float>(pressure.points), 1.0f);
  }
  requireFiniteLevels(out, "sound pressure level", "at point", kOverflowCause);
  return out;
}

}  // namespace roomspl
