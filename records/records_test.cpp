// The record component against the shared tables of writes and reads, and the cases of the
// notation that the tables leave out.
#include "records.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace {

using records::detail::InSegment;
using records::detail::OutSegment;
using testsupport::Json;

// The tables of writes and reads (tab-separated, JSON columns), kept beside the tests.  The
// test records.cases_match_shared says when they and the team's shared tables differ.
std::string casesDir() { return std::string(FLOOR_SOURCE_DIR) + "/records/cases"; }

// Skips the header line and splits the others at every tab, so neighbouring tabs give an empty
// column and each row has one column more than it has tabs. A file that cannot be opened gives no
// rows rather than an error; the callers notice it because they assert the exact number of rows.
std::vector<std::vector<std::string>> readTsv(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  bool header = true;
  while (std::getline(in, line)) {
    if (header) {
      header = false;
      continue;
    }
    std::vector<std::string> cols;
    std::size_t start = 0;
    // For "a", tab, tab, "b" the tabs are found at 1 and 2, which gives "a", "" and "b"; the last
    // column is the one with no tab after it, so it is stored before the loop ends.
    for (;;) {
      const std::size_t tab = line.find('\t', start);
      cols.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    rows.push_back(cols);
  }
  return rows;
}

// Columns of a row: the layout as plain text, a JSON array of the values, and a JSON array of the
// records they must give.
TEST(RecordTables, EveryWriteGivesItsRecords) {
  const auto rows = readTsv(casesDir() + "/output.tsv");
  // The count is pinned so that a missing or shortened table cannot pass by running fewer cases;
  // it has to change together with the table.
  ASSERT_EQ(rows.size(), 262u);
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 3u);
    const Json values = Json::parse(row[1]);
    const Json expected = Json::parse(row[2]);
    // Keep the values alive while the segments point at them.
    std::vector<int> ints;
    std::vector<float> reals;
    std::vector<std::string> texts;
    // The segments keep addresses of elements. Without the reserved room a later push_back could
    // move the vector and leave the earlier segments pointing at freed memory.
    ints.reserve(values.array.size());
    reals.reserve(values.array.size());
    texts.reserve(values.array.size());
    std::vector<OutSegment> segments;
    for (const Json& v : values.array) {
      // Each value is an object with a single entry whose key is the kind, such as {"i": 7}; any
      // key other than "i" and "f" is taken as text.
      const Json& inner = v.object.begin()->second;
      const std::string& kind = v.object.begin()->first;
      if (kind == "i") {
        ints.push_back(static_cast<int>(inner.number));
        segments.push_back({OutSegment::Int, &ints.back(), 1, 0});
      } else if (kind == "f") {
        // Reals stand in the table as JSON strings, since the parser fills text only for strings.
        // strtof then rounds the decimal once, straight to float, instead of going through the
        // double in number.
        reals.push_back(std::strtof(inner.text.c_str(), nullptr));
        segments.push_back({OutSegment::Real, &reals.back(), 1, 0});
      } else {
        texts.push_back(inner.text);
        segments.push_back({OutSegment::Chars, texts.back().data(), 1, texts.back().size()});
      }
    }
    const std::vector<std::string> got = records::formatRecords(row[0], segments);
    std::vector<std::string> want;
    for (const Json& r : expected.array) want.push_back(r.text);
    EXPECT_EQ(got, want) << "layout " << row[0] << " values " << row[1];
  }
}

