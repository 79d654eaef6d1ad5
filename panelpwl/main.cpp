// panelpwl: sound power radiated by a floor plate from its velocity histories.
#include "panelpwl.hpp"
#include "records.hpp"

int main() { return records::runProgram(panelpwl::run); }
