// The eigen solver on problems whose answers are known: the start sequence, the projected
// Jacobi solution and its failure paths, and the whole subspace iteration on band matrices.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platecore.hpp"
#include "jacobi.hpp"
#include "records.hpp"
#include "report.hpp"
#include "subspace.hpp"
#include "test_support.hpp"

namespace platemodes {
namespace {

TEST(StartSequence, FirstNumbersAndPeriod) {
  StartSequence s;
  const float expected[] = {-0.30394745f, 0.23840523f, -0.31629467f, 0.00042319298f, -0.20907712f};
  for (const float e : expected) EXPECT_FLOAT_EQ(s.next(), e);

  // From its 842nd number on the sequence repeats every 1418 numbers, and never yields zero.
  StartSequence t;
  std::vector<float> v;
  for (int k = 1; k <= 842 + 2 * 1418; ++k) v.push_back(t.next());
  for (const float x : v) {
    EXPECT_NE(x, 0.0f);
    EXPECT_GE(x, -0.5f);
    EXPECT_LT(x, 0.5f);
  }
  for (int k = 842; k < 842 + 1418; ++k) ASSERT_EQ(v[k - 1], v[k - 1 + 1418]) << k;
}

TEST(StartSequence, FillsTheBlockRowByRow) {
  band::VectorBlock x(2, 3);
  fillStartVectors(x);
  EXPECT_FLOAT_EQ(x.column(1)[0], -0.30394745f);
  EXPECT_FLOAT_EQ(x.column(2)[0], 0.23840523f);
  EXPECT_FLOAT_EQ(x.column(3)[0], -0.31629467f);
  EXPECT_FLOAT_EQ(x.column(1)[1], 0.00042319298f);
  EXPECT_FLOAT_EQ(x.column(2)[1], -0.20907712f);
}

SquareMatrix fromRows(int q, std::initializer_list<float> values) {
  SquareMatrix m(q);
  int k = 0;
  for (const float v : values) {
    m(k / q + 1, k % q + 1) = v;
    ++k;
  }
  return m;
}

TEST(ProjectedProblem, OneByOneIsTheQuotientWithoutRotation) {
  const ProjectedSolution s = solveProjected(fromRows(1, {6.0f}), fromRows(1, {4.0f}), 0.001f);
  EXPECT_EQ(s.rotations, 1);
  EXPECT_TRUE(s.rotationsConverged);
  EXPECT_FLOAT_EQ(s.lambda[0], 1.5f);
  EXPECT_EQ(s.phi(1, 1), 1.0f);
}

TEST(ProjectedProblem, AscendingDiagonalKeepsTheIdentity) {
  const ProjectedSolution s =
      solveProjected(fromRows(3, {1, 0, 0, 0, 4, 0, 0, 0, 9}), SquareMatrix::identity(3), 0.001f);
  EXPECT_EQ(s.rotations, 1);  // one rotation, at (3, 2) with angle 0
  EXPECT_EQ(s.lambda, (std::vector<float>{1.0f, 4.0f, 9.0f}));
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(s.phi(i, j), i == j ? 1.0f : 0.0f);
  }
}

TEST(ProjectedProblem, GeneralPairSatisfiesItsEquation) {
  // A·φ = λ·B·φ with B not diagonal; eigenvalues of B⁻¹A checked through the residual and
  // the B-orthogonality of the vectors.
  const SquareMatrix a = fromRows(3, {4, 1, 0.5f, 1, 3, 0.2f, 0.5f, 0.2f, 2});
  const SquareMatrix b = fromRows(3, {2, 0.3f, 0.1f, 0.3f, 1.5f, 0.2f, 0.1f, 0.2f, 1});
  const ProjectedSolution s = solveProjected(a, b, 1.0e-6f);
  ASSERT_TRUE(s.rotationsConverged);
  EXPECT_LT(s.lambda[0], s.lambda[1]);
  EXPECT_LT(s.lambda[1], s.lambda[2]);
  for (int m = 1; m <= 3; ++m) {
    double length = 0;
    for (int i = 1; i <= 3; ++i) {
      double r = 0;
      for (int j = 1; j <= 3; ++j) r += (a(i, j) - s.lambda[m - 1] * b(i, j)) * s.phi(j, m);
      EXPECT_NEAR(r, 0.0, 1e-5) << "mode " << m;
      length += s.phi(i, m) * s.phi(i, m);
    }
    EXPECT_NEAR(length, 1.0, 1e-6);
  }
  double bo = 0;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) bo += s.phi(i, 1) * b(i, j) * s.phi(j, 2);
  EXPECT_NEAR(bo, 0.0, 1e-6);
}

