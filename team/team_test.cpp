// The thread team under affinity masks and FLOOR_THREADS: a process allowed k processors
// starts at most k threads, whether the team runs alone (the probe) or inside the programs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "team.hpp"
#include "test_support.hpp"

namespace {

// The first k processors of this process's mask, or an empty list when it has fewer.
std::vector<int> firstProcessors(int k) {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int c = 0; c < CPU_SETSIZE && static_cast<int>(cpus.size()) < k; ++c)
    if (CPU_ISSET(c, &set)) cpus.push_back(c);
  if (static_cast<int>(cpus.size()) < k) cpus.clear();
  return cpus;
}

struct PinnedRun {
  int status = -1;
  std::string out;
  std::string err;
  int mostThreads = 0;  // the most threads seen in the process while it ran
};

// Runs a program in dir on the given processors, with FLOOR_THREADS set when threads is not
// null, counting its threads in /proc while it runs.
PinnedRun runPinned(const std::string& program, const std::string& dir, const std::vector<int>& cpus,
              const char* threads) {
  PinnedRun r;
  const std::string out = dir + "/.out", err = dir + "/.err";
  // Everything the child needs is made before the fork: between fork and exec it makes only
  // calls that are safe while other threads of this process may hold locks.
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string(*e).rfind("FLOOR_THREADS=", 0) != 0) environment.emplace_back(*e);
  if (threads != nullptr) environment.push_back(std::string("FLOOR_THREADS=") + threads);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int c : cpus) CPU_SET(c, &set);
  const pid_t pid = fork();
  if (pid == 0) {
    if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(120);
    const int in = open("/dev/null", O_RDONLY);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || chdir(dir.c_str()) != 0)
      _exit(121);
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
    execve(program.c_str(), argv, envp.data());
    _exit(122);
  }
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  int raw = 0;
  for (;;) {
    std::error_code ec;
    int count = 0;
    for (std::filesystem::directory_iterator it(tasks, ec), end; !ec && it != end; it.increment(ec)) ++count;
    r.mostThreads = std::max(r.mostThreads, count);
    const pid_t w = waitpid(pid, &raw, WNOHANG);
    if (w == pid) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = testsupport::readFile(out);
  r.err = testsupport::readFile(err);
  return r;
}

}  // namespace

TEST(ThreadTeam, StartsNoMoreThreadsThanTheProcessorsAllowed) {
  struct Case {
    int processors;       // the affinity mask
    const char* threads;  // FLOOR_THREADS, or null
    int expected;         // threads of the process and the team's count
    const char* warning;  // on standard error
  };
  const Case cases[] = {
      {1, nullptr, 1, ""},
      {2, nullptr, 2, ""},
      {3, nullptr, 3, ""},
      {1, "3", 3, ""},  // the variable overrides the mask for scripted studies
      {3, "1", 1, ""},
      {2, "many", 2, "warning: FLOOR_THREADS=many is not a whole number from 1 to 256; 2 threads are used\n"},
      {2, "0", 2, "warning: FLOOR_THREADS=0 is not a whole number from 1 to 256; 2 threads are used\n"},
  };
  testsupport::TempDir dir;
  for (const Case& c : cases) {
    const std::vector<int> cpus = firstProcessors(c.processors);
    if (cpus.empty()) continue;  // the machine allows this process fewer processors
    const PinnedRun r = runPinned(FLOOR_PROBE, dir.path(), cpus, c.threads);
    SCOPED_TRACE(std::to_string(c.processors) + " processors, FLOOR_THREADS " + (c.threads ? c.threads : "unset"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "threads " + std::to_string(c.expected) + " processors " + std::to_string(c.expected) + "\n");
    EXPECT_EQ(r.err, c.warning);
  }
}

TEST(ThreadTeam, FormsEveryChunkOnceAndNestedCallsInline) {
  for (int threads : {1, 2, 5}) {
    std::vector<std::atomic<int>> formed(1000);
    team::shareChunks(threads, 1000, [&](int c) {
      formed[static_cast<std::size_t>(c)]++;
      EXPECT_TRUE(team::insideChunk());
      // A call from inside a chunk runs on the same thread.
      const std::thread::id self = std::this_thread::get_id();
      team::shareChunks(threads, 3, [&](int) { EXPECT_EQ(std::this_thread::get_id(), self); });
    });
    for (const auto& f : formed) EXPECT_EQ(f.load(), 1);
    EXPECT_FALSE(team::insideChunk());
  }
}

// panelpwl shares its lines among as many threads as it may: on a plate of one element with
// 1,025 lines (the unit spectrum of 2,048 samples) that is one thread per allowed processor.
TEST(ThreadTeam, AProgramStartsAtMostItsProcessors) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir.file("rad-d.txt"), testsupport::deck({"ONE ELEMENT, MANY LINES", " 2048     1.000",
                                                                    "      5.00      4.00    1    1    0    1"}));
  for (int k : {1, 2, 3}) {
    const std::vector<int> cpus = firstProcessors(k);
    if (cpus.empty()) continue;
    const PinnedRun r = runPinned(std::string(FLOOR_BIN_DIR) + "/panelpwl", dir.path(), cpus, nullptr);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_LE(r.mostThreads, k) << k << " processors";
  }
}

