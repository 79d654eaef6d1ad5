// What every deck reader needs besides the record reader: the checks of a value against its
// range or capacity (one diagnostic line, thrown as RunError before anything is sized or
// indexed by the value), the counted lists and spacing groups that several decks share, the
// warning channel, and the listing of `PROGRAM --check`.
//
// Warnings.  A warning is one line that names the file and, where one field is the cause, its
// line, field and value.  In a normal run it goes to standard error as "warning: <line>", so
// that standard output and every file stay as they are; in a check run it is kept and printed
// in the listing on standard output.
//
// The check listing.  `PROGRAM --check` runs the program's check body instead of its run
// (runCheck): the body reads the decks through the same sequence as the run, opens its outputs
// to nowhere (records::Destination::nowhere: their records are formed and dropped, no file is
// opened), creates no missing input, and prints on standard output what it understood.  The
// listing then gives every warning and the diagnostic the run would stop with; the exit status
// is 0 when the deck would run and 1 when it would not.
#pragma once

#include <array>
#include <concepts>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arguments.hpp"
#include "constants.hpp"
#include "records.hpp"

namespace records {

// ---------------------------------------------------------------------------------------------
// Warnings

// Sends one warning line (without "warning: " and without a line end), its control
// characters escaped (shownEscaped).
void warn(std::string_view line);

// The text with every control character (a byte below 0x20, and 0x7F) written as \xHH with
// two lower-case hex digits, e.g. an escape character as \x1b: deck text that a warning or the
// check listing shows can then never drive the terminal.  Other bytes, UTF-8 among them, stay.
std::string shownEscaped(std::string_view text);

// Where warnings go instead of standard error while it is set (tests hear them so); an empty
// sink restores standard error.  Returns the sink set before.
using WarningSink = std::function<void(std::string_view line)>;
WarningSink setWarningSink(WarningSink sink);

// While it lives, warnings are dropped (a second reading of a deck the run has read, whose
// warnings the run has said once); it puts the sink set before back.
class DroppedWarnings {
 public:
  DroppedWarnings() : before_(setWarningSink([](std::string_view) {})) {}
  ~DroppedWarnings() { setWarningSink(std::move(before_)); }
  DroppedWarnings(const DroppedWarnings&) = delete;
  DroppedWarnings& operator=(const DroppedWarnings&) = delete;

