/*
 * Forms the room pressures again in 64 bits from the input files and finds the point whose energy,
 * summed over the given lines, lies furthest in dB from the 32-bit values. The spectra are
 * computed for the whole record first, then the wanted lines are packed together for the
 * synthesis. A result whose point is still 0 means nothing was compared, and the warning function
 * turns it into an empty string.
 */
#include "rounding.hpp"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <type_traits>
#include <utility>

#include "deckcheck.hpp"
#include "floatmath.hpp"
#include "roomspl.hpp"

namespace roomspl {

RoundingLoss roundingLoss(std::span<const int> lines, std::span<const std::complex<float>> pressure32, int points) {
  static_assert(std::is_same_v<decltype(r64::Room{}.lx), double>, "the check is built over the 64-bit roomspl");
  RoundingLoss loss;
  if (lines.empty() || points <= 0) return loss;
  const records::DroppedWarnings dropped;
  records::InputFile deck(2, "sound-d.txt");
  records::InputFile work(records::kWorkFileUnitReader, records::kWorkFileName, records::WhenMissing::stopAtFirstRead);
  r64::SoundInput input;
  r64::readSoundInput(deck, work, input);
  if (!input.roomInput) return loss;
  const r64::ElementSpectra all = r64::elementSpectra(input.grid, input.accelerations);
  const auto count = static_cast<int>(lines.size());
  r64::ElementSpectra some(all.elements, count);
  std::vector<double> frequencies;
  frequencies.reserve(lines.size());
  for (const int j : lines) frequencies.push_back(input.run.frequencies[static_cast<std::size_t>(j - 1)]);
  for (int e = 1; e <= all.elements; ++e)
    for (int k = 0; k < count; ++k)
      some.element(e)[static_cast<std::size_t>(k)] = all.at(e, lines[static_cast<std::size_t>(k)]);
  const r64::RoomInput& room = *input.roomInput;
  const r64::RoomModes modes =
      r64::solveRoomModes(input.room, room.admittance, room.nmx, room.nmy, room.nmz, room.points);
  const r64::PressureSpectra pressure = r64::synthesisePressure(modes, input.room, input.grid, some, frequencies);
  // The loop below indexes both arrays with one offset, so their sizes must agree first.
  if (pressure.points != points || pressure32.size() != pressure.values.size()) return loss;
  // Starting below zero lets a point with no difference at all still be recorded.
  double worst = -1.0;
  for (int p = 1; p <= points; ++p) {
    double e32 = 0.0, e64 = 0.0;
    for (int k = 0; k < count; ++k) {
      const std::size_t at = static_cast<std::size_t>(k) * static_cast<std::size_t>(points) + static_cast<std::size_t>(p - 1);
      e32 += std::norm(std::complex<double>(pressure32[at]));
      e64 += std::norm(std::complex<double>(pressure.values[at].re, pressure.values[at].im));
    }
    // The negated tests skip NaN sums as well as zero ones, before the division and logarithms.
    if (!(e32 > 0.0) || !(e64 > 0.0)) continue;
    const double off = std::fabs(10.0 * floatmath::log10(e32 / e64));
    if (off > worst) {
      worst = off;
      loss = {p, 10.0 * floatmath::log10(e32), 10.0 * floatmath::log10(e64)};
    }
  }
  return loss;
}

std::string roundingLossWarning(const RoundingLoss& loss, double lostDb, int modes) {
  const double off = loss.level32 - loss.level64;
  // Written as a negation so that a NaN difference gives no warning.
  if (loss.point == 0 || !(std::fabs(off) > lostDb)) return "";
  char dB[32];
  std::snprintf(dB, sizeof dB, "%+.1f", off);
  return "sound-r.txt: the 31.5 Hz band at point " + std::to_string(loss.point) + " reads " + dB +
         " dB off the same sums in 64 bits: the 32-bit rounding of the sums over " + std::to_string(modes) +
         " room modes has lost it (the bands above it may be off too); run with --precision 64";
}

}  // namespace roomspl
