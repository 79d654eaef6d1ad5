// roomspl: octave-band vibration levels of a floor and sound pressure levels in the room below.
#include "arguments.hpp"
#include "deckcheck.hpp"

// The program in each precision (roomspl.hpp, built as roomspl_lib_r32 and roomspl_lib_r64).
namespace roomspl::r32 {
// Declared by hand, so nothing compares these lines with the definitions until link time: a
// changed parameter type gives an unresolved symbol, while a changed return type can pass
// unnoticed.
void runRoomSoundWith(const frame::Options& options);
void checkRoomSound();
}  // namespace roomspl::r32
namespace roomspl::r64 {
// The same signatures as in r32; the namespace alone tells the linker which precision is meant, so
// a change to one pair belongs in both.
void runRoomSoundWith(const frame::Options& options);
void checkRoomSound();
}  // namespace roomspl::r64

namespace {

constexpr const char* kUsage =
    "usage: roomspl\n"
    "Octave-band vibration acceleration levels of the plate elements of a floor and sound\n"
    "pressure levels at points of the room below, from the accelerations platetrans wrote.\n"
    "Run it in the working directory of the study; other arguments are ignored.\n"
    "  reads   sound-d.txt   the data deck\n"
    "          accwork0      node accelerations from platetrans (work-file mode 1)\n"
    "  writes  sound-r.txt   the report: vibration levels, room modes, sound pressure levels\n"
    "          roomwave.txt  with --histories: the sound pressure (Pa) at the calculation points,\n"
    "                        one record per time step k = 0..N-1 (time k*dt), points 1..NP in\n"
    "                        E12.4 fields: p(k) = Re P(1) + 2*sum_{j=2..NF} Re(P(j)*exp(2*pi*i*(j-1)*k/N)),\n"
    "                        line j in bin j-1 (the cycles it holds), lines beyond NF zero\n"
    "The deck is described, field by field with its units, in docs/decks/sound-d.md.\n"
    "  --check      read the deck and accwork0, list what the program understood (units of the\n"
    "               deck and SI), every warning and the fault a run would stop with; write\n"
    "               nothing; exit 0 when the deck would run, 1 when not\n"
    "  --histories  write roomwave.txt as well (a room run: run type 1 or 2)\n"
    "  --precision 64  compute every real in 64 bits (also FLOOR_PRECISION=64); 32 is the default\n"
    "  --help       print this text and stop\n"
    "  --version    print the version and stop\n";

}  // namespace

int main(int argc, char** argv) {
  // Only function addresses are stored here, the check before the run; neither is called yet.
  const records::ProgramBuild build32{roomspl::r32::checkRoomSound, roomspl::r32::runRoomSoundWith};
  const records::ProgramBuild build64{roomspl::r64::checkRoomSound, roomspl::r64::runRoomSoundWith};
  // Both builds have the same type, so swapping the last two arguments would still compile but
  // exchange the precisions. The result becomes the exit status, which --check promises as 0 or 1.
  return records::runMain(argc, argv, "roomspl", kUsage, build32, build64);
}
