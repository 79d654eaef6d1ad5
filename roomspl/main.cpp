// roomspl: octave-band vibration levels of a floor and sound pressure levels in the room below.
#include "console.hpp"
#include "deckcheck.hpp"
#include "records.hpp"
#include "roomspl.hpp"

namespace {

constexpr const char* kUsage =
    "usage: roomspl\n"
    "Octave-band vibration acceleration levels of the plate elements of a floor and sound\n"
    "pressure levels at points of the room below, from the accelerations platetrans wrote.\n"
    "Run it in the working directory of the study; other arguments are ignored.\n"
    "  reads   sound-d.txt   the data deck\n"
    "          accwork0      node accelerations from platetrans (work-file mode 1)\n"
    "  writes  sound-r.txt   the report: vibration levels, room modes, sound pressure levels\n"
    "The deck is described, field by field with its units, in docs/decks/sound-d.md.\n"
    "  --check    read the deck and accwork0, list what the program understood (units of the\n"
    "             deck and SI), every warning and the fault a run would stop with; write\n"
    "             nothing; exit 0 when the deck would run, 1 when not\n"
    "  --help     print this text and stop\n"
    "  --version  print the version and stop\n";

}  // namespace

int main(int argc, char** argv) {
  if (!records::answerArguments(argc, argv, "roomspl", kUsage)) return 0;
  if (records::checkRequested(argc, argv)) return records::runCheck(roomspl::checkRoomSound);
  return records::runProgram(roomspl::runRoomSound);
}
