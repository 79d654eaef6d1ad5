// platemodes: natural frequencies and mode shapes of a floor slab (eigen-d.txt → eigen-r.txt).
#include "arguments.hpp"
#include "deckcheck.hpp"

// The entry points of the program's library, built once in each precision (platemodes.hpp
// declares them; this file includes no header over the real type).
namespace platemodes::r32 {
void runEigenAnalysis();
void checkEigenDeck();
}  // namespace platemodes::r32
namespace platemodes::r64 {
void runEigenAnalysis();
void checkEigenDeck();
}  // namespace platemodes::r64

namespace {

constexpr const char* kUsage =
    "usage: platemodes\n"
    "Natural frequencies and mode shapes of a rectangular floor slab of layered plate elements\n"
    "with ribs, point masses and point springs, by subspace iteration.\n"
    "Run it in the working directory of the study; other arguments are ignored.\n"
    "  reads   eigen-d.txt   the data deck\n"
    "  writes  eigen-r.txt   the report: input list, iteration steps, frequencies, mode shapes\n"
    "The deck is described, field by field with its units, in docs/decks/eigen-d.md.\n"
    "  --check    read the deck, list what the program understood (units of the deck and SI),\n"
    "             every warning and the fault a run would stop with; write nothing; exit 0\n"
    "             when the deck would run, 1 when not\n"
    "  --precision 64  compute every real in 64 bits (also FLOOR_PRECISION=64); 32 is the default\n"
    "  --help     print this text and stop\n"
    "  --version  print the version and stop\n";

}  // namespace

int main(int argc, char** argv) {
  const records::ProgramBuild build32{platemodes::r32::checkEigenDeck,
                                       [](const frame::Options&) { platemodes::r32::runEigenAnalysis(); }};
  const records::ProgramBuild build64{platemodes::r64::checkEigenDeck,
                                       [](const frame::Options&) { platemodes::r64::runEigenAnalysis(); }};
  return records::runMain(argc, argv, "platemodes", kUsage, build32, build64, records::DeckUnits::gravitational);
}