TEST(ProjectedProblem, SortSelectsSmallestAndLaterTieWins) {
  std::vector<float> lambda = {3.0f, 1.0f, 2.0f, 1.0f};
  SquareMatrix phi(4);
  for (int j = 1; j <= 4; ++j) phi(1, j) = static_cast<float>(j);  // column tags
  sortEigenpairs(lambda, phi);
  EXPECT_EQ(lambda, (std::vector<float>{1.0f, 1.0f, 2.0f, 3.0f}));
  EXPECT_EQ(phi(1, 1), 4.0f);  // the later of the two equal values comes first
  EXPECT_EQ(phi(1, 2), 2.0f);
  EXPECT_EQ(phi(1, 3), 3.0f);
  EXPECT_EQ(phi(1, 4), 1.0f);
}

TEST(ProjectedProblem, MassNotPositiveDefiniteNamesItsVector) {
  const SquareMatrix b = fromRows(3, {1, 0, 0, 0, 1, 1, 0, 1, 1});  // singular in rows 2, 3
  const ProjectedSolution s = solveProjected(SquareMatrix::identity(3), b, 0.001f);
  EXPECT_EQ(s.massPivotFailure, 3);
}

TEST(ProjectedProblem, RotationLimitStillFinishesTheStep) {
  // Thirty vectors of a random pair need more than 501 rotations at a tight tolerance: the
  // step is finished from the rotations made, with sorted eigenvalues and unit vectors.
  const int q = 30;
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  SquareMatrix a(q);
  for (int i = 1; i <= q; ++i) {
    for (int j = i; j <= q; ++j) a(i, j) = a(j, i) = (i == j ? 10.0f * static_cast<float>(i) : u(gen));
  }
  const ProjectedSolution s = solveProjected(a, SquareMatrix::identity(q), 1.0e-7f);
  EXPECT_FALSE(s.rotationsConverged);
  EXPECT_EQ(s.rotations, 501);
  ASSERT_EQ(s.lambda.size(), static_cast<std::size_t>(q));
  for (int i = 1; i < q; ++i) EXPECT_LE(s.lambda[i - 1], s.lambda[i]);
  for (int j = 1; j <= q; ++j) {
    double length = 0;
    for (int i = 1; i <= q; ++i) {
      ASSERT_TRUE(std::isfinite(s.phi(i, j)));
      length += s.phi(i, j) * s.phi(i, j);
    }
    EXPECT_NEAR(length, 1.0, 1e-5);
  }
  // The trace is kept by rotations: the eigenvalues still sum to it.
  double trace = 0, sum = 0;
  for (int i = 1; i <= q; ++i) {
    trace += a(i, i);
    sum += s.lambda[i - 1];
  }
  EXPECT_NEAR(sum, trace, 1e-3 * trace);
}

// A string of n unit masses on springs of unit stiffness, fixed at both ends: K tridiagonal
// (2, -1), M the identity, eigenvalues 2 - 2·cos(kπ / (n + 1)).
struct Chain {
  band::BandMatrix k;
  band::BandMatrix m;
  band::BandMatrix u;
};

Chain chain(int n) {
  Chain c{band::BandMatrix(n, 2), band::BandMatrix(n, 2), band::BandMatrix()};
  for (int i = 1; i <= n; ++i) {
    c.k.at(i, 1) = 2.0f;
    if (i < n) c.k.at(i, 2) = -1.0f;
    c.m.at(i, 1) = 1.0f;
  }
  c.u = c.k;
  EXPECT_EQ(band::bandFactor(c.u), 0);
  return c;
}

