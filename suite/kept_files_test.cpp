// A failed run loses nothing: the programs run in a scratch directory after a good run of the
// same chain, and fail in every way a run can (a broken deck, SIGKILL or an interrupt in the
// middle of the time steps, a full disk at a write, a sync or a rename, a missing input, a
// second run at the same time); every file the good run left must still hold its bytes, a
// report's partial text must lie beside it as NAME.failed, and no temporary file may stay.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "program.hpp"
#include "records.hpp"
#include "platetrans/run.hpp"
#include "test_support.hpp"

namespace {

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

using Files = std::map<std::string, std::string>;

const std::string kExamples = std::string(FLOOR_SOURCE_DIR) + "/examples/";

// Every file of a directory (hidden ones too) with its bytes.
Files filesOf(const std::string& dir) {
  Files files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    files[entry.path().filename().string()] = readFile(entry.path().string());
  return files;
}

std::vector<std::string> hiddenFiles(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : filesOf(dir))
    if (name[0] == '.') names.push_back(name);
  return names;
}

// The decks of an example (not its list of programs, nor the kept --check listings).
void copyExample(const std::string& example, const TempDir& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(kExamples + example)) {
    const std::string name = entry.path().filename().string();
    if (name == "programs" || name.rfind("check-", 0) == 0) continue;
    std::filesystem::copy_file(entry.path(), dir.file(name));
  }
}

