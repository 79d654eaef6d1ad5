// The run order of roomspl: deck, grid, element spectra, vibration part, room part.
#include "accwork.hpp"
#include "roomspl.hpp"

namespace roomspl {

void runRoomSound() {
  records::InputFile deck(2, "sound-d.txt");
  records::OutputFile report(3, "sound-r.txt");
  records::InputFile work(records::kWorkFileUnitReader, records::kWorkFileName);

  const RunControl run = readRunControl(deck);
  const Room room = readRoom(deck, run);
  const PlateGrid grid = readPlateGrid(deck, run);
  const ElementSpectra spectra = readElementSpectra(work, grid, run.samples);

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
  }
  report.close();
  records::consoleLine("SOUND ANALYSIS HAS FINISHED ! ");
}

}  // namespace roomspl
