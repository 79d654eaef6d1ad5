#include "panelpwl.hpp"

#include <vector>

#include "accwork.hpp"
#include "bands.hpp"
#include "console.hpp"
#include "deck.hpp"
#include "radiation.hpp"
#include "records.hpp"
#include "report.hpp"
#include "spectra.hpp"

namespace panelpwl {

namespace {

std::vector<float> lineFrequencies(int lines, float df) {
  std::vector<float> f;
  for (int j = 1; j <= lines; ++j) f.push_back(lineFrequency(j, df));
  return f;
}

ElementSpectra elementSpectra(const RunDeck& run, records::InputFile& work) {
  if (run.unitSpectrum()) return unitSpectra(run.grid, run.sampleCount, run.lineCount());
  const VelocityHistories histories = records::readWorkHistories(work, "rad-d.txt", "panelpwl", run.sampleCount, run.grid.nodes());
  return spectraFromHistories(run.grid, histories, run.lineCount(), run.plateX, run.plateY);
}

}  // namespace

void run() {
  records::InputFile deck(2, "rad-d.txt");
  records::OutputFile report(3, "rad-r.txt", records::OnFailure::keepWritten);
  records::InputFile work(records::kWorkFileUnitReader, records::kWorkFileName,
                          records::WhenMissing::stopAtFirstRead);
  records::OutputFile table(5, "radfil.txt");

  const RunDeck run = readDeck(deck);
  work.setMissingHint(records::workFileHint(2, run.sampleCount));
  const Timing t = timing(run);
  const std::vector<float> frequency = lineFrequencies(run.lineCount(), t.lineSpacing);
  const ElementSpectra spectra = elementSpectra(run, work);
  records::Progress progress("panelpwl", "line", run.lineCount());
  const LinePowers powers =
      radiatedPowers(run.grid, spectra, t.lineSpacing, 0, PairMethod::automatic, progress.hook());
  progress.finish();
  const BandSums sums = bandSums(frequency, powers.total, std::span(spectra.q).first(frequency.size()),
                                 powers.reference);
  writeReport(report, run, t, sums);
  writeEfficiencyTable(table, run, frequency, powers);
  records::closeOutputs({&table, &report});
  records::consoleLine("SOUND ANALYSIS HAS FINISHED ! ");
}

}  // namespace panelpwl
