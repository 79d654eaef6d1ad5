// What a run can tell about the accuracy of its own modes, and says on standard error: where
// the grid lies beyond what 32-bit arithmetic holds, which modes did not converge and why
// (slow convergence, or the round-off of the arithmetic), and which modes the arithmetic has
// lost although they converged, judged by their residuals formed in 64 bits.  Nothing here
// changes a result or the report.
#pragma once

#include <span>
#include <string>

#include "band.hpp"
#include "model.hpp"
#include "real.hpp"
#include "records.hpp"
#include "subspace.hpp"

namespace platemodes::inline FLOOR_REAL_SPACE {

// The grid's fineness as the arithmetic meets it: the shorter span of the plate over the
// smallest element side, the number of the smallest elements that span it.  The stiffness of
// a plate grows with the fourth power of the wave number, so the spread of the model's
// eigenvalues, which the iteration's solutions must resolve, grows with the fourth power of
// this number.
real elementsAcrossShorterSpan(const SlabModel& model);

// The fineness up to which 32-bit frequencies hold.  The validation manual
// (docs/validation/README.md, "Where 32 bits hold") finds f1 of a simply supported 6.0 x 4.0 m
// slab of 100 to 300 mm within 1 % of its reference with 20 elements across the shorter span
// and outside it with 28; between them, f1 was within 0.2 % of the 64-bit run at 24 and up to
// 0.6 % off at 26.
inline constexpr int kFinenessWhere32BitsHold = 24;

// The relative error of a frequency beyond which a run names the mode.
inline constexpr double kFrequencyErrorLimit = 0.001;

// True in a 32-bit run on a grid finer than kFinenessWhere32BitsHold; never in a 64-bit run.
bool finerThan32BitsHold(const SlabModel& model);

// `--check`: one warning when the grid is finer than 32 bits hold, naming --precision 64.
void warnFineGrid(const records::InputFile& deck, const SlabModel& model);

// The words a failure of the iteration adds on a grid finer than 32 bits hold (with its
// leading "; "), else nothing.
std::string fineGridAdvice(const SlabModel& model);

// After a run that printed its results: one warning for each mode whose eigenvalue still moved
// in the last step by more than the tolerance, telling round-off (the change stopped falling
// over the last steps: more vectors will not settle it) from slow convergence (still falling:
// more vectors); and one for each mode that converged but whose residual, formed in 64 bits,
// shows that its frequency may be off by more than about 0.1 % (kFrequencyErrorLimit),
// naming --precision 64.  A mode gets one of these lines at most.  k and m are the condensed matrices
// the iteration ran on.
void warnModeAccuracy(const records::OutputFile& report, const SlabModel& model, const band::BandMatrix& k,
                      const band::BandMatrix& m, const EigenSolution& solution);

}  // namespace platemodes::inline FLOOR_REAL_SPACE
