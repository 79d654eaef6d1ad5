/*
 * Checks the values a deck reader takes in, words the diagnostics and warnings, and prints the
 * listing of a check run. A program enters through runMain, which hands either its check body to
 * runCheck or its run to the frame. Range and positivity faults leave as a thrown RunError, while
 * doubtful but usable input goes through warn. The one piece of shared state is the current
 * warning sink: runCheck swaps it for a collector while the body runs and then puts it back.
 * Templates are defined here and instantiated for float and double at the end.
 */
#include "deckcheck.hpp"

#include "accwork.hpp"
#include "program.hpp"
#include "constants.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

namespace records {

namespace {

// The sink lives inside the function, so it is constructed at first use, whatever the
// initialization order of other files. warn and setWarningSink both work on this one object
// through the reference.
WarningSink& warningSink() {
  static WarningSink sink;
  return sink;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Warnings

void warn(std::string_view text) {
  // Escaping happens before the branch, so a sink receives text that is already escaped; runCheck
  // relies on this and prints its collected warnings as they are.
  const std::string line = shownEscaped(text);
  if (const WarningSink& sink = warningSink()) {
    sink(line);
    return;
  }
  // Standard output is buffered and standard error is not, so flushing first keeps the warning
  // after the listing or report lines that preceded it when both go to one terminal.
  std::fflush(stdout);
  std::fprintf(stderr, "warning: %s\n", line.c_str());
  std::fflush(stderr);
}

std::string shownEscaped(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xc3 would be negative, pass the test below 0x20
    // and give a negative index into kHex. As an unsigned byte it is copied unchanged, while 0x1b
    // splits into 1 and 11 and comes out as \x1b.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    } else {
      out += c;
    }
  }
  return out;
}

WarningSink setWarningSink(WarningSink sink) {
  // The old sink is moved out before the new one is assigned; the caller owns it from then on and
  // has to pass it back to restore it.
  WarningSink before = std::move(warningSink());
  warningSink() = std::move(sink);
  return before;
}

std::string fieldPlace(const InputFile& deck, int line, std::string_view field) {
  return deck.fileName() + ", line " + std::to_string(line) + ", field " + std::string(field) + ": ";
}

// ---------------------------------------------------------------------------------------------
// Check listing

std::string gravitationalUnitsLine() {
  return "units: 1 kgf = " + shown(kNewtonPerKgfIn<double>) + " N, the deck's g";
}

// The order of the output is fixed by the steps: arithmetic and units first, then whatever the
// body prints as it runs, then the warnings, which are held back until the body has ended, and the
// verdict last.
int runCheck(const std::function<void()>& body, const frame::Options& options, DeckUnits units) {
  understoodHeading("arithmetic");
  understood(frame::precisionText(options));
  if (units == DeckUnits::gravitational) understood(gravitationalUnitsLine());
  std::vector<std::string> warnings;
  // The sink holds a reference to the local vector, so it must be replaced before this function
  // returns. Each line is copied, since the view is only borrowed for the call.
  const WarningSink before = setWarningSink([&warnings](std::string_view line) { warnings.emplace_back(line); });
  std::string diagnostic;
  const bool complete = frame::runBody(body, [&diagnostic](std::string_view line) { diagnostic = line; });
  setWarningSink(before);
  std::printf("warnings: %zu\n", warnings.size());
  for (const std::string& w : warnings) std::printf("warning: %s\n", w.c_str());
  if (complete) {
    std::printf("the deck would run\n");
  } else {
    std::printf("the run would stop: %s\n", diagnostic.c_str());
  }
  // A listing that could not be written out gives status 1 even for a deck that would run, so a
  // full disk or closed pipe does not pass as success.
  if (std::fflush(stdout) != 0) return 1;
  return complete ? 0 : 1;
}

int runMain(int argc, const char* const* argv, std::string_view program, std::string_view usage,
            const ProgramBuild& build32, const ProgramBuild& build64, DeckUnits units) {
  const frame::Options options = frame::readOptions(argc, argv);
  // An engaged status means the frame has already dealt with the command line, and neither build
  // is started. This comes before the choice of build because that choice takes every precision
  // other than 64 as 32.
  if (const std::optional<int> status = frame::answer(options, program, usage)) return *status;
  const ProgramBuild& build = options.precision == 64 ? build64 : build32;
  if (options.check) return runCheck(build.check, options, units);
  return frame::runProgram([&build, &options] { build.run(options); });
}

void understood(std::string_view line) { std::printf("  %s\n", shownEscaped(line).c_str()); }

void understoodHeading(std::string_view heading) {
  std::printf("%s\n", shownEscaped(heading).c_str());
}

template <std::floating_point Real>
std::string shown(Real value) {
  char buf[48];
  // Without a format or precision, to_chars picks the shortest text that reads back to the same
  // value. That takes at most 24 characters for a double, so the buffer cannot run out. No
  // terminating null is written, hence the length taken from r.ptr.
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

template <std::floating_point Real>
std::string sideBySide(Real deckValue, std::string_view deckUnit, Real siValue, std::string_view siUnit) {
  return shown(deckValue) + " " + std::string(deckUnit) + " = " + shown(siValue) + " " + std::string(siUnit);
}

template <std::floating_point Real>
std::string lengthMm(Real metres) {
  return sideBySide(metres * Real(1000), "mm", metres, "m");
}

template <std::floating_point Real>
std::string modulusKgCm2(Real kgPerM2) {
  // A square metre has 10000 cm2, so 2.1e9 kg/m2 becomes 210000 kg/cm2, and the pascals are then
  // formed from that deck value: 210000 times 98000 is 2.058e10 Pa.
  const Real kgPerCm2 = kgPerM2 / Real(10000);
  return sideBySide(kgPerCm2, "kg/cm2", kgPerCm2 * kPascalPerKgfCm2In<Real>, "Pa");
}

template <std::floating_point Real>
std::string densityTm3(Real massDensity) {
  // Multiplying by g turns the mass density back into weight per volume: 250 kgf.s2/m4 times 9.8
  // is 2450 kgf/m3, shown as 2.45 t/m3 and 2450 kg/m3.
  const Real tonnes = massDensity * physics::kGravity<Real> / Real(1000);
  return sideBySide(tonnes, "t/m3", tonnes * Real(1000), "kg/m3");
}

template <std::floating_point Real>
std::string forceKgf(Real kgf) {
  return sideBySide(kgf, "kgf", kgf * kNewtonPerKgfIn<Real>, "N");
}

template <std::floating_point Real>
std::string sectionRigidities(Real area, Real ea, Real es, Real ei) {
  // One factor serves all three rigidities, because their units differ only in powers of the
  // metre, which both systems share.
  const Real n = kNewtonPerKgfIn<Real>;
  return "area " + shown(area) + " m2, EA " + sideBySide(ea, "kgf", ea * n, "N") + ", ES " +
         sideBySide(es, "kgf.m", es * n, "N.m") + ", EI " + sideBySide(ei, "kgf.m2", ei * n, "N.m2");
}

void understoodRuns(std::string_view what, const std::vector<std::string>& perItem) {
  for (std::size_t i = 0; i < perItem.size();) {
    // j moves to the last item whose text equals that of item i. With "nodes" and the texts a, a,
    // empty, b, the lines are "nodes 1-2: a" and "node 4: b".
    std::size_t j = i;
    while (j + 1 < perItem.size() && perItem[j + 1] == perItem[i]) ++j;
    if (!perItem[i].empty()) {
      std::string name(what);
      std::string range = std::to_string(i + 1);
      if (j > i) {
        range += "-" + std::to_string(j + 1);
      } else if (!name.empty() && name.back() == 's') {
        name.pop_back();  // one item: "node 7"
      }
      understood(name + " " + range + ": " + perItem[i]);
    }
    // Outside the test for empty text, so that a run of empty items is stepped over without being
    // printed but still counts in the numbering.
    i = j + 1;
  }
}

std::string heldDegrees(const std::array<int, 5>& flags) {
  static const char* const kNames[5] = {"u", "v", "w", "theta1", "theta2"};
  std::string text;
  for (std::size_t c = 0; c < 5; ++c) {
    if (flags[c] == 0) continue;
    if (!text.empty()) text += ", ";
    text += kNames[c];
  }
  return text.empty() ? text : text + " held";
}

std::string quotedTitle(std::string_view title) {
  const std::size_t last = title.find_last_not_of(' ');
  return "\"" + std::string(last == std::string_view::npos ? std::string_view() : title.substr(0, last + 1)) + "\"";
}

// ---------------------------------------------------------------------------------------------
// Range and positivity checks

template <std::floating_point Real>
std::string shownInLayout(Real value, std::string_view layout) {
  std::string text = format(layout, value).front();
  // The layout pads the number to its field width on the left; only the number itself belongs in
  // the middle of a sentence.
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

template <std::floating_point Real>
void rejectReal(const InputFile& deck, int line, std::string_view field, Real value, std::string_view limit,
                std::string_view layout) {
  throw RunError(deck.fileName() + ", line " + std::to_string(line) + ", field " + std::string(field) +
                 ": value " + shownInLayout(value, layout) + " is out of range, limit " + std::string(limit));
}

// Both bounds are allowed values. The long long parameters take int fields and the wider sums of
// readSpacingGroups alike.
void requireRange(const InputFile& deck, int line, std::string_view field, long long value, long long low,
                  long long high) {
  if (value < low || value > high)
    rejectValue(deck, line, field, value, std::to_string(low) + " to " + std::to_string(high));
}

void requireRange(const InputFile& deck, int line, std::string_view field, long long value, long long low,
                  long long high, std::string_view limit) {
  if (value < low || value > high) rejectValue(deck, line, field, value, limit);
}

template <std::floating_point Real>
void requirePositive(const InputFile& deck, int line, std::string_view field, Real value,
                     std::string_view layout) {
  // Written as a negated comparison because every comparison with a NaN is false: a test for value
  // <= 0 would let a NaN through.
  if (!(value > Real(0))) rejectReal(deck, line, field, value, "above 0", layout);
}

template <std::floating_point Real>
void rejectNonFinite(std::string_view what, Real value, std::string_view cause) {
  // The NaN test must come first, since a NaN is not above 0 and would otherwise be labelled
  // "-inf". The caller has to have found the value non-finite already; a finite one would be
  // labelled as an infinity.
  const char* shownValue = std::isnan(value) ? "nan" : value > Real(0) ? "inf" : "-inf";
  throw RunError(std::string(what) + " is not finite (" + shownValue + "): " + std::string(cause));
}

// ---------------------------------------------------------------------------------------------
// Counted lists

CountedList readCountedList(InputFile& deck, std::string_view layout, std::string_view field, int low,
                            int capacity) {
  CountedList list;
  int count = 0;
  deck.readCounted(layout, count, list.values,
                   [&](int c, int line) { requireRange(deck, line, field, c, low, capacity); });
  list.countLine = deck.firstLineOfLastRead();
  // Value 0 of the read is the count itself, so list value k is value k + 1 of the deck. The lines
  // are stored now because the deck answers for its last read only.
  for (std::size_t k = 0; k < list.values.size(); ++k) list.lines.push_back(deck.lineOfValue(k + 1));
  return list;
}

template <std::floating_point Real>
SpacingGroupsOf<Real> readSpacingGroups(InputFile& deck, const SpacingFields& fields, int capacity, int divisions) {
  const CountedList list = readCountedList(deck, "(30I2)", fields.groups, 1, capacity);
  // Each count is at most divisions, but there can be many groups, so the sum is kept wider than
  // int.
  long long covered = 0;
  for (std::size_t g = 0; g < list.values.size(); ++g) {
    requireRange(deck, list.lines[g], fields.count + " of group " + std::to_string(g + 1), list.values[g], 0,
                 divisions);
    covered += list.values[g];
  }
  // With NX = 10 and counts 4, 3 and 2 the sum is 9, and the diagnostic shows value 9 against the
  // limit "NX = 10". It points at the line of the group count, as no single group is to blame.
  if (covered != divisions)
    rejectValue(deck, list.countLine, fields.count + "s (sum)", covered,
                fields.divisions + " = " + std::to_string(divisions));
  SpacingGroupsOf<Real> groups;
  groups.counts = list.values;
  // The vector gets one slot per group before the read, groups with count 0 included, so sizes and
  // counts stay parallel.
  groups.sizes.assign(list.values.size(), Real(0));
  deck.read("(7F10.3)", groups.sizes);
  // A group with count 0 may have any size. Here value g is size g, without the shift by one of
  // the counted list, because this record does not start with a count.
  for (std::size_t g = 0; g < groups.sizes.size(); ++g)
    if (groups.counts[g] > 0)
      requirePositive(deck, deck.lineOfValue(g), fields.size + " of group " + std::to_string(g + 1), groups.sizes[g]);
  return groups;
}

// ---------------------------------------------------------------------------------------------
// Titles

void warnLongTitle(InputFile& deck, std::size_t printed) {
  const std::string_view record = deck.peekRecord();
  if (record.size() <= printed) return;
  const std::string_view rest = record.substr(printed);
  const std::size_t first = rest.find_first_not_of(' ');
  // Blank padding past the printed columns loses nothing, so it gives no warning.
  if (first == std::string_view::npos) return;
  const std::size_t last = rest.find_last_not_of(' ');
  warn(deck.fileName() + ", line 1, field title: the title is longer than the " + std::to_string(printed) +
       " characters the report prints; \"" + std::string(rest.substr(first, last - first + 1)) + "\" is left out");
}

// ---------------------------------------------------------------------------------------------
// Sound programs

template <std::floating_point Real>
void warnBandsAboveNyquist(const InputFile& deck, int line, Real stepMs, const std::vector<Real>& lowerEdges,
                           const std::vector<std::string>& names) {
  // A step that is zero, negative or NaN gives no usable frequency, and the division below needs a
  // positive one.
  if (!(stepMs > Real(0)) || lowerEdges.empty()) return;
  // The step is in milliseconds, hence the 1000: 5 ms gives 1000 / 10 = 100 Hz.
  const Real nyquist = Real(1000) / (Real(2) * stepMs);
  for (std::size_t b = 0; b < lowerEdges.size(); ++b) {
    if (lowerEdges[b] > nyquist) {
      // Taken from the highest band, not the one that failed, so that one change of the step cures
      // all of them: a top lower edge of 200 Hz needs 1000 / 400 = 2.5 ms.
      const Real needed = Real(1000) / (Real(2) * lowerEdges.back());
      warn(fieldPlace(deck, line, "dt (time step, ms)") + "value " + shown(stepMs) + " ms puts the Nyquist frequency 1/(2 dt) at " +
           shown(nyquist) + " Hz, below the lower edge " + shown(lowerEdges[b]) + " Hz of the " + names[b] +
           " band: that band and those above it hold only leakage from lower lines; a time step of at most " +
           shown(needed) + " ms reaches the highest band");
      return;
    }
  }
}

bool warnWorkRecordLength(const InputFile& work, std::string_view deckName, std::string_view program, int record,
                          std::string_view text, std::size_t nodes) {
  const std::string agree = std::string("the decks of platetrans and ") + std::string(program) +
                            " seem not to agree (output region, X- and Y-division)";
  // Walks the record as the fields lie: ten columns each, or fewer where a comma ends the field
  // early. In "1.5,2.5," the fields start at 0 and 4.
  std::size_t position = 0;
  for (std::size_t k = 0; k < nodes; ++k) {
    // A last field cut short still counts as present: for 3 nodes, 25 characters are enough and 20
    // are not. The test also keeps substr from being given a start beyond the text.
    if (position >= text.size()) {
      // The text of the short-record warning is kept as users have met it.
      std::fflush(stdout);
      warn(work.fileName() + " record " + std::to_string(record) + " holds fewer than the " +
           std::to_string(nodes) + " node values of the grid of " + std::string(deckName) +
           "; the missing values read as 0: " + agree);
      return true;
    }
    const std::string_view field = text.substr(position, 10);
    const std::size_t comma = field.find(',');
    position += comma == std::string_view::npos ? 10 : comma + 1;
  }
  // Trailing blanks are not taken for extra values. The last step may also have gone past the end
  // of the text, which means nothing is left over.
  if (position < text.size() && text.find_first_not_of(' ', position) != std::string_view::npos) {
    warn(work.fileName() + " record " + std::to_string(record) + " holds more than the " + std::to_string(nodes) +
         " node values of the grid of " + std::string(deckName) + "; the values beyond them are not read: " + agree);
    return true;
  }
  return false;
}

void understoodWorkNeeds(const InputFile& work, int records, std::size_t nodes, std::string_view quantity) {
  understoodHeading(work.fileName() + " (unit " + std::to_string(work.unit()) + ")");
  // Only reported here; nothing is thrown, so the listing still says what the file has to hold
  // before the read fails.
  if (work.missing()) understood("missing: a run stops at its first read of it");
  understood("needs " + std::to_string(records) + " records of " + std::to_string(nodes) + " node " +
             std::string(quantity));
}

// Makes no check of its own, so it may only be called once the read has succeeded.
void understoodWorkRead(int records) { understood("the first " + std::to_string(records) + " records are there"); }

// ---------------------------------------------------------------------------------------------
// The two reals of the programs

#define FLOOR_RECORDS_REAL_FUNCTIONS(Real)                                                                  \
  template std::string shown<Real>(Real);                                                                   \
  template std::string sideBySide<Real>(Real, std::string_view, Real, std::string_view);                    \
  template std::string lengthMm<Real>(Real);                                                                \
  template std::string modulusKgCm2<Real>(Real);                                                            \
  template std::string densityTm3<Real>(Real);                                                              \
  template std::string forceKgf<Real>(Real);                                                                \
  template std::string sectionRigidities<Real>(Real, Real, Real, Real);                                     \
  template std::string shownInLayout<Real>(Real, std::string_view);                                         \
  template void rejectReal<Real>(const InputFile&, int, std::string_view, Real, std::string_view,           \
                                 std::string_view);                                                         \
  template void requirePositive<Real>(const InputFile&, int, std::string_view, Real, std::string_view);     \
  template void rejectNonFinite<Real>(std::string_view, Real, std::string_view);                            \
  template SpacingGroupsOf<Real> readSpacingGroups<Real>(InputFile&, const SpacingFields&, int, int);       \
  template void warnBandsAboveNyquist<Real>(const InputFile&, int, Real, const std::vector<Real>&,          \
                                            const std::vector<std::string>&);
// Other source files see only the declarations of these templates, so they link against the
// instantiations made here. A new template defined in this file needs its line in the macro, or
// its callers will not link.
FLOOR_RECORDS_REAL_FUNCTIONS(float)
FLOOR_RECORDS_REAL_FUNCTIONS(double)
#undef FLOOR_RECORDS_REAL_FUNCTIONS

}  // namespace records
