// The radiated power program: velocity histories of a floor plate from accwork0 to the sound
// power it radiates in one-third-octave bands (rad-r.txt) and the radiation efficiencies of
// every spectrum line (radfil.txt).  Code outside panelpwl includes this header alone: it brings
// the deck's capacities too (deck.hpp names a module header of every program).
#pragma once

#include "deck.hpp"

namespace panelpwl {

// One whole run in the working directory.  Faults throw records::RunError.
void run();

// `panelpwl --check`: reads rad-d.txt and accwork0 as a run does and lists what it understood;
// opens no output.  Faults throw records::RunError (records::runCheck lists them).
void check();

}  // namespace panelpwl
