// platemodes: natural frequencies and mode shapes of a floor slab (eigen-d.txt → eigen-r.txt).
#include "platemodes.hpp"
#include "records.hpp"

int main() { return records::runProgram(platemodes::runEigenAnalysis); }
