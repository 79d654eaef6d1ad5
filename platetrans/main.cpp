// platetrans: response in time of a two-slab floor to transverse forces.  Reads respn-d.txt,
// writes respn-r.txt, and wave0.txt and accwork0 when the deck asks for them.
#include "records.hpp"
#include "run.hpp"

int main() { return records::runProgram(platetrans::runPlatetrans); }
