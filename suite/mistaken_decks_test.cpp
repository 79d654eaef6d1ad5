// Mistaken decks, the kind a person writes on a first try: each is run (as a chain where a
// sound program needs a work file) and must give its exact warning or diagnostic.  Where the
// same values can be written without the mistake, that plain deck runs too, and every output
// (standard output, every file written) must be byte for byte the same: a warning changes
// nothing but standard error.  `PROGRAM --check` must list the same warnings and diagnostic,
// except for a fault that only the computation meets (a response that diverges): the check,
// which reads and computes nothing more, lists that deck as one that would run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace {

using testsupport::TempDir;
using Files = std::map<std::string, std::string>;
using testsupport::linesOf;

std::string example(const std::string& path) {
  return testsupport::readFile(std::string(FLOOR_SOURCE_DIR) + "/examples/" + path);
}

// The deck with the one line that begins with `from` (whole, from its first column) begun
// with `to` instead.
std::string patched(const std::string& deck, const std::string& from, const std::string& to) {
  const std::string text = "\n" + deck;
  const std::size_t at = text.find("\n" + from);
  EXPECT_NE(at, std::string::npos) << from;
  EXPECT_EQ(text.find("\n" + from, at + 1), std::string::npos) << "not one line: " << from;
  if (at == std::string::npos) return deck;
  return text.substr(1, at) + to + text.substr(at + 1 + from.size());
}

// The deck without the one line that begins with `from`.
std::string withoutLine(const std::string& deck, const std::string& from) {
  const std::string text = "\n" + deck;
  const std::size_t at = text.find("\n" + from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at == std::string::npos) return deck;
  const std::size_t end = text.find('\n', at + 1);
  return text.substr(1, at) + (end == std::string::npos ? std::string() : text.substr(end + 1));
}

// The example chains, cut to 64 steps so that each runs in a moment.
const std::string kSteps = "       1.4       1.0 2048";
const std::string kFewSteps = "       1.4       1.0   64";
std::string eigenDeck() { return example("platemodes-small/eigen-d.txt"); }
std::string roomRespn() { return patched(example("transient-room/respn-d.txt"), kSteps, kFewSteps); }
std::string soundDeck() { return patched(example("transient-room/sound-d.txt"), " 2048 1024", "   64   32"); }
std::string powerRespn() { return patched(example("transient-power/respn-d.txt"), kSteps, kFewSteps); }

// Runs a program of the suite in dir with the given arguments, its two streams kept apart.
testsupport::Streams runSplit(const std::string& dir, const std::string& program, const std::string& arguments = "") {
  return testsupport::runInSplit(dir, std::string(FLOOR_BIN_DIR) + "/" + program, arguments);
}

struct Chain {
  std::vector<std::string> programs;
  Files decks;
};

struct ChainRun {
  std::vector<testsupport::Streams> runs;  // one per program, in order
  Files written;                           // every file the chain left that is not a deck
};

ChainRun runChain(const Chain& chain) {
  const TempDir dir;
  for (const auto& [name, text] : chain.decks) testsupport::writeFile(dir.file(name), text);
  ChainRun r;
  for (const std::string& program : chain.programs)
    r.runs.push_back(runSplit(dir.path(), program));
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (chain.decks.count(name) == 0) r.written[name] = testsupport::readFile(entry.path().string());
  }
  return r;
}

// The lines of `more` that `fewer` lacks, in their order (each line of `fewer` cancels one).
std::vector<std::string> extraLines(const std::string& more, const std::string& fewer) {
  std::vector<std::string> extra = linesOf(more);
  for (const std::string& line : linesOf(fewer)) {
    const auto at = std::find(extra.begin(), extra.end(), line);
    if (at != extra.end()) extra.erase(at);
  }
  return extra;
}

