// The agreement of a reader of accwork0 (roomspl with sound-d.txt, panelpwl with rad-d.txt)
// with the respn-d.txt beside its deck, the deck of the run that wrote the work file.  The
// work file carries neither the time step nor the grid, so each reader's deck repeats them;
// decks written by hand can disagree, and then the reader runs on without a word and its
// levels are wrong.  This compares the two decks and gives one warning (records::warn) for
// each disagreement, naming both files, the fields and their values:
//   - the reader's dt against the time pitch;
//   - the reader's N against the steps (accwork0 holds one record a step, N must not exceed them);
//   - the reader's NX and NY against the output region (the region record's divisions, the upper
//     slab's rectangle for upper responses, else the whole grid), and, when they agree, its
//     element widths and heights against those of the region's columns and rows;
//   - the work-file mode against the quantity the reader reads (1 accelerations, 2 velocities);
//     a deck of mode 0 writes no work file, and that alone is warned of.
// respn-d.txt is read by platetrans's own deck reader (readStudy) with its report to nowhere;
// its own warnings are not passed on, and a deck that does not read gives one warning saying
// so and nothing else: the reader's run goes on either way.
#pragma once

#include "real.hpp"

#include <string>
#include <string_view>

#include "plategrid.hpp"

namespace platetrans::inline FLOOR_REAL_SPACE {

// What a reader of accwork0 takes from its own deck.
struct WorkFileReader {
  std::string_view deck;     // its deck's name, "sound-d.txt"
  std::string_view program;  // "roomspl"
  int mode = 1;              // the work-file mode whose quantity it reads: 1 accelerations, 2 velocities
  real stepMs = 0.0_r;       // dt as read (ms)
  int samples = 0;           // N
  const plategrid::PlateGrid* grid = nullptr;  // NX, NY and the element sides (m)
};

// The deck of the transient run, beside the reader's deck in the working directory.
inline constexpr std::string_view kTransientDeckName = "respn-d.txt";

// Compares the reader's deck with respn-d.txt in the working directory when there is one
// (nothing happens when there is none) and warns of each disagreement, as above.
void warnOfChainDisagreement(const WorkFileReader& reader);

}  // namespace platetrans::inline FLOOR_REAL_SPACE
