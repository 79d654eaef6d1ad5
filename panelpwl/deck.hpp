// The data deck rad-d.txt of the radiated power program: run values, plate and grid.
#pragma once

#include "real.hpp"

#include <array>

#include "plategrid.hpp"
#include "records.hpp"

namespace panelpwl::inline FLOOR_REAL_SPACE {

using plategrid::PlateGrid;

// Capacities of the program, checked once when the deck is read.
inline constexpr int kElementCapacity = 2501;     // NX·NY
inline constexpr int kNodeCapacity = 2501;        // (NX+1)·(NY+1), values on a work record
inline constexpr int kSampleCapacity = 2048;      // N, a power of two
inline constexpr int kColumnGroupCapacity = 35;   // NGX of a graded grid
inline constexpr int kRowGroupCapacity = 20;      // NGY of a graded grid

struct RunDeck {
  std::array<records::Text<5>, 12> title;
  int sampleCount = 0;        // N: samples read per node and transform length
  real stepMilliseconds = 0.0_r;  // dt as read (ms), printed in the report
  real step = 0.0_r;          // dt (s)
  real plateX = 0.0_r;        // PLX (m)
  real plateY = 0.0_r;        // PLY (m)
  int gridType = 0;           // 1: graded grid from group records; otherwise uniform
  int spectrumSource = 0;     // 1: unit spectrum; otherwise velocities from accwork0
  PlateGrid grid;

  int lineCount() const { return sampleCount / 2 + 1; }  // NF
  bool unitSpectrum() const { return spectrumSource == 1; }
  bool graded() const { return gridType == 1; }
};

// Reads records 1 to 3 and, for a graded grid, records 4 to 7, and builds the grid.  A value
// beyond a capacity, a sample count that is not a power of two, a size that is not above zero
// or group counts that do not add up to NX and NY end the run with one diagnostic line
// before anything is sized by them.
RunDeck readDeck(records::InputFile& deck);

}  // namespace panelpwl::inline FLOOR_REAL_SPACE
