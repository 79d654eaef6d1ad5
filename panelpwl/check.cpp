// panelpwl --check: reads rad-d.txt and accwork0 through the run's read sequence
// (readRadiationInput) and lists what it understood of each block, in the deck's units and in
// SI side by side; opens neither rad-r.txt nor radfil.txt.
#include <string>

#include "accwork.hpp"
#include "deck.hpp"
#include "deckcheck.hpp"
#include "panelpwl.hpp"
#include "report.hpp"

namespace panelpwl::inline FLOOR_REAL_SPACE {

namespace {

using records::shown;
using records::sideBySide;
using records::understood;
using records::understoodHeading;

void listDeck(const RunDeck& run, const Timing& t) {
  understoodHeading("rad-d.txt, as panelpwl reads it");
  understood("title " + records::quotedTitle(run.title));
  understoodHeading("spectrum");
  understood("N " + std::to_string(run.sampleCount) + " samples, NF = N/2 + 1 = " + std::to_string(run.lineCount()) +
             " lines, dt " + sideBySide(run.stepMilliseconds, "ms", run.step, "s"));
  understood("T = N dt " + shown(t.recordLength) + " s, df = 1/T " + shown(t.lineSpacing) +
             " Hz, Nyquist frequency 1/(2 dt) " + shown(1.0_r / (2.0_r * run.step)) + " Hz");
  understood(std::string("spectrum source ") + std::to_string(run.spectrumSource) +
             (run.unitSpectrum() ? ": a unit spectrum (accwork0 is not read)" : ": velocities from accwork0"));
  const PlateGrid& g = run.grid;
  understoodHeading("plate grid");
  understood("PLX " + shown(run.plateX) + " m, PLY " + shown(run.plateY) + " m; NX " + std::to_string(g.nx) +
             ", NY " + std::to_string(g.ny) + ": " + std::to_string(g.elements()) + " elements, " +
             std::to_string(g.nodes()) + " nodes; grid type " + std::to_string(run.gridType) +
             (run.graded() ? " (graded)" : " (uniform)"));
  std::vector<std::string> columns, rows;
  for (int ix = 1; ix <= g.nx; ++ix)
    columns.push_back("width " + shown(g.dx[static_cast<std::size_t>((ix - 1) * g.ny)]) + " m");
  for (int iy = 1; iy <= g.ny; ++iy) rows.push_back("height " + shown(g.dy[static_cast<std::size_t>(iy - 1)]) + " m");
  records::understoodRuns("element columns", columns);
  records::understoodRuns("element rows", rows);
}

}  // namespace

void check() {
  records::InputFile deck(2, "rad-d.txt");
  // The outputs to nowhere: a name taken by a directory stops the check as it would stop the run.
  records::OutputFile report(3, "rad-r.txt", frame::OnFailure::keepWritten, records::Destination::nowhere);
  records::InputFile work(records::kWorkFileUnitReader, records::kWorkFileName,
                          records::WhenMissing::stopAtFirstRead);
  records::OutputFile table(5, "radfil.txt", frame::OnFailure::keepPrevious, records::Destination::nowhere);

  RadiationInput read;
  readRadiationInput(deck, work, read, [&](InputBlock block) {
    const RunDeck& run = read.run;
    switch (block) {
      case InputBlock::deck:
        listDeck(run, timing(run));
        if (!run.unitSpectrum())
          records::understoodWorkNeeds(work, run.sampleCount, static_cast<std::size_t>(run.grid.nodes()),
                                       "velocities (m/s)");
        break;
      case InputBlock::workFile: records::understoodWorkRead(run.sampleCount); break;
    }
  });
}

}  // namespace panelpwl::inline FLOOR_REAL_SPACE