struct Mistake {
  const char* name;
  Chain mistaken;
  Files plain;  // decks that give the same values without the mistake; empty: no such deck
  std::vector<std::string> warnings;  // exactly the warnings the mistake adds, in order
  std::string diagnostic;             // the line the run stops with, or "" when it runs
  bool foreseen = true;               // false: only the run meets the fault, the check lists a deck that would run
};

// The power chain's respn-d.txt with every bending range of the lower slab given code 0.
std::string unsupported() {
  std::string deck = powerRespn();
  deck = patched(deck, "         1   14   15  100", "         1   14   15    0");
  deck = patched(deck, "       271   14  285  100", "       271   14  285    0");
  deck = patched(deck, "         1   18  271  100", "         1   18  271    0");
  return patched(deck, "HASIA   15   18  285  100", "HASIA   15   18  285    0");
}

Chain roomChain(const std::string& respn, const std::string& sound) {
  return {{"platetrans", "roomspl"}, {{"respn-d.txt", respn}, {"sound-d.txt", sound}}};
}

Chain powerChain(const std::string& rad) {
  return {{"platetrans", "panelpwl"}, {{"respn-d.txt", powerRespn()}, {"rad-d.txt", rad}}};
}

// The accwork0 that platetrans writes for the deck.
std::string workFileOf(const std::string& respn) {
  const TempDir dir;
  testsupport::writeFile(dir.file("respn-d.txt"), respn);
  EXPECT_EQ(runSplit(dir.path(), "platetrans").status, 0);
  return testsupport::readFile(dir.file("accwork0"));
}

