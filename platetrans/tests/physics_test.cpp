// Physics no unit test can fake: a simply supported concrete plate of 4 m by 3 m by 0.15 m
// on a mesh of 12 by 9 elements.  After a short pulse at its centre it rings at its first
// natural frequency; under a slowly applied centre load it takes the static deflection of
// the series solution of the thin plate.
#include <cmath>
#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "eigen_test_deck.hpp"
#include "decks.hpp"
#include "test_support.hpp"

namespace {

using decks::Deck;

constexpr int kNx = 12, kNy = 9;
constexpr int kCentre = (kNx / 2) * (kNy + 1) + (kNy / 2) + 1;  // grid line 7, row 5
constexpr double kA = 4.0, kB = 3.0, kT = 0.15;
constexpr double kE = 2.1e9, kNu = 0.2, kRho = 2400.0 / 9.8;  // kg/m², mass density

double rigidity() { return kE * kT * kT * kT / (12.0 * (1.0 - kNu * kNu)); }

// Row 5 of 10 is y = 1.333 m, not the centre line; a load at y = 1.5 m needs an even NY, so
// the centre node is taken on the mesh line nearest to it and the closed forms are evaluated
// at the load's own position.
constexpr double kLoadX = 2.0;
constexpr double kLoadY = 3.0 * (kNy / 2) / kNy;

std::vector<double> displacementAt(const std::string& dir, std::size_t column) {
  std::vector<double> w;
  for (const std::string& line : testsupport::readLines(dir + "/wave0.txt"))
    w.push_back(std::strtod(line.substr(column, 12).c_str(), nullptr));
  return w;
}

std::string plateDeck(float alpha, float pitchMs, int steps, const std::function<void(Deck&)>& forces) {
  Deck d;
  d.raw("SIMPLY SUPPORTED PLATE");
  std::array<int, 14> c = decks::control();
  c[6] = 1;  // wave0.txt
  d.add("(14I5)", c);
  decks::concrete(d, 150.0f);
  d.add("(2F10.1,2I5)", 4000.0f, 3000.0f, kNx, kNy);
  d.add("(5F10.3)", alpha, 0.0f, 0.0f, 0.0f, 0.0f);
  d.add("(2F10.2,2I5,6I5)", 1.4f, pitchMs, steps, 1, 1, kCentre, 0, 0, 0, 0);
  forces(d);
  decks::simplySupported(d, kNx, kNy);
  return d.text();
}

testsupport::RunResult run(const testsupport::TempDir& dir, const std::string& deck) {
  testsupport::writeFile(dir.file("respn-d.txt"), deck);
  return testsupport::runIn(dir.path(), std::string(FLOOR_BIN_DIR) + "/platetrans");
}

TEST(PlatePhysics, PulseRingsAtTheFirstNaturalFrequency) {
  testsupport::TempDir dir;
  const float pitchMs = 0.5f;
  const int steps = 4096;
  const auto r = run(dir, plateDeck(0.0f, pitchMs, steps, [](Deck& d) {
    d.add("(4I5,4I5)", 1, 0, 0, 0, 0, 0, 0, 0);
    d.add("(3F10.2,I5)", 4.0f, 100.0f, 10000.0f, 1);  // a 4 ms half sine of 100 kg, once
    d.add("(2F10.2,I5)", 0.0f, 10.0f, kCentre);
  }));
  ASSERT_EQ(r.status, 0) << r.console;
  const std::vector<double> w = displacementAt(dir.path(), 24);
  ASSERT_EQ(w.size(), static_cast<std::size_t>(steps));
  // Zero crossings of the centre displacement, interpolated, after the pulse has passed.
  const double dt = pitchMs / 1000.0;
  std::vector<double> crossings;
  for (std::size_t n = 40; n + 1 < w.size(); ++n)
    if ((w[n] < 0.0) != (w[n + 1] < 0.0)) crossings.push_back(dt * (n + 1 + w[n] / (w[n] - w[n + 1])));
  ASSERT_GT(crossings.size(), 40u);
  const double measured = 0.5 * (crossings.size() - 1) / (crossings.back() - crossings.front());
  const double pi = 3.14159265358979;
  const double first = pi / 2.0 * (1.0 / (kA * kA) + 1.0 / (kB * kB)) * std::sqrt(rigidity() / (kRho * kT));
  EXPECT_NEAR(measured / first, 1.0, 0.01) << "measured " << measured << " Hz, closed form " << first << " Hz";

  // The same plate, mesh and restraints in the eigenvalue program.
  platemodes::testdeck::Deck modes;
  modes.xLength = 4000.0f;
  modes.yLength = 3000.0f;
  modes.nx = kNx;
  modes.ny = kNy;
  const platemodes::testdeck::RunOutput eigen = platemodes::testdeck::run(modes);
  ASSERT_EQ(eigen.status, 0) << eigen.console;
  const std::vector<double> f = platemodes::testdeck::frequencies(eigen);
  ASSERT_FALSE(f.empty());
  EXPECT_NEAR(measured / f[0], 1.0, 0.01) << "measured " << measured << " Hz, platemodes " << f[0] << " Hz";
}

TEST(PlatePhysics, SlowLoadGivesTheStaticDeflection) {
  testsupport::TempDir dir;
  const int steps = 2000;
  const float load = 1000.0f;
  std::vector<float> values(steps, 1000.0f);
  for (int n = 0; n < 600; ++n)
    values[static_cast<std::size_t>(n)] =
        static_cast<float>(500.0 * (1.0 - std::cos(3.14159265358979 * (n + 1) / 600.0)));
  const auto r = run(dir, plateDeck(50.0f, 1.0f, steps, [&](Deck& d) {
    d.add("(4I5,4I5)", 0, 0, 0, 1, 0, 0, 0, 0);
    d.add("(F10.2,I5,I5)", load, 0, 1);
    d.add("(14I5)", kCentre);
    d.add("(7F10.2)", values);
  }));
  ASSERT_EQ(r.status, 0) << r.console;
  const std::vector<double> w = displacementAt(dir.path(), 24);
  ASSERT_EQ(w.size(), static_cast<std::size_t>(steps));
  // Series solution of the simply supported plate under a point load P at (x0, y0), at the
  // load point: w = 4P/(ab·D·π⁴) Σ sin²(mπx0/a)·sin²(nπy0/b) / ((m/a)² + (n/b)²)².
  const double pi = 3.14159265358979;
  double sum = 0.0;
  for (int m = 1; m < 400; ++m) {
    for (int n = 1; n < 400; ++n) {
      const double s = std::sin(m * pi * kLoadX / kA) * std::sin(n * pi * kLoadY / kB);
      const double q = (m / kA) * (m / kA) + (n / kB) * (n / kB);
      sum += s * s / (q * q);
    }
  }
  const double expected = 4.0 * load / (kA * kB * rigidity() * pi * pi * pi * pi) * sum;
  // The last step already sees the list end (g(N + 1) = 0); the step before it does not.
  const double settled = w[w.size() - 2];
  EXPECT_NEAR(std::fabs(settled) / expected, 1.0, 0.02) << "deflection " << settled << " m, series " << expected;
  EXPECT_NEAR(settled, w[w.size() - 400], 1e-3 * std::fabs(settled)) << "settled";
}

}  // namespace