 private:
  WarningSink before_;
};

// "<file>, line <n>, field <name>: " for a warning about one field.
std::string fieldPlace(const InputFile& deck, int line, std::string_view field);

// ---------------------------------------------------------------------------------------------
// Check listing

// The units of a program's deck: SI (m, s, Hz: the sound decks) or the gravitational units of
// the plate decks (mm, ms, kg/cm², t/m³, kgf), which the check listing converts with the decks' g.
enum class DeckUnits { si, gravitational };

// The line of the check listing that says how the gravitational units are converted:
// "units: 1 kgf = 9.8 N, the deck's g".
std::string gravitationalUnitsLine();

// Runs `body` as a check run: prints the run's arithmetic (the precision `options` name, and for
// a deck in gravitational units the unit line), what the body prints, then the warnings it gave
// (heard through a warning sink for as long as the body runs), then the diagnostic of the fault
// that ended it (frame::runBody).  Returns 0 when the body completed, 1 otherwise.
int runCheck(const std::function<void()>& body, const frame::Options& options = {},
             DeckUnits units = DeckUnits::si);

// A program's body in one precision: its check run and its run, which take the options of the
// command line.
struct ProgramBuild {
  void (*check)();
  void (*run)(const frame::Options& options);
};

// The whole of a program's main: reads the command line (frame::readOptions), answers what the
// frame answers (--help with `usage`, --version, a malformed precision), then runs the check or
// the run of the build the precision names (`build32`, or `build64` for --precision 64), through
// runCheck (with the units of the program's deck) or frame::runProgram.  Returns the exit status.
int runMain(int argc, const char* const* argv, std::string_view program, std::string_view usage,
            const ProgramBuild& build32, const ProgramBuild& build64, DeckUnits units = DeckUnits::si);

// One line of the check listing (the body's "understood" part), printed on standard output
// with two blanks in front, its control characters escaped (shownEscaped).  For check bodies only.
void understood(std::string_view line);

// A heading of the check listing, on a line of its own, escaped as understood() escapes.
void understoodHeading(std::string_view heading);

// The functions below that take a real take a float or a double (the two precisions of the
// programs) and form their values in that real.

// A real as the shortest decimal text that reads back to the same real ("0.18", "2.1e+05").
template <std::floating_point Real>
std::string shown(Real value);

// "<deck value> <deck unit> = <SI value> <SI unit>", for the listing.
template <std::floating_point Real>
std::string sideBySide(Real deckValue, std::string_view deckUnit, Real siValue, std::string_view siUnit);

// The SI equivalents of the deck units of the suite, in the real of the caller, with the g of
// the decks (physics::kGravity, 9.8 m/s²: mass = weight / 9.8, so 1 kgf weighs 1 kg): 1 kgf is
// 9.8 N and 1 kg/cm² is 98000 Pa, so that a modulus or a force converted from SI into a deck
// comes back as it was.  9.8 · 10000 rounds to 98000 exactly in either real.
template <std::floating_point Real>
inline constexpr Real kNewtonPerKgfIn = physics::kGravity<Real>;
template <std::floating_point Real>
inline constexpr Real kPascalPerKgfCm2In = physics::kGravity<Real> * Real(10000);
static_assert(kPascalPerKgfCm2In<float> == 98000.0f && kPascalPerKgfCm2In<double> == 98000.0);
inline constexpr float kNewtonPerKgf = kNewtonPerKgfIn<float>;
inline constexpr float kPascalPerKgfCm2 = kPascalPerKgfCm2In<float>;

// The quantities of the plate decks, held in the gravitational metre system, side by side in
// the deck's unit and in SI: a length (m) as mm, a modulus (kg/m², that is kgf/m²) as kg/cm²,
// a mass density (kgf·s²/m⁴, from t/m³ by ·1000/g with physics::kGravity) as t/m³, a force (kgf), and
// the rigidities of a beam section (kgf, kgf·m, kgf·m²).
template <std::floating_point Real>
std::string lengthMm(Real metres);
template <std::floating_point Real>
std::string modulusKgCm2(Real kgPerM2);
template <std::floating_point Real>
std::string densityTm3(Real massDensity);
template <std::floating_point Real>
std::string forceKgf(Real kgf);
template <std::floating_point Real>
std::string sectionRigidities(Real area, Real ea, Real es, Real ei);

// The layers of an element section and the data of a beam, for the listings of both plate
// programs: any section with `layers` and `layer[k]` (thickness in m, factors f1 to f4,
// modulus, poisson, density) and any beam with first, last, segments, modulus, density, gj,
// area, ea, es, ei.
template <class Section>
std::string sectionText(const Section& s) {
  std::string t = std::to_string(s.layers) + (s.layers == 1 ? " layer:" : " layers:");
  for (int l = 0; l < s.layers; ++l) {
    const auto& layer = s.layer[static_cast<std::size_t>(l)];
    t += (l > 0 ? ";" : "") + std::string(" ") + lengthMm(layer.thickness) + ", factors " + shown(layer.f1) + " " +
         shown(layer.f2) + " " + shown(layer.f3) + " " + shown(layer.f4) + ", E " + modulusKgCm2(layer.modulus) +
         ", Poisson " + shown(layer.poisson) + ", density " + densityTm3(layer.density);
  }
  return t;
}
template <class Beam>
std::vector<std::string> beamText(const Beam& beam) {
  using Real = decltype(beam.gj);
  return {"nodes " + std::to_string(beam.first) + " to " + std::to_string(beam.last) + " in " +
              std::to_string(beam.segments) + " segments, E " + modulusKgCm2(beam.modulus) + ", density " +
              densityTm3(beam.density) + ", GJ " +
              sideBySide(beam.gj * Real(10000), "kg.cm2", beam.gj * kNewtonPerKgfIn<Real>, "N.m2"),
          "  section about the reference face: " + sectionRigidities(beam.section.area, beam.section.ea, beam.section.es, beam.section.ei)};
}

// Lists the sections element by element (runs of equal sections together), and the beams one
// by one, `label(beam)` following the beam's number (" (upper slab)", or "").
void understoodRuns(std::string_view what, const std::vector<std::string>& perItem);
template <class Section>
void understoodSections(const std::vector<Section>& sections) {
  understoodHeading("sections per element");
  std::vector<std::string> text;
  for (const Section& s : sections) text.push_back(sectionText(s));
  understoodRuns("elements", text);
}
template <class Beam, class Label>
void understoodBeams(const std::vector<Beam>& beams, Label label) {
  if (beams.empty()) return;
  understoodHeading("beams");
  int b = 0;
  for (const Beam& beam : beams) {
    const std::vector<std::string> lines = beamText(beam);
    understood("beam " + std::to_string(++b) + label(beam) + ": " + lines[0]);
    understood(lines[1]);
  }
}

// Prints "<what> a-b: text" for every run of consecutive items (numbered from 1) with the same
// non-empty text, e.g. "nodes 1-5: w held".
void understoodRuns(std::string_view what, const std::vector<std::string>& perItem);

// "u, v, w held" from five flags (u, v, w, theta1, theta2; 1 held), or "" when none is held.
std::string heldDegrees(const std::array<int, 5>& flags);

// A title as read, without its trailing blanks, in quotes.
std::string quotedTitle(std::string_view title);
template <std::size_t N, std::size_t L>
std::string quotedTitle(const std::array<Text<L>, N>& pieces) {
  std::string text;
  for (const Text<L>& piece : pieces) text += piece.view();
  return quotedTitle(std::string_view(text));
}

// ---------------------------------------------------------------------------------------------
// Range and positivity checks

// A real value as a diagnostic shows it: in the given layout of one field, without leading
// blanks.
template <std::floating_point Real>
std::string shownInLayout(Real value, std::string_view layout = "(E10.3)");

// Rejects a real deck value: one line naming the file, the line, the field, the value (in the
// given layout) and the limit, thrown as RunError.
template <std::floating_point Real>
[[noreturn]] void rejectReal(const InputFile& deck, int line, std::string_view field, Real value,
                             std::string_view limit, std::string_view layout = "(E10.3)");

// Throws rejectValue unless low <= value <= high; the limit reads "low to high" unless given.
void requireRange(const InputFile& deck, int line, std::string_view field, long long value, long long low,
                  long long high);
void requireRange(const InputFile& deck, int line, std::string_view field, long long value, long long low,
                  long long high, std::string_view limit);

// Throws rejectReal with the limit "above 0" unless value > 0 (a NaN fails too).
template <std::floating_point Real>
void requirePositive(const InputFile& deck, int line, std::string_view field, Real value,
                     std::string_view layout = "(E10.3)");

// Stops a run whose result came out infinite or not a number although its inputs are finite
// (a sum that overflowed the reals), before the result is printed: throws RunError with the
// line "<what> is not finite (inf): <cause>" ("inf", "-inf" or "nan"), e.g.
//   "sound-r.txt: the vibration level of element 2 in the 31.5 Hz band is not finite (inf): ..."
template <std::floating_point Real>
[[noreturn]] void rejectNonFinite(std::string_view what, Real value, std::string_view cause);

// ---------------------------------------------------------------------------------------------
// Counted lists and spacing groups

// A count in the first field of a record followed on the same record by the values it counts;
// the list continues on further records of the same layout (InputFile::readCounted).  The
// count is checked against low..capacity (rejectValue naming `field`) before the list is
// sized.
struct CountedList {
  std::vector<int> values;
  std::vector<int> lines;  // the deck line of each value
  int countLine = 0;
};
CountedList readCountedList(InputFile& deck, std::string_view layout, std::string_view field, int low,
                            int capacity);

// Spacing groups of one direction of a graded grid: the group count G (1..capacity) in
// columns 1-2 of a (30I2) list followed by the count of each group, thirty to a record, then
// the size of each group on (7F10.3) records.  Every count is 0..divisions and they must add
// up to the divisions; the size of a group that holds elements must be above 0.  Each fault
// is one diagnostic naming its line and the field by the names given, e.g.
//   "line 4, field NGX (column groups)", "column count of group 2", "column counts (sum)",
//   "column width of group 1".
struct SpacingFields {
  std::string groups;     // "NGX (column groups)"
  std::string count;      // "column count"
  std::string size;       // "column width"
  std::string divisions;  // "NX"
};
template <std::floating_point Real = float>
struct SpacingGroupsOf {
  std::vector<int> counts;
  std::vector<Real> sizes;  // as read, in the deck's unit
};
using SpacingGroups = SpacingGroupsOf<float>;
template <std::floating_point Real = float>
SpacingGroupsOf<Real> readSpacingGroups(InputFile& deck, const SpacingFields& fields, int capacity, int divisions);

// ---------------------------------------------------------------------------------------------
// Titles

// Warns when the next record (the title of a deck) holds text beyond the `printed` columns
// the report prints; does not consume the record.
void warnLongTitle(InputFile& deck, std::size_t printed = 60);

// ---------------------------------------------------------------------------------------------
// Deck agreement warnings shared by the two sound programs

// The deck's time step and the frequencies it is asked to reach: one warning when the lower
// edge of a band lies above the Nyquist frequency 1/(2 dt) (the band holds only leakage from
// lower lines), naming the first such band and the time step that would reach the highest.
// `lowerEdges` and `names` run over the bands in increasing order.
template <std::floating_point Real>
void warnBandsAboveNyquist(const InputFile& deck, int line, Real stepMs, const std::vector<Real>& lowerEdges,
                           const std::vector<std::string>& names);

// Warns once when a work-file record is shorter or longer than the region the deck describes
// (`nodes` values).  Returns true when it warned.
bool warnWorkRecordLength(const InputFile& work, std::string_view deckName, std::string_view program,
                          int record, std::string_view text, std::size_t nodes);

// The listing of the work file a sound program reads (readWorkHistories): before the read, its
// heading, whether it is missing (the read then stops the check as it stops the run) and the
// `records` records of `nodes` values it must hold; after the read, that they are there.
void understoodWorkNeeds(const InputFile& work, int records, std::size_t nodes, std::string_view quantity);
void understoodWorkRead(int records);

}  // namespace records
