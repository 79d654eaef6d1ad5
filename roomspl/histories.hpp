// The pressure histories of roomspl --histories (roomwave.txt).
#pragma once

#include "real.hpp"

#include "model.hpp"
#include "records.hpp"

namespace roomspl::inline FLOOR_REAL_SPACE {

// The history of every point p over N = `samples` steps (a power of two):
//   p(k, p) = Re P(1, p) + 2·Σ_{j=2..NF} Re(P(j, p)·e^{2πi(j-1)k/N}),   k = 0..N-1,
// line j placed in transform bin j - 1 and the bins beyond NF zero; lines beyond N are not
// used.  Formed with spectral::fft.  For NF <= N/2 the mean square of each history is
// (Re P(1, p))² + Σ_{j>=2} 2·|P(j, p)|²; above N/2 the lines alias onto lower bins.
PressureHistories pressureHistories(const PressureSpectra& pressure, int samples);

// roomwave.txt: N records, record k holding the pressures of points 1..NP in E12.4 fields.
void writeHistories(records::OutputFile& file, const PressureHistories& histories);

}  // namespace roomspl::inline FLOOR_REAL_SPACE
