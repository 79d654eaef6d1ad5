// The four programs at the console: --help and --version answered without touching a file,
// and the progress line, which appears only when standard error is a terminal and leaves every
// file as a run without it writes.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace {

using testsupport::TempDir;

struct Outcome {
  int status = -1;
  std::string out;  // standard output
  std::string err;  // standard error, when it went to a file
};

// Runs program with the given arguments in dir; standard error goes to errorPath, or to a
// file of its own when errorPath is empty.  Nothing but what the program writes lands in dir.
Outcome runProgram(const std::string& dir, const std::string& program, const std::string& arguments = "",
               const std::string& errorPath = "") {
  const TempDir capture;
  const std::string outFile = capture.file("out");
  const std::string errFile = errorPath.empty() ? capture.file("err") : errorPath;
  const std::string command = "cd '" + dir + "' && '" + std::string(FLOOR_BIN_DIR) + "/" + program + "' " +
                              arguments + " > '" + outFile + "' 2> '" + errFile + "' < /dev/null";
  const int raw = std::system(command.c_str());
  Outcome r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = testsupport::readFile(outFile);
  if (errorPath.empty()) r.err = testsupport::readFile(errFile);
  return r;
}

// Every file of a directory with its bytes.
std::map<std::string, std::string> filesOf(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    files[entry.path().filename().string()] = testsupport::readFile(entry.path().string());
  return files;
}

TEST(ConsoleAnswers, HelpAndVersionPrintTheirTextAndTouchNoFile) {
  struct Case {
    const char* program;
    std::vector<const char*> files;  // every file the usage must name
  };
  const Case cases[] = {
      {"platemodes", {"eigen-d.txt", "eigen-r.txt"}},
      {"platetrans", {"respn-d.txt", "respn-r.txt", "wave0.txt", "accwork0"}},
      {"roomspl", {"sound-d.txt", "accwork0", "sound-r.txt"}},
      {"panelpwl", {"rad-d.txt", "accwork0", "rad-r.txt", "radfil.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const std::string program = c.program;
    for (const char* arguments : {"--help", "deck.txt --help --version"}) {
      const TempDir dir;
      const Outcome help = runProgram(dir.path(), program, arguments);
      EXPECT_EQ(help.status, 0);
      EXPECT_EQ(help.out.rfind("usage: " + program + "\n", 0), 0u) << help.out;
      for (const char* file : c.files) EXPECT_NE(help.out.find(file), std::string::npos) << file;
      EXPECT_EQ(help.err, "");
      EXPECT_TRUE(filesOf(dir.path()).empty());
    }
    for (const char* arguments : {"--version", "-x --version --help"}) {
      const TempDir dir;
      const Outcome version = runProgram(dir.path(), program, arguments);
      EXPECT_EQ(version.status, 0);
      EXPECT_EQ(version.out, program + " 1.0.0\n");
      EXPECT_EQ(version.err, "");
      EXPECT_TRUE(filesOf(dir.path()).empty());
    }
  }
}

TEST(ConsoleAnswers, OtherArgumentsChangeNothing) {
  const std::string deck =
      testsupport::readFile(std::string(FLOOR_SOURCE_DIR) + "/examples/platemodes-small/eigen-d.txt");
  ASSERT_FALSE(deck.empty());
  const TempDir plain, withArguments;
  testsupport::writeFile(plain.file("eigen-d.txt"), deck);
  testsupport::writeFile(withArguments.file("eigen-d.txt"), deck);
  const Outcome a = runProgram(plain.path(), "platemodes");
  const Outcome b = runProgram(withArguments.path(), "platemodes", "-h eigen-d.txt --helpful");
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(b.status, a.status);
  EXPECT_EQ(b.out, a.out);
  EXPECT_EQ(b.err, a.err);
  EXPECT_EQ(filesOf(withArguments.path()), filesOf(plain.path()));

  // A run that fails (no deck) fails in the same way.
  const TempDir empty, emptyWithArguments;
  const Outcome c = runProgram(empty.path(), "roomspl");
  const Outcome d = runProgram(emptyWithArguments.path(), "roomspl", "sound-d.txt");
  EXPECT_NE(c.status, 0);
  EXPECT_EQ(d.status, c.status);
  EXPECT_EQ(d.out, c.out);
  EXPECT_EQ(filesOf(emptyWithArguments.path()), filesOf(empty.path()));
}

// ---- the progress line

// A study of each program, short enough for a test: the example decks with 64 time steps.
struct Study {
  std::map<std::string, std::string> decks;
  std::vector<std::string> programs;
};

// The deck with the one record that begins with `from` begun with `to` instead.
std::string patched(const std::string& deck, const std::string& from, const std::string& to) {
  const std::size_t at = deck.find("\n" + from);
  EXPECT_NE(at, std::string::npos) << from;
  EXPECT_EQ(deck.find("\n" + from, at + 1), std::string::npos) << from;
  if (at == std::string::npos) return deck;
  return deck.substr(0, at + 1) + to + deck.substr(at + 1 + from.size());
}

std::vector<Study> shortStudies() {
  const std::string examples = std::string(FLOOR_SOURCE_DIR) + "/examples/";
  auto read = [&](const std::string& name) { return testsupport::readFile(examples + name); };
  // Record 14: θ, time pitch, CAL. NUMBER in columns 21-25.
  const std::string steps = "       1.4       1.0 2048";
  const std::string fewSteps = "       1.4       1.0   64";
  return {
      {{{"eigen-d.txt", read("platemodes-small/eigen-d.txt")}}, {"platemodes"}},
      {{{"respn-d.txt", patched(read("transient-room/respn-d.txt"), steps, fewSteps)},
        {"sound-d.txt", patched(read("transient-room/sound-d.txt"), " 2048 1024", "   64   32")}},
       {"platetrans", "roomspl"}},
      {{{"respn-d.txt", patched(read("transient-power/respn-d.txt"), steps, fewSteps)},
        {"rad-d.txt", patched(read("transient-power/rad-d.txt"), " 2048     1.000", "   64     1.000")}},
       {"platetrans", "panelpwl"}},
  };
}

std::string expectedConsole(const std::string& program) {
  return program == "roomspl" || program == "panelpwl" ? " SOUND ANALYSIS HAS FINISHED ! \n" : "";
}

TEST(ProgressLine, AbsentWhenStandardErrorIsAFile) {
  for (const Study& study : shortStudies()) {
    const TempDir dir;
    for (const auto& [name, text] : study.decks) testsupport::writeFile(dir.file(name), text);
    for (const std::string& program : study.programs) {
      SCOPED_TRACE(program);
      const Outcome r = runProgram(dir.path(), program);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, expectedConsole(program));
      EXPECT_TRUE(testsupport::onlyWarnings(r.err)) << r.err;
    }
  }
}

// A pseudo-terminal: the slave side is held open here, so that what a program writes to it
// stays readable on the master side after the program has ended.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) return;
    const char* name = nullptr;
    if (::grantpt(master_) == 0 && ::unlockpt(master_) == 0) name = ::ptsname(master_);
    if (name != nullptr) {
      slaveName_ = name;
      slave_ = ::open(name, O_RDWR | O_NOCTTY);
    }
    if (slave_ < 0 || ::fcntl(master_, F_SETFL, O_NONBLOCK) != 0) close();
  }
  ~PseudoTerminal() { close(); }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool open() const { return master_ >= 0; }
  const std::string& slaveName() const { return slaveName_; }

  // Everything written to the terminal since the last call.
  std::string drain() {
    std::string text;
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      return text;  // EAGAIN: nothing more for now
    }
  }

 private:
  void close() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
    slave_ = master_ = -1;
  }
  int master_ = -1;
  int slave_ = -1;
  std::string slaveName_;
};

