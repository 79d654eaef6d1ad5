// panelpwl: sound power radiated by a floor plate from its velocity histories.
#include "arguments.hpp"
#include "deckcheck.hpp"
#include "panelpwl.hpp"
#include "program.hpp"
#include "records.hpp"

namespace {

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
    "  --help     print this text and stop\n"
    "  --version  print the version and stop\n";

}  // namespace

int main(int argc, char** argv) {
  const frame::Options options = frame::readOptions(argc, argv);
  if (const auto status = frame::answer(options, "panelpwl", kUsage)) return *status;
  if (options.check) return records::runCheck(panelpwl::check, options);
  return frame::runProgram(panelpwl::run);
}
