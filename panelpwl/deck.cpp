// Reading rad-d.txt record by record, with the checks of every count and size against the
// capacities of the program before any table is sized by them.

#include "deck.hpp"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bands.hpp"
#include "deckcheck.hpp"
#include "fft.hpp"

namespace panelpwl::inline FLOOR_REAL_SPACE {

namespace {

using records::InputFile;

using records::requireRange;
// A length or time that divides or sizes something must be above zero.
using records::requirePositive;

}  // namespace

RunDeck readDeck(InputFile& deck) {
  RunDeck run;
  records::warnLongTitle(deck);
  deck.read("(12A5)", run.title);

  deck.read("(I5,F10.3)", run.sampleCount, run.stepMilliseconds);
  const int timingLine = deck.firstLineOfLastRead();
  requireRange(deck, timingLine, "N (number of samples)", run.sampleCount, 1, kSampleCapacity);
  if (!spectral::isPowerOfTwo(run.sampleCount)) {
    records::rejectValue(deck, timingLine, "N (number of samples)", run.sampleCount,
                         "a power of two up to " + std::to_string(kSampleCapacity));
  }
  requirePositive(deck, timingLine, "dt (time step, ms)", run.stepMilliseconds);
  run.step = run.stepMilliseconds / 1000.0_r;

  int nx = 0;
  int ny = 0;
  deck.read("(2F10.2,4I5)", run.plateX, run.plateY, nx, ny, run.gridType, run.spectrumSource);
  const int plateLine = deck.firstLineOfLastRead();
  requirePositive(deck, plateLine, "PLX (plate length along x)", run.plateX);
  requirePositive(deck, plateLine, "PLY (plate length along y)", run.plateY);
  requireRange(deck, plateLine, "NX (elements along x)", nx, 1, kNodeCapacity / 2 - 1);
  requireRange(deck, plateLine, "NY (elements along y)", ny, 1, kNodeCapacity / 2 - 1);
  const long long nodes = static_cast<long long>(nx + 1) * static_cast<long long>(ny + 1);
  if (nodes > kNodeCapacity) {
    records::rejectValue(deck, plateLine, "nodes (NX+1)*(NY+1)", nodes, std::to_string(kNodeCapacity));
  }
  // NX·NY is below (NX+1)·(NY+1), so the node check bounds the elements as well.
  static_assert(kElementCapacity >= kNodeCapacity);

  // Velocities sampled at dt hold nothing above 1/(2 dt); a unit spectrum has no time step.
  if (!run.unitSpectrum()) {
    std::vector<real> edges;
    std::vector<std::string> names;
    for (const real centre : kBandCentres) {
      edges.push_back(lowerEdge(centre));
      names.push_back(records::shown(centre) + " Hz");
    }
    records::warnBandsAboveNyquist(deck, timingLine, run.stepMilliseconds, edges, names);
  }

  if (run.graded()) {
    // Records 4 and 5, then 6 and 7: the groups of each direction, sizes in m.
    const records::SpacingGroupsOf<real> columns = records::readSpacingGroups<real>(
        deck, {"NGX (column groups)", "column count", "column width (m)", "NX"}, kColumnGroupCapacity, nx);
    const records::SpacingGroupsOf<real> rows = records::readSpacingGroups<real>(
        deck, {"NGY (row groups)", "row count", "row height (m)", "NY"}, kRowGroupCapacity, ny);
    run.grid = plategrid::groupedGrid(nx, ny, columns.counts, columns.sizes, rows.counts, rows.sizes);
  } else {
    run.grid = plategrid::uniformGrid(nx, ny, run.plateX, run.plateY);
  }
  return run;
}

}  // namespace panelpwl::inline FLOOR_REAL_SPACE
