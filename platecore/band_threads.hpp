// Fork and join of the band kernels and of their callers: a kernel shares independent results
// (tiles of a factor's rows, vectors, rows of a product, entries of a projected matrix) among
// parts, each part on a thread of its own, so that no count of threads moves a bit.
#pragma once

#include <system_error>
#include <thread>
#include <vector>

#include "platecore.hpp"

namespace platecore {

// The count a kernel runs with: the caller's, or with 0 the machine's where the work (in
// multiply-adds) is large enough; below a few million the start of a thread costs more than
// it saves.
inline int threadCount(int threads, long long work) {
  if (threads > 0) return threads;
  return work >= 4'000'000LL ? machineThreads() : 1;
}

// Runs part(p) for p = 0 .. parts - 1, part 0 on this thread and each other on a thread of
// its own.  When the system refuses a thread, the parts not started run here after part 0,
// so every part runs exactly once.  Parts must not throw: their storage is made beforehand.
template <class Part>
void runParts(int parts, const Part& part) {
  std::vector<std::thread> team;
  int started = 1;
  for (; started < parts; ++started) {
    try {
      team.emplace_back([&part, started] { part(started); });
    } catch (const std::system_error&) {
      break;
    }
  }
  part(0);
  for (int p = started; p < parts; ++p) part(p);
  for (std::thread& t : team) t.join();
}

}  // namespace platecore
