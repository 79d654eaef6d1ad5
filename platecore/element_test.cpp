/*
 * Tests the plate and beam element matrices entry by entry: against exact fractions, against
 * properties the matrices must have (layers adding up, factors acting separately, no force under
 * rigid motion) and against a separate double-precision quadrature. The index helpers turn a
 * corner and a component into a zero-based position, and the accessor reads the row-major array
 * there, so the case tables name degrees instead of bare numbers. Tolerances follow what rounding
 * can cause: a few units in the last place, a small fraction of the diagonal entries, or strict
 * equality.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "element_reference.hpp"
#include "platecore.hpp"

using namespace platecore;

namespace {

// Element vector positions (0-based): corner i (1..4), component u, v, w, θ1, θ2.
constexpr int u(int i) { return 5 * (i - 1); }
constexpr int v(int i) { return 5 * (i - 1) + 1; }
constexpr int w(int i) { return 5 * (i - 1) + 2; }
constexpr int t1(int i) { return 5 * (i - 1) + 3; }
constexpr int t2(int i) { return 5 * (i - 1) + 4; }

// One layer with factors 1; the density is 0 because only the stiffness is formed here.
Matrix20 isotropic(float dx, float dy, float t, float e, float nu) {
  return plateStiffness(homogeneousSection(t, e, nu, 0.0f), dx, dy);
}

// A section of the given layers (thickness, factors f1..f4, modulus, Poisson's ratio).
Section layered(std::initializer_list<Layer> layers) {
  // Callers pass at most three layers, the size of Section::layer; entries beyond the count keep
  // their zero defaults.
  Section s;
  s.layers = static_cast<int>(layers.size());
  std::copy(layers.begin(), layers.end(), s.layer.begin());
  return s;
}

// Row-major with zero-based i and j, so (7, 2) reads element 7 * 20 + 2 = 142.
float at(const Matrix20& m, int i, int j) { return m[static_cast<std::size_t>(i) * 20 + j]; }

// Starts from 0, so a matrix of zeros gives 0. expectExact takes this as its scale where the exact
// value is zero and a relative tolerance would have no meaning.
float largest(const Matrix20& m) {
  float s = 0.0f;
  for (float x : m) s = std::max(s, std::fabs(x));
  return s;
}

// Exact value within two units in the last place of its 32-bit rounding (one for the
// rounding of the entry, one for the thickness 0.1 that a 32-bit real holds only to 1.5e-8);
// a zero within 1e-7 of the largest entry.
void expectExact(const Matrix20& m, int i, int j, double expected, const char* what) {
  const float got = at(m, i, j);
  if (expected == 0.0) {
    EXPECT_LE(std::fabs(got), 1e-7 * largest(m)) << what << " (" << i << ", " << j << ")";
  } else {
    // The gap from the rounded magnitude to the next larger 32-bit real. For 1/20, which lies
    // between 2^-5 and 2^-4, the gap is 2^-28, so the entry may be off by about 7.5e-9.
    const double ulp = std::nextafter(static_cast<float>(std::fabs(expected)), 1e30f) - std::fabs(static_cast<float>(expected));
    EXPECT_LE(std::fabs(got - expected), 2 * ulp) << what << " (" << i << ", " << j << ") = " << got << " not " << expected;
  }
  // Symmetry is required bit for bit, so a case listed for one triangle also settles its mirror
  // entry.
  EXPECT_EQ(got, at(m, j, i)) << what << " symmetry (" << i << ", " << j << ")";
}

// Zero-based positions and the exact entry; value is a double so that a fraction such as 11/15000
// is not already rounded to 32 bits before the comparison.
struct EntryCase { int i, j; double value; };

}  // namespace

TEST(PlateStiffness, KnownEntriesOfTheUnitSquare) {
  // With ν = 0 and unit sides the entries can be worked by hand. u(1), u(1) is E·t·(1/3 + 1/2·1/3)
  // = 0.1·0.5 = 1/20, stretching plus shear; between corners 1 and 2 the same two parts are 1/6
  // and -1/6 and cancel to zero.
  const Matrix20 k = isotropic(1.0f, 1.0f, 0.1f, 1.0f, 0.0f);
  const EntryCase cases[] = {
      {u(1), u(1), 1.0 / 20},       {u(1), v(1), 1.0 / 80},        {u(1), u(2), 0.0},
      {w(1), w(1), 9.0 / 2500},     {w(1), t1(1), -11.0 / 15000},  {w(1), t2(1), 11.0 / 15000},
      {t1(1), t1(1), 1.0 / 1875},   {t2(1), t2(1), 1.0 / 1875},    {t1(1), t2(1), 0.0},
      {u(1), t2(1), -1.0 / 480},    {v(1), t1(1), 1.0 / 480},      {w(1), w(2), -1.0 / 625},
      {w(1), w(3), -1.0 / 625},     {w(1), w(4), -1.0 / 2500},
  };
  for (const EntryCase& c : cases) expectExact(k, c.i, c.j, c.value, "unit square");
}

TEST(PlateStiffness, KnownEntriesOfARectangle) {
  // Unequal sides and a nonzero ν expose swapped dx and dy or a missing Poisson term, which the
  // unit square hides. u(1), u(1) is E·t/(1 - ν²)·(dy/(3·dx) + (1 - ν)/2·dx/(3·dy)) = 106.667·(0.5
  // + 0.08333) = 560/9.
  const Matrix20 k = isotropic(2.0f, 3.0f, 0.1f, 1000.0f, 0.25f);
  const EntryCase cases[] = {
      {u(1), u(1), 560.0 / 9},      {w(1), w(1), 4816.0 / 6075},  {w(1), t2(1), 392.0 / 675},
      {u(1), t2(1), -26.0 / 9},     {t1(1), t1(1), 856.0 / 2025},
  };
  for (const EntryCase& c : cases) expectExact(k, c.i, c.j, c.value, "2 by 3");
}

TEST(PlateStiffness, EntriesAreRoundedOnceFromTheExactIntegral) {
  // Thickness 0.125 is held exactly, so the exact entries are those of the 2 by 3 element
  // scaled by (1.25)^1 (stretching), (1.25)^2 (coupling) and (1.25)^3 (bending), and each
  // computed entry must be the nearest 32-bit real to its exact value.
  const Matrix20 k = isotropic(2.0f, 3.0f, 0.125f, 1000.0f, 0.25f);
  const double s = 1.25;
  const EntryCase cases[] = {
      {u(1), u(1), 560.0 / 9 * s},            {w(1), w(1), 4816.0 / 6075 * s * s * s},
      {w(1), t2(1), 392.0 / 675 * s * s * s}, {u(1), t2(1), -26.0 / 9 * s * s},
      {t1(1), t1(1), 856.0 / 2025 * s * s * s},
  };
  for (const EntryCase& c : cases) {
    const float got = at(k, c.i, c.j);
    // The cast rounds the double to the nearest 32-bit real, so equality leaves no room for a
    // second rounding inside plateStiffness.
    const float nearest = static_cast<float>(c.value);
    EXPECT_EQ(got, nearest) << c.i << " " << c.j << ": " << got << " for " << c.value;
  }
}

TEST(PlateStiffness, LayersOfOneMaterialActAsOneLayer) {
  // 0.05 + 0.06 + 0.04 = 0.15, but the 32-bit thicknesses need not add up to exactly 0.15f, so the
  // two matrices are compared within a tolerance and not for equality.
  const Matrix20 one = isotropic(0.3f, 0.25f, 0.15f, 2.1e9f, 0.2f);
  const Matrix20 three = plateStiffness(layered({{0.05f, 1, 1, 1, 1, 2.1e9f, 0.2f},
                                                 {0.06f, 1, 1, 1, 1, 2.1e9f, 0.2f},
                                                 {0.04f, 1, 1, 1, 1, 2.1e9f, 0.2f}}),
                                        0.3f, 0.25f);
  // Each element of a column of the matrix, against the column's largest entry.
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 20; ++j) {
      // The geometric mean of the two diagonal entries bounds the size of entry (i, j) in a
      // positive semidefinite matrix, and it carries that entry's units, so forces and moments are
      // each judged on their own scale.
      const double scale = std::sqrt(std::fabs(at(one, i, i)) * std::fabs(at(one, j, j)));
      EXPECT_NEAR(at(three, i, j), at(one, i, j), 1e-6 * scale) << i << " " << j;
    }
}

TEST(PlateStiffness, FactorsActOnTheirOwnRows) {
  auto layer = [](float f1, float f2, float f3, float f4) {
    return plateStiffness(layered({{0.12f, f1, f2, f3, f4, 2.0e9f, 0.2f}}), 0.4f, 0.3f);
  };
  // True for u and v at each corner: position 5 (u of corner 2) qualifies, position 7 (w of corner
  // 2) does not.
  auto inPlane = [](int i) { return i % 5 < 2; };
  const Matrix20 base = layer(1, 1, 1, 1);
  const Matrix20 bending = layer(1, 0.5f, 1, 2.0f);
  const Matrix20 stretching = layer(0.7f, 1, 1.3f, 1);
  // With f1 = f3 = 0 the in-plane block and its coupling to bending must vanish exactly, while the
  // bending block, governed by f2 and f4, stays bit for bit that of the base.
  const Matrix20 noStretch = layer(0, 1, 0, 1);
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 20; ++j) {
      if (inPlane(i) && inPlane(j)) {
        EXPECT_EQ(at(bending, i, j), at(base, i, j)) << i << " " << j;
        EXPECT_EQ(at(noStretch, i, j), 0.0f) << i << " " << j;
      } else if (!inPlane(i) && !inPlane(j)) {
        EXPECT_EQ(at(stretching, i, j), at(base, i, j)) << i << " " << j;
        EXPECT_EQ(at(noStretch, i, j), at(base, i, j)) << i << " " << j;
      } else {
        EXPECT_EQ(at(noStretch, i, j), 0.0f) << i << " " << j;
      }
    }
  // The equalities for the bending variant would also hold if f2 and f4 were ignored, so these
  // lines require that the factors do change the blocks they belong to, including the coupling.
  EXPECT_NE(at(bending, w(1), w(1)), at(base, w(1), w(1)));
  EXPECT_NE(at(bending, u(1), t2(1)), at(base, u(1), t2(1)));
  EXPECT_NE(at(stretching, u(1), u(1)), at(base, u(1), u(1)));
  EXPECT_NE(at(stretching, u(1), t2(1)), at(base, u(1), t2(1)));
}

TEST(PlateStiffness, RigidMotionsMeetNoResistance) {
  const float dx = 0.35f, dy = 0.2f;
  // Layer 2 stiffens its stretching equally both ways, so that an in-plane turn strains it
  // no more than layer 1.
  const Matrix20 k = plateStiffness(layered({{0.12f, 1, 1, 1, 1, 2.1e9f, 0.2f},
                                             {0.05f, 0.8f, 1.2f, 0.8f, 1.1f, 1.0e9f, 0.3f}}),
                                    dx, dy);
  // Corner order 1 to 4 is (-x, -y), (-x, +y), (+x, -y), (+x, +y) about the element's centre; the
  // motions below depend on it.
  const float cx[4] = {-dx / 2, -dx / 2, dx / 2, dx / 2}, cy[4] = {-dy / 2, dy / 2, -dy / 2, dy / 2};
  struct Motion { const char* name; std::vector<float> d; };
  std::vector<Motion> motions;
  std::vector<float> d(20, 0.0f);
  for (int i = 1; i <= 4; ++i) d[w(i)] = 1.0f;
  motions.push_back({"w translation", d});
  d.assign(20, 0.0f);
  for (int i = 1; i <= 4; ++i) d[u(i)] = 1.0f;
  motions.push_back({"u translation", d});
  d.assign(20, 0.0f);
  for (int i = 1; i <= 4; ++i) d[v(i)] = 1.0f;
  motions.push_back({"v translation", d});
  d.assign(20, 0.0f);
  // θ2 = ∂w/∂x, so w = x needs θ2 = 1 at each corner; without it the element would bend instead of
  // tilting.
  for (int i = 1; i <= 4; ++i) { d[w(i)] = cx[i - 1]; d[t2(i)] = 1.0f; }  // w = x
  motions.push_back({"tilt about y", d});
  d.assign(20, 0.0f);
  // θ1 = -∂w/∂y, hence the minus sign for w = y.
  for (int i = 1; i <= 4; ++i) { d[w(i)] = cy[i - 1]; d[t1(i)] = -1.0f; }  // w = y
  motions.push_back({"tilt about x", d});
  d.assign(20, 0.0f);
  // u = -y and v = x give a shear strain ∂u/∂y + ∂v/∂x = -1 + 1 = 0 and no stretching.
  for (int i = 1; i <= 4; ++i) { d[u(i)] = -cy[i - 1]; d[v(i)] = cx[i - 1]; }
  motions.push_back({"in-plane turn", d});
  for (const Motion& m : motions) {
    for (int i = 0; i < 20; ++i) {
      double f = 0.0, scale = 0.0;
      for (int j = 0; j < 20; ++j) {
        f += static_cast<double>(at(k, i, j)) * m.d[j];
        // Sums the magnitudes of the terms that should cancel, so the bound below measures the
        // residual against the forces involved, whatever the size of E.
        scale += std::fabs(static_cast<double>(at(k, i, j)) * m.d[j]);
      }
      EXPECT_LE(std::fabs(f), 1e-6 * scale + 1e-30) << m.name << " row " << i;
    }
  }
  // The count is raised after building a one-layer section, because layered copies as many layers
  // as it is given and the array holds three.
  Section four = layered({{0.1f, 1, 1, 1, 1, 1, 0}});
  four.layers = 4;
  EXPECT_THROW(plateStiffness(four, 1, 1), std::invalid_argument);
}

TEST(BeamStiffness, EntriesOfBothDirections) {
  // Values chosen so that each term is an exact binary fraction, which allows EXPECT_EQ: EA/L =
  // 1.5, 12EI/L³ = 3, 6EI/L² = 3, 4EI/L = 4, 2EI/L = 2, GJ/L = 0.375, ES/L = 0.25.
  const float ea = 3.0f, es = 0.5f, ei = 2.0f, gj = 0.75f, l = 2.0f;
  const Matrix10 x = beamStiffness(ea, es, ei, gj, l, 1, false);
  const Matrix10 y = beamStiffness(ea, es, ei, gj, l, 0, false);
  const Matrix10 yt = beamStiffness(ea, es, ei, gj, l, 0, true);
  const Matrix10 xt = beamStiffness(ea, es, ei, gj, l, 1, true);
  auto b = [](const Matrix10& m, int i, int j) { return m[static_cast<std::size_t>(i) * 10 + j]; };
  // End 1 at 0..4 (u, v, w, θ1, θ2), end 2 at 5..9.
  struct Case { int i, j; float alongX; int iy, jy; float alongY; };
  // Each row pairs a term of the X beam with the same term of the Y beam: u becomes v, and θ1 and
  // θ2 trade places. Terms linking a rotation to w or to stretching change sign, because θ1 =
  // -∂w/∂y while θ2 = ∂w/∂x.
  const Case cases[] = {
      {0, 0, 1.5f, 1, 1, 1.5f},    {0, 5, -1.5f, 1, 6, -1.5f},  {5, 5, 1.5f, 6, 6, 1.5f},
      {2, 2, 3.0f, 2, 2, 3.0f},    {2, 7, -3.0f, 2, 7, -3.0f},  {7, 7, 3.0f, 7, 7, 3.0f},
      {2, 4, 3.0f, 2, 3, -3.0f},   {2, 9, 3.0f, 2, 8, -3.0f},   {4, 7, -3.0f, 3, 7, 3.0f},
      {7, 9, -3.0f, 7, 8, 3.0f},   {4, 4, 4.0f, 3, 3, 4.0f},    {4, 9, 2.0f, 3, 8, 2.0f},
      {3, 3, 0.375f, 4, 4, 0.375f}, {3, 8, -0.375f, 4, 9, -0.375f},
      {0, 4, -0.25f, 1, 3, 0.25f}, {0, 9, 0.25f, 1, 8, -0.25f}, {4, 5, 0.25f, 3, 6, -0.25f},
      {5, 9, -0.25f, 6, 8, 0.25f}, {1, 1, 0.0f, 0, 0, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(b(x, c.i, c.j), c.alongX) << "X " << c.i << " " << c.j;
    EXPECT_EQ(b(x, c.j, c.i), c.alongX);
    EXPECT_EQ(b(y, c.iy, c.jy), c.alongY) << "Y " << c.iy << " " << c.jy;
    EXPECT_EQ(b(y, c.jy, c.iy), c.alongY);
  }
  // The table lists the nonzero entries; counting them shows that the remaining entries are zero.
  // Two of the ten diagonal entries, v at each end, are empty for a beam along X.
  int nonzero = 0;
  for (float e : x) nonzero += e != 0.0f;
  EXPECT_EQ(nonzero, 8 + 2 * 12);  // eight diagonal entries, twelve pairs off the diagonal
  // The transverse variant adds EA/L across the segment at both ends, nothing else.
  EXPECT_EQ(b(yt, 0, 0), 1.5f);
  EXPECT_EQ(b(yt, 5, 5), 1.5f);
  EXPECT_EQ(b(xt, 1, 1), 1.5f);
  EXPECT_EQ(b(xt, 6, 6), 1.5f);
  // The added term sits on the diagonal alone and does not tie the two ends together.
  EXPECT_EQ(b(xt, 1, 6), 0.0f);
  // Without a first moment ES, stretching and bending separate.
  const Matrix10 plain = beamStiffness(ea, 0.0f, ei, gj, l, 1, false);
  EXPECT_EQ(b(plain, 0, 4), 0.0f);
  EXPECT_EQ(b(plain, 4, 5), 0.0f);
  EXPECT_THROW(beamStiffness(ea, es, ei, gj, l, 2, false), std::invalid_argument);
}

TEST(PlateMass, UnitSquareBendingBlockIsTheTable) {
  // ρ·t = 25200 exactly with a thickness so small that coupling and rotary terms vanish.
  const float t = std::ldexp(1.0f, -20), rho = 25200.0f * std::ldexp(1.0f, 20);
  // For unit sides the scaling matrix is the identity, so the entries are the table's integers
  // directly. Rotary terms go with ρ·t³ = 25200·2^-40, far below the tolerance of 1e-3.
  const Matrix20 m = plateMass(bendingScaling(1.0f, 1.0f), rho, t, 1.0f, 1.0f);
  const EntryCase cases[] = {
      {w(1), w(1), 3454}, {w(1), t1(1), -461}, {w(1), t2(1), 461}, {t1(1), t2(1), -63},
      {w(1), w(4), 394},  {t1(2), t2(2), 63},  {w(2), t2(4), -274}, {t2(3), t2(4), 40},
  };
  for (const EntryCase& c : cases) EXPECT_NEAR(at(m, c.i, c.j), c.value, 1e-3) << c.i << " " << c.j;
  // A rigid w-translation carries the element's whole mass ρ·t·dx·dy.
  double total = 0.0;
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) total += at(m, w(i), w(j));
  EXPECT_NEAR(total, 25200.0, 1e-3);
}

TEST(PlateMass, KnownEntriesOfARectangle) {
  // The element's mass is 0.1·2·3 = 0.6. For u and v a corner takes 1/9 of it on the diagonal
  // (1/15), 1/18 with an adjacent corner (1/30) and 1/36 with the opposite one (1/60).
  const Matrix20 m = plateMass(bendingScaling(2.0f, 3.0f), 1.0f, 0.1f, 2.0f, 3.0f);
  const EntryCase cases[] = {
      {u(1), u(1), 1.0 / 15},   {u(1), u(2), 1.0 / 30},  {u(1), u(3), 1.0 / 30},
      {u(1), u(4), 1.0 / 60},   {u(1), v(1), 0.0},       {w(1), w(1), 103919.0 / 1260000},
      {u(1), w(1), 21.0 / 8000}, {u(1), t2(1), -1.0 / 1200}, {v(1), t1(1), 1.0 / 1200},
      {t1(1), t1(1), 2069.0 / 120000}, {t2(1), t2(1), 2423.0 / 315000},
      {v(2), v(4), 1.0 / 30},   {v(2), v(3), 1.0 / 60},
  };
  for (const EntryCase& c : cases) expectExact(m, c.i, c.j, c.value, "mass 2 by 3");
  // Doubling the density doubles every entry.
  const Matrix20 twice = plateMass(bendingScaling(2.0f, 3.0f), 2.0f, 0.1f, 2.0f, 3.0f);
  // Doubling a binary real changes only its exponent, so the rounded entries must double exactly.
  for (int i = 0; i < 400; ++i) EXPECT_EQ(twice[i], 2.0f * m[i]) << i;
}

TEST(BeamMass, HalfTheSegmentOnEachEnd) {
  // ρ·A·L/2 = 2·3·5/2 = 15, placed on w at each end (positions 2 and 7).
  const Matrix10 m = beamMass(2.0f, 3.0f, 5.0f);
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j) EXPECT_EQ(m[i * 10 + j], (i == j && (i == 2 || i == 7)) ? 15.0f : 0.0f) << i << " " << j;
}

TEST(PlateStiffness, AgreesWithAnIndependentQuadratureOfTheLayeredSection) {
  using QuadLayer = elementreference::Layer<double>;
  struct Case { float dx, dy; std::vector<QuadLayer> layers; };
  const Case cases[] = {
      {0.3f, 0.2f, {{0.15f, 2.1e9f, 0.2f, 1, 1, 1, 1}}},
      {0.25f, 0.4f, {{0.1f, 2.1e9f, 0.2f, 0.7f, 1.3f, 1.1f, 0.6f}}},
      {0.5f, 0.25f, {{0.06f, 2.1e9f, 0.2f, 1, 1, 1, 1}, {0.04f, 3.0e8f, 0.35f, 0.9f, 1.2f, 0.8f, 1.5f},
                     {0.02f, 1.0e9f, 0.25f, 1.1f, 0.9f, 1.0f, 0.7f}}},
  };
  for (const Case& c : cases) {
    auto f = [](double v) { return static_cast<float>(v); };
    Section section;
    section.layers = static_cast<int>(c.layers.size());
    for (std::size_t i = 0; i < c.layers.size(); ++i) {
      const QuadLayer& q = c.layers[i];
      // Layer lists the factors before modulus and Poisson's ratio, QuadLayer after them, so the
      // fields are passed by name and not copied in order.
      section.layer[i] = Layer{f(q.t), f(q.f1), f(q.f2), f(q.f3), f(q.f4), f(q.e), f(q.nu), 0.0f};
    }
    const Matrix20 k = plateStiffness(section, c.dx, c.dy);
    std::vector<QuadLayer> exactInputs = c.layers;  // the 32-bit inputs, widened
    for (QuadLayer& e : exactInputs) {
      // Keeps the reference on the very values plateStiffness receives. The present literals are
      // already 32-bit and pass unchanged; a case written with a double such as 0.15 would
      // otherwise differ by its rounding.
      e = {f(e.t), f(e.e), f(e.nu), f(e.f1), f(e.f2), f(e.f3), f(e.f4)};
    }
    const std::vector<double> ref = elementreference::stiffness<double>(c.dx, c.dy, exactInputs);
    for (int i = 0; i < 20; ++i)
      for (int j = 0; j < 20; ++j) {
        const double scale = std::sqrt(std::fabs(ref[i * 20 + i] * ref[j * 20 + j]));
        EXPECT_NEAR(at(k, i, j), ref[i * 20 + j], 1e-6 * scale) << c.dx << " layers " << c.layers.size() << " (" << i << ", " << j << ")";
      }
  }
}
