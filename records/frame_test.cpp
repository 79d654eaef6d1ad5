// The program frame: files opened under fixed names in the working directory, one diagnostic
// line and a non-zero exit status on every file fault, and the work file accwork0.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <array>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "accwork.hpp"
#include "deckcheck.hpp"
#include "program.hpp"
#include "records.hpp"
#include "test_support.hpp"

namespace {

using testsupport::readFile;
using testsupport::readLines;
using testsupport::TempDir;
using testsupport::writeFile;

// Runs each test in a fresh working directory, as the programs run in theirs.
class Frame : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
  }
  void TearDown() override { std::filesystem::current_path(saved_); }

  // Runs a program body in the frame; returns its exit status and what it printed.
  static std::pair<int, std::string> run(const std::function<void()>& body) {
    ::testing::internal::CaptureStdout();
    const int status = frame::runProgram(body);
    return {status, ::testing::internal::GetCapturedStdout()};
  }

  TempDir dir_;
  std::filesystem::path saved_;
};

TEST_F(Frame, FileFaultsEndTheRunWithOneDiagnosticLine) {
  writeFile("short-d.txt", "    12\n");
  writeFile("empty-d.txt", "");
  writeFile("bad-d.txt", "   1.5\n  12x4\n");
  std::filesystem::create_directory("dir-r.txt");
  std::filesystem::create_symlink("/dev/full", "full-r.txt");
  struct Case {
    const char* name;
    std::function<void()> body;
    const char* diagnostic;
  };
  const std::vector<Case> cases = {
      {"missing deck, not created",
       [] {
         records::InputFile deck(2, "eigen-d.txt");
         ADD_FAILURE() << "a missing deck opened";
       },
       "file not found, unit 2, file eigen-d.txt; run the program in the directory that holds it\n"},
      {"missing work file, stops at its first read with the hint set by then",
       [] {
         records::InputFile work(4, "accwork0", records::WhenMissing::stopAtFirstRead);
         EXPECT_FALSE(work.exists());
         work.setMissingHint(records::workFileHint(1, 512));
         std::vector<float> values(4);
         records::readWorkRecord(work, values);
       },
       "file not found, unit 4, file accwork0; run platetrans first, with work-file mode 1 and at least 512 "
       "steps\n"},
      {"empty deck",
       [] {
         records::InputFile deck(2, "empty-d.txt");
         int n = 0;
         deck.read("(I5)", n);
       },
       "end-of-file during read, unit 2, file empty-d.txt\n"},
      {"deck shorter than its list",
       [] {
         records::InputFile deck(5, "short-d.txt");
         int a = 0, b = 0;
         deck.read("(I6)", a);
         deck.read("(I6)", b);
       },
       "end-of-file during read, unit 5, file short-d.txt\n"},
      {"letter in a numeric field",
       [] {
         records::InputFile deck(2, "bad-d.txt");
         float x = 0.0f;
         int n = 0;
         deck.read("(F6.2)", x);
         deck.read("(I6)", n);
       },
       "input conversion error, unit 2, file bad-d.txt, line 2\n"},
      {"report name taken by a directory",
       [] { records::OutputFile report(3, "dir-r.txt"); },
       "open failure, unit 3, file dir-r.txt\n"},
      {"report to nowhere whose name is taken by a directory, as the run would be",
       [] { records::OutputFile report(3, "dir-r.txt", frame::OnFailure::keepPrevious, records::Destination::nowhere); },
       "open failure, unit 3, file dir-r.txt\n"},
      {"full disk, seen at close (a report, which keeps nothing beside a device)",
       [] {
         records::OutputFile report(3, "full-r.txt", frame::OnFailure::keepWritten);
         report.write("('1',/,'0',T10,'*** TITLE OF CALCULATION ***')");
         report.close();
       },
       "error during write, unit 3, file full-r.txt\n"},
      {"full disk, seen while writing",
       [] {
         records::OutputFile report(3, "full-r.txt");
         const std::vector<float> values(2501, 1.0f);
         for (int step = 0; step < 100; ++step) records::writeWorkRecord(report, values);
         ADD_FAILURE() << "100 records of 25,010 characters went to a full disk";
       },
       "error during write, unit 3, file full-r.txt\n"},
  };
  for (const Case& c : cases) {
    const auto [status, console] = run(c.body);
    EXPECT_NE(status, 0) << c.name;
    EXPECT_EQ(console, c.diagnostic) << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists("eigen-d.txt"));
  EXPECT_FALSE(std::filesystem::exists("accwork0"));
  EXPECT_FALSE(std::filesystem::exists("full-r.txt.failed"));
  EXPECT_FALSE(std::filesystem::exists("/dev/full.failed"));
  // A deck without line ends (a device, a binary file) stops instead of filling memory.
  writeFile("endless-d.txt", "  12\n" + std::string(3u << 20, '7'));
  std::filesystem::create_symlink("/dev/zero", "zero-d.txt");
  for (const char* name : {"endless-d.txt", "zero-d.txt"}) {
    const auto [status, console] = run([name] {
      records::InputFile deck(2, name);
      int n = 0;
      deck.read("(I4)", n);
      deck.read("(I4)", n);
    });
    EXPECT_NE(status, 0) << name;
    EXPECT_EQ(console, std::string("input record too long, unit 2, file ") + name + ", line " +
                           (name[0] == 'e' ? "2" : "1") + "\n");
  }
}