// Columns of a row: the layout, the deck's records, the kinds of the places to fill, the expected
// values or the name of a failure, and the number of records the read consumes.
TEST(RecordTables, EveryReadGivesItsValues) {
  const auto rows = readTsv(casesDir() + "/input.tsv");
  ASSERT_EQ(rows.size(), 144u);
  testsupport::TempDir dir;
  // The whole table runs once with each line end, so a CR that slipped into a field or into a
  // peeked record would show as a mismatch.
  for (const char* ending : {"\n", "\r\n"}) {
    for (const auto& row : rows) {
      ASSERT_EQ(row.size(), 5u);
      const std::string& layout = row[0];
      const Json lines = Json::parse(row[1]);
      const Json targets = Json::parse(row[2]);
      const std::string context = "layout " + layout + " records " + row[1].substr(0, 200);
      std::string content;
      for (const Json& l : lines.array) content += l.text + ending;
      const std::string path = dir.path() + "/deck.txt";
      testsupport::writeFile(path, content);

      // All three vectors get one slot per target, used or not, so index k means the same value in
      // each of them and no address changes while the segments are built.
      std::vector<int> ints(targets.array.size());
      std::vector<float> reals(targets.array.size());
      std::vector<std::string> texts(targets.array.size());
      std::vector<InSegment> segments;
      for (std::size_t k = 0; k < targets.array.size(); ++k) {
        const std::string& t = targets.array[k].text;
        if (t == "i") {
          segments.push_back({InSegment::Int, &ints[k], 1, 0});
        } else if (t == "f") {
          segments.push_back({InSegment::Real, &reals[k], 1, 0});
        } else {
          // The digits after the first letter of the target are the text's length. The '?' filling
          // makes characters that the read failed to store visible in the comparison below.
          texts[k].assign(static_cast<std::size_t>(std::stoi(t.substr(1))), '?');
          segments.push_back({InSegment::Chars, texts[k].data(), 1, texts[k].size()});
        }
      }
      records::InputFile deck(2, path);
      if (row[3] == "end-of-file" || row[3] == "conversion-error") {
        const std::string want = row[3] == "end-of-file" ? "end-of-file during read, unit 2, file "
                                                         : "input conversion error, unit 2, file ";
        try {
          deck.readSegments(layout, segments);
          ADD_FAILURE() << "no failure: " << context;
        } catch (const records::RunError& e) {
          // Only the start of the message is compared, because what follows it begins with the
          // path of the temporary directory.
          EXPECT_EQ(std::string(e.what()).substr(0, want.size()), want) << context;
        }
        continue;
      }
      deck.readSegments(layout, segments);
      const Json values = Json::parse(row[3]);
      ASSERT_EQ(values.array.size(), targets.array.size()) << context;
      for (std::size_t k = 0; k < values.array.size(); ++k) {
        const auto& [kind, inner] = *values.array[k].object.begin();
        if (kind == "i") {
          EXPECT_EQ(ints[k], static_cast<int>(inner.number)) << context << " value " << k;
        } else if (kind == "f") {
          const float want = std::strtof(inner.text.c_str(), nullptr);
          EXPECT_EQ(reals[k], want) << context << " value " << k;
        } else {
          EXPECT_EQ(texts[k], inner.text) << context << " value " << k;
        }
      }
      // The next read begins at record consumed + 1.
      const std::size_t consumed = static_cast<std::size_t>(std::stoi(row[4]));
      // The count of consumed records is also the index, from 0, of the next one: after 2 of 3
      // records, peekRecord must show lines.array[2]. When all are consumed it must throw.
      if (consumed < lines.array.size()) {
        EXPECT_EQ(std::string(deck.peekRecord()), lines.array[consumed].text) << context;
      } else {
        EXPECT_THROW(deck.peekRecord(), records::RunError) << context;
      }
    }
  }
}

// Cases of the notation beside the tables: typed calls as programs make them.
TEST(RecordWrites, TypedCallsFormatLikeTheTables) {
  // One text for a repeat count of 12: the record ends after the fifth column of the first A5,
  // with no blanks for the eleven unused fields.
  const records::Text<5> piece("FLOOR");
  const std::vector<float> row{1.0f, -1.0f, 0.25f};
  EXPECT_EQ(records::format("('0',T15,12A5)", piece),
            std::vector<std::string>{"0             FLOOR"});
  // The third value finds the layout used up. Formatting restarts at the group 2(F5.2,TR1), not at
  // the beginning, so the new record has neither the '3' nor the tab. The TR1 after the last value
  // of a record adds no trailing blank.
  EXPECT_EQ(records::format("('3',T10,2(F5.2,TR1))", row),
            (std::vector<std::string>{"3         1.00 -1.00", " 0.25"}));
  EXPECT_EQ(records::format("('1',/,'0',T10,'*** TITLE OF CALCULATION ***')"),
            (std::vector<std::string>{"1", "0        *** TITLE OF CALCULATION ***"}));
  // Each slash ends a record, so two at the end leave two empty records after the heading.
  EXPECT_EQ(records::format("('0',T38,'TABLE',/,/)"),
            (std::vector<std::string>{"0                                    TABLE", "", ""}));
  // Literal text is still written after the last value; output stops at the first field that has
  // no value left.
  EXPECT_EQ(records::format("(I5,' and ',I5)", 7), std::vector<std::string>{"    7 and "});
  EXPECT_EQ(records::format("(7F10.3)"), std::vector<std::string>{""});
  EXPECT_EQ(records::format("(A8)", std::string_view("abc")), std::vector<std::string>{"     abc"});
  // A negative value that rounds to zero has no minus sign.
  EXPECT_EQ(records::format("(F5.2,E10.3)", -0.001f, -0.0f),
            std::vector<std::string>{" 0.00 0.000E+00"});
}

