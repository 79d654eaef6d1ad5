// The plate core as a whole: a simply supported rectangular plate assembled from the grid,
// the element routines and the band routines, against the classical plate solutions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platecore.hpp"

using namespace band;
using namespace platecore;

namespace {

constexpr float kE = 2.0e9f, kNu = 0.3f, kT = 0.1f, kRho = 250.0f;

struct Plate {
  PlateGrid grid;
  std::vector<int> free;  // free degrees in increasing order
  BandMatrix k, m;
};

// A plate of a by b on nx by ny elements, one homogeneous layer.  Simple supports hold w on
// every edge; the reference face is held in-plane along each edge in the direction of the
// edge (u on the edges parallel to X, v on those parallel to Y), which leaves the section
// free to turn about the edge, as a simply supported plate does.
Plate simplySupported(float a, float b, int nx, int ny) {
  Plate p;
  p.grid = uniformGrid(nx, ny, a, b);
  const int nb = 5 * ny + 15, ndof = 5 * p.grid.nodes();
  p.k = BandMatrix(ndof, nb);
  p.m = BandMatrix(ndof, nb);
  const float dx = p.grid.dx[0], dy = p.grid.dy[0];
  const Matrix20 ke = plateStiffness(homogeneousSection(kT, kE, kNu, kRho), dx, dy);
  const Matrix20 me = plateMass(bendingScaling(dx, dy), kRho, kT, dx, dy);
  for (int e = 1; e <= p.grid.elements(); ++e) {
    const int nodes[4] = {p.grid.corner(e, 1), p.grid.corner(e, 2), p.grid.corner(e, 3), p.grid.corner(e, 4)};
    addElementBlock(p.k, nodes, ke);
    addElementBlock(p.m, nodes, me);
  }
  for (int i = 1; i <= nx + 1; ++i) {
    for (int j = 1; j <= ny + 1; ++j) {
      const bool edgeX = j == 1 || j == ny + 1;  // on an edge parallel to X
      const bool edgeY = i == 1 || i == nx + 1;
      const int inPlane = (edgeX ? 10 : 0) + (edgeY ? 1 : 0);
      const std::array<int, 5> flags = restraintFlags(inPlane, edgeX || edgeY ? 100 : 0);
      const int n = (i - 1) * (ny + 1) + j;
      for (int c = 0; c < 5; ++c)
        if (flags[c] == 0) p.free.push_back(5 * n - 4 + c);
    }
  }
  std::sort(p.free.begin(), p.free.end());
  return p;
}

double rigidity() { return static_cast<double>(kE) * kT * kT * kT / (12.0 * (1.0 - static_cast<double>(kNu) * kNu)); }

// Deflection under a central point load P, by the double sine series.
double navierCentre(double a, double b, double load) {
  double s = 0.0;
  for (int m = 1; m < 4000; m += 2)
    for (int n = 1; n < 4000; n += 2) {
      const double q = (m / a) * (m / a) + (n / b) * (n / b);
      s += 1.0 / (q * q);
    }
  return 4.0 * load / (std::pow(M_PI, 4) * rigidity() * a * b) * s;
}

double centreDeflection(float a, float b, int nx, int ny, double load) {
  Plate p = simplySupported(a, b, nx, ny);
  const int centre = (nx / 2) * (ny + 1) + ny / 2 + 1;
  std::vector<float> f(p.free.size(), 0.0f);
  int row = -1;
  for (std::size_t k = 0; k < p.free.size(); ++k)
    if (p.free[k] == 5 * centre - 2) row = static_cast<int>(k);
  EXPECT_GE(row, 0);
  f[static_cast<std::size_t>(row)] = static_cast<float>(load);
  condense(p.k, p.free);
  EXPECT_EQ(bandFactor(p.k), 0);
  std::vector<float> x(f.size());
  bandSolve(p.k, x, f);
  return x[static_cast<std::size_t>(row)];
}

}  // namespace

TEST(PlatePhysics, PointLoadDeflectionOfASimplySupportedPlate) {
  const float a = 2.0f, b = 1.0f;
  const double load = 1000.0;
  const double exact = navierCentre(a, b, load);
  const double coarse = centreDeflection(a, b, 8, 4, load);
  const double fine = centreDeflection(a, b, 16, 8, load);
  // A wrong sign of the face coupling changes the bending stiffness fourfold; a wrong
  // element shape function shows as a deflection that does not settle with the mesh.
  EXPECT_NEAR(fine / exact, 1.0, 0.02) << "coarse " << coarse / exact;
  EXPECT_LT(std::fabs(fine / exact - 1.0), std::fabs(coarse / exact - 1.0));
}

TEST(PlatePhysics, AssembledMassCarriesThePlate) {
  Plate p = simplySupported(1.5f, 1.0f, 6, 4);
  // Full mass matrix entries between w degrees, both triangles: the rigid w-translation sees
  // ρ·t·a·b; each of u and v translation sees the same.
  auto total = [&](int component) {
    double s = 0.0;
    for (int i = 1; i <= p.m.n(); ++i) {
      for (int mm = 1; mm <= p.m.nb() && i + mm - 1 <= p.m.n(); ++mm) {
        const int j = i + mm - 1;
        if ((i - 1) % 5 != component || (j - 1) % 5 != component) continue;
        s += (i == j ? 1.0 : 2.0) * p.m.at(i, mm);
      }
    }
    return s;
  };
  const double expected = static_cast<double>(kRho) * kT * 1.5 * 1.0;
  EXPECT_NEAR(total(2), expected, 1e-5 * expected);
  EXPECT_NEAR(total(0), expected, 1e-5 * expected);
  EXPECT_NEAR(total(1), expected, 1e-5 * expected);
}