TEST_F(Frame, NoPermissionIsItsOwnDiagnostic) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  writeFile("locked-r.txt", "old\n");
  std::filesystem::permissions("locked-r.txt", std::filesystem::perms::owner_read);
  const auto [status, console] = run([] { records::OutputFile report(3, "locked-r.txt"); });
  EXPECT_NE(status, 0);
  EXPECT_EQ(console, "permission to access file denied, unit 3, file locked-r.txt\n");
}

// What a report was given before the fault goes to NAME.failed; the report of the last good
// run stays under its name.
TEST_F(Frame, WhatWasWrittenIsKeptBesideTheReportWhenALaterReadFails) {
  writeFile("eigen-d.txt", "");
  writeFile("eigen-r.txt", "the report of the last good run\r\n");
  const auto [status, console] = run([] {
    records::InputFile deck(2, "eigen-d.txt");
    records::OutputFile report(3, "eigen-r.txt", frame::OnFailure::keepWritten);
    report.write("('1',/,'0',T10,'*** TITLE OF CALCULATION ***')");
    int n = 0;
    deck.read("(I5)", n);
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(console, "end-of-file during read, unit 2, file eigen-d.txt\n");
  EXPECT_EQ(readFile("eigen-r.txt"), "the report of the last good run\r\n");
  EXPECT_EQ(readFile("eigen-r.txt.failed"), "1\r\n0        *** TITLE OF CALCULATION ***\r\n");
}

TEST_F(Frame, CompleteRunEndsWithItsClosingLine) {
  writeFile("old-r.txt", "a much longer report of an earlier run\r\nsecond line\r\n");
  const auto [status, console] = run([] {
    records::OutputFile report(3, "old-r.txt");
    report.write("(' ',I4)", 7);
    report.close();
    frame::consoleLine("SOUND ANALYSIS HAS FINISHED ! ");
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(console, " SOUND ANALYSIS HAS FINISHED ! \n");
  EXPECT_EQ(readFile("old-r.txt"), "    7\r\n");
}

TEST_F(Frame, OutOfRangeDeckValueNamesFileLineFieldValueAndLimit) {
  writeFile("eigen-d.txt", "title\n   70   10\n");
  const auto [status, console] = run([] {
    records::InputFile deck(2, "eigen-d.txt");
    records::Text<5> title;
    int nx = 0, ny = 0;
    deck.read("(A5)", title);
    deck.read("(2I5)", nx, ny);
    if (nx > 60) records::rejectValue(deck, deck.lineOfValue(0), "NX", nx, "60");
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(console, "eigen-d.txt, line 2, field NX: value 70 is out of range, limit 60\n");
}

// A real whose text lies beyond the largest float never becomes an infinity: the read stops
// with one line naming the field and its text.  The bound is that of correct rounding: a text
// below the midpoint between the largest float and 2^128 reads as the largest float.  In the
// work file the field is named by its record and node value, on the fast path and off it.
TEST_F(Frame, RealsBeyondTheLargestFloatStopNamingTheirField) {
  const std::string limit = "is out of range, limit 3.4028235e+38 (the largest 32-bit real)\n";
  struct Case {
    const char* name;
    const char* text;
    std::function<void()> read;
    std::string diagnostic;  // "": the read succeeds
  };
  const auto deckRead = [](const char* layout) {
    return [layout] {
      records::InputFile deck(2, "d.txt");
      std::array<float, 2> values{};
      deck.read(layout, values);
      EXPECT_EQ(values[0], std::numeric_limits<float>::max());
    };
  };
  const auto workRead = [] {
    records::InputFile work(records::kWorkFileUnitReader, "d.txt");
    (void)records::readWorkHistories(work, "sound-d.txt", "roomspl", 2, 3);
  };
  const std::vector<Case> cases = {
      {"just below the midpoint", "3.4028235E38\n", deckRead("(2E12.3)"), ""},
      {"just above it", "3.4028235E383.4028236E38\n", deckRead("(2E12.3)"),
       "d.txt, line 1, field at columns 13-24: value 3.4028236E38 " + limit},
      {"negative, with blanks", "3.4028235E38  -1.0 E 39\n", deckRead("(2E12.3)"),
       "d.txt, line 1, field at columns 13-24: value -1.0 E 39 " + limit},
      {"implied decimals", "3.4028235E38   1000E36\n", deckRead("(2F12.3)"), ""},
      {"work file, plain record", " 0.100E+01 0.200E+01 0.300E+01\n 0.100E+01 0.200E+01 0.400E+39\n", workRead,
       "d.txt, record 2, node value 3 (columns 21-30): value 0.400E+39 " + limit},
      {"work file, after a comma", " 0.1,0.2,0.3\n0.1,-0.1E40,0\n", workRead,
       "d.txt, record 2, node value 2 (columns 5-14): value -0.1E40 " + limit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile("d.txt", c.text);
    const records::WarningSink before = records::setWarningSink([](std::string_view) {});
    const auto [status, console] = run(c.read);
    records::setWarningSink(before);
    EXPECT_EQ(status, c.diagnostic.empty() ? 0 : 1);
    EXPECT_EQ(console, c.diagnostic);
  }
}

TEST_F(Frame, WorkFileRecordsCarryOneStepEach) {
  {
    records::OutputFile work(records::kWorkFileUnitWriter, records::kWorkFileName);
    for (int step = 1; step <= 4; ++step) {
      std::vector<float> values(6, 0.0f);
      values[0] = -2.5f * static_cast<float>(step);
      values[5] = 0.01234f;
      records::writeWorkRecord(work, values);
    }
    work.close();
  }
  const auto lines = readLines(records::kWorkFileName);
  ASSERT_EQ(lines.size(), 4u);
  for (const auto& line : lines) EXPECT_EQ(line.size(), 60u);
  EXPECT_EQ(lines[0], "-0.250E+01 0.000E+00 0.000E+00 0.000E+00 0.000E+00 0.123E-01");
  EXPECT_EQ(readFile(records::kWorkFileName).substr(60, 2), "\r\n");

  // A reader with more nodes than the record reads the rest as 0; one with fewer skips them.
  records::InputFile wide(records::kWorkFileUnitReader, records::kWorkFileName);
  std::vector<float> eight(8, 9.0f);
  records::readWorkRecord(wide, eight);
  EXPECT_EQ(eight, (std::vector<float>{-2.5f, 0, 0, 0, 0, 0.0123f, 0, 0}));
  std::vector<float> two(2, 9.0f);
  records::readWorkRecord(wide, two);
  EXPECT_EQ(two, (std::vector<float>{-5.0f, 0.0f}));
  records::readWorkRecord(wide, two);
  records::readWorkRecord(wide, two);
  EXPECT_EQ(two[0], -10.0f);
  const auto [status, console] = run([&] { records::readWorkRecord(wide, two); });
  EXPECT_NE(status, 0);
  EXPECT_EQ(console, "end-of-file during read, unit 4, file accwork0\n");
}

// A work record is short when the field of the reader's last node begins beyond its end.
TEST(WorkRecord, ShortWhenTheLastWantedFieldIsMissing) {
  struct Case { const char* record; std::size_t wanted; bool isShort; };
  const Case cases[] = {
      {"", 1, true},
      {"", 0, false},
      {" 0.100E+01 0.200E+01", 2, false},
      {" 0.100E+01 0.200E+01", 3, true},
      {" 0.100E+01 0.2", 2, false},   // a cut last field still holds its value
      {" 0.100E+01", 2, true},
      {"1,2,3", 3, false},            // commas end fields early
      {"1,2,3", 4, true},
      {"1,2,", 3, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(records::workRecordIsShort(c.record, c.wanted), c.isShort) << "[" << c.record << "] " << c.wanted;
  }
}

TEST_F(Frame, FullCapacityWorkRecordRoundTrips) {
  std::vector<float> values(records::kWorkRecordCapacity);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i % 1000) - 500.0f;
  {
    records::OutputFile work(records::kWorkFileUnitWriter, records::kWorkFileName);
    records::writeWorkRecord(work, values);
    work.close();
  }
  const auto lines = readLines(records::kWorkFileName);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), 25010u);
  records::InputFile work(records::kWorkFileUnitReader, records::kWorkFileName);
  std::vector<float> back(values.size());
  records::readWorkRecord(work, back);
  EXPECT_EQ(back, values);  // three significant digits hold every integer below 1,000
}

// The work file's own reader against the general read of its layout (2501E10.3), to the bit:
// every mantissa 0.000 to 0.999 with every exponent from -99 to +38 and both signs (the
// general read rounds the decimal text correctly, and reads a value beyond the floats as no
// number), and records outside the plain form, which go the general way with its values, its
// zeros for missing fields and its diagnostics.
TEST_F(Frame, WorkRecordReaderGivesTheBitsOfItsLayout) {
  std::string all;
  for (int sign = 0; sign < 2; ++sign)
    for (int e = -99; e <= 38; ++e)
      for (int m = 0; m < 1000; ++m) {
        char field[16];
        std::snprintf(field, sizeof field, "%c0.%03dE%c%02d", sign ? '-' : ' ', m, e < 0 ? '-' : '+', e < 0 ? -e : e);
        all += field;
      }
  std::vector<std::string> records;
  for (std::size_t at = 0; at < all.size(); at += 25010) records.push_back(all.substr(at, 25010));
  const std::vector<std::pair<std::string, std::size_t>> others = {
      {"  .123E+05 0.500E+00", 2},   // no leading zero
      {" 0.123E+5  0.500E+00", 2},   // a blank inside the exponent
      {"1.5D+02,3", 2},              // another notation and a comma
      {"+0.123E+05 0.500E+00", 2},   // a plus sign
      {" 0.100E+01", 3},             // short: the missing values read as 0
      {" 0.100E+01 0.200E+01 0.300E+01", 2},  // longer than wanted: the rest is skipped
      {" 0.123E+05 0.500E+0", 2},    // a cut last field
  };
  std::string text;
  for (const std::string& r : records) text += r + "\r\n";
  for (const auto& o : others) text += o.first + "\r\n";
  writeFile(records::kWorkFileName, text);
  records::InputFile fast(records::kWorkFileUnitReader, records::kWorkFileName);
  records::InputFile general(records::kWorkFileUnitReader, records::kWorkFileName);
  for (const std::string& r : records) {
    std::vector<float> a(r.size() / 10, 7.0f), b(r.size() / 10, 7.0f);
    records::readWorkRecord(fast, a);
    general.read("(2501E10.3)", b);
    ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << r.substr(0, 40);
    EXPECT_EQ(fast.firstLineOfLastRead(), general.firstLineOfLastRead());
    EXPECT_EQ(fast.lineOfValue(a.size() - 1), general.lineOfValue(a.size() - 1));
  }
  for (const auto& o : others) {
    std::vector<float> a(o.second, 7.0f), b(o.second, 7.0f);
    records::readWorkRecord(fast, a);
    general.read("(2501E10.3)", b);
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << o.first;
  }
  // A field that is no number fails as the layout's read fails, on its line.
  for (const char* bad : {" 0.100E+01 0.1x0E+01", " 0.100E+01 0.350E+39", "-0.999E+99"}) {
    writeFile("bad", std::string(" 0.100E+01\r\n") + bad + "\r\n");
    records::InputFile badFast(records::kWorkFileUnitReader, "bad");
    records::InputFile badGeneral(records::kWorkFileUnitReader, "bad");
    std::vector<float> two(2);
    records::readWorkRecord(badFast, two);
    badGeneral.read("(2501E10.3)", two);
    const auto fastRun = run([&] { records::readWorkRecord(badFast, two); });
    const auto generalRun = run([&] { badGeneral.read("(2501E10.3)", two); });
    EXPECT_NE(fastRun.first, 0) << bad;
    EXPECT_EQ(fastRun, generalRun) << bad;
  }
}

}  // namespace

namespace {

TEST_F(Frame, CountedListReadsItsOwnLengthFirst) {
  // 31 groups: the count and 29 values on the first record, two on the next; a comment after
  // a short list is not read.
  std::string first = "31";
  for (int k = 1; k <= 29; ++k) first += " 1";
  writeFile("groups-d.txt", first + "\n 2 3\n 2 4 5 note\n   next\n99\n");
  records::InputFile deck(2, "groups-d.txt");
  std::vector<int> seen;
  auto check = [&](int count, int line) {
    seen.push_back(count);
    seen.push_back(line);
    if (count > 40) records::rejectValue(deck, line, "NGX", count, "40");
  };
  int count = 0;
  std::vector<int> values;
  deck.readCounted("(30I2)", count, values, check);
  EXPECT_EQ(count, 31);
  ASSERT_EQ(values.size(), 31u);
  EXPECT_EQ(values[28], 1);
  EXPECT_EQ(values[29], 2);
  EXPECT_EQ(values[30], 3);
  EXPECT_EQ(deck.lineOfValue(31), 2);
  deck.readCounted("(30I2)", count, values, check);
  EXPECT_EQ(values, (std::vector<int>{4, 5}));
  records::Text<7> next;
  deck.read("(A7)", next);
  EXPECT_EQ(next, "   next");
  EXPECT_EQ(seen, (std::vector<int>{31, 1, 2, 3}));
  const auto [status, console] = run([&] { deck.readCounted("(30I2)", count, values, check); });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(console, "groups-d.txt, line 5, field NGX: value 99 is out of range, limit 40\n");
}

}  // namespace

// A real field that reads otherwise than it looks is warned of once, naming its line and
// columns; the value is the one the rules give, warned or not.
TEST_F(Frame, FieldsThatReadOtherwiseThanTheyLookAreWarnedOf) {
  struct Case {
    const char* layout;
    const char* record;
    float value;          // as read
    const char* warning;  // nullptr: none
  };
  const Case cases[] = {
      {"(F10.3)", "       180", 0.18f,
       "d.txt, line 1, field at columns 1-10: \"180\" has no decimal point, so its last 3 digits are read as "
       "decimals: the value is 0.18"},
      {"(F10.3)", "     180.0", 180.0f, nullptr},
      {"(F10.3)", "         0", 0.0f, nullptr},  // zero reads as zero with or without a point
      {"(F10.0)", "       180", 180.0f, nullptr},  // no decimals to imply
      {"(E10.3)", "    1.8E02", 180.0f, nullptr},
      {"(E10.3)", "     18E01", 0.18f,
       "d.txt, line 1, field at columns 1-10: \"18E01\" has no decimal point, so its last 3 digits are read as "
       "decimals: the value is 0.18"},
      {"(F10.2)", "    2,70  ", 0.02f,
       "d.txt, line 1, field at columns 1-10: \"2,70\" holds a comma, which ends the field (it is no decimal "
       "sign): the field reads \"2\" and the next field begins after the comma"},
      {"(F10.2)", "   2.5,   ", 2.5f,
       "d.txt, line 1, field at columns 1-10: \"2.5,\" holds a comma, which ends the field (it is no decimal "
       "sign): the field reads \"2.5\" and the next field begins after the comma"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    testsupport::writeFile("d.txt", std::string(c.record) + "\n");
    std::vector<std::string> heard;
    const records::WarningSink before = records::setWarningSink([&](std::string_view w) { heard.emplace_back(w); });
    float value = -1.0f;
    {
      records::InputFile deck(2, "d.txt");
      deck.read(c.layout, value);
    }
    records::setWarningSink(before);
    EXPECT_EQ(value, c.value);
    // The comma case "2,70" also implies decimals in what is left of the field ("2").
    if (c.warning == nullptr) {
      EXPECT_TRUE(heard.empty()) << (heard.empty() ? std::string() : heard.front());
    } else {
      ASSERT_FALSE(heard.empty());
      EXPECT_EQ(heard.front(), c.warning);
    }
  }
}

// A check run creates no missing input, and an output does what its constructor was told, in a
// check run as in any other: one to nowhere forms its records and drops them, one to its kept
// file writes it.  Warnings are kept for the listing, and the fault that ended the body ends it.
TEST_F(Frame, CheckRunCreatesNoFileAndListsItsFindings) {
  testsupport::writeFile("d.txt", "       180\n");
  ::testing::internal::CaptureStdout();
  const int status = records::runCheck([] {
    records::InputFile deck(2, "d.txt");
    records::InputFile work(4, "absent", records::WhenMissing::stopAtFirstRead);
    EXPECT_TRUE(work.missing());
    records::OutputFile report(3, "r.txt", frame::OnFailure::keepWritten, records::Destination::nowhere);
    records::OutputFile kept(3, "kept.txt");
    float value = 0.0f;
    deck.read("(F10.3)", value);
    report.write("(F10.3)", value);
    report.close();
    kept.write("(F10.3)", value);
    kept.close();
    records::understood("value " + records::shown(value));
    work.read("(I5)", value);  // the missing file stops the check here, as it would stop a run
  });
  const std::string listing = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(listing,
            "arithmetic\n"
            "  every real in 32 bits (the default; --precision 64 computes in 64 bits)\n"
            "  value 0.18\n"
            "warnings: 1\n"
            "warning: d.txt, line 1, field at columns 1-10: \"180\" has no decimal point, so its last 3 digits are "
            "read as decimals: the value is 0.18\n"
            "the run would stop: file not found, unit 4, file absent; run the program in the directory that "
            "holds it\n");
  EXPECT_FALSE(std::filesystem::exists("absent"));
  EXPECT_FALSE(std::filesystem::exists("r.txt"));
  EXPECT_EQ(readFile("kept.txt"), "     0.180\r\n");
}

// Deck text shown on the terminal never drives it: every control character of a warning or a
// line of the check listing is written as \xHH, on standard error and in the listing alike;
// other bytes, UTF-8 among them, stay as they are.
TEST_F(Frame, ControlCharactersAreShownEscaped) {
  const std::pair<std::string, std::string> cases[] = {
      {"\x1b[2J", "\\x1b[2J"},
      {"tab\there\r\n", "tab\\x09here\\x0d\\x0a"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x1f \x7f~", "\\x1f \\x7f~"},
      {"m/s\xc2\xb2 \\x", "m/s\xc2\xb2 \\x"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(records::shownEscaped(text), shown);

  ::testing::internal::CaptureStdout();
  const int status = records::runCheck([] {
    records::understoodHeading("d.txt \x1b]0;owned\x07");
    records::understood("title \"\x1b[31mRED\"");
    records::warn("d.txt, line 1, field title: \"\x1b[2J\" is left out");
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "arithmetic\n"
            "  every real in 32 bits (the default; --precision 64 computes in 64 bits)\n"
            "d.txt \\x1b]0;owned\\x07\n"
            "  title \"\\x1b[31mRED\"\n"
            "warnings: 1\n"
            "warning: d.txt, line 1, field title: \"\\x1b[2J\" is left out\n"
            "the deck would run\n");
  ::testing::internal::CaptureStderr();
  records::warn("bell \x07");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "warning: bell \\x07\n");
}