std::vector<Mistake> mistakes() {
  const std::string eigen = eigenDeck();
  const std::string respn = roomRespn();
  const std::string sound = soundDeck();
  // Record 3 of respn-d.txt, the lower slab: E, Poisson's ratio, density, thickness (F10.2).
  const std::string lowerSlab = "     2.1E5       0.2       2.4      150.";
  // Record 14: theta, pitch, steps, first step, P and the point fields.
  std::string title60 = "SMALL SLAB: TOPPING, RIB, COLUMN, CUT CORNER, MACHINE ROOM";
  title60.resize(60, ' ');
  const std::string timeRecord = kFewSteps + "    1    2  143   64    0    0    0";
  // Record 16 of the power chain: one pulse group, a 40 ms half-sine of 300 kgf every 4 s.
  const std::string pulseGroup = "       40.      300.     4000.    1";
  // The grid records of the room chain's two decks, and the power chain's rad-d.txt.
  const std::string soundGrid = "      5.40      4.20      0.00      0.00   18   14";
  const std::string respnGrid = "     5400.     4200.   18   14";
  const std::string rad = patched(example("transient-power/rad-d.txt"), " 2048     1.000", "   64     1.000");
  return {
      {"shifted field: the thickness slid one column right, its point into the next field",
       {{"platetrans"}, {{"respn-d.txt", patched(powerRespn(), lowerSlab, "     2.1E5       0.2       2.4       150.")}}},
       {{"respn-d.txt", patched(powerRespn(), lowerSlab, "     2.1E5       0.2       2.4      1.50")}},
       {"warning: respn-d.txt, line 3, field at columns 31-40: \"150\" has no decimal point, so its last 2 digits "
        "are read as decimals: the value is 1.5"},
       ""},
      {"missing point: a plate thickness of 150 mm written without its point",
       {{"platemodes"}, {{"eigen-d.txt", patched(eigen, " 0.210E+06     0.200     2.400   150.000",
                                                 " 0.210E+06     0.200     2.400       150")}}},
       {{"eigen-d.txt", patched(eigen, " 0.210E+06     0.200     2.400   150.000",
                                " 0.210E+06     0.200     2.400     0.150")}},
       {"warning: eigen-d.txt, line 2, field at columns 31-40: \"150\" has no decimal point, so its last 3 digits "
        "are read as decimals: the value is 0.15"},
       ""},
      {"comma decimal: a room height of 2,70 m",
       roomChain(respn, patched(sound, "      5.40      4.20      2.70", "      5.40      4.20      2,70")),
       {{"respn-d.txt", respn}, {"sound-d.txt", patched(sound, "      5.40      4.20      2.70", "      5.40      4.20      0.02")}},
       {"warning: sound-d.txt, line 3, field at columns 21-30: \"2,70\" holds a comma, which ends the field (it is "
        "no decimal sign): the field reads \"2\" and the next field begins after the comma",
        "warning: sound-d.txt, line 3, field at columns 21-30: \"2\" has no decimal point, so its last 2 digits are "
        "read as decimals: the value is 0.02"},
       ""},
      {"title too long: cut at 60 characters",
       {{"platemodes"}, {{"eigen-d.txt", patched(eigen, "SMALL SLAB: TOPPING, RIB, COLUMN, CUT CORNER, MACHINE",
                                                 title60 + " ABOVE")}}},
       {{"eigen-d.txt", patched(eigen, "SMALL SLAB: TOPPING, RIB, COLUMN, CUT CORNER, MACHINE", title60)}},
       {"warning: eigen-d.txt, line 1, field title: the title is longer than the 60 characters the report prints; "
        "\"ABOVE\" is left out"},
       ""},
      {"more than five output points: wave0.txt holds the first alone",
       {{"platetrans"}, {{"respn-d.txt", patched(powerRespn(), timeRecord, kFewSteps + "    1    7  143   64    0    0    0")}}},
       {{"respn-d.txt", patched(powerRespn(), timeRecord, kFewSteps + "    1    1  143    0    0    0    0")}},
       {"warning: respn-d.txt, line 33, field number of output points: value 7 is above 5: wave0.txt holds the "
        "first point alone (node 143)"},
       ""},
      {"force on a support: the heel drop on a corner of the lower slab",
       {{"platetrans"},
        {{"respn-d.txt", patched(patched(powerRespn(), "    1    0    0    0    1    0    0    0",
                                         "    1    0    0    0    0    0    0    0"),
                                 "        0.      100.  143", "        0.      100.    1")}}},
       {},
       {"warning: respn-d.txt, line 36, field force node: value 1 (pulse group 1): its w is restrained, so this "
        "force does not act",
        "warning: respn-d.txt, line 36: pulse group 1 acts on no free degree: every node it names has its w "
        "restrained"},
       ""},
      {"unsupported plate: every bending code of the lower slab 0",
       {{"platetrans"}, {{"respn-d.txt", unsupported()}}},
       {},
       {"warning: respn-d.txt: no node of the lower slab has its w held (no support, no point spring): the plate "
        "is not held against rigid motion in w and drifts"},
       ""},
      {"mismatched grid: sound-d.txt one column short of the output region",
       roomChain(respn, patched(sound, "      5.40      4.20      0.00      0.00   18   14",
                                "      5.10      4.20      0.00      0.00   17   14")),
       {},
       {"warning: accwork0 record 1 holds more than the 270 node values of the grid of sound-d.txt; the values "
        "beyond them are not read: the decks of platetrans and roomspl seem not to agree (output region, X- and "
        "Y-division)",
        "warning: sound-d.txt: NX 17, NY 14 disagree with the output region of respn-d.txt, 18 x 14 elements (the "
        "whole grid: X-division 18, Y-division 14)"},
       ""},
      {"swapped grid: NX and NY (and the plate lengths) exchanged in sound-d.txt",
       roomChain(respn, patched(sound, soundGrid, "      4.20      5.40      0.00      0.00   14   18")),
       {},
       {"warning: sound-d.txt: NX 14, NY 18 disagree with the output region of respn-d.txt, 18 x 14 elements (the "
        "whole grid: X-division 18, Y-division 14): NX and NY are swapped"},
       ""},
      {"time step: sound-d.txt's dt 0.5 ms beside a respn-d.txt of 1 ms",
       roomChain(respn, patched(sound, "   64   32     1.000", "   64   32     0.500")),
       {},
       {"warning: sound-d.txt: dt 0.5 ms disagrees with the time pitch 1 ms of respn-d.txt, which writes accwork0: "
        "every frequency roomspl gives lies at 2 times the true one"},
       ""},
      {"work-file mode: respn-d.txt writes velocities for roomspl",
       roomChain(patched(respn, "    1    0    1    0    0    1    1", "    1    0    1    0    0    2    1"), sound),
       {},
       {"warning: respn-d.txt: work-file mode 2 writes velocities (m/s) to accwork0, but roomspl reads accelerations "
        "(m/s2) for sound-d.txt (work-file mode 1)"},
       ""},
      {"element widths: rad-d.txt's plate 5.1 m long over the 5.4 m of respn-d.txt",
       powerChain(patched(rad, "      5.40      4.20   18   14", "      5.10      4.20   18   14")),
       {},
       {"warning: rad-d.txt: the element widths disagree with the output region of respn-d.txt in 18 of 18 element "
        "columns, first column 1: 0.28333333 m in rad-d.txt against 0.3 m in respn-d.txt"},
       ""},
      {"samples: rad-d.txt's N 128 beyond the 64 steps of respn-d.txt",
       powerChain(patched(rad, "   64     1.000", "  128     1.000")),
       {},
       {"warning: rad-d.txt: N 128 samples is more than the 64 steps of respn-d.txt, which writes accwork0 one record "
        "a step"},
       "end-of-file during read, unit 4, file accwork0"},
      {"a respn-d.txt beside sound-d.txt that does not read: one warning, its own warnings kept back, the run as without it",
       {{"roomspl"},
        {{"accwork0", workFileOf(respn)},
         {"sound-d.txt", sound},
         {"respn-d.txt", patched(patched(respn, lowerSlab, "     2.1E5       0.2       2.4       150"), respnGrid,
                                 "     5400.     4200.   50   49")}}},
       {{"accwork0", workFileOf(respn)}, {"sound-d.txt", sound}},
       {"warning: respn-d.txt beside sound-d.txt does not read, so the two decks are not compared: respn-d.txt, line "
        "5, field X-division x Y-division (elements): value 2450 is out of range, limit 2400"},
       ""},
      {"point outside the room: 3.2 m up in a room 2.7 m high",
       roomChain(respn, patched(sound, "     4.050     3.150     1.200", "     4.050     3.150     3.200")),
       {},
       {"warning: sound-d.txt, line 10, field calculation point 5: (4.05, 3.15, 3.2) m lies outside the room of "
        "5.4 x 4.2 x 2.7 m"},
       ""},
      {"NF = N: spectrum lines beyond the Nyquist line",
       roomChain(respn, patched(sound, "   64   32     1.000", "   64   64     1.000")),
       {},
       {"warning: sound-d.txt, line 2, field NF (spectrum lines): value 64 is above N/2 + 1 = 33: the lines beyond "
        "the Nyquist line mirror those below it (the transform of a real history) and add their energy a second "
        "time, at frequencies the history does not hold"},
       ""},
      {"dt = 1 ms with the 1000 Hz band (the example's own step)",
       roomChain(respn, sound),
       {},
       {"warning: sound-d.txt, line 2, field dt (time step, ms): value 1 ms puts the Nyquist frequency 1/(2 dt) at "
        "500 Hz, below the lower edge 707.1068 Hz of the 1000 Hz band: that band and those above it hold only "
        "leakage from lower lines; a time step of at most 0.70710677 ms reaches the highest band"},
       ""},
      {"missing record: the wall admittance left out",
       roomChain(respn, withoutLine(sound, " 0.500E-01 0.000E+00 0.200E-01 0.000E+00")),
       {},
       {},
       "end-of-file during read, unit 2, file sound-d.txt"},
      {"a force beyond the reals: 4.0E38 kgf",
       {{"platetrans"}, {{"respn-d.txt", patched(powerRespn(), pulseGroup, "       40.    4.0E38     4000.    1")}}},
       {},
       {},
       "respn-d.txt, line 35, field at columns 11-20: value 4.0E38 is out of range, limit 3.4028235e+38 (the "
       "largest 32-bit real)"},
      {"forces whose sum overflows: two half-sines of 3.0E38 kgf peaking together on one node",
       {{"platetrans"},
        {{"respn-d.txt", patched(powerRespn(), pulseGroup,
                                 "       4.8    3.0E38     4000.    2\n        0.      100.  143")}}},
       {},
       {},
       "respn-d.txt: at step 1 (time 1.000 ms) the response is no longer a finite number; the forces may be far too "
       "large (they are read in kgf), or the plate not held against rigid motion",
       false},
      {"theta 1.0 at a time pitch of 0.5 ms: the heavy impact diverges",
       {{"platetrans"},
        {{"respn-d.txt",
          patched(example("heavy-impact/respn-d.txt"), "       1.4       0.5 2048", "       1.0       0.5 2048")}}},
       {},
       {"warning: respn-d.txt, line 33, field theta: value 1 is below 1.37, where the Wilson method is no longer "
        "unconditionally stable: the response may grow without bound unless the time pitch is far below the "
        "shortest period of the model; use theta 1.4"},
       "respn-d.txt: at step 32 (time 16.000 ms) the largest displacement, 0.117E+04 m at node 143, lies beyond the "
       "1 km no floor reaches; the integration diverges: theta 1 (line 33) is below 1.37, where the Wilson method "
       "is no longer unconditionally stable; use theta 1.4, or a far smaller time pitch",
       false},
  };
}