// A program started in dir with its console in dir/../NAME.console-PID (outside the directory,
// which must hold only what the program writes).  With a file size limit, writes beyond it fail
// as on a full disk.
class Started {
 public:
  Started(const TempDir& dir, const std::string& program, long fileSizeLimit = 0)
      : console_(std::filesystem::temp_directory_path() /
                 ("floorsuite-console-" + std::to_string(::getpid()) + "-" + std::to_string(serial_++))) {
    const std::string path = std::string(FLOOR_BIN_DIR) + "/" + program;
    const std::string dirPath = dir.path();
    pid_ = ::fork();
    if (pid_ == 0) {
      const int out = ::open(console_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int in = ::open("/dev/null", O_RDONLY);
      if (out < 0 || in < 0 || ::chdir(dirPath.c_str()) != 0) ::_exit(126);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(out, 2);
      for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal, SIG_DFL);  // as at a terminal
      if (fileSizeLimit > 0) {
        ::signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit then fails with EFBIG
        const rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      ::execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~Started() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove(console_, ec);
  }
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;

  pid_t pid() const { return pid_; }

  // Waits until the file exists and holds at least `bytes`; false when the program ended first.
  bool waitForFile(const std::string& path, std::uintmax_t bytes) const {
    for (;;) {
      std::error_code ec;
      if (std::filesystem::file_size(path, ec) >= bytes && !ec) return true;
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // The exit status (-1 after a signal) and what the program printed.
  std::pair<int, std::string> wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    waited_ = true;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(console_.string())};
  }

  // Sends the signal and waits; killed() then says whether the program ended by it.
  void kill(int signal = SIGKILL) {
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    waited_ = true;
    killed_ = WIFSIGNALED(status) && WTERMSIG(status) == signal;
  }
  bool killed() const { return killed_; }

 private:
  static inline int serial_ = 0;
  std::filesystem::path console_;
  pid_t pid_ = -1;
  bool waited_ = false;
  bool killed_ = false;
};

std::pair<int, std::string> runIn(const TempDir& dir, const std::string& program, long fileSizeLimit = 0) {
  Started run(dir, program, fileSizeLimit);
  return run.wait();
}

std::string temporaryOf(const TempDir& dir, const std::string& name, pid_t pid) {
  return dir.file("." + name + ".tmp-" + std::to_string(pid));
}

// The study of examples/transient-power run once in dir, whose decks are there: respn-r.txt,
// wave0.txt, accwork0 of platetrans and rad-r.txt, radfil.txt of panelpwl.
Files runPowerChain(const TempDir& dir) {
  for (const char* program : {"platetrans", "panelpwl"}) {
    const auto [status, console] = runIn(dir, program);
    EXPECT_EQ(status, 0) << program << ": " << console;
  }
  return filesOf(dir.path());
}

Files goodPowerChain(const TempDir& dir) {
  copyExample("transient-power", dir);
  return runPowerChain(dir);
}

// True when `partial` is a beginning of `whole` and shorter: what a run wrote of its report
// before the fault.
bool isBeginningOf(const std::string& partial, const std::string& whole) {
  return !partial.empty() && partial.size() < whole.size() && whole.compare(0, partial.size(), partial) == 0;
}

// After a failed platetrans run: every output of the chain is the good run's, and beside the
// report lies a beginning of the good run's report (what was written before the fault).
void expectOutputsKeptAndReportBegun(const TempDir& dir, const Files& good) {
  Files after = filesOf(dir.path());
  for (const char* kept : {"respn-r.txt", "accwork0", "wave0.txt", "rad-r.txt", "radfil.txt"})
    EXPECT_TRUE(after[kept] == good.at(kept)) << kept << " changed";
  EXPECT_TRUE(isBeginningOf(after["respn-r.txt.failed"], good.at("respn-r.txt")))
      << "respn-r.txt.failed holds " << after["respn-r.txt.failed"].size() << " bytes";
}

// Line `line` (from 1) of a deck with the text at `column` (from 1) overwritten.
void mistype(const std::string& path, int line, std::size_t column, const std::string& text) {
  std::string deck = readFile(path);
  std::size_t at = 0;
  for (int k = 1; k < line; ++k) at = deck.find('\n', at) + 1;
  deck.replace(at + column - 1, text.size(), text);
  writeFile(path, deck);
}

// A deck fault after the report began: what the run wrote of its report lies beside it as
// respn-r.txt.failed, the report of the last good run (or none, before the first) stays under
// its name, and the next good run removes the stale respn-r.txt.failed.
TEST(KeptFiles, AFailingDeckKeepsItsReportBesideTheGoodOne) {
  TempDir dir;
  copyExample("transient-power", dir);
  const std::string goodDeck = readFile(dir.file("respn-d.txt"));
  // A letter in the first force record of respn-d.txt (line 36), after the input list is written.
  mistype(dir.file("respn-d.txt"), 36, 9, "x");
  const std::string diagnostic = "input conversion error, unit 2, file respn-d.txt, line 36\n";

  // Before any good run: no report, no work file, only the partial report.
  const auto [firstStatus, firstConsole] = runIn(dir, "platetrans");
  EXPECT_EQ(firstStatus, 1);
  EXPECT_EQ(firstConsole, diagnostic);
  Files after = filesOf(dir.path());
  EXPECT_EQ(after.size(), 3u);  // the two decks and respn-r.txt.failed
  const std::string firstPartial = after["respn-r.txt.failed"];

  writeFile(dir.file("respn-d.txt"), goodDeck);
  const Files good = runPowerChain(dir);
  ASSERT_EQ(good.size(), 7u);  // two decks, the programs' outputs; no temporary file, no .failed
  EXPECT_TRUE(isBeginningOf(firstPartial, good.at("respn-r.txt")));

  // After the good run, over the partial report of an older failed run, which is replaced.
  writeFile(dir.file("respn-r.txt.failed"), "the report of an older failed run\r\n");
  mistype(dir.file("respn-d.txt"), 36, 9, "x");
  const auto [transStatus, transConsole] = runIn(dir, "platetrans");
  EXPECT_EQ(transStatus, 1);
  EXPECT_EQ(transConsole, diagnostic);
  expectOutputsKeptAndReportBegun(dir, good);
  EXPECT_TRUE(filesOf(dir.path())["respn-r.txt.failed"] == firstPartial);

  // N = 1000 in rad-d.txt: panelpwl stops before its report has a line, so it changes nothing
  // at all, and leaves no rad-r.txt.failed.
  mistype(dir.file("rad-d.txt"), 2, 1, " 1000");
  const Files before = filesOf(dir.path());
  const auto [radStatus, radConsole] = runIn(dir, "panelpwl");
  EXPECT_EQ(radStatus, 1);
  EXPECT_EQ(radConsole,
            "rad-d.txt, line 2, field N (number of samples): value 1000 is out of range, limit a power of two "
            "up to 2048\n");
  EXPECT_TRUE(filesOf(dir.path()) == before);
}

TEST(KeptFiles, ARunKilledInItsTimeStepsLeavesTheOldFilesAndTheNextRunSucceeds) {
  TempDir dir;
  const Files good = goodPowerChain(dir);
  pid_t killedPid = 0;
  {
    Started run(dir, "platetrans");
    killedPid = run.pid();
    // A few hundred of the 2,048 records of 2,850 characters are written.
    ASSERT_TRUE(run.waitForFile(temporaryOf(dir, "accwork0", run.pid()), 512 * 1024))
        << "platetrans ended before it had written 512 KiB of accwork0";
    run.kill();
    ASSERT_TRUE(run.killed());
  }
  Files after = filesOf(dir.path());
  for (const auto& [name, bytes] : good) EXPECT_TRUE(after[name] == bytes) << name << " changed";
  // What the killed run left: its temporary files, and nothing under the names of the study.
  const std::string partialWork = after["." + std::string("accwork0.tmp-") + std::to_string(killedPid)];
  EXPECT_GE(partialWork.size(), 512u * 1024u);
  EXPECT_LT(partialWork.size(), good.at("accwork0").size());
  EXPECT_EQ(partialWork, good.at("accwork0").substr(0, partialWork.size()));

  // The next run takes the directory (the kernel dropped the lock), writes the same files and
  // removes what the killed one left.
  const auto [status, console] = runIn(dir, "platetrans");
  EXPECT_EQ(status, 0) << console;
  EXPECT_EQ(console, "");
  after = filesOf(dir.path());
  EXPECT_EQ(hiddenFiles(dir.path()), std::vector<std::string>{});
  for (const auto& [name, bytes] : good) EXPECT_TRUE(after[name] == bytes) << name << " differs";
}

// Interrupted (Ctrl-C, a terminal closed, a polite kill): the run removes its temporary files
// before it ends by the signal, so nothing at all is left of it; it keeps no partial report,
// and leaves that of an earlier failed run.
TEST(KeptFiles, AnInterruptedRunRemovesItsTemporaryFiles) {
  TempDir dir;
  goodPowerChain(dir);
  writeFile(dir.file("respn-r.txt.failed"), "the report of an earlier failed run\r\n");
  const Files good = filesOf(dir.path());
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE("signal " + std::to_string(signal));
    Started run(dir, "platetrans");
    ASSERT_TRUE(run.waitForFile(temporaryOf(dir, "accwork0", run.pid()), 512 * 1024))
        << "platetrans ended before it had written 512 KiB of accwork0";
    run.kill(signal);
    EXPECT_TRUE(run.killed());
    EXPECT_EQ(filesOf(dir.path()), good);
  }
}

TEST(KeptFiles, AFullDiskAtAWriteLeavesTheOldFilesAndKeepsTheReportBeside) {
  TempDir dir;
  const Files good = goodPowerChain(dir);
  // 1 MiB takes the report (15 KB) and wave0.txt (150 KB) but not accwork0 (5.8 MB).
  const auto [status, console] = runIn(dir, "platetrans", 1 << 20);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(console, "error during write, unit 9, file accwork0\n");
  // respn-r.txt.failed holds what was written before the fault: the input list, not the results.
  expectOutputsKeptAndReportBegun(dir, good);
  EXPECT_EQ(hiddenFiles(dir.path()), std::vector<std::string>{});
}

// The calls of the output files, failing at one step for one file (by the end of its name).
struct Fault {
  const char* step;  // "write", "fsync" or "rename"
  const char* file;  // the file whose call fails
};
Fault activeFault{};

// True when the active fault is at this step and fd is the temporary file of its file.
bool faultHits(const char* step, int fd) {
  if (std::string(activeFault.step) != step) return false;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096] = {};
  const long n = ::readlink(link, target, sizeof target - 1);
  const std::string path = n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "";
  return path.find(std::string(".") + activeFault.file + ".tmp-") != std::string::npos;
}

