// The eigenvalue program: reads eigen-d.txt, finds the lowest natural frequencies and mode
// shapes of the slab by subspace iteration and prints them to eigen-r.txt.
#pragma once

#include <vector>

#include "model.hpp"
#include "real.hpp"
#include "records.hpp"

namespace platemodes::inline FLOOR_REAL_SPACE {

// Rejects a q above the number of free degrees (q vectors in fewer dimensions cannot stay
// independent), naming the deck line of q.
void checkEquations(const records::InputFile& deck, const SlabModel& model, const std::vector<int>& free);

// `platemodes --check`: reads eigen-d.txt as a run does and lists what it understood; opens no
// report.  Faults throw records::RunError as in a run (records::runCheck lists them).
void checkEigenDeck();

// One run in the current directory.  Deck, file and numerical faults throw records::RunError
// with the diagnostic line (frame::runProgram prints it and exits non-zero).
void runEigenAnalysis();

}  // namespace platemodes::inline FLOOR_REAL_SPACE
