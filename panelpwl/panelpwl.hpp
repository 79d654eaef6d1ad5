// The radiated power program: velocity histories of a floor plate from accwork0 to the sound
// power it radiates in one-third-octave bands (rad-r.txt) and the radiation efficiencies of
// every spectrum line (radfil.txt).  Code outside panelpwl includes this header alone: it brings
// the deck's capacities too (deck.hpp names a module header of every program).
#pragma once

#include "real.hpp"

#include <functional>
#include <optional>

#include "accwork.hpp"
#include "deck.hpp"
#include "records.hpp"

namespace panelpwl::inline FLOOR_REAL_SPACE {

// What a run reads, in its order: rad-d.txt, then, unless the deck asks for a unit spectrum,
// the velocity histories of accwork0 at every node of its grid.
struct RadiationInput {
  RunDeck run;
  std::optional<records::WorkHistoriesOf<real>> velocities;  // none with the unit spectrum
};

// The blocks of RadiationInput, in the order they are read.
enum class InputBlock { deck, workFile };

// Reads rad-d.txt (`deck`) and accwork0 (`work`, whose missing-file hint it sets from the deck)
// into `input`, in the order of a run.  afterBlock, when given, hears each block as soon as it
// is read (the check lists them).  Faults throw records::RunError.
void readRadiationInput(records::InputFile& deck, records::InputFile& work, RadiationInput& input,
                        const std::function<void(InputBlock)>& afterBlock = {});

// One whole run in the working directory.  Faults throw records::RunError.
void run();

// `panelpwl --check`: reads rad-d.txt and accwork0 as a run does and lists what it understood;
// opens no output.  Faults throw records::RunError (records::runCheck lists them).
void check();

}  // namespace panelpwl::inline FLOOR_REAL_SPACE