long failingWrite(int fd, const void* data, unsigned long size) {
  if (faultHits("write", fd)) {
    errno = ENOSPC;
    return -1;
  }
  return ::write(fd, data, size);
}

int failingFsync(int fd) {
  if (faultHits("fsync", fd)) {
    errno = ENOSPC;
    return -1;
  }
  return ::fsync(fd);
}

int failingRename(const char* from, const char* to) {
  if (std::string(activeFault.step) == "rename" && std::filesystem::path(to).filename() == activeFault.file) {
    errno = ENOSPC;
    return -1;
  }
  return std::rename(from, to);
}

// Runs platetrans in this process with the fault in place; the working directory is dir.
std::pair<int, std::string> runWithFault(const TempDir& dir, const Fault& fault) {
  const auto saved = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const frame::FileCalls original = frame::fileCalls();
  activeFault = fault;
  frame::fileCalls().write = failingWrite;
  frame::fileCalls().fsync = failingFsync;
  frame::fileCalls().rename = failingRename;
  ::testing::internal::CaptureStdout();
  const int status = frame::runProgram(platetrans::runPlatetrans);
  std::string console = ::testing::internal::GetCapturedStdout();
  frame::fileCalls() = original;
  std::filesystem::current_path(saved);
  return {status, console};
}

