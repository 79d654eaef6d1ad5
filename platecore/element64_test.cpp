// The element matrices of the 64-bit build: every entry the exact value of its integral or
// formula from the 64-bit inputs, rounded once to a double.  The exact values come from an
// independent quadrature and the formulas evaluated in 113-bit arithmetic (__float128), whose
// own error lies some 60 bits below a double's last place.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include "element_reference.hpp"
#include "platecore.hpp"

using namespace platecore;

static_assert(std::is_same_v<real, double>, "this test is built over the 64-bit plate core");

namespace {

using Wide = __float128;
namespace reference = elementreference;

// Whether got is the double nearest to exact: no neighbour of got lies closer.  An exact value
// within a hair (the reference's own error) of the midpoint between two doubles passes either.
bool nearest(double got, Wide exact) {
  const Wide g = got;
  const Wide miss = reference::magnitude(g - exact);
  const Wide slack = reference::magnitude(exact) * Wide(1e-27);
  const Wide below = std::nextafter(got, -HUGE_VAL), above = std::nextafter(got, HUGE_VAL);
  return miss <= reference::magnitude(below - exact) + slack && miss <= reference::magnitude(above - exact) + slack;
}

// Every entry of a 20 by 20 matrix against its exact value: the nearest double, or, where the
// exact value vanishes (to the reference's error against the matrix's scale), within that
// error of zero.  Returns the count of entries checked as nonzero.
int expectNearestEntries(const Matrix20& m, const std::vector<Wide>& exact, const std::string& what) {
  int nonzero = 0;
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 20; ++j) {
      const double got = m[static_cast<std::size_t>(i) * 20 + j];
      const Wide e = exact[static_cast<std::size_t>(i) * 20 + j];
      const Wide scale = reference::squareRoot(reference::magnitude(exact[static_cast<std::size_t>(i) * 21] *
                                                         exact[static_cast<std::size_t>(j) * 21]));
      if (reference::magnitude(e) <= scale * Wide(1e-25)) {
        EXPECT_LE(std::fabs(got), static_cast<double>(scale) * 1e-25) << what << " (" << i << ", " << j << ")";
        continue;
      }
      ++nonzero;
      EXPECT_TRUE(nearest(got, e)) << what << " (" << i << ", " << j << ") = " << got << ", exact "
                                   << static_cast<long double>(e);
    }
  return nonzero;
}

struct StiffnessCase {
  double dx, dy;
  std::vector<reference::Layer<double>> layers;  // t, E, ν, f1 … f4
};

}  // namespace

TEST(PlateStiffness64, EveryEntryIsTheExactIntegralRoundedOnce) {
  const StiffnessCase cases[] = {
      {0.3, 0.2, {{0.15, 2.1e9, 0.2, 1, 1, 1, 1}}},
      {5.0 / 60, 3.5 / 40, {{0.15, 2.1e9, 0.2, 1, 1, 1, 1}}},  // the 60 by 40 grid of a 5.0 by 3.5 m slab
      {0.25, 0.4, {{0.1, 2.1e9, 0.2, 0.7, 1.3, 1.1, 0.6}}},
      {0.5, 0.25,
       {{0.06, 2.1e9, 0.2, 1, 1, 1, 1}, {0.04, 3.0e8, 0.35, 0.9, 1.2, 0.8, 1.5}, {0.02, 1.0e9, 0.25, 1.1, 0.9, 1.0, 0.7}}},
  };
  for (const StiffnessCase& c : cases) {
    Section section;
    section.layers = static_cast<int>(c.layers.size());
    std::vector<reference::Layer<Wide>> wide;
    for (std::size_t i = 0; i < c.layers.size(); ++i) {
      const reference::Layer<double>& l = c.layers[i];
      section.layer[i] = Layer{l.t, l.f1, l.f2, l.f3, l.f4, l.e, l.nu, 0.0};
      wide.push_back({l.t, l.e, l.nu, l.f1, l.f2, l.f3, l.f4});
    }
    const std::string what = std::to_string(c.dx) + " by " + std::to_string(c.dy) + ", " +
                             std::to_string(c.layers.size()) + " layers";
    const int nonzero =
        expectNearestEntries(plateStiffness(section, c.dx, c.dy), reference::stiffness<Wide>(c.dx, c.dy, wide), what);
    EXPECT_GT(nonzero, 100) << what;
  }
}

TEST(PlateMass64, EveryEntryIsTheExactIntegralRoundedOnce) {
  struct Case { double dx, dy, rho, t; };
  const Case cases[] = {{0.3, 0.2, 2.4 / 9.80665, 0.15}, {5.0 / 60, 3.5 / 40, 244.7, 0.15}, {2.0, 3.0, 1.0, 0.1}};
  for (const Case& c : cases) {
    const std::string what = "mass " + std::to_string(c.dx) + " by " + std::to_string(c.dy);
    const int nonzero = expectNearestEntries(plateMass(bendingScaling(c.dx, c.dy), c.rho, c.t, c.dx, c.dy),
                                             reference::mass<Wide>(c.dx, c.dy, c.rho, c.t), what);
    EXPECT_GT(nonzero, 100) << what;
  }
}

TEST(BeamMatrices64, EveryEntryIsItsFormulaRoundedOnce) {
  // A beam of 0.3 by 0.25 m of concrete along X, its segment one element of the 60 by 40 grid.
  const double e = 2.1e9, b = 0.3, h = 0.25, centre = 0.2, length = 5.0 / 60, gj = 1.3e7;
  BeamSection s;
  addBeamPart(s, e, b, h, centre, BendingGrouping::modulusFirst);
  const Matrix10 k = beamStiffness(s.ea, s.es, s.ei, gj, length, 1, false);
  const Wide l = length;
  struct Entry { int i, j; Wide exact; };
  const Entry entries[] = {
      {0, 0, Wide(s.ea) / l},         {0, 5, -Wide(s.ea) / l},          {2, 2, 12 * Wide(s.ei) / (l * l * l)},
      {2, 4, 6 * Wide(s.ei) / (l * l)}, {4, 4, 4 * Wide(s.ei) / l},       {4, 9, 2 * Wide(s.ei) / l},
      {3, 3, Wide(gj) / l},           {0, 4, -Wide(s.es) / l},          {4, 5, Wide(s.es) / l},
  };
  for (const Entry& t : entries) {
    EXPECT_TRUE(nearest(k[static_cast<std::size_t>(t.i) * 10 + t.j], t.exact)) << "stiffness (" << t.i << ", " << t.j << ")";
  }
  const double rho = 2.4 / 9.80665;
  const Matrix10 m = beamMass(rho, s.area, length);
  EXPECT_TRUE(nearest(m[2 * 10 + 2], Wide(rho) * Wide(s.area) * l / 2));
  EXPECT_EQ(m[7 * 10 + 7], m[2 * 10 + 2]);
}
