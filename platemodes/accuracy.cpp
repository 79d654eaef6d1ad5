#include "accuracy.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "deckcheck.hpp"
#include "residuals.hpp"

namespace platemodes::inline FLOOR_REAL_SPACE {

namespace {

// The unit round-off of one operation in the run's arithmetic.
constexpr double kUnitRoundOff = static_cast<double>(std::numeric_limits<real>::epsilon()) / 2.0;

// The words that name the way out of the 32-bit arithmetic.
constexpr const char* kRunIn64Bits = "run with --precision 64 (or FLOOR_PRECISION=64)";

// Changes of a mode's eigenvalue over the last steps looked at when telling round-off from
// slow convergence: the changes of the last kChangeWindow steps.
constexpr std::size_t kChangeWindow = 4;

// |λ_k − λ_(k−1)| / |λ_k| of mode i for the steps k of the history, in step order.
std::vector<real> relativeChanges(const EigenSolution& s, std::size_t i) {
  std::vector<real> changes;
  for (std::size_t k = 1; k < s.history.size(); ++k) {
    const real now = s.history[k][i];
    changes.push_back(std::fabs(now - s.history[k - 1][i]) / std::fabs(now));
  }
  return changes;
}

// A converging eigenvalue changes less at every step; round-off makes the change flicker at
// its level instead.  Still falling: each of the last changes (up to kChangeWindow) smaller
// than the one before it.
bool stillFalling(const std::vector<real>& changes) {
  const std::size_t first = changes.size() > kChangeWindow ? changes.size() - kChangeWindow : 0;
  for (std::size_t k = first + 1; k < changes.size(); ++k) {
    if (!(changes[k] < changes[k - 1])) return false;
  }
  return true;
}

std::string modeNamed(const EigenSolution& s, std::size_t i) {
  return "mode " + std::to_string(i + 1) + " (" + records::shownInLayout(s.frequency[i]) + " Hz)";
}

// What the residual of a mode tells of its frequency.  A mode that the iteration has driven
// as far as the arithmetic allows has a residual at the level of the round-off of its
// stiffness product (the unit round-off times the cancellation; on the slabs measured, 0.9 to
// 1.6 times it), while a mode whose vector is still converging has one far above it (5 to 10⁵
// times).  Against the 64-bit runs of the same decks, the frequency of a mode held at the
// round-off level was off by 0.01 to 0.22 of its residual, by 0.04 to 0.15 of it in most
// (slabs of 100 to 300 mm, 14 to 42 elements across the shorter span, the first eight modes):
// a tenth of the residual is taken as its error.  For a mode still converging only the
// round-off level counts: the error of a converging eigenvalue falls with the square of its
// vector's.
constexpr double kRoundOffResidualRatio = 3.0;
constexpr double kFrequencyErrorPerResidual = 0.1;

struct ModeError {
  bool roundOffLimited = false;
  double frequency = 0.0;  // the relative error the arithmetic may have left in the frequency
};

ModeError modeError(const ModeAccuracy& accuracy, std::size_t i) {
  const double residual = accuracy.residual[i];
  const double roundOff = kUnitRoundOff * accuracy.cancellation[i];
  ModeError e;
  e.roundOffLimited = residual <= kRoundOffResidualRatio * roundOff;
  e.frequency = kFrequencyErrorPerResidual * (e.roundOffLimited ? residual : roundOff);
  return e;
}

// The advice for a mode that the round-off of the run's arithmetic keeps from settling.
std::string roundOffAdvice() {
  if (kRealBits == 32) return kRunIn64Bits;
  return "loosen the tolerance tol: it asks for more than the arithmetic holds on this grid";
}

// A mode whose eigenvalue still moved in the last step by more than the tolerance: round-off
// when its change stopped falling over the last steps and its residual lies at the round-off
// level, else slow convergence.
void warnUnconverged(const records::OutputFile& report, const SlabModel& model, const EigenSolution& s,
                     std::size_t i, const std::vector<real>& changes, bool roundOffLimited) {
  const std::string head = report.fileName() + ": " + modeNamed(s, i) +
                           " is not converged: its eigenvalue changed by " + records::shownInLayout(changes.back()) +
                           " of its value in the last step, more than the tolerance " + records::shownInLayout(model.tol);
  if (roundOffLimited && !stillFalling(changes)) {
    records::warn(head + "; the change stopped falling over the last steps: round-off of the " +
                  std::to_string(kRealBits) + "-bit arithmetic, not slow convergence, and more vectors will "
                  "not settle it; " + roundOffAdvice());
  } else {
    const std::string why = stillFalling(changes) ? "the change is still falling"
                                                  : "its residual lies far above the round-off of the arithmetic";
    records::warn(head + "; " + why + ": slow convergence; ask for more iteration vectors q (about twice the "
                  "modes needed, or modes + 8)");
  }
}

// A mode that converged, but whose residual shows that the arithmetic has lost its frequency.
void warnLostMode(const records::OutputFile& report, const EigenSolution& s, std::size_t i, double residual,
                  double frequencyError) {
  records::warn(report.fileName() + ": " + modeNamed(s, i) + " converged, but its residual |K phi - lambda M phi| / "
                "|K phi|, formed in 64 bits, is " + records::shownInLayout(residual) +
                ": the round-off of the " + std::to_string(kRealBits) +
                "-bit arithmetic may have moved its frequency by about " +
                records::shownInLayout(100.0 * frequencyError, "(F6.2)") + " %; " + roundOffAdvice());
}

}  // namespace

real elementsAcrossShorterSpan(const SlabModel& model) {
  const platecore::PlateGrid& g = model.grid;
  const std::size_t last = static_cast<std::size_t>(g.nodes() - 1);
  const real span = std::min(g.x[last], g.y[last]);
  real side = std::numeric_limits<real>::infinity();
  for (const real dx : g.dx) side = std::min(side, dx);
  for (const real dy : g.dy) side = std::min(side, dy);
  return span / side;
}

bool finerThan32BitsHold(const SlabModel& model) {
  return kRealBits == 32 && elementsAcrossShorterSpan(model) > static_cast<real>(kFinenessWhere32BitsHold);
}

namespace {

std::string finenessText(const SlabModel& model) {
  return records::shownInLayout(elementsAcrossShorterSpan(model), "(F6.1)") +
         " of its smallest elements span the shorter side of the plate, more than the " +
         std::to_string(kFinenessWhere32BitsHold) + " up to which 32-bit frequencies stay within 0.5 %";
}

}  // namespace

void warnFineGrid(const records::InputFile& deck, const SlabModel& model) {
  if (!finerThan32BitsHold(model)) return;
  records::warn(deck.fileName() + ": the grid is finer than 32-bit arithmetic holds: " + finenessText(model) +
                " (docs/validation/README.md, where 32 bits hold); " + kRunIn64Bits);
}

std::string fineGridAdvice(const SlabModel& model) {
  if (!finerThan32BitsHold(model)) return std::string();
  return "; the grid is finer than 32-bit arithmetic holds (" + finenessText(model) + "): " + kRunIn64Bits;
}

namespace {

// The lists of nonzero entries of a, where it has them, for the check of the modes.
NonzeroLists<real> listsOf(const band::BandMatrix& a) {
  const band::BandMatrix::Nonzeros* z = a.nonzeros();
  if (z == nullptr) return {};
  return {band::BandMatrix::kNonzeroGroup, z->start, z->length, {z->column.data(), z->column.size()},
          {z->value.data(), z->value.size()}};
}

}  // namespace

void warnModeAccuracy(const records::OutputFile& report, const SlabModel& model, const band::BandMatrix& k,
                      const band::BandMatrix& m, const EigenSolution& s) {
  const std::size_t q = s.lambda.size();
  const std::size_t bandSize = static_cast<std::size_t>(k.n()) * static_cast<std::size_t>(k.nb());
  const ModeAccuracy accuracy =
      modeAccuracy(BandEntries<real>{k.n(), k.nb(), {k.data(), bandSize}, listsOf(k)},
                   BandEntries<real>{m.n(), m.nb(), {m.data(), bandSize}, listsOf(m)},
                   ModeBlock<real>{static_cast<int>(q), s.modes.v, s.lambda});
  for (std::size_t i = 0; i < q; ++i) {
    const ModeError error = modeError(accuracy, i);
    const std::vector<real> changes = relativeChanges(s, i);
    if (!changes.empty() && changes.back() > model.tol) {
      warnUnconverged(report, model, s, i, changes, error.roundOffLimited);
    } else if (s.lambda[i] > 0.0_r && error.frequency > kFrequencyErrorLimit) {
      warnLostMode(report, s, i, accuracy.residual[i], error.frequency);
    }
  }
}

}  // namespace platemodes::inline FLOOR_REAL_SPACE
