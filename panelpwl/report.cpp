/*
 * Lays out the results of a run as fixed-column text through Fortran-style format strings. The
 * report goes out from top to bottom: title, calculation condition, then four band tables, each of
 * which fetches its six bands from the band sums as it is written. The efficiency table is
 * independent of the report and takes its rows straight from the line powers, adding the
 * whole-plate efficiency on the way.
 */
#include "report.hpp"

#include <array>
#include <cstddef>

namespace panelpwl::inline FLOOR_REAL_SPACE {

// N·dt must not be 0, since it is the divisor of df. For example, 1000 samples of 0.002 s give T =
// 2 s and df = 0.5 Hz.
Timing timing(const RunDeck& run) {
  const real recordLength = static_cast<real>(run.sampleCount) * run.step;
  return {recordLength, 1.0_r / recordLength};
}

namespace {

// One band table: heading, then the four rows of levels of bands first..first+5.
void writeBandTable(records::OutputFile& report, const BandSums& sums, int table) {
  switch (table) {
    case 0:
      report.write("(' ',T18,'Results',TR2,'   25 (Hz)',' 31.5 (Hz)','   40 (Hz)','   50 (Hz)','   63 (Hz)','   80 (Hz)')");
      break;
    case 1:
      report.write("(' ',T18,'Results',TR2,'  100 (Hz)','  125 (Hz)','  160 (Hz)','  200 (Hz)','  250 (Hz)','  315 (Hz)')");
      break;
    case 2:
      report.write("(' ',T18,'Results',TR2,'  400 (Hz)','  500 (Hz)','  630 (Hz)','  800 (Hz)',' 1000 (Hz)',' 1250 (Hz)')");
      break;
    default:
      report.write("(' ',T18,'Results',TR2,' 1600 (Hz)',' 2000 (Hz)',' 2500 (Hz)',' 3150 (Hz)',' 4000 (Hz)',' 5000 (Hz)')");
      break;
  }
  // Levels arrive band by band but are printed quantity by quantity, so the six columns are
  // collected before the first row is written.
  std::array<real, 6> radiation{}, velocity{}, acceleration{}, power{};
  for (std::size_t i = 0; i < 6; ++i) {
    // Bands count from 1 through all the tables: table 2, column i = 3 is band 2·6 + 3 + 1 = 16,
    // under the heading 800 Hz. Headings and this formula must change together.
    const BandLevels levels = bandLevels(sums, table * 6 + static_cast<int>(i) + 1);
    radiation[i] = levels.radiation;
    velocity[i] = levels.velocity;
    acceleration[i] = levels.acceleration;
    power[i] = levels.power;
  }
  report.write("(' ',T18,'Rad(dB)',6(TR2,F8.2))", radiation);
  report.write("(' ',T18,'Vel(dB)',6(TR2,F8.2))", velocity);
  report.write("(' ',T18,'Acc(dB)',6(TR2,F8.2))", acceleration);
  // The two closing slashes end further records and so set the tables apart.
  report.write("(' ',T18,'PWL(dB)',6(TR2,F8.2),/,/)", power);
}

}  // namespace

void writeReport(records::OutputFile& report, const RunDeck& run, const Timing& t, const BandSums& sums) {
  // The first character of a record follows Fortran carriage control: '1' starts a page, '0' skips
  // a line, a blank moves on by one.
  report.write("('1',/,'0',T10,'*** TITLE OF CALCULATION ***')");
  report.write("(' ',T18,12A5)", run.title);
  report.write("('0',T10,'*** INPUT DATA LIST ***')");
  report.write("(' ',T13,'/ ROOM CONDITION /')");
  report.write("(' ',T13,'/ CALCULAION CONDITION /')");
  report.write("(' ',T18,'N, dt, T, df =',I5,'(',I4,')',',',F8.5,'(msec),',F8.5,'(sec),',F8.3,'(Hz)')",
               run.sampleCount, run.lineCount(), run.stepMilliseconds, t.recordLength, t.lineSpacing);
  report.write("('0',T10,'*** CALCULAION RESULTS ***')");
  for (int table = 0; table < 4; ++table) writeBandTable(report, sums, table);
}

void writeEfficiencyTable(records::OutputFile& table, const RunDeck& run, std::span<const real> frequency,
                          const LinePowers& powers) {
  // The frequency list sets the number of records; the efficiency vectors are indexed without a
  // check and must be at least as long. Index j holds spectrum line j + 1.
  for (std::size_t j = 0; j < frequency.size(); ++j) {
    const real plate = plateEfficiency(frequency[j], run.plateX, run.plateY);
    const real deviation = efficiencyDeviation(powers.sigmaTotal[j], plate);
    table.write("(F10.2,F15.5,F10.1,3F15.5)", frequency[j], plate, deviation, powers.sigmaTotal[j],
                powers.sigmaSelf[j], powers.sigmaMutual[j]);
  }
}

}  // namespace panelpwl::inline FLOOR_REAL_SPACE
