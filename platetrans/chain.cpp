#include "chain.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "deck.hpp"
#include "deckcheck.hpp"
#include "records.hpp"

namespace platetrans::inline FLOOR_REAL_SPACE {

namespace {

using records::shown;

// Reads respn-d.txt as platetrans reads it, its report to nowhere; the diagnostic of a deck
// that does not read is returned in `fault`.
bool readTransientDeck(Study& study, std::string& fault) {
  const records::DroppedWarnings quiet;  // respn-d.txt's own warnings are not the sound run's
  try {
    records::InputFile deck(2, std::string(kTransientDeckName));
    records::OutputFile report(3, "respn-r.txt", frame::OnFailure::keepWritten, records::Destination::nowhere);
    DeckReader reader(deck, report, study);
    readStudy(reader);
    return true;
  } catch (const std::exception& e) {
    fault = e.what();
    return false;
  }
}

// Element sides of the two decks agree when they differ by less than a part in 10^5: a side
// formed from a length in m over NX and one formed from mm over the same NX can differ in the
// last bits.
bool sidesAgree(real a, real b) { return std::abs(a - b) <= 1.0e-5_r * std::max(std::abs(a), std::abs(b)); }

// Where the output region of the deck comes from, in parentheses.
std::string regionSource(const TwoSlabModel& m) {
  const Rectangle& r = m.region;
  const std::string corner = "first node " + std::to_string(r.first) + ", " + std::to_string(r.rx) + " x " +
                             std::to_string(r.ry) + " divisions)";
  if (m.control.regionGiven != 0) return "(the output region record: " + corner;
  if (m.hasUpper && m.control.upperResponse == 1) return "(the upper slab's rectangle: " + corner;
  return "(the whole grid: X-division " + std::to_string(r.rx) + ", Y-division " + std::to_string(r.ry) + ")";
}

// One warning for the sides of one direction: `count` sides of the reader (reader(k), k from 1)
// against the region's (region(k)).
template <class ReaderSide, class RegionSide>
void compareSides(const WorkFileReader& w, const char* sides, const char* line, int count, ReaderSide reader,
                  RegionSide region) {
  int differing = 0, first = 0;
  for (int k = 1; k <= count; ++k) {
    if (sidesAgree(reader(k), region(k))) continue;
    if (++differing == 1) first = k;
  }
  if (differing == 0) return;
  records::warn(std::string(w.deck) + ": the element " + sides + " disagree with the output region of " +
                std::string(kTransientDeckName) + " in " + std::to_string(differing) + " of " + std::to_string(count) +
                " element " + line + "s, first " + line + " " + std::to_string(first) + ": " + shown(reader(first)) +
                " m in " + std::string(w.deck) + " against " + shown(region(first)) + " m in " +
                std::string(kTransientDeckName));
}

void compare(const WorkFileReader& w, const Study& s) {
  const std::string reader(w.deck), transient(kTransientDeckName), program(w.program);
  const TwoSlabModel& m = s.model;
  const TimeControl& t = s.time;
  const int mode = m.control.workFileMode;

  // The work-file mode against the quantity the reader reads.
  const auto quantity = [](int m) {
    return m == 2 ? std::string("velocities (m/s)") : std::string("accelerations (m/s2)");
  };
  if (mode == 0) {  // not the deck of the chain: nothing more to compare
    records::warn(transient + ": work-file mode 0 writes no accwork0, so the accwork0 that " + program +
                  " reads for " + reader + " is another run's; " + program + " reads " + quantity(w.mode) +
                  " (work-file mode " + std::to_string(w.mode) + ")");
    return;
  }
  if ((mode == 2) != (w.mode == 2)) {
    records::warn(transient + ": work-file mode " + std::to_string(mode) + " writes " + quantity(mode) +
                  " to accwork0, but " + std::string(w.program) + " reads " + quantity(w.mode) + " for " + reader +
                  " (work-file mode " + std::to_string(w.mode) + ")");
  }

  // The time step: the reader's spectrum lines and bands stand on it.
  if (w.stepMs != t.pitchMs)
    records::warn(reader + ": dt " + shown(w.stepMs) + " ms disagrees with the time pitch " + shown(t.pitchMs) +
                  " ms of " + transient + ", which writes accwork0: every frequency " + program +
                  " gives lies at " + shown(t.pitchMs / w.stepMs) + " times the true one");

  // The records: one a step.
  if (w.samples > t.steps)
    records::warn(reader + ": N " + std::to_string(w.samples) + " samples is more than the " + std::to_string(t.steps) +
                  " steps of " + transient + ", which writes accwork0 one record a step");

  // The grid against the output region.
  const plategrid::PlateGrid& g = *w.grid;
  const Rectangle& r = m.region;
  if (g.nx != r.rx || g.ny != r.ry) {
    const bool swapped = g.nx == r.ry && g.ny == r.rx;
    records::warn(reader + ": NX " + std::to_string(g.nx) + ", NY " + std::to_string(g.ny) +
                  " disagree with the output region of " + transient + ", " + std::to_string(r.rx) + " x " +
                  std::to_string(r.ry) + " elements " + regionSource(m) + (swapped ? ": NX and NY are swapped" : ""));
    return;
  }
  const platecore::PlateGrid& lower = m.grid;
  const int column = (r.first - 1) / (lower.ny + 1) + 1;  // the region's first element column and row
  const int row = (r.first - 1) % (lower.ny + 1) + 1;
  if (r.first < 1 || column + r.rx - 1 > lower.nx || row + r.ry - 1 > lower.ny) return;  // the reader refuses such a region
  compareSides(
      w, "widths", "column", g.nx, [&](int k) { return g.dx[static_cast<std::size_t>(g.element(k, 1) - 1)]; },
      [&](int k) { return at(lower.dx, lower.element(column + k - 1, row)); });
  compareSides(
      w, "heights", "row", g.ny, [&](int k) { return g.dy[static_cast<std::size_t>(g.element(1, k) - 1)]; },
      [&](int k) { return at(lower.dy, lower.element(column, row + k - 1)); });
}

}  // namespace

void warnOfChainDisagreement(const WorkFileReader& reader) {
  std::error_code ignored;
  if (!std::filesystem::exists(std::filesystem::path(kTransientDeckName), ignored)) return;
  Study study;
  std::string fault;
  if (!readTransientDeck(study, fault)) {
    records::warn(std::string(kTransientDeckName) + " beside " + std::string(reader.deck) +
                  " does not read, so the two decks are not compared: " + fault);
    return;
  }
  compare(reader, study);
}

}  // namespace platetrans::inline FLOOR_REAL_SPACE