TEST(KeptFiles, AFullDiskAtAWriteASyncOrTheRenameLeavesTheOldFiles) {
  TempDir dir;
  copyExample("transient-power", dir);
  mistype(dir.file("respn-d.txt"), 33, 21, "   64");  // 64 time steps of the 2,048 are enough here
  {
    const auto [status, console] = runWithFault(dir, Fault{"none", ""});
    ASSERT_EQ(status, 0) << console;
  }
  const Files good = filesOf(dir.path());
  // Files of an earlier study that the run would replace, unlike anything it writes.
  const std::map<std::string, std::string> earlier = {
      {"wave0.txt", "wave0.txt of an earlier study\r\n"},
      {"accwork0", "accwork0 of an earlier study\r\n"},
      {"respn-r.txt", "respn-r.txt of an earlier study\r\n"},
      {"respn-r.txt.failed", "respn-r.txt of an earlier failed run\r\n"}};
  // The outputs are written and synced, then renamed, in the order wave0.txt, accwork0,
  // respn-r.txt: a rename failing after the first puts the ones already renamed back.  What
  // respn-r.txt.failed holds after the fault:
  enum class Failed {
    whole,      // the report with every result (the fault came after the time steps)
    beginning,  // the report up to the time step of the fault (accwork0 is written as they go)
    earlier,    // nothing of the run reached the disk, so the earlier one stays
  };
  struct Case {
    Fault fault;
    const char* unit;
    Failed failed;
  };
  const Case cases[] = {
      {{"write", "wave0.txt"}, "4", Failed::whole},       {{"write", "accwork0"}, "9", Failed::beginning},
      {{"write", "respn-r.txt"}, "3", Failed::earlier},   {{"fsync", "wave0.txt"}, "4", Failed::whole},
      {{"fsync", "accwork0"}, "9", Failed::whole},        {{"fsync", "respn-r.txt"}, "3", Failed::whole},
      {{"rename", "wave0.txt"}, "4", Failed::whole},      {{"rename", "accwork0"}, "9", Failed::whole},
      {{"rename", "respn-r.txt"}, "3", Failed::whole},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fault.step) + " of " + c.fault.file);
    for (const auto& [name, bytes] : earlier) writeFile(dir.file(name), bytes);
    const auto [status, console] = runWithFault(dir, c.fault);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(console, std::string("error during write, unit ") + c.unit + ", file " + c.fault.file + "\n");
    const Files after = filesOf(dir.path());
    for (const char* name : {"wave0.txt", "accwork0", "respn-r.txt"}) EXPECT_EQ(after.at(name), earlier.at(name));
    const std::string& failed = after.at("respn-r.txt.failed");
    switch (c.failed) {
      case Failed::whole: EXPECT_TRUE(failed == good.at("respn-r.txt")); break;
      case Failed::beginning: EXPECT_TRUE(isBeginningOf(failed, good.at("respn-r.txt"))); break;
      case Failed::earlier: EXPECT_EQ(failed, earlier.at("respn-r.txt.failed")); break;
    }
    EXPECT_EQ(hiddenFiles(dir.path()), std::vector<std::string>{});
  }
  // Without the fault the same run replaces all three and removes the stale partial report.
  const auto [status, console] = runWithFault(dir, Fault{"none", ""});
  EXPECT_EQ(status, 0) << console;
  EXPECT_TRUE(filesOf(dir.path()) == good);
}