TEST(SubspaceIteration, FindsTheLowestEigenvaluesOfAChain) {
  const int n = 40;
  const Chain c = chain(n);
  testsupport::TempDir dir;
  records::OutputFile report(3, dir.file("eigen-r.txt"));
  ReportObserver observer(report);
  const EigenSolution s = subspaceIteration(c.k, c.m, c.u, 6, 1.0e-4f, observer);
  report.close();
  ASSERT_EQ(s.outcome, EigenSolution::Outcome::Converged);
  const double pi = 3.14159265358979;
  for (int i = 1; i <= 3; ++i) {
    const double exact = 2 - 2 * std::cos(i * pi / (n + 1));
    EXPECT_NEAR(s.lambda[i - 1], exact, 2e-3 * exact) << i;
    EXPECT_NEAR(s.frequency[i - 1], std::sqrt(exact) / 2 / pi, 1e-3 * std::sqrt(exact) / 2 / pi);
    // The mode is the sine of the chain, up to scale and sign.
    const float* v = s.modes.column(i);
    double dot = 0, vv = 0, ss = 0;
    for (int r = 1; r <= n; ++r) {
      const double sine = std::sin(i * r * pi / (n + 1));
      dot += v[r - 1] * sine;
      vv += v[r - 1] * v[r - 1];
      ss += sine * sine;
    }
    EXPECT_GT(std::fabs(dot) / std::sqrt(vv * ss), 0.999) << i;
  }
  // Each step writes its progress line and its eigenvalue line; the first step is step 0.
  const auto lines = testsupport::readLines(dir.file("eigen-r.txt"));
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0].substr(0, 17), "0          0COUNT");
  EXPECT_EQ(lines.size(), 2u * static_cast<std::size_t>(s.step + 1));
}