TEST(ProgressLine, DrawnOnATerminalErasedAtTheEndAndNoFileChanges) {
  PseudoTerminal terminal;
  if (!terminal.open()) GTEST_SKIP() << "no pseudo-terminal on this machine";
  const std::map<std::string, std::string> firstLine = {
      {"platemodes", "\rplatemodes: iteration step 0 of at most 52"},
      {"platetrans", "\rplatetrans: step 0 of 64"},
      {"roomspl", "\rroomspl: element 0 of 252"},
      {"panelpwl", "\rpanelpwl: line 0 of 33"},
  };
  for (const Study& study : shortStudies()) {
    const TempDir atTerminal, toFile;
    for (const auto& [name, text] : study.decks) {
      testsupport::writeFile(atTerminal.file(name), text);
      testsupport::writeFile(toFile.file(name), text);
    }
    for (const std::string& program : study.programs) {
      SCOPED_TRACE(program);
      const Outcome shown = runProgram(atTerminal.path(), program, "", terminal.slaveName());
      const Outcome plain = runProgram(toFile.path(), program);
      std::string line = terminal.drain();
      EXPECT_EQ(shown.status, 0);
      EXPECT_EQ(shown.out, plain.out);
      // The warnings of a run (of its deck before the drawing, of its modes after it) stand on
      // lines of their own, the same as in a plain run; the terminal ends them with CR LF.
      EXPECT_TRUE(testsupport::onlyWarnings(plain.err)) << plain.err;
      std::size_t from = 0;
      for (std::size_t start = 0; start < plain.err.size();) {
        const std::size_t end = plain.err.find('\n', start);
        const std::string warning = plain.err.substr(start, end - start) + "\r\n";
        const std::size_t at = line.find(warning, from);
        ASSERT_NE(at, std::string::npos) << warning;
        line.erase(at, warning.size());
        from = at;
        start = end + 1;
      }
      // One line, drawn from its start each time, never a line feed, and at the end blanked
      // over the width of its longest drawing.
      EXPECT_EQ(line.rfind(firstLine.at(program), 0), 0u) << line;
      EXPECT_EQ(line.find('\n'), std::string::npos) << line;
      std::vector<std::string> drawings;
      for (std::size_t at = 0; at < line.size();) {
        const std::size_t next = line.find('\r', at + 1);
        drawings.push_back(line.substr(at + 1, (next == std::string::npos ? line.size() : next) - at - 1));
        at = next == std::string::npos ? line.size() : next;
      }
      ASSERT_GE(drawings.size(), 3u) << line;  // at least one drawing, the blanks, the final return
      EXPECT_EQ(drawings.back(), "");
      const std::string blanks = drawings[drawings.size() - 2];
      std::size_t longest = 0;
      for (std::size_t i = 0; i + 2 < drawings.size(); ++i) longest = std::max(longest, drawings[i].size());
      EXPECT_EQ(blanks, std::string(longest, ' ')) << line;
    }
    EXPECT_EQ(filesOf(atTerminal.path()), filesOf(toFile.path()));
  }
}

}  // namespace