TEST(KeptFiles, AMissingInputCreatesNothing) {
  struct Case {
    const char* program;
    const char* example;  // whose decks to copy, or nullptr
    const char* remove;   // the input taken away
    const char* diagnostic;
  };
  const Case cases[] = {
      {"platemodes", "platemodes-small", "eigen-d.txt",
       "file not found, unit 2, file eigen-d.txt; run the program in the directory that holds it"},
      {"platetrans", "transient-room", "respn-d.txt",
       "file not found, unit 2, file respn-d.txt; run the program in the directory that holds it"},
      {"roomspl", "transient-room", "sound-d.txt",
       "file not found, unit 2, file sound-d.txt; run the program in the directory that holds it"},
      {"roomspl", "transient-room", "accwork0",
       "file not found, unit 4, file accwork0; run platetrans first, with work-file mode 1 and at least 2048 "
       "steps"},
      {"panelpwl", "transient-power", "rad-d.txt",
       "file not found, unit 2, file rad-d.txt; run the program in the directory that holds it"},
      {"panelpwl", "transient-power", "accwork0",
       "file not found, unit 4, file accwork0; run platetrans first, with work-file mode 2 and at least 2048 "
       "steps"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " without " + c.remove);
    TempDir dir;
    copyExample(c.example, dir);
    std::filesystem::remove(dir.file(c.remove));
    // Once in a directory with no outputs, once where an earlier run left its report.
    for (const bool oldReport : {false, true}) {
      if (oldReport) writeFile(dir.file(std::string(c.program) == "platemodes"   ? "eigen-r.txt"
                                        : std::string(c.program) == "platetrans" ? "respn-r.txt"
                                        : std::string(c.program) == "roomspl"    ? "sound-r.txt"
                                                                                 : "rad-r.txt"),
                               "an earlier report\r\n");
      const Files before = filesOf(dir.path());
      const auto [status, console] = runIn(dir, c.program);
      EXPECT_EQ(status, 1);
      // The deck's own warnings (its 1 ms step) may come first, on standard error.
      EXPECT_EQ(testsupport::withoutWarnings(console), std::string(c.diagnostic) + "\n");
      EXPECT_EQ(filesOf(dir.path()), before);
    }
  }
}

