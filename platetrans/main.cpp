// platetrans: response in time of a two-slab floor to transverse forces.  Reads respn-d.txt,
// writes respn-r.txt, and wave0.txt and accwork0 when the deck asks for them.
#include "arguments.hpp"
#include "deckcheck.hpp"

// The entry points of the program's two builds (run.hpp, which this file does not include: it
// is compiled in no precision of its own).
namespace platetrans::r32 {
void runPlatetrans();
void checkPlatetrans();
}  // namespace platetrans::r32
namespace platetrans::r64 {
void runPlatetrans();
void checkPlatetrans();
}  // namespace platetrans::r64

namespace {

constexpr const char* kUsage =
    "usage: platetrans\n"
    "Response in time of a floor (a lower slab with beams, optionally a floating upper slab on\n"
    "springs) to transverse forces, by the Wilson theta method.\n"
    "Run it in the working directory of the study; other arguments are ignored.\n"
    "  reads   respn-d.txt   the data deck\n"
    "  writes  respn-r.txt   the report: input list, maxima, RMS values and distributions\n"
    "          wave0.txt     the response at the output points, when the deck asks for it\n"
    "          accwork0      node accelerations or velocities at every time step, when the\n"
    "                        deck asks for them (read by roomspl and panelpwl)\n"
    "The deck is described, field by field with its units, in docs/decks/respn-d.md.\n"
    "  --precision 64  compute every real in 64 bits (also FLOOR_PRECISION=64); 32 is the default\n"
    "  --check    read the deck, list what the program understood (units of the deck and SI),\n"
    "             every warning and the fault a run would stop with; write nothing; exit 0\n"
    "             when the deck would run, 1 when not\n"
    "  --help     print this text and stop\n"
    "  --version  print the version and stop\n";

}  // namespace

int main(int argc, char** argv) {
  const records::ProgramBuild build32{platetrans::r32::checkPlatetrans,
                                       [](const frame::Options&) { platetrans::r32::runPlatetrans(); }};
  const records::ProgramBuild build64{platetrans::r64::checkPlatetrans,
                                       [](const frame::Options&) { platetrans::r64::runPlatetrans(); }};
  return records::runMain(argc, argv, "platetrans", kUsage, build32, build64, records::DeckUnits::gravitational);
}