TEST(MistakenDecks, EachGivesItsWarningOrDiagnosticAndChangesNothingElse) {
  for (const Mistake& m : mistakes()) {
    SCOPED_TRACE(m.name);
    const ChainRun run = runChain(m.mistaken);
    const testsupport::Streams& last = run.runs.back();
    std::string err;
    for (const testsupport::Streams& s : run.runs) err += s.err;
    EXPECT_TRUE(testsupport::onlyWarnings(err)) << err;

    if (!m.diagnostic.empty()) {
      EXPECT_NE(last.status, 0);
      const std::vector<std::string> out = linesOf(last.out);
      ASSERT_FALSE(out.empty());
      EXPECT_EQ(out.back(), m.diagnostic);
    } else {
      for (const testsupport::Streams& s : run.runs) EXPECT_EQ(s.status, 0) << s.out;
    }

    if (!m.plain.empty()) {
      const ChainRun plain = runChain({m.mistaken.programs, m.plain});
      std::string plainErr;
      for (std::size_t k = 0; k < run.runs.size(); ++k) {
        EXPECT_EQ(run.runs[k].out, plain.runs[k].out) << m.mistaken.programs[k];
        EXPECT_EQ(run.runs[k].status, plain.runs[k].status) << m.mistaken.programs[k];
        plainErr += plain.runs[k].err;
      }
      EXPECT_EQ(extraLines(err, plainErr), m.warnings);
      EXPECT_EQ(extraLines(plainErr, err), std::vector<std::string>{});
      ASSERT_EQ(run.written.size(), plain.written.size());
      for (const auto& [name, text] : plain.written) {
        ASSERT_EQ(run.written.count(name), 1u) << name;
        EXPECT_TRUE(run.written.at(name) == text) << name << " differs from the plain deck's";
      }
    } else {
      const std::vector<std::string> lines = linesOf(err);
      for (const std::string& w : m.warnings)
        EXPECT_EQ(std::count(lines.begin(), lines.end(), w), 1) << w << "\n in:\n" << err;
    }
  }
}

