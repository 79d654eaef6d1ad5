// Helpers for the tests of every component: a temporary directory, whole files, running a
// program in a directory, and a small JSON reader for table-driven cases.
#pragma once

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "console.hpp"

namespace testsupport {

// A fresh directory under the system's temporary directory, removed with its contents.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
      path_ = base / ("floorsuite-" + std::to_string(rd()) + std::to_string(rd()));
      if (std::filesystem::create_directory(path_)) break;
    }
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path() const { return path_.string(); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The lines of a text (LF or CR LF line ends), without their ends.
inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// The lines of a file written with CR LF line ends, without their ends.
inline std::vector<std::string> readLines(const std::string& path) { return linesOf(readFile(path)); }

// A deck from lines: each line ends with CR LF, as the programs write theirs (LF alone reads
// the same).
inline std::string deck(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

// True when every line of a program's console text is a warning ("warning: ..."): what a run
// that completes may print on standard error besides nothing (no progress drawing, no '\r').
inline bool onlyWarnings(const std::string& text) {
  if (text.find('\r') != std::string::npos) return false;
  for (std::size_t start = 0; start < text.size();) {
    if (text.compare(start, 9, "warning: ") != 0) return false;
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) return false;  // a warning is a whole line
    start = end + 1;
  }
  return true;
}

// The text without its warning lines: what a run prints besides the warnings its deck earns
// (tests that are not about a warning compare this).
inline std::string withoutWarnings(const std::string& text) {
  std::string kept;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    if (text.compare(start, 9, "warning: ") != 0) kept.append(text, start, end - start);
    start = end;
  }
  return kept;
}

struct RunResult {
  int status = -1;      // exit status of the program
  std::string console;  // what it wrote on standard output and standard error
};

// Runs a program with the given directory as working directory (and the given arguments).
inline RunResult runIn(const std::string& dir, const std::string& program, const std::string& arguments = "") {
  const std::string out = dir + "/.console";
  const std::string command =
      "cd '" + dir + "' && '" + program + "' " + arguments + " > '" + out + "' 2>&1 < /dev/null";
  const int raw = std::system(command.c_str());
  RunResult r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.console = readFile(out);
  std::filesystem::remove(out);
  return r;
}

struct Streams {
  int status = -1;  // exit status of the program
  std::string out;  // what it wrote on standard output
  std::string err;  // what it wrote on standard error
};

// Runs a program with the given directory as working directory, keeping its standard output
// and standard error apart.
inline Streams runInSplit(const std::string& dir, const std::string& program, const std::string& arguments = "") {
  const std::string command =
      "cd '" + dir + "' && '" + program + "' " + arguments + " > .stdout 2> .stderr < /dev/null";
  const int raw = std::system(command.c_str());
  Streams s;
  s.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  s.out = readFile(dir + "/.stdout");
  s.err = readFile(dir + "/.stderr");
  std::filesystem::remove(dir + "/.stdout");
  std::filesystem::remove(dir + "/.stderr");
  return s;
}

