// roomspl: vibration acceleration levels of a floor plate and sound pressure levels in the
// room below it, in six octave bands, from the acceleration histories in accwork0.  The
// driver; the steps it runs are declared in deck.hpp, spectra.hpp, room_modes.hpp,
// synthesis.hpp, bands.hpp, histories.hpp and report.hpp, the data they share in model.hpp.
// Code outside roomspl (benchmarks, fuzz targets, tests of several programs) includes this
// header alone, which brings them all: the module headers' names are those of the other
// programs' modules.
#pragma once

#include "arguments.hpp"
#include "bands.hpp"
#include "deck.hpp"
#include "histories.hpp"
#include "model.hpp"
#include "report.hpp"
#include "room_modes.hpp"
#include "spectra.hpp"
#include "synthesis.hpp"

namespace roomspl {

// The whole program, in its run order: as the deck asks, and with the options of the command
// line (--histories: write roomwave.txt besides the report).
void runRoomSound();
void runRoomSoundWith(const frame::Options& options);

// `roomspl --check`: reads sound-d.txt and accwork0 as a run does and lists what it
// understood; opens no report.  Faults throw records::RunError (records::runCheck lists them).
void checkRoomSound();

}  // namespace roomspl
