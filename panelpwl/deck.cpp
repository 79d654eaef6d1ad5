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

namespace panelpwl {

namespace {

using records::InputFile;

using records::requireRange;
// A length or time that divides or sizes something must be above zero.
using records::requirePositive;

// Record 4 or 6: the number of groups in columns 1-2, then the count of every group, thirty
// I2 fields a record, continued on further records when the list is longer.  The number of
// groups is checked before the list is sized; the counts must be at least 0 and add up to
// the divisions of the grid in that direction.
std::vector<GridGroup> readGroupCounts(InputFile& deck, int capacity, int divisions,
                                       std::string_view groupsField, std::string_view countField,
                                       std::string_view divisionName) {
  int groupCount = 0;
  std::vector<int> counts;
  deck.readCounted("(30I2)", groupCount, counts, [&](int count, int line) {
    requireRange(deck, line, groupsField, count, 1, capacity);
  });
  const int groupsLine = deck.firstLineOfLastRead();
  std::vector<GridGroup> groups(static_cast<std::size_t>(groupCount));
  std::vector<int> lines(groups.size(), groupsLine);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    groups[g].count = counts[g];
    lines[g] = deck.lineOfValue(g + 1);
  }
  long long covered = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    requireRange(deck, lines[g], countField, groups[g].count, 0, divisions);
    covered += groups[g].count;
  }
  if (covered != divisions) {
    records::rejectValue(deck, groupsLine, std::string(countField) + "s (sum)", covered,
                         std::string(divisionName) + " = " + std::to_string(divisions));
  }
  return groups;
}

// Record 5 or 7: the width (or height) of every group, seven F10.3 fields a record.
void readGroupLengths(InputFile& deck, std::vector<GridGroup>& groups, std::string_view field) {
  std::vector<float> lengths(groups.size(), 0.0f);
  deck.read("(7F10.3)", lengths);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (groups[g].count > 0) requirePositive(deck, deck.lineOfValue(g), field, lengths[g]);
    groups[g].length = lengths[g];
  }
}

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
  run.step = run.stepMilliseconds / 1000.0f;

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
    std::vector<float> edges;
    std::vector<std::string> names;
    for (const float centre : kBandCentres) {
      edges.push_back(lowerEdge(centre));
      names.push_back(records::shown(centre) + " Hz");
    }
    records::warnBandsAboveNyquist(deck, timingLine, run.stepMilliseconds, edges, names);
  }

  if (run.graded()) {
    std::vector<GridGroup> columns =
        readGroupCounts(deck, kColumnGroupCapacity, nx, "NGX (column groups)", "column count", "NX");
    readGroupLengths(deck, columns, "column width (m)");
    std::vector<GridGroup> rows =
        readGroupCounts(deck, kRowGroupCapacity, ny, "NGY (row groups)", "row count", "NY");
    readGroupLengths(deck, rows, "row height (m)");
    run.grid = gradedGrid(nx, ny, columns, rows);
  } else {
    run.grid = uniformGrid(nx, ny, run.plateX, run.plateY);
  }
  return run;
}

}  // namespace panelpwl
