// roomspl --check: reads sound-d.txt and accwork0 through the run's read sequence
// (readSoundInput) and lists what it understood of each block, in the deck's units and in SI
// side by side; opens no report.
#include <string>

#include "accwork.hpp"
#include "deckcheck.hpp"
#include "deck.hpp"
#include "roomspl.hpp"

namespace roomspl::inline FLOOR_REAL_SPACE {

namespace {

using records::shown;
using records::sideBySide;
using records::understood;
using records::understoodHeading;

// Runs on a RunControl that readRunControl has already checked, so the divisions by the step and
// the record length here need no guards of their own.
void listRun(const RunControl& run) {
  understoodHeading("sound-d.txt, as roomspl reads it");
  understood("title " + records::quotedTitle(run.title));
  understoodHeading("spectrum");
  understood("N " + std::to_string(run.samples) + " samples, NF " + std::to_string(run.lines) +
             " spectrum lines, dt " + sideBySide(run.timeStep * 1000.0_r, "ms", run.timeStep, "s"));
  // The Nyquist frequency depends on the step alone: a step of 1 ms gives 1/(2 · 0.001) = 500 Hz
  // whatever N is. The test for an empty list is there because back() on an empty vector is
  // undefined.
  understood("T = N dt " + shown(run.recordLength) + " s, df = 1/T " + shown(run.lineSpacing) +
             " Hz, lines up to " + shown(run.frequencies.empty() ? 0.0_r : run.frequencies.back()) +
             " Hz, Nyquist frequency 1/(2 dt) " + shown(1.0_r / (2.0_r * run.timeStep)) + " Hz");
  // readRunControl puts no limits on the run type, so a number other than 0, 1 or 2 gets this far
  // and is listed as neither part instead of being rejected.
  const char* parts = run.runType == 0   ? "vibration part"
                      : run.runType == 1 ? "room part"
                      : run.runType == 2 ? "vibration and room parts"
                                         : "neither part";
  // Only grid type 1 counts as graded and every other number as uniform, the same split that
  // readPlateGrid makes; the two tests have to change together.
  understood("run type " + std::to_string(run.runType) + ": " + parts + "; grid type " +
             std::to_string(run.gridType) + (run.gridType == 1 ? " (graded)" : " (uniform)"));
}

// Without a room part the dimensions are left out of the listing, because readRoom has then read
// them without requiring them to be positive.
void listRoom(const RunControl& run, const Room& room) {
  if (!run.roomPart()) return;
  understoodHeading("room");
  understood("inside " + shown(room.lx) + " x " + shown(room.ly) + " x " + shown(room.lz) + " m");
}

void listGrid(const PlateGrid& grid) {
  understoodHeading("plate grid");
  understood("NX " + std::to_string(grid.nx) + ", NY " + std::to_string(grid.ny) + ": " +
             std::to_string(grid.elements()) + " elements, " + std::to_string(grid.nodes()) +
             " nodes; origin in the room at x0 " + shown(grid.x0) + " m, y0 " + shown(grid.y0) + " m");
  std::vector<std::string> columns, rows;
  // Widths are looked up by element number, so the element in the first row stands for its whole
  // column.
  for (int ix = 1; ix <= grid.nx; ++ix) columns.push_back("width " + shown(grid.width(grid.element(ix, 1))) + " m");
  // Here iy itself goes in as the element number, which gives the height of row iy as long as
  // element iy lies in that row.
  for (int iy = 1; iy <= grid.ny; ++iy) rows.push_back("height " + shown(grid.height(iy)) + " m");
  records::understoodRuns("element columns", columns);
  records::understoodRuns("element rows", rows);
}

void listRoomInput(const RoomInput& input) {
  understoodHeading("calculation points and room modes");
  int k = 0;
  for (const Point& p : input.points)
    understood("point " + std::to_string(++k) + ": (" + shown(p.x) + ", " + shown(p.y) + ", " + shown(p.z) + ") m");
  understood("modes NMX " + std::to_string(input.nmx) + ", NMY " + std::to_string(input.nmy) + ", NMZ " +
             std::to_string(input.nmz) + ": " + std::to_string(input.modeSlots()) + " mode slots");
  const Admittance& a = input.admittance;
  understood("wall admittance " + shown(a.conductance) + " f^" + shown(a.conductanceExponent) + " + i " +
             shown(a.susceptance) + " f^" + shown(a.susceptanceExponent) + " (f in Hz)");
}

}  // namespace

// The listing hangs on the callback: readSoundInput reports a block, and the matching case prints
// it from the same SoundInput that is being filled. A case may therefore use only what has been
// read by the time its block is reported.
void checkRoomSound() {
  records::InputFile deck(2, "sound-d.txt");
  // The report to nowhere: a name taken by a directory stops the check as it would stop the run.
  records::OutputFile report(3, "sound-r.txt", frame::OnFailure::keepWritten, records::Destination::nowhere);
  // A missing work file stops the check at the first read from it and not here, so the deck blocks
  // read before that can still be listed.
  records::InputFile work(records::kWorkFileUnitReader, records::kWorkFileName,
                          records::WhenMissing::stopAtFirstRead);

  SoundInput read;
  readSoundInput(deck, work, read, [&](InputBlock block) {
    switch (block) {
      case InputBlock::control: listRun(read.run); break;
      case InputBlock::room: listRoom(read.run, read.room); break;
      case InputBlock::grid:
        listGrid(read.grid);
        // What the work file must hold follows from two blocks, the samples of the control records
        // and the nodes of the grid, so it can be stated only once the grid is known.
        records::understoodWorkNeeds(work, read.run.samples, static_cast<std::size_t>(read.grid.nodes()),
                                     "accelerations (m/s2)");
        break;
      case InputBlock::workFile: records::understoodWorkRead(read.run.samples); break;
      // The room input is dereferenced without a test, so this block must be reported only after
      // it has been filled.
      case InputBlock::roomInput: listRoomInput(*read.roomInput); break;
    }
  });
}

}  // namespace roomspl::inline FLOOR_REAL_SPACE
