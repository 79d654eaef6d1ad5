#include "panelpwl.hpp"

#include <vector>

#include "accwork.hpp"
#include "bands.hpp"
#include "console.hpp"
#include "deck.hpp"
#include "program.hpp"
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

ElementSpectra elementSpectra(const RadiationInput& input) {
  const RunDeck& run = input.run;
  if (run.unitSpectrum()) return unitSpectra(run.grid, run.sampleCount, run.lineCount());
  return spectraFromHistories(run.grid, *input.velocities, run.lineCount(), run.plateX, run.plateY);
}

}  // namespace

void readRadiationInput(records::InputFile& deck, records::InputFile& work, RadiationInput& input,
                        const std::function<void(InputBlock)>& afterBlock) {
  auto heard = [&afterBlock](InputBlock block) {
    if (afterBlock) afterBlock(block);
  };
  input.run = readDeck(deck);
  const RunDeck& run = input.run;
  work.setMissingHint(records::workFileHint(2, run.sampleCount));
  heard(InputBlock::deck);
  if (!run.unitSpectrum()) {
    input.velocities = records::readWorkHistories(work, "rad-d.txt", "panelpwl", run.sampleCount, run.grid.nodeCount());
    heard(InputBlock::workFile);
  }
}

void run() {
  records::InputFile deck(2, "rad-d.txt");
  records::OutputFile report(3, "rad-r.txt", frame::OnFailure::keepWritten);
  records::InputFile work(records::kWorkFileUnitReader, records::kWorkFileName,
                          records::WhenMissing::stopAtFirstRead);
  records::OutputFile table(5, "radfil.txt");

  RadiationInput read;
  readRadiationInput(deck, work, read);
  const RunDeck& run = read.run;
  const Timing t = timing(run);
  const std::vector<float> frequency = lineFrequencies(run.lineCount(), t.lineSpacing);
  const ElementSpectra spectra = elementSpectra(read);
  records::Progress progress("panelpwl", "line", run.lineCount());
  const LinePowers powers =
      radiatedPowers(run.grid, spectra, t.lineSpacing, 0, PairMethod::automatic, progress.hook());
  progress.finish();
  const BandSums sums = bandSums(frequency, powers.total, std::span(spectra.q).first(frequency.size()),
                                 powers.reference);
  writeReport(report, run, t, sums);
  writeEfficiencyTable(table, run, frequency, powers);
  records::closeOutputs({&table, &report});
  frame::consoleLine("SOUND ANALYSIS HAS FINISHED ! ");
}

}  // namespace panelpwl
