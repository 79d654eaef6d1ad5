// The simply supported rectangular plate against its closed form: the first four natural
// frequencies of a 6.0 m by 4.5 m slab, 150 mm thick, held in w along its edges and in its
// in-plane displacement along them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "eigen_test_deck.hpp"

namespace platemodes {
namespace {

// f_mn = (π/2)·((m/a)² + (n/b)²)·√(D/(ρh)), D = E·h³/(12·(1 − ν²)), ρ = density·1000/9.8.
std::vector<double> closedForm(double a, double b) {
  const double pi = 3.14159265358979;
  const double e = 2.1e5 * 1e4, nu = 0.2, h = 0.15, rho = 2.4 * 1000 / 9.8;
  const double d = e * h * h * h / (12 * (1 - nu * nu));
  std::vector<double> f;
  for (int m = 1; m <= 4; ++m) {
    for (int n = 1; n <= 4; ++n) {
      f.push_back(pi / 2 * ((m / a) * (m / a) + (n / b) * (n / b)) * std::sqrt(d / (rho * h)));
    }
  }
  std::sort(f.begin(), f.end());
  f.resize(4);
  return f;
}

std::vector<double> relativeErrors(int nx, int ny) {
  testdeck::Deck deck;
  deck.xLength = 6000.0f;
  deck.yLength = 4500.0f;
  deck.nx = nx;
  deck.ny = ny;
  deck.q = 8;
  const testdeck::RunOutput r = testdeck::run(deck);
  EXPECT_EQ(r.status, 0) << r.console;
  const std::vector<double> f = testdeck::frequencies(r);
  const std::vector<double> exact = closedForm(6.0, 4.5);
  std::vector<double> errors;
  for (std::size_t i = 0; i < exact.size() && i < f.size(); ++i) {
    errors.push_back(std::fabs(f[i] - exact[i]) / exact[i]);
  }
  EXPECT_EQ(errors.size(), 4u);
  return errors;
}

TEST(SimplySupportedPlate, FirstFourFrequenciesMeetTheClosedForm) {
  const std::vector<double> coarse = relativeErrors(8, 6);
  const std::vector<double> fine = relativeErrors(16, 12);
  ASSERT_EQ(coarse.size(), 4u);
  ASSERT_EQ(fine.size(), 4u);
  // The report gives the frequencies to 0.01 Hz, finer than the error of the lowest mode on
  // either mesh: the error of no mode may grow beyond that, and the largest must fall.
  const std::vector<double> exact = closedForm(6.0, 4.5);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_LT(fine[i], 0.02) << "mode " << i + 1;
    EXPECT_LE(fine[i], coarse[i] + 0.006 / exact[i]) << "mode " << i + 1;
  }
  EXPECT_LT(*std::max_element(fine.begin(), fine.end()),
            0.5 * *std::max_element(coarse.begin(), coarse.end()));
}

// Many vectors: the first step of 20 vectors meets the rotation limit of the projected
// solution; the step is finished from the rotations made, and the iteration converges.  With
// 14 vectors the start vectors are nearly dependent in 32 bits and the projected mass loses
// positive definiteness: the run stops with a record and a diagnostic.
testdeck::Deck slab30by20(int q) {
  testdeck::Deck deck;
  deck.xLength = 6000.0f;
  deck.yLength = 4000.0f;
  deck.nx = 30;
  deck.ny = 20;
  deck.q = q;
  return deck;
}

TEST(SimplySupportedPlate, ManyVectorsPastTheRotationLimitStillConverge) {
  const testdeck::RunOutput r = testdeck::run(slab30by20(20));
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(std::count(r.report.begin(), r.report.end(), "0        *** NON CONVERGENSE ***"), 1);
  EXPECT_EQ(std::count(r.report.begin(), r.report.end(), "0MATRIX(M),(K) DO NOT CONVERGE"), 0);
  const std::vector<double> f = testdeck::frequencies(r);
  ASSERT_EQ(f.size(), 20u);
  EXPECT_NEAR(f[0], 18.3, 0.1);
  for (std::size_t i = 1; i < f.size(); ++i) EXPECT_LE(f[i - 1], f[i]);
}

TEST(SimplySupportedPlate, LostProjectedMassDefinitenessStopsTheRun) {
  const testdeck::RunOutput r = testdeck::run(slab30by20(14));
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.console.find("eigen-r.txt: the projected mass matrix of step 0 lost positive "
                           "definiteness at vector 13; change the number of iteration vectors q"),
            std::string::npos)
      << r.console;
  // The report the run began is kept as eigen-r.txt.failed; no eigen-r.txt is made.
  EXPECT_TRUE(r.report.empty());
  ASSERT_FALSE(r.failedReport.empty());
  EXPECT_EQ(r.failedReport[r.failedReport.size() - 2],
            "0        *** MATRIX(M) OF SUBSPACE NOT POSITIVE DEFINITE: STEP  0, VECTOR  13 ***");
  EXPECT_EQ(std::count(r.failedReport.begin(), r.failedReport.end(),
                       "3        ***  EIGEN-VALUE OF ANALYSIS MODEL  ***"),
            0);
}

}  // namespace
}  // namespace platemodes