TEST(KeptFiles, ASecondRunInTheSameDirectoryIsRefusedAndTheFirstCompletes) {
  TempDir reference;
  const Files good = goodPowerChain(reference);
  TempDir dir;
  copyExample("transient-power", dir);
  Started first(dir, "platetrans");
  ASSERT_TRUE(first.waitForFile(temporaryOf(dir, "accwork0", first.pid()), 1))
      << "platetrans ended before it had begun accwork0";
  // Any program that would write there stops at once, before it touches a file.
  for (const char* program : {"platetrans", "panelpwl"}) {
    const auto [status, console] = runIn(dir, program);
    EXPECT_EQ(status, 1) << program;
    EXPECT_EQ(console, std::string("directory in use by another run, unit 3, file ") +
                           (program[1] == 'l' ? "respn-r.txt" : "rad-r.txt") +
                           "; wait until that run ends, or run in another directory\n");
  }
  const auto [status, console] = first.wait();
  EXPECT_EQ(status, 0) << console;
  const Files after = filesOf(dir.path());
  for (const char* name : {"respn-r.txt", "wave0.txt", "accwork0"})
    EXPECT_TRUE(after.at(name) == good.at(name)) << name << " differs from a run alone";
  EXPECT_EQ(after.size(), 5u);  // the inputs and the three outputs: nothing of the refused runs
}

// Outputs closed in another order than the programs' (the report first): a report already in
// place when a later rename fails moves on to NAME.failed, and its previous file, or none, is
// put back under its name.
TEST(KeptFiles, AReportRenamedBeforeTheFaultIsSetAsideAsTheUnrenamedOnesAre) {
  for (const bool previous : {true, false}) {
    SCOPED_TRACE(previous ? "over an earlier report" : "with no earlier report");
    TempDir dir;
    if (previous) writeFile(dir.file("respn-r.txt"), "an earlier report\r\n");
    const Files before = filesOf(dir.path());
    const frame::FileCalls original = frame::fileCalls();
    activeFault = Fault{"rename", "accwork0"};
    frame::fileCalls().rename = failingRename;
    {
      frame::KeptOutput report(3, dir.file("respn-r.txt"), frame::OnFailure::keepWritten);
      frame::KeptOutput work(9, dir.file("accwork0"), frame::OnFailure::keepPrevious);
      report.write("    7\r\n");
      work.write("    8\r\n");
      EXPECT_THROW(frame::closeKeptOutputs({&report, &work}), frame::RunError);
    }
    frame::fileCalls() = original;
    Files expected = before;
    expected["respn-r.txt.failed"] = "    7\r\n";
    EXPECT_EQ(filesOf(dir.path()), expected);
  }
}

// A link to a file is followed and the file replaced, the link kept; a device is written
// directly (there is nothing to keep), and a run leaves no temporary file beside either.
TEST(KeptFiles, LinksAreFollowedAndDevicesWrittenDirectly) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("store"));
  writeFile(dir.file("store/accwork0"), "old\r\n");
  std::filesystem::create_symlink("store/accwork0", dir.file("accwork0"));
  std::filesystem::create_symlink("/dev/null", dir.file("wave0.txt"));
  {
    frame::KeptOutput work(9, dir.file("accwork0"), frame::OnFailure::keepPrevious);
    frame::KeptOutput wave(4, dir.file("wave0.txt"), frame::OnFailure::keepPrevious);
    EXPECT_EQ(work.writingPath(), std::filesystem::weakly_canonical(dir.file("store")).string() + "/.accwork0.tmp-" +
                                      std::to_string(::getpid()));
    EXPECT_EQ(wave.writingPath(), "/dev/null");
    work.write("    7\r\n");
    wave.write("    8\r\n");
    frame::closeKeptOutputs({&wave, &work});
  }
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("accwork0")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("wave0.txt")));
  EXPECT_EQ(readFile(dir.file("store/accwork0")), "    7\r\n");
  EXPECT_EQ(hiddenFiles(dir.path()), std::vector<std::string>{});
  EXPECT_EQ(hiddenFiles(dir.file("store")), std::vector<std::string>{});
}

}  // namespace
