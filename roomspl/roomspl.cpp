// The run order of roomspl: deck, grid, work file, element spectra, vibration part, room part;
// and the read sequence that the run and the check share.
#include <algorithm>
#include <complex>
#include <optional>
#include <string>
#include <vector>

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
#if FLOOR_REAL_BITS == 32
#include "rounding.hpp"
#endif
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

#if FLOOR_REAL_BITS == 32
namespace {

// A 32-bit run's pressures in the flat lines of the lowest band formed again in 64 bits: where
// they differ by more than this, the warning says the run has lost them.
constexpr double kLostDb = 1.0;
// The lines checked: one 512-bit register of doubles.
constexpr std::size_t kCheckedLines = 8;

// One warning when the 32-bit rounding of the modal sums has lost the lowest band at a point.
void warnOfRoundingLoss(const PressureSpectra& pressure, const RunControl& run, int modeCount) {
  std::vector<int> flat;
  for (int j = 1; j <= pressure.lines; ++j)
    if (bandWeight(1, run.frequencies[static_cast<std::size_t>(j - 1)]) == 1.0_r) flat.push_back(j);
  if (flat.empty()) return;
  // At most kCheckedLines of them, spread evenly over the band: the 64-bit sums cost as much
  // per line as the run's, and a loss of the band shows in any of its lines.
  std::vector<int> lines;
  const std::size_t checked = std::min(flat.size(), kCheckedLines);
  for (std::size_t k = 0; k < checked; ++k) lines.push_back(flat[k * flat.size() / checked]);
  std::vector<std::complex<float>> values;
  values.reserve(lines.size() * static_cast<std::size_t>(pressure.points));
  for (const int j : lines)
    for (int p = 1; p <= pressure.points; ++p) values.emplace_back(pressure.at(j, p).re, pressure.at(j, p).im);
  RoundingLoss loss;
  try {
    loss = roundingLoss(lines, values, pressure.points);
  } catch (const records::RunError&) {
    return;  // what the second reading cannot read, the run has read and said already
  }
  const std::string warning = roundingLossWarning(loss, kLostDb, modeCount);
  if (!warning.empty()) records::warn(warning);
}

}  // namespace
#endif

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
#if FLOOR_REAL_BITS == 32
    warnOfRoundingLoss(pressure, run, static_cast<int>(modes.filledSlots.size()));
#endif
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
