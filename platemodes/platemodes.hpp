// The eigenvalue program: reads eigen-d.txt, finds the lowest natural frequencies and mode
// shapes of the slab by subspace iteration and prints them to eigen-r.txt.
#pragma once

namespace platemodes {

// One run in the current directory.  Deck, file and numerical faults throw records::RunError
// with the diagnostic line (records::runProgram prints it and exits non-zero).
void runEigenAnalysis();

}  // namespace platemodes