// Layout faults throw std::invalid_argument, not the RunError of deck and file faults. In
// "(I5,('x'))" the last group, where surplus values would restart, has no field to take one.
TEST(RecordWrites, MalformedLayoutsAreProgrammingErrors) {
  for (const char* layout : {"I5", "(I5", "(I5,)", "(Q5)", "(F5)", "('abc)", "(I0)", "(I5)x",
                             "(3T5)", "(E10.0)", "(I5,('x'))"}) {
    EXPECT_THROW(records::checkLayout(layout), std::invalid_argument) << layout;
  }
  // These two layouts are well formed by themselves; the fault is a value with no field to go to,
  // and a real given to an integer field.
  EXPECT_THROW(records::format("('heading')", 3), std::invalid_argument);
  EXPECT_THROW(records::format("(I5)", 1.5f), std::invalid_argument);
}

TEST(RecordWrites, LongRecordsAreNeitherCutNorFolded) {
  std::vector<float> values(2501);
  // Element 0 is -2.5 times 0, a negative zero, which must print without a sign. Element 2500 is
  // -6250, printed as -0.625E+04 at offset 2500 * 10 = 25000.
  for (std::size_t k = 0; k < values.size(); ++k) values[k] = -2.5f * static_cast<float>(k);
  const auto out = records::format("(2501E10.3)", values);
  ASSERT_EQ(out.size(), 1u);
  ASSERT_EQ(out[0].size(), 25010u);
  EXPECT_EQ(out[0].substr(0, 20), " 0.000E+00-0.250E+01");
  EXPECT_EQ(out[0].substr(25000), "-0.625E+04");
}

}  // namespace

namespace {

// The same layouts in 64 bits: a field becomes the correctly rounded double of its text, and a
// double prints from its exact binary value.
TEST(RecordsInDoubles, FieldsRoundOnceToTheDouble) {
  struct ReadCase {
    const char* layout;
    const char* record;
    const char* value;  // the decimal value the field stands for
  };
  // A written decimal point overrides the layout's decimals, as in 0.33333333 under F10.4; without
  // one, 180 under F10.3 means 180 / 1000.
  const ReadCase cases[] = {
      {"(F10.3)", "       9.8", "9.8"},
      {"(F10.3)", "       180", "0.180"},          // implied decimals
      {"(F10.3)", " 0.1E-330 ", "0"},              // below the least double: zero
      {"(E10.3)", " 0.300E+39", "0.300E+39"},      // beyond the floats, a double
      {"(F10.4)", "0.33333333", "0.33333333"},
      {"(E10.3)", "-0.123D+02", "-12.3"},
  };
  testsupport::TempDir dir;
  for (const ReadCase& c : cases) {
    testsupport::writeFile(dir.path() + "/deck.txt", std::string(c.record) + "\n");
    records::InputFile deck(2, dir.path() + "/deck.txt");
    // Starts at a value that no case expects, so a read that stores nothing cannot pass for the
    // case whose result is zero.
    double value = -1.0;
    deck.read(c.layout, value);
    EXPECT_EQ(value, std::strtod(c.value, nullptr)) << c.layout << " \"" << c.record << "\"";
  }
  testsupport::writeFile(dir.path() + "/deck.txt", " 0.1E+400\n");
  records::InputFile deck(2, dir.path() + "/deck.txt");
  double value = 0.0;
  try {
    deck.read("(E10.3)", value);
    ADD_FAILURE() << "a field beyond the doubles was read";
  } catch (const records::RunError& e) {
    // The limit named must be that of the place being filled, here a double, and not the 32-bit
    // one.
    EXPECT_NE(std::string(e.what()).find("(the largest 64-bit real)"), std::string::npos) << e.what();
  }
}

TEST(RecordsInDoubles, ValuesPrintFromTheirExactBinaryValue) {
  struct WriteCase {
    const char* layout;
    double value;
    const char* expected;
  };
  // The mantissa lies below one, so 1.0e-300 is 0.100 with exponent -299 and -2.5e307 is -0.25000
  // with +308. A number too wide for its field, such as 1.0e300 in F8.1, fills the field with
  // asterisks.
  const WriteCase cases[] = {
      {"(F20.17)", 0.1, " 0.10000000000000001"},  // 0.1000000000000000055511...
      {"(F10.3)", 9.8, "     9.800"},
      {"(E10.3)", 0.3e39, " 0.300E+39"},
      {"(E10.3)", 1.0e-300, " 0.100-299"},        // three exponent digits take the E's place
      {"(E12.5)", -2.5e307, "-0.25000+308"},
      {"(F5.2)", -0.001, " 0.00"},                // a negative value that rounds to zero
      {"(F8.1)", 1.0e300, "********"},
  };
  for (const WriteCase& c : cases) {
    EXPECT_EQ(records::format(c.layout, c.value), std::vector<std::string>{c.expected}) << c.layout;
  }
  // A double and a float of the same value print alike wherever both hold it.
  EXPECT_EQ(records::format("(2501E10.3)", std::vector<double>{0.25, -1024.0}),
            records::format("(2501E10.3)", std::vector<float>{0.25f, -1024.0f}));
}

}  // namespace
