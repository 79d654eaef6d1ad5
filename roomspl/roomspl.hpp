// roomspl: vibration acceleration levels of a floor plate and sound pressure levels in the
// room below it, in six octave bands, from the acceleration histories in accwork0.  The
// driver; the steps it runs are declared in deck.hpp, spectra.hpp, room_modes.hpp,
// synthesis.hpp, bands.hpp, histories.hpp and report.hpp, the data they share in model.hpp.
// Code outside roomspl (benchmarks, fuzz targets, tests of several programs) includes this
// header alone, which brings them all: the module headers' names are those of the other
// programs' modules.
#pragma once

#include "real.hpp"

#include <functional>
#include <optional>

#include "accwork.hpp"
#include "arguments.hpp"
#include "bands.hpp"
#include "deck.hpp"
#include "histories.hpp"
#include "model.hpp"
#include "report.hpp"
#include "room_modes.hpp"
#include "spectra.hpp"
#include "synthesis.hpp"

namespace roomspl::inline FLOOR_REAL_SPACE {

// What a run reads, in its order: records 1 to 8 of sound-d.txt (run control, room, plate
// grid), the acceleration histories of accwork0 at every node of that grid, and, in a room
// run (run type 1 or 2), the calculation points, room modes and admittance of records 9 to 11.
struct SoundInput {
  RunControl run;
  Room room;
  PlateGrid grid;
  records::WorkHistoriesOf<real> accelerations;
  std::optional<RoomInput> roomInput;  // a room run's
};

// The blocks of SoundInput, in the order they are read.
enum class InputBlock { control, room, grid, workFile, roomInput };

// Reads sound-d.txt (`deck`) and accwork0 (`work`, whose missing-file hint it sets from the
// run control) into `input`, in the order of a run.  afterBlock, when given, hears each block
// as soon as it is read: the run writes its vibration part after the work file, the check lists
// every block.  Faults throw records::RunError.
void readSoundInput(records::InputFile& deck, records::InputFile& work, SoundInput& input,
                    const std::function<void(InputBlock)>& afterBlock = {});

// The whole program, in its run order: as the deck asks, and with the options of the command
// line (--histories: write roomwave.txt besides the report).
void runRoomSound();
void runRoomSoundWith(const frame::Options& options);

// `roomspl --check`: reads sound-d.txt and accwork0 as a run does and lists what it
// understood; opens no report.  Faults throw records::RunError (records::runCheck lists them).
void checkRoomSound();

}  // namespace roomspl::inline FLOOR_REAL_SPACE
