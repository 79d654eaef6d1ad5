// Sound power radiated by the plate into the half space, every element taken as a baffled
// circular piston of its own area: for each spectrum line the reference power, the self
// power of every piston and the mutual power of every ordered pair of pistons.
#pragma once

#include "real.hpp"

#include <vector>

#include "console.hpp"
#include "spectra.hpp"

namespace panelpwl::inline FLOOR_REAL_SPACE {

// Fixed values of the program: π, the speed of sound c0 (m/s) and the characteristic
// impedance of air ρc0 = 1.2·340 (kg/(m²·s)), all formed in the reals of the build.
struct Air {
  real pi;
  real soundSpeed;
  real impedance;
};
Air air();

// Per spectrum line j = 1..NF, at [j−1]: reference power PV = ρc0·Σ S·|V|², self power PS,
// mutual power PM, total power PT (self and mutual terms added one by one in the order
// element e, its self term, then its pairs e2 = 1..NELEM, e2 ≠ e), and the efficiencies
// σT = PT/PV, σS = PS/PV, σM = PM/PV.  A line where PV = 0 (no element moves) radiates
// nothing, and its three efficiencies are 0.
struct LinePowers {
  std::vector<real> reference, self, mutual, total;
  std::vector<real> sigmaTotal, sigmaSelf, sigmaMutual;
};

// The frequency of line j: j·df.
inline real lineFrequency(int j, real df) { return static_cast<real>(j) * df; }

// How the pair factors sin(kr)/kr and cos(kr)/kr are shared.  sharedFactors: the two orders
// of a pair share one factor, and the term of the later order waits until its row is summed.
// distanceClasses: pairs with bit for bit the same centre distance share one factor per line
// (a regular grid has few distinct distances).  automatic: classes when there are at most a
// quarter as many distinct distances as pairs.  Every method gives the same bits.
enum class PairMethod { automatic, sharedFactors, distanceClasses };

// The vector unit the pair sums of the distance classes run on: the width in force (automatic:
// the processor's widest, narrowed by FLOOR_VECTOR_BITS), or one chosen by a test that compares
// them.  Every width gives the same bits.
enum class PairWidth { automatic, bits512, bits256, plain };

// Whether this processor runs the pair sums at `width`.
bool pairWidthAvailable(PairWidth width);

// The powers of every line, lines shared out among `workers` threads (0: one per processor).
// Every line is one independent result and its sums run in the one stated order, so neither
// the number of workers, nor the method, nor the width changes a digit.  linesDone, when
// given, hears the number of lines finished so far, from the calling thread.
LinePowers radiatedPowers(const PlateGrid& grid, const ElementSpectra& spectra, real df,
                          int workers = 0, PairMethod method = PairMethod::automatic,
                          const records::ProgressHook& linesDone = {},
                          PairWidth width = PairWidth::automatic);

// The same powers by the plain element-by-element formulas, one pair term at a time; the
// yardstick the fast sum is checked against.
LinePowers radiatedPowersPlain(const PlateGrid& grid, const ElementSpectra& spectra, real df);

// Radiation efficiency of the whole plate taken as one piston of the plate's area:
// σP = 1 − J1(2·k·aP)/(k·aP), k = 2π·f/c0, aP = √(PLX·PLY/π).
real plateEfficiency(real frequency, real plateX, real plateY);

// Deviation of the element-array efficiency from the whole-plate one, in percent:
// (σT − σP)/σP·100; 0 when σP is 0 (a line so low that the whole plate radiates nothing in
// the reals), where the deviation has no reference.
real efficiencyDeviation(real sigmaTotal, real sigmaPlate);

}  // namespace panelpwl::inline FLOOR_REAL_SPACE
