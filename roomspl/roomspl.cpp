// The run order of roomspl: deck, grid, work file, element spectra, vibration part, room part;
// and the read sequence that the run and the check share.
#include <optional>

#include "accwork.hpp"
#include "deckcheck.hpp"
#include "bands.hpp"
#include "deck.hpp"
#include "histories.hpp"
#include "platetrans/chain.hpp"
#include "program.hpp"
#include "report.hpp"
#include "room_modes.hpp"
#include "roomspl.hpp"
#include "spectra.hpp"
#include "synthesis.hpp"

namespace roomspl::inline FLOOR_REAL_SPACE {

void readSoundInput(records::InputFile& deck, records::InputFile& work, SoundInput& input,
                    const std::function<void(InputBlock)>& afterBlock) {
  auto heard = [&afterBlock](InputBlock block) {
    if (afterBlock) afterBlock(block);
  };
  input.run = readRunControl(deck);
  work.setMissingHint(records::workFileHint(1, input.run.samples));
  heard(InputBlock::control);
  input.room = readRoom(deck, input.run);
  heard(InputBlock::room);
  input.grid = readPlateGrid(deck, input.run);
  heard(InputBlock::grid);
  platetrans::warnOfChainDisagreement(
      {"sound-d.txt", "roomspl", 1, input.run.timeStepMs, input.run.samples, &input.grid});
  input.accelerations = records::readWorkHistories<real>(work, "sound-d.txt", "roomspl", input.run.samples, input.grid.nodes());
  heard(InputBlock::workFile);
  if (input.run.roomPart()) {
    input.roomInput = readRoomInput(deck, input.room);
    heard(InputBlock::roomInput);
  }
}

void runRoomSound() { runRoomSoundWith(frame::Options{}); }

void runRoomSoundWith(const frame::Options& options) {
  records::InputFile deck(2, "sound-d.txt");
  records::OutputFile report(3, "sound-r.txt", frame::OnFailure::keepWritten);
  records::InputFile work(records::kWorkFileUnitReader, records::kWorkFileName,
                          records::WhenMissing::stopAtFirstRead);
  std::optional<records::OutputFile> histories;
  if (options.histories) histories.emplace(7, "roomwave.txt");

  SoundInput read;
  const RunControl& run = read.run;
  const Room& room = read.room;
  const PlateGrid& grid = read.grid;
  ElementSpectra spectra;
  // The vibration part is written as soon as the work file is read, before the room input: a
  // fault in that leaves the vibration part in the report.
  readSoundInput(deck, work, read, [&](InputBlock block) {
    if (block != InputBlock::workFile) return;
    spectra = elementSpectra(grid, read.accelerations);
    if (run.vibrationPart()) {
      const BandLevels vibration = vibrationLevels(spectra, run.frequencies, grid);
      writeVibrationPart(report, run, vibration);
    }
  });

  if (run.roomPart()) {
    const RoomInput& input = *read.roomInput;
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

}  // namespace roomspl::inline FLOOR_REAL_SPACE
