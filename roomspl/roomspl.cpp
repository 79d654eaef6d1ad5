// The run order of roomspl: deck, grid, element spectra, vibration part, room part.
#include <optional>

#include "accwork.hpp"
#include "deckcheck.hpp"
#include "bands.hpp"
#include "deck.hpp"
#include "histories.hpp"
#include "program.hpp"
#include "report.hpp"
#include "room_modes.hpp"
#include "roomspl.hpp"
#include "spectra.hpp"
#include "synthesis.hpp"

namespace roomspl {

void runRoomSound() { runRoomSoundWith(frame::Options{}); }

void runRoomSoundWith(const frame::Options& options) {
  records::InputFile deck(2, "sound-d.txt");
  records::OutputFile report(3, "sound-r.txt", frame::OnFailure::keepWritten);
  records::InputFile work(records::kWorkFileUnitReader, records::kWorkFileName,
                          records::WhenMissing::stopAtFirstRead);
  std::optional<records::OutputFile> histories;
  if (options.histories) histories.emplace(7, "roomwave.txt");

  const RunControl run = readRunControl(deck);
  work.setMissingHint(records::workFileHint(1, run.samples));
  const Room room = readRoom(deck, run);
  const PlateGrid grid = readPlateGrid(deck, run);
  const records::WorkHistories accelerations =
      records::readWorkHistories(work, "sound-d.txt", "roomspl", run.samples, grid.nodes());
  const ElementSpectra spectra = elementSpectra(grid, accelerations);

  if (run.vibrationPart()) {
    const BandLevels vibration = vibrationLevels(spectra, run.frequencies, grid);
    writeVibrationPart(report, run, vibration);
  }
  if (run.roomPart()) {
    const RoomInput input = readRoomInput(deck, room);
    const RoomModes modes = solveRoomModes(room, input.admittance, input.nmx, input.nmy, input.nmz, input.points);
    records::Progress progress("roomspl", "element", grid.elements());
    const PressureSpectra pressure =
        synthesisePressure(modes, room, grid, spectra, run.frequencies, 0, progress.hook());
    progress.finish();
    const BandLevels sound = pressureLevels(pressure, run.frequencies);
    writeRoomPart(report, run, room, input, modes, sound);
    if (histories) writeHistories(*histories, pressureHistories(pressure, run.samples));
  } else if (histories) {
    records::warn("roomwave.txt: --histories: this run type computes no room pressures; it holds no records");
  }
  // roomwave.txt and the report take their places together, at the end of a complete run.
  records::closeOutputs({histories ? &*histories : nullptr, &report});
  frame::consoleLine("SOUND ANALYSIS HAS FINISHED ! ");
}

}  // namespace roomspl