// The check listing of the program that meets the mistake holds the same warnings and
// diagnostic, and its exit status says whether the deck would run.  (A sound program is
// checked after the chain before it has run, so that its work file is there.)
TEST(MistakenDecks, CheckListsTheSameWarningsAndDiagnostic) {
  for (const Mistake& m : mistakes()) {
    SCOPED_TRACE(m.name);
    const TempDir dir;
    for (const auto& [name, text] : m.mistaken.decks) testsupport::writeFile(dir.file(name), text);
    std::string listing;
    int status = 0;
    for (const std::string& program : m.mistaken.programs) {
      const testsupport::Streams check = runSplit(dir.path(), program, "--check");
      listing += check.out;
      status = check.status;
      EXPECT_EQ(check.err, "") << program;
      runSplit(dir.path(), program);
    }
    const std::vector<std::string> lines = linesOf(listing);
    for (const std::string& w : m.warnings)
      EXPECT_EQ(std::count(lines.begin(), lines.end(), w), 1) << w << "\n in:\n" << listing;
    if (m.diagnostic.empty() || !m.foreseen) {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(lines.back(), "the deck would run");
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(lines.back(), "the run would stop: " + m.diagnostic);
    }
  }
}

// A title that holds escape sequences is the deck's record and the report keeps it byte for
// byte; the check listing that echoes it and the warning that quotes its cut end show every
// control character escaped, so neither drives the terminal it is read on.
TEST(MistakenDecks, ControlCharactersOfATitleAreShownEscaped) {
  std::string title = "SLAB \x1b[2J\x1b]0;TITLE\x07";
  title.resize(60, ' ');
  const std::string eigen = patched(eigenDeck(), "SMALL SLAB: TOPPING, RIB, COLUMN, CUT CORNER, MACHINE",
                                    title + " \x1b[31mRED");
  const TempDir dir;
  testsupport::writeFile(dir.file("eigen-d.txt"), eigen);
  const std::string warning =
      "warning: eigen-d.txt, line 1, field title: the title is longer than the 60 characters the report prints; "
      "\"\\x1b[31mRED\" is left out";

  const testsupport::Streams check = runSplit(dir.path(), "platemodes", "--check");
  EXPECT_EQ(check.status, 0);
  const std::vector<std::string> listing = linesOf(check.out);
  EXPECT_EQ(std::count(listing.begin(), listing.end(), "  title \"SLAB \\x1b[2J\\x1b]0;TITLE\\x07\""), 1) << check.out;
  EXPECT_EQ(std::count(listing.begin(), listing.end(), warning), 1) << check.out;
  EXPECT_EQ(check.out.find('\x1b'), std::string::npos);

  const testsupport::Streams run = runSplit(dir.path(), "platemodes");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
  const std::vector<std::string> err = linesOf(run.err);
  EXPECT_EQ(std::count(err.begin(), err.end(), warning), 1) << run.err;
  const std::vector<std::string> report = testsupport::readLines(dir.file("eigen-r.txt"));
  EXPECT_EQ(std::count(report.begin(), report.end(), "0             " + title), 1);
}

// A check run leaves the directory as it found it: no report, no work file, and a missing
// input is not created; the program's ordinary run afterwards is what it would have been.
TEST(CheckRun, CreatesNothingAndNamesTheMissingWorkFile) {
  const TempDir dir;
  testsupport::writeFile(dir.file("sound-d.txt"), soundDeck());
  const testsupport::Streams check = runSplit(dir.path(), "roomspl", "--check");
  EXPECT_EQ(check.status, 1);
  const std::vector<std::string> lines = linesOf(check.out);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  missing: a run stops at its first read of it"), lines.end())
      << check.out;
  EXPECT_EQ(lines.back(),
            "the run would stop: file not found, unit 4, file accwork0; run platetrans first, with work-file mode 1 "
            "and at least 64 steps");
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    files.push_back(entry.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"sound-d.txt"});
}

}  // namespace
