/*
 * Carries one study from the input deck to the two result files. The deck is read first, because
 * it fixes the grid, the sample count and whether velocity histories are needed; element spectra
 * follow from those histories or from a unit spectrum. The spectra give powers line by line, which
 * are then summed into bands. Lines and bands are numbered from 1 but stored from index 0, and
 * both results are tested for finite values before anything is written. The reading step stands
 * apart from the run, so that another caller can follow its progress block by block.
 */
#include "panelpwl.hpp"

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "accwork.hpp"
#include "bands.hpp"
#include "console.hpp"
#include "deck.hpp"
#include "deckcheck.hpp"
#include "platetrans/chain.hpp"
#include "program.hpp"
#include "radiation.hpp"
#include "records.hpp"
#include "report.hpp"
#include "spectra.hpp"

namespace panelpwl::inline FLOOR_REAL_SPACE {

namespace {

// Line j, counted from 1, lands at index j − 1, the same indexing the power vectors use.
std::vector<real> lineFrequencies(int lines, real df) {
  std::vector<real> f;
  for (int j = 1; j <= lines; ++j) f.push_back(lineFrequency(j, df));
  return f;
}

// The unit-spectrum test must come first: readRadiationInput leaves velocities empty in that case,
// and dereferencing an empty optional is undefined.
ElementSpectra elementSpectra(const RadiationInput& input) {
  const RunDeck& run = input.run;
  if (run.unitSpectrum()) return unitSpectra(run.grid, run.sampleCount, run.lineCount());
  return spectraFromHistories(run.grid, *input.velocities, run.lineCount(), run.plateX, run.plateY);
}

// A line power or efficiency, a band sum or a band level comes out infinite or not a number
// only when a sum behind it overflowed the reals; the reports would print asterisks, or 0.00
// for a sum that is no number, so the run stops before either is written, naming the first
// such value: the lines in order, then the bands.
void requireFiniteResults(const RunDeck& run, std::span<const real> frequency, const LinePowers& powers,
                          const BandSums& sums) {
  const std::string realSums = std::to_string(kRealBits) + "-bit sums";
  // With a unit spectrum no accwork0 was read, so only the size of the plate can be blamed;
  // otherwise the message points at the velocities.
  const std::string cause = run.unitSpectrum()
                                ? "the plate of rad-d.txt is too large for " + realSums
                                : "the velocities in accwork0 are too large for " + realSums +
                                      "; check that platetrans wrote it for this deck (work-file mode 2, velocities in m/s)";
  // Holds pointers into the caller's vectors, so the table below copies no results.
  struct LineValue {
    const char* name;
    const std::vector<real>* values;
  };
  // The order decides which fault is named within a line: powers stand before the efficiencies, so
  // an overflowed self power is reported rather than the self efficiency of the same line.
  const std::array<LineValue, 7> lineValues = {{{"reference power", &powers.reference},
                                                {"self power", &powers.self},
                                                {"mutual power", &powers.mutual},
                                                {"total power", &powers.total},
                                                {"total efficiency", &powers.sigmaTotal},
                                                {"self efficiency", &powers.sigmaSelf},
                                                {"mutual efficiency", &powers.sigmaMutual}}};
  for (std::size_t j = 0; j < frequency.size(); ++j)
    for (const LineValue& v : lineValues)
      if (!std::isfinite((*v.values)[j]))
        records::rejectNonFinite("radfil.txt: the " + std::string(v.name) + " of line " + std::to_string(j + 1) +
                                     " (" + records::shownInLayout(frequency[j], "(F10.2)") + " Hz)",
                                 (*v.values)[j], cause);
  // bandLevels takes the band number from 1, while the sums and centres are indexed from 0: band
  // 17 reads index 16.
  for (int band = 1; band <= kBandCount; ++band) {
    const auto b = static_cast<std::size_t>(band - 1);
    const BandLevels levels = bandLevels(sums, band);
    // The three sums stand before the four levels, so an overflowed sum is named itself and not
    // through a level of its band.
    const std::array<std::pair<const char*, real>, 7> bandValues = {{{"band sum PTB", sums.total[b]},
                                                                      {"band sum QB", sums.meanSquare[b]},
                                                                      {"band sum PVB", sums.reference[b]},
                                                                      {"Rad(dB)", levels.radiation},
                                                                      {"Vel(dB)", levels.velocity},
                                                                      {"Acc(dB)", levels.acceleration},
                                                                      {"PWL(dB)", levels.power}}};
    for (const auto& [name, value] : bandValues)
      if (!std::isfinite(value))
        records::rejectNonFinite("rad-r.txt: the " + std::string(name) + " of the " +
                                     records::shown(kBandCentres[b]) + " Hz band",
                                 value, cause);
  }
}

}  // namespace

void readRadiationInput(records::InputFile& deck, records::InputFile& work, RadiationInput& input,
                        const std::function<void(InputBlock)>& afterBlock) {
  // Calling an empty std::function throws std::bad_function_call, and run() passes no listener,
  // hence the test.
  auto heard = [&afterBlock](InputBlock block) {
    if (afterBlock) afterBlock(block);
  };
  input.run = readDeck(deck);
  const RunDeck& run = input.run;
  // Set before the first read of the work file, since the hint needs the sample count from the
  // deck.
  work.setMissingHint(records::workFileHint(2, run.sampleCount));
  heard(InputBlock::deck);
  if (!run.unitSpectrum()) {
    // Comes before the histories are read, so the warning has been raised even if that read then
    // stops the run.
    platetrans::warnOfChainDisagreement({"rad-d.txt", "panelpwl", 2, run.stepMilliseconds, run.sampleCount, &run.grid});
    input.velocities = records::readWorkHistories<real>(work, "rad-d.txt", "panelpwl", run.sampleCount, run.grid.nodes());
    heard(InputBlock::workFile);
  }
}

// The order of steps matters: both outputs are opened before the deck is read, and written only
// after every line and band has passed the finite test.
void run() {
  records::InputFile deck(2, "rad-d.txt");
  records::OutputFile report(3, "rad-r.txt", frame::OnFailure::keepWritten);
  // A missing accwork0 counts only at the first read, so a unit-spectrum deck, which never reads
  // it, can run without the file.
  records::InputFile work(records::kWorkFileUnitReader, records::kWorkFileName,
                          records::WhenMissing::stopAtFirstRead);
  records::OutputFile table(5, "radfil.txt");

  // Must outlive run, which refers into it.
  RadiationInput read;
  readRadiationInput(deck, work, read);
  const RunDeck& run = read.run;
  const Timing t = timing(run);
  const std::vector<real> frequency = lineFrequencies(run.lineCount(), t.lineSpacing);
  const ElementSpectra spectra = elementSpectra(read);
  records::Progress progress("panelpwl", "line", run.lineCount());
  const LinePowers powers =
      radiatedPowers(run.grid, spectra, t.lineSpacing, 0, PairMethod::automatic, progress.hook());
  progress.finish();
  // Cuts q to the number of lines, to match the frequencies and powers; q must therefore hold at
  // least that many values.
  const BandSums sums = bandSums(frequency, powers.total, std::span(spectra.q).first(frequency.size()),
                                 powers.reference);
  requireFiniteResults(run, frequency, powers, sums);
  writeReport(report, run, t, sums);
  writeEfficiencyTable(table, run, frequency, powers);
  // Both files are closed before the finishing message, so a fault thrown while closing leaves
  // that message unprinted.
  records::closeOutputs({&table, &report});
  frame::consoleLine("SOUND ANALYSIS HAS FINISHED ! ");
}

}  // namespace panelpwl::inline FLOOR_REAL_SPACE
