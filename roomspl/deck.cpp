// The data deck sound-d.txt and the plate grid it describes.
#include "deck.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "deckcheck.hpp"
#include "fft.hpp"
#include "room_modes.hpp"

namespace roomspl::inline FLOOR_REAL_SPACE {

namespace {

// Takes the layout ahead of the value and hands them on in the opposite order, so that the calls
// below can end with the number under test.
void requirePositive(const records::InputFile& deck, int line, std::string_view field,
                     std::string_view layout, real value) {
  records::requirePositive(deck, line, field, value, layout);
}

// The highest mode slot (NMX − 1, NMY − 1, NMZ − 1) lies, with rigid walls, at its rigid-wall
// frequency; below the 1000 Hz band the upper bands hold no mode of their own.
void warnOfLowModes(const records::InputFile& deck, int line, const Room& room, const RoomInput& input) {
  // readRoom lets dimensions of zero or less through when the run has no room part; no mode
  // frequency can be formed from those, so the warning is dropped.
  if (!(room.lx > 0.0_r && room.ly > 0.0_r && room.lz > 0.0_r)) return;
  // Mode numbers start at 0, so a count of NMX reaches mode NMX − 1; counts of 1, 1, 1 leave only
  // the mode (0, 0, 0).
  const real highest = rigidWallFrequency(room, input.nmx - 1, input.nmy - 1, input.nmz - 1);
  // The lower edge of an octave band is its centre over √2, here about 707.1 Hz. A highest mode
  // exactly on the edge gives no warning.
  const real topEdge = 1000.0_r / std::sqrt(2.0_r);
  if (highest >= topEdge) return;
  records::warn(records::fieldPlace(deck, line, "NMX, NMY, NMZ") + "the highest room mode (" +
                std::to_string(input.nmx - 1) + ", " + std::to_string(input.nmy - 1) + ", " +
                std::to_string(input.nmz - 1) + ") lies near " + records::shown(highest) +
                " Hz, below the 1000 Hz band (from " + records::shown(topEdge) +
                " Hz): the levels of the upper bands miss the modes above it");
}

}  // namespace

// Checks each number before the next step relies on it: N before it serves as the limit of NF, and
// dt before the record length and line spacing are formed from it. Values out of range stop the
// run, while doubtful but usable ones only warn.
RunControl readRunControl(records::InputFile& deck) {
  RunControl run;
  // Has to come before the read below, which moves the deck past the title. The format 12A5 takes
  // 60 characters of it.
  records::warnLongTitle(deck);
  deck.read("(12A5)", run.title);
  real dtMs = 0.0_r;
  deck.read("(2I5,F10.3,2I5)", run.samples, run.lines, dtMs, run.gridType, run.runType);
  // Kept now because the messages below must all point at this record.
  const int line = deck.firstLineOfLastRead();
  if (run.samples < 1 || run.samples > capacity::kSamples)
    records::rejectValue(deck, line, "N (time steps)", run.samples,
                         "1 to " + std::to_string(capacity::kSamples));
  if (!spectral::isPowerOfTwo(run.samples))
    records::rejectValue(deck, line, "N (time steps)", run.samples, "a power of two (1, 2, 4, ... 2048)");
  // The limit is N and not N/2 + 1: with N = 128 a deck may ask for up to 128 lines, and those
  // above 65 bring only the warning below.
  if (run.lines < 1 || run.lines > run.samples)
    records::rejectValue(deck, line, "NF (spectrum lines)", run.lines,
                         "1 to N = " + std::to_string(run.samples));
  // A step of zero would make the record length 0 and the line spacing a division by zero.
  requirePositive(deck, line, "dt (time step, msec)", "(F10.3)", dtMs);
  // Line j holds j - 1 cycles: lines beyond N/2 + 1 (the Nyquist line) mirror those below.
  if (run.lines > run.samples / 2 + 1) {
    records::warn(records::fieldPlace(deck, line, "NF (spectrum lines)") + "value " + std::to_string(run.lines) +
                  " is above N/2 + 1 = " + std::to_string(run.samples / 2 + 1) +
                  ": the lines beyond the Nyquist line mirror those below it (the transform of a real history) "
                  "and add their energy a second time, at frequencies the history does not hold");
  }
  {
    // Collects the lower edges, with the band names in the same order, for the comparison with the
    // Nyquist frequency. With dt = 1 ms that is 500 Hz: the 500 Hz band starts below it at about
    // 353.6 Hz, the 1000 Hz band above it at about 707.1 Hz. The centres repeat kCentres of
    // bands.cpp and must stay equal to them.
    std::vector<real> edges;
    std::vector<std::string> names;
    for (const real centre : {31.5_r, 63.0_r, 125.0_r, 250.0_r, 500.0_r, 1000.0_r}) {
      edges.push_back(centre / std::sqrt(2.0_r));
      names.push_back(records::shown(centre) + " Hz");
    }
    records::warnBandsAboveNyquist(deck, line, dtMs, edges, names);
  }

  // The step is kept in both units, as the deck gives it and in seconds. The order matters, since
  // each value builds on the one before: N = 128 and 1 ms give 0.001 s, then T = 0.128 s, then a
  // spacing of 7.8125 Hz.
  run.timeStepMs = dtMs;
  run.timeStep = dtMs / 1000.0_r;
  run.recordLength = static_cast<real>(run.samples) * run.timeStep;
  run.lineSpacing = 1.0_r / run.recordLength;
  run.frequencies.resize(static_cast<std::size_t>(run.lines));
  for (int j = 1; j <= run.lines; ++j)
    run.frequencies[static_cast<std::size_t>(j - 1)] = static_cast<real>(j) * run.lineSpacing;
  return run;
}

// The record is read for every run type, so that the deck stands at the plate record afterwards;
// only the check of the dimensions depends on the room part.
Room readRoom(records::InputFile& deck, const RunControl& run) {
  Room room;
  deck.read("(3F10.2)", room.lx, room.ly, room.lz);
  if (run.roomPart()) {  // the room model divides by every dimension
    const int line = deck.firstLineOfLastRead();
    requirePositive(deck, line, "lx (room length)", "(F10.2)", room.lx);
    requirePositive(deck, line, "ly (room width)", "(F10.2)", room.ly);
    requirePositive(deck, line, "lz (room height)", "(F10.2)", room.lz);
  }
  return room;
}

PlateGrid readPlateGrid(records::InputFile& deck, const RunControl& run) {
  PlateGrid grid;
  real plx = 0.0_r, ply = 0.0_r;
  // The plate lengths stay local because only the uniform grid uses them; a graded grid takes its
  // sizes from the group records, and the lengths given here are then not checked.
  deck.read("(4F10.2,2I5)", plx, ply, grid.x0, grid.y0, grid.nx, grid.ny);
  const int line = deck.firstLineOfLastRead();
  if (grid.nx < 1) records::rejectValue(deck, line, "NX (elements along x)", grid.nx, "1 or more");
  if (grid.ny < 1) records::rejectValue(deck, line, "NY (elements along y)", grid.ny, "1 or more");
  // The node count bounds the element count too: NX·NY < (NX + 1)·(NY + 1).
  const long long nodes = (static_cast<long long>(grid.nx) + 1) * (static_cast<long long>(grid.ny) + 1);
  // The product is formed in 64 bits because an I5 field can hold 99999: two such counts give
  // 100000 · 100000 = 10^10 nodes, too many for a 32-bit int, and an overflow could slip past this
  // limit.
  if (nodes > capacity::kNodes)
    records::rejectValue(deck, line, "NX, NY (nodes (NX+1)*(NY+1))", nodes,
                         std::to_string(capacity::kNodes));

  // The grid's own part, formed from the element sizes.
  plategrid::PlateGrid& plate = grid;
  if (run.gridType != 1) {
    requirePositive(deck, line, "PLX (plate length along x)", "(F10.2)", plx);
    requirePositive(deck, line, "PLY (plate length along y)", "(F10.2)", ply);
    // Assigning through the base reference replaces the base part alone; what the derived grid
    // adds to it keeps the values read above.
    plate = plategrid::uniformGrid(grid.nx, grid.ny, plx, ply);
  } else {
    // Records 5 and 6, then 7 and 8: the groups of columns and rows, sizes in m.
    const records::SpacingGroupsOf<real> columns = records::readSpacingGroups<real>(
        deck, {"NGX (groups)", "NGX count", "NGX size", "NX"}, capacity::kColumnGroups, grid.nx);
    // The column groups must be read before the row groups, as the deck holds them in that order,
    // and both are complete before the grid is built.
    const records::SpacingGroupsOf<real> rows = records::readSpacingGroups<real>(
        deck, {"NGY (groups)", "NGY count", "NGY size", "NY"}, capacity::kRowGroups, grid.ny);
    plate = plategrid::groupedGrid(grid.nx, grid.ny, columns.counts, columns.sizes, rows.counts, rows.sizes);
  }
  return grid;
}

// Expects the deck to stand just behind the grid records. The counts are checked before anything
// is sized or looped by them, then come one record for each point and the admittance record.
RoomInput readRoomInput(records::InputFile& deck, const Room& room) {
  RoomInput input;
  int np = 0;
  deck.read("(4I5)", np, input.nmx, input.nmy, input.nmz);
  const int line = deck.firstLineOfLastRead();
  if (np < 1 || np > capacity::kPoints)
    records::rejectValue(deck, line, "NP (calculation points)", np, "1 to " + std::to_string(capacity::kPoints));
  if (input.nmx < 1) records::rejectValue(deck, line, "NMX (modes along x)", input.nmx, "1 or more");
  if (input.nmy < 1) records::rejectValue(deck, line, "NMY (modes along y)", input.nmy, "1 or more");
  if (input.nmz < 1) records::rejectValue(deck, line, "NMZ (modes along z)", input.nmz, "1 or more");
  // The cast on the first factor carries the whole product in 64 bits, since it is evaluated from
  // left to right; even three counts of 99999 give only about 10^15.
  const long long slots = static_cast<long long>(input.nmx) * input.nmy * input.nmz;
  if (slots > capacity::kModeSlots)
    records::rejectValue(deck, line, "NMX, NMY, NMZ (modes NMX*NMY*NMZ)", slots,
                         std::to_string(capacity::kModeSlots));

  input.points.resize(static_cast<std::size_t>(np));
  int k = 0;
  for (Point& p : input.points) {
    deck.read("(3F10.3)", p.x, p.y, p.z);
    ++k;
    // A point on a wall, floor or ceiling counts as inside. One outside is only warned of and
    // stays in the list, so the numbering of the points is unchanged.
    const bool inside = p.x >= 0.0_r && p.x <= room.lx && p.y >= 0.0_r && p.y <= room.ly && p.z >= 0.0_r &&
                        p.z <= room.lz;
    if (!inside) {
      records::warn(deck.fileName() + ", line " + std::to_string(deck.firstLineOfLastRead()) +
                    ", field calculation point " + std::to_string(k) + ": (" + records::shown(p.x) + ", " +
                    records::shown(p.y) + ", " + records::shown(p.z) + ") m lies outside the room of " +
                    records::shown(room.lx) + " x " + records::shown(room.ly) + " x " + records::shown(room.lz) +
                    " m");
    }
  }
  deck.read("(4E10.3)", input.admittance.conductance, input.admittance.conductanceExponent,
            input.admittance.susceptance, input.admittance.susceptanceExponent);
  // Comes after the last read, yet points at the record of the mode counts through the line number
  // saved before the points were read.
  warnOfLowModes(deck, line, room, input);
  return input;
}

}  // namespace roomspl::inline FLOOR_REAL_SPACE
