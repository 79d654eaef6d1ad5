/*
 * Turns the state of an eigenvalue run into report records, using Fortran-style formats whose
 * leading character is the carriage control. While the iteration runs, ReportObserver appends its
 * records step by step; the free functions append theirs when called, so the order of calls is the
 * order of the report. For the results, writeResults expands each mode from the free degrees to a
 * vector with five entries per node. The mode's table and its map both read that one vector, so
 * they rely on the same 5-per-node layout.
 */
#include "report.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "constants.hpp"

namespace platemodes::inline FLOOR_REAL_SPACE {

// Steps count from 0: the record prints the step as it comes, while the hook gets step + 1, so
// step 0 is reported to it as one step made. The hook may be empty and is tested before the call.
void ReportObserver::stepSolved(int step, const ProjectedSolution& s) {
  if (!s.rotationsConverged) report_.write("('0',T10,'*** NON CONVERGENSE ***')");
  report_.write("('0',T10,I3,'COUNT',TR1,I3,TR1,'IN SUBSPACE')", step, s.rotations);
  report_.write("('0',T10,10(E10.3,TR1))", s.lambda);
  if (stepDone_) stepDone_(step + 1);
}

void ReportObserver::massBreakdown(int step, int vector) {
  report_.write("('0',T10,'*** MATRIX(M) OF SUBSPACE NOT POSITIVE DEFINITE: STEP',I3,"
                "', VECTOR',I4,' ***',/,'0',T10,'*** CHANGE THE NUMBER OF ITERATION VECTORS ***')",
                step, vector);
}

// The slash ends the record holding '1' alone, so the message stands on a line of its own that
// begins with '0'.
void ReportObserver::stepsExhausted() { report_.write("('1',/,'0','MATRIX(M),(K) DO NOT CONVERGE')"); }

namespace {

void writeFrequencyBlock(records::OutputFile& report, int block, std::span<const real> frequencies) {
  std::array<int, 10> numbers{};
  // Blocks count from 1: block 2 is headed 11 to 20. All ten headings are printed even when fewer
  // frequencies follow.
  for (int k = 0; k < 10; ++k) numbers[static_cast<std::size_t>(k)] = 10 * (block - 1) + k + 1;
  report.write("('0',T19,102('-'))");
  report.write("('0',T22,10(I2,'-TH',TR5))", numbers);
  report.write("('0',T19,102('-'))");
  report.write("('0',T21,10(F8.2,TR2))", frequencies);
  report.write("('0',T19,102('-'))");
  report.write("('0',T44,'FIG-      EIGEN-VALUE (HZ)',/,/,/,/)");
}

// The mode over all 5·NN degrees: a restrained degree is 0.
std::vector<real> expandMode(const SlabModel& model, std::span<const int> freeDegrees,
                              const band::VectorBlock& modes, int mode) {
  std::vector<real> full(static_cast<std::size_t>(model.degrees()), 0.0_r);
  const real* column = modes.column(mode);
  for (std::size_t k = 0; k < freeDegrees.size(); ++k) {
    // Degree numbers count from 1 and stand in the order of the column's entries: a free degree 8
    // goes to full[7], the transverse displacement of node 2.
    full[static_cast<std::size_t>(freeDegrees[k] - 1)] = column[k];
  }
  return full;
}

void writeModeTable(records::OutputFile& report, const SlabModel& model, int mode, real frequency,
                    const std::vector<real>& full) {
  report.write("('1',/,'0',T10,I2,T13,'JI NO KOYUCHI',T30,F13.1,TR1,'(HZ)',/,/,/)", mode, frequency);
  for (int n = 1; n <= model.nodes(); ++n) {
    const std::size_t d = static_cast<std::size_t>(5 * n - 5);  // u of node n
    // The node's degrees 3 to 5 are printed before 1 and 2, so w, at d + 2, leads the line.
    const std::array<real, 5> values = {full[d + 2], full[d + 3], full[d + 4], full[d], full[d + 1]};
    report.write("('0',T12,I5,T20,5(TR2,E14.4))", n, values);
  }
}

void writeModeMap(records::OutputFile& report, const SlabModel& model, int mode, real frequency,
                  const std::vector<real>& full) {
  report.write("('1',/,'0',T10,I2,T13,'JI',T16,F13.1,TR1,'(HZ)')", mode, frequency);
  real largest = 0.0_r;
  for (int n = 1; n <= model.nodes(); ++n) {
    // Scaling by the largest magnitude keeps each sign and bounds the values to -1.00 … 1.00,
    // which just fits F5.2.
    largest = std::max(largest, std::fabs(full[static_cast<std::size_t>(5 * n - 3)]));
  }
  const int rowNodes = model.grid.ny + 1;
  std::vector<real> row(static_cast<std::size_t>(model.grid.nx + 1), 0.0_r);
  for (int r = 1; r <= rowNodes; ++r) {
    for (int c = 1; c <= model.grid.nx + 1; ++c) {
      // Nodes are numbered along Y first, and the map's top line takes the last node of each
      // column. With ny = 2, row 1 shows nodes 3, 6, 9 and row 3 shows 1, 4, 7.
      const int node = c * rowNodes - r + 1;
      const real w = full[static_cast<std::size_t>(5 * node - 3)];
      row[static_cast<std::size_t>(c - 1)] = largest > 0.0_r ? w / largest : 0.0_r;
    }
    report.write("('0',T5,30(TR1,F5.2),/)", row);
  }
}

}  // namespace

void writeHeading(records::OutputFile& report) {
  report.write("('1',/,'0',T5,'EIGENVALUE ANALYSIS OF PLATE')");
}

void writeInputList(records::OutputFile& report, const SlabModel& model) {
  report.write("('1',/,'3')");
  report.write("('3',T10,'*** TITLE OR MEMO ***')");
  report.write("('0',T15,12A5)", model.title);
  report.write("('3',T10,'*** INPUT DATA LIST ***')");
  report.write("('0',T14,'/  MATERIAL  /')");
  report.write("('0',T20,'YOUNG''S MODULUS  ------- ',E10.3,' (KG/M**2)',T75,"
               "'POISSON RATIO  --------- ',F6.2)",
               model.modulus, model.poisson);
  // Multiplying by gravity turns the model's mass density into weight per cubic metre; a thickness
  // of 150 mm prints as 0.150.
  report.write("('0',T20,'DENSITY  --------------- ',F8.1,' (KG/M**3)',T75,"
               "'THICKNESS(PLATE)  ------ ',F6.3,' (M)')",
               model.density * physics::kGravity<real>, model.thicknessMm / 1000.0_r);
  report.write("('0',T20,'X-LENGTH  -------------- ',F7.3,' (M)',T75,"
               "'Y-LENGTH  -------------- ',F7.3,' (M)')",
               model.xLength, model.yLength);
  report.write("('0',T20,'X-DIVISION  ------------ ',I4,T75,'Y-DIVISION  ------------ ',I4,/,/,/)",
               model.grid.nx, model.grid.ny);
}

void writeResults(records::OutputFile& report, const SlabModel& model,
                  std::span<const int> freeDegrees, const EigenSolution& solution) {
  const std::span<const real> f(solution.frequency);
  const int q = static_cast<int>(f.size());
  report.write("('1',/,'3',T10,'***  EIGEN-VALUE OF ANALYSIS MODEL  ***',/,/,/,/)");
  if (model.freqListFlag != 0) report.write("('0',T21,10(F8.2,TR2))", f);
  writeFrequencyBlock(report, 1, f.first(static_cast<std::size_t>(std::min(q, 10))));
  // Below 11 the second block would have headings but no values, and under 10 the subspan would
  // start beyond the end.
  if (q >= 11) writeFrequencyBlock(report, 2, f.subspan(10));
  for (int i = 1; i <= q; ++i) {
    const std::vector<real> full = expandMode(model, freeDegrees, solution.modes, i);
    const real fi = f[static_cast<std::size_t>(i - 1)];
    writeModeTable(report, model, i, fi, full);
    writeModeMap(report, model, i, fi, full);
  }
}

}  // namespace platemodes::inline FLOOR_REAL_SPACE