TEST(SubspaceIteration, OneVectorMakesOneStep) {
  const Chain c = chain(10);
  testsupport::TempDir dir;
  records::OutputFile report(3, dir.file("eigen-r.txt"));
  ReportObserver observer(report);
  const EigenSolution s = subspaceIteration(c.k, c.m, c.u, 1, 0.001f, observer);
  report.close();
  EXPECT_EQ(s.outcome, EigenSolution::Outcome::Converged);
  EXPECT_EQ(s.step, 0);
  const auto lines = testsupport::readLines(dir.file("eigen-r.txt"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "0          0COUNT   1 IN SUBSPACE");
}

TEST(SubspaceIteration, NegativeHigherEigenvalueHasNoFrequency) {
  // K = diag(2, -5) with the factor of diag(2, 5): the projected problem has the eigenvalues
  // 2 and -5; the sort keeps 2 first (a negative running value takes no later entry), and
  // the frequency of -5 is no number but +∞, which the report prints as asterisks.
  band::BandMatrix k(2, 1), m(2, 1), u(2, 1);
  k.at(1, 1) = 2.0f;
  k.at(2, 1) = -5.0f;
  m.at(1, 1) = m.at(2, 1) = 1.0f;
  u.at(1, 1) = std::sqrt(2.0f);
  u.at(2, 1) = std::sqrt(5.0f);
  testsupport::TempDir dir;
  records::OutputFile report(3, dir.file("eigen-r.txt"));
  ReportObserver observer(report);
  const EigenSolution s = subspaceIteration(k, m, u, 2, 0.001f, observer);
  report.close();
  ASSERT_EQ(s.outcome, EigenSolution::Outcome::Converged);
  EXPECT_NEAR(s.lambda[0], 2.0f, 1e-5);
  EXPECT_NEAR(s.lambda[1], -5.0f, 1e-5);
  EXPECT_NEAR(s.frequency[0], std::sqrt(2.0) / 2 / 3.14159265358979, 1e-6);
  EXPECT_TRUE(std::isinf(s.frequency[1]));
  EXPECT_EQ(records::format("(F8.2)", s.frequency[1]).front(), "********");
}

TEST(SubspaceIteration, NegativeFirstEigenvalueStopsAfterItsLines) {
  // K = -I with the factor of +I: the projected stiffness is negative.
  band::BandMatrix k(5, 1), m(5, 1), u(5, 1);
  for (int i = 1; i <= 5; ++i) {
    k.at(i, 1) = -1.0f;
    m.at(i, 1) = 1.0f;
    u.at(i, 1) = 1.0f;
  }
  testsupport::TempDir dir;
  records::OutputFile report(3, dir.file("eigen-r.txt"));
  ReportObserver observer(report);
  const EigenSolution s = subspaceIteration(k, m, u, 2, 0.001f, observer);
  report.close();
  EXPECT_EQ(s.outcome, EigenSolution::Outcome::NegativeFirst);
  EXPECT_EQ(s.step, 0);
  EXPECT_LT(s.lambda[0], 0.0f);
  EXPECT_EQ(testsupport::readLines(dir.file("eigen-r.txt")).size(), 2u);
}

TEST(SubspaceIteration, EigenvaluesThatAreNoNumbersStopTheSolution) {
  band::BandMatrix k(3, 1), m(3, 1), u(3, 1);
  for (int i = 1; i <= 3; ++i) {
    k.at(i, 1) = 1.0f;
    m.at(i, 1) = 1.0f;
    u.at(i, 1) = 1.0f;
  }
  k.at(2, 1) = std::numeric_limits<float>::infinity();
  testsupport::TempDir dir;
  records::OutputFile report(3, dir.file("eigen-r.txt"));
  ReportObserver observer(report);
  const EigenSolution s = subspaceIteration(k, m, u, 2, 0.001f, observer);
  report.close();
  EXPECT_EQ(s.outcome, EigenSolution::Outcome::NotANumber);
  EXPECT_EQ(s.step, 0);
}

TEST(SubspaceIteration, LostMassDefinitenessIsReported) {
  band::BandMatrix k(4, 1), m(4, 1), u(4, 1);
  for (int i = 1; i <= 4; ++i) {
    k.at(i, 1) = 1.0f;
    u.at(i, 1) = 1.0f;
  }
  testsupport::TempDir dir;
  records::OutputFile report(3, dir.file("eigen-r.txt"));
  ReportObserver observer(report);
  const EigenSolution s = subspaceIteration(k, m, u, 2, 0.001f, observer);
  report.close();
  EXPECT_EQ(s.outcome, EigenSolution::Outcome::MassBreakdown);
  EXPECT_EQ(s.step, 0);
  EXPECT_EQ(s.breakdownVector, 1);
  const auto lines = testsupport::readLines(dir.file("eigen-r.txt"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "0        *** MATRIX(M) OF SUBSPACE NOT POSITIVE DEFINITE: STEP  0, VECTOR   1 ***");
  EXPECT_EQ(lines[1], "0        *** CHANGE THE NUMBER OF ITERATION VECTORS ***");
}


// The iteration on 1 thread and on several: the vectors of the solutions, the rows of the
// products, the entries of the projected matrices and the columns of the new vectors are
// shared out, and no count may move a bit of the eigenvalues, the modes or the report.
TEST(SubspaceIteration, EveryThreadCountGivesTheSameBits) {
  // A chain whose springs also reach the fourth mass on: band 4, well separated modes.
  const int n = 300;
  band::BandMatrix k(n, 4), m(n, 4);
  for (int i = 1; i <= n; ++i) {
    k.at(i, 1) = 2.5f + 0.001f * static_cast<float>(i % 7);
    if (i < n) k.at(i, 2) = -1.0f;
    if (i + 3 <= n) k.at(i, 4) = -0.25f;
    m.at(i, 1) = 1.0f + 0.01f * static_cast<float>(i % 3);
  }
  band::BandMatrix u = k;
  ASSERT_EQ(band::bandFactor(u, 1), 0);
  EigenSolution first;
  std::vector<std::string> firstLines;
  for (int threads : {1, 2, 5}) {
    testsupport::TempDir dir;
    records::OutputFile report(3, dir.file("eigen-r.txt"));
    ReportObserver observer(report);
    const EigenSolution s = subspaceIteration(k, m, u, 13, 1.0e-3f, observer, threads);
    report.close();
    const auto lines = testsupport::readLines(dir.file("eigen-r.txt"));
    if (threads == 1) {
      ASSERT_GT(s.step, 1);
      first = s;
      firstLines = lines;
      continue;
    }
    EXPECT_EQ(s.step, first.step) << threads;
    EXPECT_EQ(lines, firstLines) << threads;
    ASSERT_EQ(s.lambda.size(), first.lambda.size());
    EXPECT_EQ(std::memcmp(s.lambda.data(), first.lambda.data(), sizeof(float) * s.lambda.size()), 0) << threads;
    ASSERT_EQ(s.modes.v.size(), first.modes.v.size());
    EXPECT_EQ(std::memcmp(s.modes.v.data(), first.modes.v.data(), sizeof(float) * s.modes.v.size()), 0) << threads;
  }
}

}  // namespace
}  // namespace platemodes