// Sets one environment variable for its lifetime (the programs a test runs inherit it), or
// removes it with a null value, and puts back what was there before.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* before = std::getenv(name)) before_ = before, had_ = true;
    set(value);
  }
  ~ScopedEnvironment() { set(had_ ? before_.c_str() : nullptr); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  void set(const char* value) {
    if (value) {
      ::setenv(name_.c_str(), value, 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  std::string name_, before_;
  bool had_ = false;
};

// The whitespace-separated fields of a report line, each with its value where it reads as a
// number.
struct Field {
  std::string text;
  bool number = false;
  double value = 0.0;
};
inline std::vector<Field> fieldsOf(const std::string& line) {
  std::vector<Field> fields;
  std::istringstream in(line);
  for (std::string text; in >> text;) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    fields.push_back({text, end != text.c_str() && *end == '\0', value});
  }
  return fields;
}

// Expects two lines alike field by field, numbers at most `tolerance` apart (two runs of one
// deck in different precisions); `where` names the line in the message.
inline void expectAlike(const std::string& a, const std::string& b, double tolerance, const std::string& where) {
  if (a == b) return;
  const std::vector<Field> x = fieldsOf(a), y = fieldsOf(b);
  ASSERT_EQ(x.size(), y.size()) << where << ":\n" << a << "\n" << b;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (x[i].number && y[i].number) {
      EXPECT_NEAR(x[i].value, y[i].value, tolerance) << where << ":\n" << a << "\n" << b;
    } else {
      EXPECT_EQ(x[i].text, y[i].text) << where << ":\n" << a << "\n" << b;
    }
  }
}

// Just enough JSON for the shared tables: arrays, objects, strings, numbers.
struct Json {
  enum Kind { Null, Number, String, Array, Object } kind = Null;
  double number = 0;
  std::string text;
  std::vector<Json> array;
  std::map<std::string, Json> object;

  static Json parse(const std::string& s) {
    std::size_t p = 0;
    Json j = value(s, p);
    return j;
  }

 private:
  static void blanks(const std::string& s, std::size_t& p) {
    while (p < s.size() && std::isspace(static_cast<unsigned char>(s[p]))) ++p;
  }
  static std::string string(const std::string& s, std::size_t& p) {
    std::string out;
    ++p;  // opening quote
    while (p < s.size() && s[p] != '"') {
      if (s[p] == '\\') {
        ++p;
        const char e = s[p++];
        switch (e) {
          case 'n': out += '\n'; break;
          case 't': out += '\t'; break;
          case 'r': out += '\r'; break;
          case 'b': out += '\b'; break;
          case 'f': out += '\f'; break;
          case 'u': {
            const int code = std::stoi(s.substr(p, 4), nullptr, 16);
            p += 4;
            out += static_cast<char>(code);  // the tables are ASCII
            break;
          }
          default: out += e;
        }
      } else {
        out += s[p++];
      }
    }
    ++p;  // closing quote
    return out;
  }
  static Json value(const std::string& s, std::size_t& p) {
    blanks(s, p);
    Json j;
    if (p >= s.size()) throw std::runtime_error("json: unexpected end");
    const char c = s[p];
    if (c == '[') {
      j.kind = Array;
      ++p;
      blanks(s, p);
      if (s[p] == ']') {
        ++p;
        return j;
      }
      for (;;) {
        j.array.push_back(value(s, p));
        blanks(s, p);
        if (s[p] == ',') {
          ++p;
          continue;
        }
        ++p;  // ]
        return j;
      }
    }
    if (c == '{') {
      j.kind = Object;
      ++p;
      blanks(s, p);
      if (s[p] == '}') {
        ++p;
        return j;
      }
      for (;;) {
        blanks(s, p);
        std::string key = string(s, p);
        blanks(s, p);
        ++p;  // :
        j.object[key] = value(s, p);
        blanks(s, p);
        if (s[p] == ',') {
          ++p;
          continue;
        }
        ++p;  // }
        return j;
      }
    }
    if (c == '"') {
      j.kind = String;
      j.text = string(s, p);
      return j;
    }
    j.kind = Number;
    std::size_t used = 0;
    j.number = std::stod(s.substr(p), &used);
    p += used;
    return j;
  }
};

// ---- the progress hooks of loops that run on several threads

// What a hook heard, and whether every call came from the thread that started the loop.
struct HookHeard {
  std::thread::id caller = std::this_thread::get_id();
  std::vector<long> counts;
  bool otherThread = false;
  records::ProgressHook hook() {
    return [this](long done) {
      if (std::this_thread::get_id() != caller) otherThread = true;
      counts.push_back(done);
    };
  }
};

// With helpers at work the calling thread may finish before the last units are done, or (on a
// loaded machine) even before it has taken any.
inline void expectRisingTo(const HookHeard& heard, long total, bool reachesTotal) {
  EXPECT_FALSE(heard.otherThread);
  if (!reachesTotal && heard.counts.empty()) return;
  ASSERT_FALSE(heard.counts.empty());
  for (std::size_t i = 1; i < heard.counts.size(); ++i) EXPECT_LT(heard.counts[i - 1], heard.counts[i]);
  EXPECT_GT(heard.counts.front(), 0);
  EXPECT_LE(heard.counts.back(), total);
  if (reachesTotal) {
    EXPECT_EQ(heard.counts.back(), total);
  }
}


}  // namespace testsupport
