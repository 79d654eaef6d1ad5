// panelpwl: sound power radiated by a floor plate from its velocity histories.
#include "arguments.hpp"
#include "deckcheck.hpp"

// The program in each precision (panelpwl.hpp, built as panelpwl_lib_r32 and panelpwl_lib_r64).
namespace panelpwl::r32 {
// Declared here by hand, once for each precision, because one include of panelpwl.hpp would give
// only one real space; name and signature must match that header, or the link fails.
void run();
void check();
}  // namespace panelpwl::r32
namespace panelpwl::r64 {
void run();
void check();
}  // namespace panelpwl::r64

namespace {

// The adjacent literals join into one string, so each printed line needs its own \n.
constexpr const char* kUsage =
    "usage: panelpwl\n"
    "One-third-octave sound power, radiation efficiency, velocity and acceleration levels of a\n"
    "floor plate, from the velocities platetrans wrote.\n"
    "Run it in the working directory of the study; other arguments are ignored.\n"
    "  reads   rad-d.txt     the data deck\n"
    "          accwork0      node velocities from platetrans (work-file mode 2); not read when\n"
    "                        the deck asks for a unit spectrum\n"
    "  writes  rad-r.txt     the report: band levels and radiation efficiencies\n"
    "          radfil.txt    radiation efficiencies of every spectrum line\n"
    "The deck is described, field by field with its units, in docs/decks/rad-d.md.\n"
    "  --check    read the deck and accwork0, list what the program understood (units of the\n"
    "             deck and SI), every warning and the fault a run would stop with; write\n"
    "             nothing; exit 0 when the deck would run, 1 when not\n"
    "  --precision 64  compute every real in 64 bits (also FLOOR_PRECISION=64); 32 is the default\n"
    "  --help     print this text and stop\n"
    "  --version  print the version and stop\n";

}  // namespace

// Hands both builds to records::runMain and returns its result as the exit status; no model code
// is called directly here.
int main(int argc, char** argv) {
  // The check goes in as a plain function, the run through a lambda that drops the frame::Options,
  // since run() takes no arguments.
  const records::ProgramBuild build32{panelpwl::r32::check,
                                       [](const frame::Options&) { panelpwl::r32::run(); }};
  const records::ProgramBuild build64{panelpwl::r64::check,
                                       [](const frame::Options&) { panelpwl::r64::run(); }};
  // Both builds have the same type, so the compiler would not notice if the 32-bit and 64-bit ones
  // were swapped.
  return records::runMain(argc, argv, "panelpwl", kUsage, build32, build64);
}
