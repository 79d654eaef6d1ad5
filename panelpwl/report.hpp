// The two output files: the result report rad-r.txt (input list and the band tables) and
// radfil.txt (the radiation efficiencies of every spectrum line).
#pragma once

#include "real.hpp"

#include <span>

#include "bands.hpp"
#include "deck.hpp"
#include "radiation.hpp"
#include "records.hpp"

namespace panelpwl::inline FLOOR_REAL_SPACE {

// Timing of the run: T = N·dt (s), df = 1/T (Hz).
struct Timing {
  real recordLength;
  real lineSpacing;
};
Timing timing(const RunDeck& run);

// Title, calculation condition and the four tables of six bands each.
void writeReport(records::OutputFile& report, const RunDeck& run, const Timing& t, const BandSums& sums);

// One record per line j = 1..NF: f, σP, deviation (%), σT, σS, σM.
void writeEfficiencyTable(records::OutputFile& table, const RunDeck& run, std::span<const real> frequency,
                          const LinePowers& powers);

}  // namespace panelpwl::inline FLOOR_REAL_SPACE
