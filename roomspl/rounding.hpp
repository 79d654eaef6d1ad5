// The room pressures at a few spectrum lines formed again with every real in 64 bits, so that
// a 32-bit run can tell when its rounding has lost them.  Below and among the first room modes
// the pressure at a point is a small sum of thousands of mode terms that nearly cancel, and
// 32-bit sums of a room of a few thousand modes can read several dB off there.
//
// Built once, in 64 bits (over the 64-bit build of roomspl), behind an interface that names its
// reals outright; the 32-bit build calls it after its own sums.
#pragma once

#include <complex>
#include <span>
#include <string>
#include <vector>

namespace roomspl {

// How far the 32-bit pressures of the lowest band's flat lines lie from the same sums in 64 bits:
// the point whose energy over those lines differs most (from 1; 0 when there is nothing to
// compare) and that energy's level both ways, 10·lg(Σ|P|²) (dB re 1 Pa²).
struct RoundingLoss {
  int point = 0;
  double level32 = 0.0;
  double level64 = 0.0;
};

// Reads sound-d.txt and accwork0 of the working directory again, in 64 bits, with their
// warnings held back, forms the room pressures at `lines` (from 1, increasing) as a 64-bit run
// would, and compares them with a 32-bit run's pressures at the same lines, `pressure32`
// (line-major: the `points` points of the first line, then of the second, ...).  Faults throw
// records::RunError.
RoundingLoss roundingLoss(std::span<const int> lines, std::span<const std::complex<float>> pressure32, int points);

// The warning of a loss of more than `lostDb` over `modes` room modes, or "" for none.
std::string roundingLossWarning(const RoundingLoss& loss, double lostDb, int modes);

}  // namespace roomspl
