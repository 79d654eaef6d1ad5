/*
 * Runs one analysis from the deck to the closed result files: it reads the study, assembles the
 * matrices, integrates step by step with the Wilson method and prints the tables. While the deck
 * is being read, a callback opens the step files and writes the input list as soon as the blocks
 * they depend on are in. The integration overwrites the stiffness with its factor, so a set of
 * matrices serves one integration only. Each step is checked for divergence before its records are
 * written, and errors leave as RunError.
 */
#include "run.hpp"
#include "real.hpp"

#include <array>
#include <cmath>
#include <string>

#include "accwork.hpp"
#include "console.hpp"
#include "deckcheck.hpp"
#include "integration.hpp"
#include "report.hpp"
#include "rounding.hpp"

namespace platetrans::inline FLOOR_REAL_SPACE {

namespace {

// Indexed by component - 1, in the order of the five degrees of freedom of a node.
const char* const kComponentNames[5] = {"u", "v", "w", "theta1", "theta2"};

// Names the node and slab of a solved equation whose pivot failed.
[[noreturn]] void failedFactor(const TwoSlabModel& model, const WilsonConstants& c, int equation) {
  // Degrees are numbered five to a node, both from 1. Degree 13 gives node (13 + 4) / 5 = 3 and
  // component 13 - 10 = 3, which is w.
  const int degree = at(model.equations.solved, equation);
  const int node = (degree + 4) / 5;
  const int component = degree - 5 * (node - 1);
  int lowerNode = 0;
  bool upper = false;
  // Searches the numbering backwards, from the equation's node to the lower node that carries it.
  // A node of the upper slab is reported by the number of the lower node at the same index, with
  // the slab named in the message.
  for (int n = 1; n <= model.lowerNodes(); ++n) {
    if (at(model.numbering.lower, n) == node) lowerNode = n;
    if (at(model.numbering.upper, n) == node) {
      lowerNode = n;
      upper = true;
    }
  }
  throw records::RunError(
      "effective stiffness not positive definite: pivot of equation " + std::to_string(equation) + " (" +
      kComponentNames[component - 1] + " of node " + std::to_string(lowerNode) +
      (upper ? " of the upper slab" : " of the lower slab") +
      ") is not above zero; the plate may not be held against rigid motion, or theta, the time pitch or the "
      "masses leave the matrix singular" +
      fineGridNote(model, c));
}

// No floor moves by a kilometre, nor does a linear model of one under any load a floor
// carries: a step whose largest displacement lies beyond it, or whose response is no longer
// a number, shows an integration that diverges, and every later step would only grow.  Checked
// once a step on the maxima the statistics form anyway, so a valid run costs no time and its
// outputs stay as they were.
constexpr real kDivergedDisplacement = 1000.0_r;  // m

// Returns silently for a valid step and throws otherwise. Finiteness is settled first because it
// also picks the message: the displacement and its node are quoted only when they are real
// numbers.
void requireBoundedResponse(const TimeControl& time, int step, const StepMaxima& m) {
  const bool finite = m.numbers && std::isfinite(m.displacement) && std::isfinite(m.velocity) &&
                      std::isfinite(m.acceleration);
  if (finite && m.displacement <= kDivergedDisplacement) return;
  // The time comes from the step number, not from a running sum: step 250 at a pitch of 0.5 ms is
  // shown as 125.000 ms.
  const std::string when = "at step " + std::to_string(step) + " (time " +
                           records::shownInLayout(static_cast<real>(step) * time.pitchMs, "(F12.3)") + " ms)";
  const std::string what = finite ? "the largest displacement, " + records::shownInLayout(m.displacement) +
                                        " m at node " + std::to_string(m.displacementNode) +
                                        ", lies beyond the 1 km no floor reaches"
                                  : "the response is no longer a finite number";
  // Theta decides the likely cause. Below the limit the method itself can diverge at a large time
  // pitch; at or above it, suspicion falls on the loads or the supports.
  const std::string cause =
      time.theta < kUnconditionallyStableTheta
          ? "the integration diverges: theta " + records::shown(time.theta) + " (line " + std::to_string(time.line) +
                ") is below " + records::shown(kUnconditionallyStableTheta) +
                ", where the Wilson method is no longer unconditionally stable; use theta 1.4, or a far smaller "
                "time pitch"
          : "the forces may be far too large (they are read in kgf), or the plate not held against rigid motion";
  throw records::RunError("respn-d.txt: " + when + " " + what + "; " + cause);
}

// Writes one record per step, with acceleration, velocity and displacement for each point in that
// order. Two points give six values in the layout (6E12.4).
void writeWaveRecord(records::OutputFile& wave, const TimeControl& time, const ResponseMaps& maps,
                     const std::vector<real>& dis, const std::vector<real>& vel, const std::vector<real>& acc) {
  static const char* const layouts[5] = {"(3E12.4)", "(6E12.4)", "(9E12.4)", "(12E12.4)", "(15E12.4)"};
  // Starting from zeros lets a point without a reported equation (k of 0) be skipped below and
  // still fill its three columns, so later points keep their place.
  std::array<real, 15> values{};
  // P of 0 or below writes three zeros; P above 5 the first point alone.
  const int points = time.pointCount < 1 ? 1 : static_cast<int>(time.points.size());
  // With no points asked for, the body does not run, yet the count of 1 still makes the write put
  // out three zeros.
  for (int p = 1; p <= points && time.pointCount >= 1; ++p) {
    const int k = at(maps.point, p);
    const std::size_t base = static_cast<std::size_t>(3 * (p - 1));
    if (k == 0) continue;
    values[base] = at(acc, k);
    values[base + 1] = at(vel, k);
    values[base + 2] = at(dis, k);
  }
  // The number of points picks the layout, so it must lie between 1 and 5.
  wave.write(layouts[points - 1], std::span<const real>(values.data(), static_cast<std::size_t>(3 * points)));
}

}  // namespace

// Integrates over all steps and returns the gathered statistics. The matrices are changed in
// place: afterwards g.k holds the factor, not the stiffness. Either file may be null, and its
// records are then left out.
ResponseStatistics integrateResponse(const Study& study, GlobalMatrices& g, records::OutputFile* wave,
                                     records::OutputFile* work) {
  const TwoSlabModel& model = study.model;
  const TimeControl& time = study.time;
  const EquationLists& eq = model.equations;
  const int neq = static_cast<int>(eq.solved.size());
  const int neq1 = static_cast<int>(eq.reported.size());

  const WilsonConstants c = wilsonConstants(time.theta, time.pitch);
  // The 64-bit arithmetic keeps the answer on every grid the capacities allow: only a 32-bit
  // run measures what its rounding may have cost.
  std::optional<RoundingMeasure> rounding;
  // Must come before the next call, which replaces K in g.k: the measure needs the plain stiffness
  // to form the restoring force.
  if (kRealBits == 32) rounding.emplace(g.k);
  formEffectiveStiffness(g.k, g.d, g.m, c);
  // Zero means success; any other value is the number of the equation whose pivot failed, which is
  // traced back to a node for the message.
  const int failed = band::bandFactor(g.k);
  if (failed != 0) failedFactor(model, c, failed);
  g.m.indexNonzeros();  // the products of each step leave out the zero entries of the band
  g.d.indexNonzeros();

  WilsonState state(neq);
  // Three sizes are in play: full covers every degree of freedom, force the solved equations, and
  // dis, vel and acc the reported ones.
  std::vector<real> full(static_cast<std::size_t>(model.numbering.degrees()), 0.0_r);
  std::vector<real> force(static_cast<std::size_t>(neq), 0.0_r);
  std::vector<real> dis(static_cast<std::size_t>(neq1), 0.0_r);
  std::vector<real> vel(dis), acc(dis);
  std::vector<real> region(model.maps.region.size(), 0.0_r);
  // Mode 2 puts velocities in the work file; any other mode that opens it gives accelerations.
  const bool velocities = model.control.workFileMode == 2;
  ResponseStatistics stats(model.maps.node);

  records::Progress progress("platetrans", "step", time.steps);
  for (int n = 1; n <= time.steps; ++n) {
    // Theta goes along with the pitch because the Wilson method sets up equilibrium at theta
    // pitches after the start of the step, beyond its end.
    formForceVector(study.forces, n, time.pitch, time.theta, full);
    // Picks the loads of the solved equations out of the full vector; those on other degrees do
    // not enter the solution.
    for (int k = 1; k <= neq; ++k) at(force, k) = at(full, at(eq.solved, k));
    wilsonStep(g.k, g.m, g.d, c, force, state);
    if (rounding && RoundingMeasure::sampled(n, time.steps)) rounding->sample(n, g.m, g.d, c, state.u1);
    // Spreads the solution over the reported equations. Each takes the value of the solved
    // equation its slave entry names, and an entry of 0 means there is none, so its response is
    // zero.
    for (int k = 1; k <= neq1; ++k) {
      const int s = at(eq.slave, k);
      at(acc, k) = s != 0 ? at(state.a1, s) : 0.0_r;
      at(vel, k) = s != 0 ? at(state.v1, s) : 0.0_r;
      at(dis, k) = s != 0 ? at(state.u1, s) : 0.0_r;
    }
    // Comes before both writes, so a diverged step throws without leaving a record in either file.
    requireBoundedResponse(time, n, stats.gatherMaxima(n, dis, vel, acc));
    if (wave != nullptr) writeWaveRecord(*wave, time, model.maps, dis, vel, acc);
    if (work != nullptr) {
      // The map is read from index 0, but the equation numbers in it count from 1, with 0 for a
      // place that has no response and gets zero.
      for (std::size_t i = 0; i < region.size(); ++i) {
        const int k = model.maps.region[i];
        region[i] = k == 0 ? 0.0_r : (velocities ? at(vel, k) : at(acc, k));
      }
      records::writeWorkRecord(*work, region);
    }
    // Everything above reads u1, v1 and a1 of this step, so the state may move on only after the
    // outputs and the rounding sample.
    advanceState(state);
    // Mean squares start at firstStep, which is itself included, while the maxima above take in
    // every step.
    if (n >= time.firstStep) stats.addSquares(dis, vel, acc);
    progress.update(n);
  }
  if (rounding) warnOfLostResponse(*rounding);
  return stats;
}

// Opens just the files the control block asks for; a value of 0 leaves that file unopened. It
// therefore needs the control block to have been read.
void StepFiles::open(const Control& control, records::Destination destination) {
  if (control.waveFile != 0) wave.emplace(4, "wave0.txt", frame::OnFailure::keepPrevious, destination);
  if (control.workFileMode != 0)
    work.emplace(records::kWorkFileUnitWriter, records::kWorkFileName, frame::OnFailure::keepPrevious, destination);
}

void runPlatetrans() {
  records::InputFile deck(2, "respn-d.txt");
  records::OutputFile report(3, "respn-r.txt", frame::OnFailure::keepWritten);
  writeHeading(report);

  Study study;
  TwoSlabModel& model = study.model;
  DeckReader reader(deck, report, study);
  StepFiles files;
  // The callback acts between blocks. The reader holds the same report, so writing the input list
  // here, and not after the whole read, places it ahead of what later blocks add.
  readStudy(reader, [&](DeckBlock block) {
    if (block == DeckBlock::control) {
      files.open(model.control, records::Destination::keptFile);
    } else if (block == DeckBlock::timeControl) {
      writeInputDataList(report, study.title, model, study.time.pitchMs, study.time.steps);
    }
  });

  // Needs the complete study, so it stands after the read. A beam segment that could not be placed
  // ends the run before any step is computed.
  GlobalMatrices matrices = assembleGlobalMatrices(model);
  if (matrices.unplaced) {
    const UnplacedSegment& s = *matrices.unplaced;
    throw records::RunError("respn-d.txt: beam " + std::to_string(s.beam) + ", segment " + std::to_string(s.segment) +
                            ": its two nodes are not corners of one element" +
                            (s.upperSlab ? " of the covered area" : ""));
  }
  const ResponseStatistics stats =
      integrateResponse(study, matrices, files.waveFile(), files.workFile());
  // The first step goes in again so that the averages are taken over the same steps whose squares
  // were summed.
  writeResultTables(report,
                    resultTables(stats, study.time.pitch, study.time.steps, study.time.firstStep,
                                 model.maps.regionLowerNodes, model.nodalArea),
                    model.grid.nx, model.grid.ny);

  // The outputs are closed together, after the last table is written; a run that throws earlier
  // does not get here.
  records::closeOutputs({files.waveFile(), files.workFile(), &report});
}

}  // namespace platetrans::inline FLOOR_REAL_SPACE
