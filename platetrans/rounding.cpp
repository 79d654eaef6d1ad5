#include "rounding.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <vector>

#include "deckcheck.hpp"

namespace platetrans::inline FLOOR_REAL_SPACE {

namespace {

constexpr double kRoundOff = static_cast<double>(std::numeric_limits<real>::epsilon()) / 2.0;

// y += A·u when y is given, and z += scale·|A|·|u|, in 64 bits, over the full rows of a
// symmetric matrix of order n: from its lists of nonzero entries, or over its band.
template <class Term>
void forEachTerm(int n, const band::BandMatrix::Nonzeros& nz, Term term) {
  constexpr int group = band::BandMatrix::kNonzeroGroup;
  for (int i = 0; i < n; ++i) {
    const std::size_t first = nz.start[static_cast<std::size_t>(i / group)] + static_cast<std::size_t>(i % group);
    const int length = nz.length[static_cast<std::size_t>(i)];
    for (int p = 0; p < length; ++p) {
      const std::size_t at = first + static_cast<std::size_t>(p) * group;
      term(i, nz.column[at], nz.value[at]);
    }
  }
}

template <class Term>
void forEachTerm(const band::BandMatrix& a, Term term) {
  if (const band::BandMatrix::Nonzeros* nz = a.nonzeros()) return forEachTerm(a.n(), *nz, term);
  const int n = a.n();
  for (int i = 1; i <= n; ++i) {
    for (int mm = 1; mm <= a.nb() && i + mm - 1 <= n; ++mm) {
      const real value = a.at(i, mm);
      // No _r literal here: clang 14 leaves a consteval literal in a function template for the
      // run to call, and the program then does not link.
      if (value == static_cast<real>(0)) continue;
      const int j = i + mm - 1;
      term(i - 1, j - 1, value);
      if (j != i) term(j - 1, i - 1, value);
    }
  }
}

// The terms of y += A·u (when y is given) and z += scale·|A|·|u|, in 64 bits.
auto productTerms(std::span<const real> u, std::vector<double>* y, std::vector<double>& z, double scale) {
  return [u, y, &z, scale](int row, int column, real value) {
    const double entry = static_cast<double>(value);
    const double x = static_cast<double>(u[static_cast<std::size_t>(column)]);
    if (y != nullptr) (*y)[static_cast<std::size_t>(row)] += entry * x;
    z[static_cast<std::size_t>(row)] += scale * (std::fabs(entry) * std::fabs(x));
  };
}

double norm(const std::vector<double>& v) {
  double sum = 0.0;
  for (const double e : v) sum += e * e;
  return std::sqrt(sum);
}

// A measure as a per cent with two figures ("8.4 %", "24 %").
std::string percent(double measure) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2g %%", 100.0 * measure);
  return text;
}

}  // namespace

RoundingMeasure::RoundingMeasure(band::BandMatrix& stiffness) : n_(stiffness.n()) {
  stiffness.indexNonzeros();
  if (const band::BandMatrix::Nonzeros* nz = stiffness.nonzeros()) {
    nonzeros_ = *nz;
  } else {
    k_ = stiffness;
  }
}

void RoundingMeasure::sample(int step, const band::BandMatrix& m, const band::BandMatrix& d, const WilsonConstants& c,
                             std::span<const real> u) {
  const std::size_t n = static_cast<std::size_t>(n_);
  std::vector<double> force(n, 0.0), bound(n, 0.0);
  if (nonzeros_.start.empty()) {
    forEachTerm(k_, productTerms(u, &force, bound, 1.0));
  } else {
    forEachTerm(n_, nonzeros_, productTerms(u, &force, bound, 1.0));
  }
  forEachTerm(d, productTerms(u, nullptr, bound, static_cast<double>(c.a1)));
  forEachTerm(m, productTerms(u, nullptr, bound, static_cast<double>(c.a0)));
  const double restoring = norm(force);
  if (!(restoring > 0.0)) return;
  const double measure = kRoundOff * norm(bound) / restoring;
  if (!std::isfinite(measure)) return;
  if (!largest_ || measure > largest_->measure) largest_ = Largest{measure, step};
}

void warnOfLostResponse(const RoundingMeasure& measure) {
  const auto& largest = measure.largest();
  if (!largest || !(largest->measure > kLostResponseLimit)) return;
  records::warn("respn-d.txt: the " + std::to_string(kRealBits) + "-bit arithmetic may have lost up to " +
                percent(largest->measure) +
                " of the response: on a grid this fine the rounding of the effective stiffness reaches that part of "
                "the plate's restoring force (largest at step " +
                std::to_string(largest->step) + "); run again with --precision 64");
}

double estimatedRoundingMeasure(const TwoSlabModel& model, const WilsonConstants& c) {
  const platecore::PlateGrid& g = model.grid;
  if (g.elements() < 1) return 0.0;
  // The smallest element's (dx·dy)², and the slab's lengths from its node coordinates.
  double smallest = std::numeric_limits<double>::infinity();
  for (int e = 1; e <= g.elements(); ++e) {
    const double area = static_cast<double>(at(g.dx, e)) * static_cast<double>(at(g.dy, e));
    smallest = std::min(smallest, area * area);
  }
  const double a = static_cast<double>(at(g.x, g.nodes()) - at(g.x, 1));
  const double b = static_cast<double>(at(g.y, g.nodes()) - at(g.y, 1));
  if (!(smallest > 0.0) || !(a > 0.0) || !(b > 0.0)) return 0.0;
  // The restoring force of the half sine over both lengths, q² = (π²·(1/a² + 1/b²))², against
  // the sums |K|·|u| of the rows of its elements, which the grid factor gives: 360 from runs of
  // simply supported slabs of 5.0 by 3.5 m and 6.0 by 4.0 m, 100 to 300 mm, 20 by 14 to 60 by 40
  // elements (from 353 to 362 of them).  The damping adds a₁·β·|K|.
  constexpr double kGridFactor = 360.0;
  constexpr double pi2 = 9.869604401089358;
  const double q = pi2 * (1.0 / (a * a) + 1.0 / (b * b));
  const double damping = 1.0 + static_cast<double>(c.a1) * static_cast<double>(model.damping.betaLower);
  return kRoundOff * kGridFactor * damping / (smallest * q * q);
}

void warnOfFineGrid(const TwoSlabModel& model, const WilsonConstants& c) {
  const double estimate = estimatedRoundingMeasure(model, c);
  if (!(estimate > kLostResponseLimit)) return;
  records::warn("respn-d.txt: on a grid this fine (" + std::to_string(model.grid.nx) + " by " +
                std::to_string(model.grid.ny) + " elements) a " + std::to_string(kRealBits) +
                "-bit run may lose about " + percent(estimate) +
                " of the response to rounding (estimated for a slab held along its edges; the run measures it and "
                "warns itself); use --precision 64");
}

std::string fineGridNote(const TwoSlabModel& model, const WilsonConstants& c) {
  if (!(estimatedRoundingMeasure(model, c) > kLostResponseLimit)) return "";
  return "; on a grid this fine the " + std::to_string(kRealBits) +
         "-bit rounding of the matrix may be the cause: run again with --precision 64";
}

}  // namespace platetrans::inline FLOOR_REAL_SPACE
