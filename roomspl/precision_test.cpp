// roomspl in 64 bits (--precision 64, FLOOR_PRECISION=64) against its 32-bit default on the
// example chains: the same report to the printed tenth of a decibel, the same pressure histories
// to the printed digits of their largest values, and the same bytes on one thread as on many.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "accwork.hpp"
#include "records.hpp"
#include "test_support.hpp"

namespace {

using testsupport::expectAlike;
using testsupport::Field;
using testsupport::fieldsOf;
using testsupport::readFile;
using testsupport::readLines;
using testsupport::runIn;
using testsupport::TempDir;

const std::string kBin = std::string(FLOOR_BIN_DIR) + "/";

// Runs roomspl with the arguments, with FLOOR_PRECISION and FLOOR_THREADS as given (null:
// unset), and returns its report and histories.
struct Outputs {
  std::string report, histories;
};
Outputs runRoomspl(const TempDir& dir, const std::string& arguments, const char* precision = nullptr,
                   const char* threads = nullptr) {
  const testsupport::ScopedEnvironment setPrecision("FLOOR_PRECISION", precision);
  const testsupport::ScopedEnvironment setThreads("FLOOR_THREADS", threads);
  const auto result = runIn(dir.path(), kBin + "roomspl", arguments);
  EXPECT_EQ(result.status, 0) << result.console;
  Outputs out{readFile(dir.file("sound-r.txt")), ""};
  if (std::filesystem::exists(dir.file("roomwave.txt"))) out.histories = readFile(dir.file("roomwave.txt"));
  return out;
}

TEST(RoomSoundPrecision, ExamplesInSixtyFourBitsGiveTheThirtyTwoBitReport) {
  struct Example {
    const char* name;
    const char* lineSpacing32;  // df = 1/(N dt) as the check lists it, from the deck's dt in 32 bits
    const char* lineSpacing64;  // and in 64 bits
  };
  for (const Example& example : {Example{"transient-room", "df = 1/T 0.48828122 Hz", "df = 1/T 0.48828125 Hz"},
                                 Example{"heavy-impact", "df = 1/T 0.97656244 Hz", "df = 1/T 0.9765625 Hz"}}) {
    SCOPED_TRACE(example.name);
    const std::string from = std::string(FLOOR_SOURCE_DIR) + "/examples/" + example.name + "/";
    TempDir dir;
    for (const char* deck : {"respn-d.txt", "sound-d.txt"}) std::filesystem::copy_file(from + deck, dir.file(deck));
    const auto chain = runIn(dir.path(), kBin + "platetrans");
    ASSERT_EQ(chain.status, 0) << chain.console;

    const Outputs single = runRoomspl(dir, "--histories");
    const Outputs wide = runRoomspl(dir, "--histories --precision 64");
    // The report: every line as in 32 bits, a level at most 0.1 dB off where its rounding falls
    // the other way.
    const std::vector<std::string> a = testsupport::linesOf(single.report), b = testsupport::linesOf(wide.report);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_GT(a.size(), 50u);
    for (std::size_t k = 0; k < a.size(); ++k) expectAlike(a[k], b[k], 0.1 + 1e-9, "line " + std::to_string(k + 1));
    // The histories: every pressure within 1e-3 of the largest (four digits of E12.4).
    const std::vector<std::string> ha = testsupport::linesOf(single.histories),
                                   hb = testsupport::linesOf(wide.histories);
    ASSERT_EQ(ha.size(), hb.size());
    double largest = 0.0, worst = 0.0;
    for (std::size_t k = 0; k < ha.size(); ++k) {
      const std::vector<Field> x = fieldsOf(ha[k]), y = fieldsOf(hb[k]);
      ASSERT_EQ(x.size(), y.size());
      for (std::size_t i = 0; i < x.size(); ++i) {
        largest = std::max(largest, std::fabs(x[i].value));
        worst = std::max(worst, std::fabs(x[i].value - y[i].value));
      }
    }
    EXPECT_LE(worst, 1e-3 * largest);
    EXPECT_GT(worst, 0.0);  // formed in the other precision: some last digits move

    // The check lists the arithmetic and what the deck's fields are in it.
    const auto check32 = runIn(dir.path(), kBin + "roomspl", "--check");
    const auto check64 = runIn(dir.path(), kBin + "roomspl", "--check --precision 64");
    EXPECT_NE(check32.console.find(example.lineSpacing32), std::string::npos) << check32.console;
    EXPECT_NE(check64.console.find("arithmetic\n  every real in 64 bits (--precision 64)\n"), std::string::npos);
    EXPECT_NE(check64.console.find(example.lineSpacing64), std::string::npos) << check64.console;

    // The environment names the precision as the argument does, and the threads change nothing.
    const Outputs environment = runRoomspl(dir, "--histories", "64");
    EXPECT_TRUE(environment.report == wide.report && environment.histories == wide.histories);
    const Outputs one = runRoomspl(dir, "--histories --precision 64", nullptr, "1");
    EXPECT_TRUE(one.report == wide.report && one.histories == wide.histories);
  }
}

// A 6.0 x 4.8 x 2.7 m room of 25 x 20 x 12 mode slots (about 6,000 modes) under a ceiling of
// 28 x 24 elements whose nodes ring with decaying sines of their own (20 to 400 Hz, decay time
// 0.15 s, from a fixed seed): in the 31.5 Hz band, below and among the first modes, the
// pressure is a small sum of thousands of nearly cancelling mode terms, which 32-bit sums lose
// (by some 13 dB at point 3, which lies near a nodal plane; on such a chain an independent
// double-precision modal sum agrees with the 64-bit run).  The 32-bit run says so once and points to --precision 64; the 64-bit run says
// nothing, nor do the golden runs' rooms, whose console output is kept whole.
TEST(RoomSoundPrecision, ThirtyTwoBitRunSaysWhenItsLowestBandIsLost) {
  const auto deckWith = [](const char* modes) {
    return std::string("ROUNDING OF MANY ROOM MODES\n 2048 1024       0.5    0    1\n") +
           "       6.0       4.8       2.7\n       6.0       4.8       0.0       0.0   28   24\n" + modes +
           "      4.25     3.033      0.98\n      1.75     0.922      1.22\n     4.875     2.189      1.46\n"
           "     2.375     3.456     0.548\n     2.688     0.641     1.508\n .01972435       0.0       0.0       0.0\n";
  };
  TempDir dir;
  {
    records::OutputFile work(9, dir.file("accwork0"));
    const int nodes = 29 * 25, samples = 2048;
    std::mt19937 draw(25);
    std::uniform_real_distribution<double> frequency(20.0, 400.0), phase(0.0, 6.283185307179586);
    std::vector<double> f(static_cast<std::size_t>(nodes) * 6), p(f.size());
    for (std::size_t k = 0; k < f.size(); ++k) {
      f[k] = frequency(draw);
      p[k] = phase(draw);
    }
    std::vector<double> step(static_cast<std::size_t>(nodes));
    for (int i = 0; i < samples; ++i) {
      const double t = i * 0.5e-3;
      for (std::size_t n = 0; n < step.size(); ++n) {
        double a = 0.0;
        for (std::size_t k = 6 * n; k < 6 * n + 6; ++k) a += std::exp(-t / 0.15) * std::cos(6.283185307179586 * f[k] * t + p[k]);
        step[n] = a;
      }
      records::writeWorkRecord(work, std::span<const double>(step));
    }
    work.close();
  }
  const std::string lost = "the 31.5 Hz band at point ";
  testsupport::writeFile(dir.file("sound-d.txt"), deckWith("    5   25   20   12\n"));
  const auto many32 = runIn(dir.path(), kBin + "roomspl");
  ASSERT_EQ(many32.status, 0) << many32.console;
  const std::size_t at = many32.console.find(lost);
  ASSERT_NE(at, std::string::npos) << many32.console;
  EXPECT_EQ(many32.console.find(lost, at + 1), std::string::npos) << "one warning";
  EXPECT_NE(many32.console.find("room modes has lost it (the bands above it may be off too); run with --precision 64"),
            std::string::npos)
      << many32.console;
  const auto many64 = runIn(dir.path(), kBin + "roomspl", "--precision 64");
  ASSERT_EQ(many64.status, 0) << many64.console;
  EXPECT_EQ(many64.console.find(lost), std::string::npos) << many64.console;
}

}  // namespace
