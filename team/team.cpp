// The helpers that kernels share their chunks with: started when a kernel first asks for them,
// waiting between calls (a short while awake, then asleep), ended when the process ends.
#include "team.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace team {

namespace {

int affinityCount() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
#endif
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

int processorCount() {
  const char* text = std::getenv("FLOOR_THREADS");
  if (text == nullptr || *text == '\0') return std::min(affinityCount(), kMostThreads);
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno == 0 && *end == '\0' && value >= 1 && value <= kMostThreads) return static_cast<int>(value);
  const int count = std::min(affinityCount(), kMostThreads);
  std::fprintf(stderr, "warning: FLOOR_THREADS=%s is not a whole number from 1 to %d; %d threads are used\n", text,
               kMostThreads, count);
  return count;
}

thread_local bool inside = false;

// A short wait: a thread with nothing to do stays awake on the processor's spin hint for this
// long (the next call of a kernel often follows at once), then sleeps until it is woken.
constexpr auto kAwake = std::chrono::microseconds(100);

// True while a wait that began at `start` is still short; looks at the clock every 64 rounds.
inline bool stillShort(int round, std::chrono::steady_clock::time_point start) {
  return round % 64 != 63 || std::chrono::steady_clock::now() - start < kAwake;
}

inline void spinHint() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

// Chunks are taken with a ticket that names the call, its chunk count and the next chunk, so
// a helper that wakes late finds its call over and takes nothing.
class Team {
 public:
  static Team& shared() {
    static Team team;
    return team;
  }

  Team(const Team&) = delete;
  Team& operator=(const Team&) = delete;
  ~Team() {
    stop_.store(true, std::memory_order_release);
    bell_.fetch_add(1, std::memory_order_release);
    bell_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  // False when another thread uses the team: the caller then forms its chunks itself.
  bool run(int threads, int chunks, void (*chunk)(const void*, int), const void* context) {
    const std::unique_lock<std::mutex> hold(use_, std::try_to_lock);
    if (!hold.owns_lock()) return false;
    grow(threads - 1);
    chunk_ = chunk;
    context_ = context;
    done_.store(0, std::memory_order_relaxed);
    allowed_.store(threads - 1, std::memory_order_relaxed);
    ++call_;
    ticket_.store(ticket(call_, chunks, 0), std::memory_order_release);
    bell_.fetch_add(1, std::memory_order_release);
    bell_.notify_all();
    inside = true;
    take(call_);
    inside = false;
    bool awake = true;
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0;; ++round) {
      const int done = done_.load(std::memory_order_acquire);
      if (done == chunks) break;
      if (awake && (awake = stillShort(round, start))) spinHint();
      else done_.wait(done, std::memory_order_acquire);
    }
    return true;
  }

 private:
  Team() = default;

  static std::uint64_t ticket(std::uint64_t call, int chunks, int next) {
    return call << 40 | static_cast<std::uint64_t>(chunks) << 20 | static_cast<std::uint64_t>(next);
  }
  static std::uint64_t callOf(std::uint64_t t) { return t >> 40; }
  static int chunksOf(std::uint64_t t) { return static_cast<int>(t >> 20 & 0xfffffu); }
  static int nextOf(std::uint64_t t) { return static_cast<int>(t & 0xfffffu); }

  void grow(int helpers) {
    while (static_cast<int>(threads_.size()) < helpers) {
      const int id = static_cast<int>(threads_.size());
      try {
        threads_.emplace_back([this, id] { help(id); });
      } catch (const std::system_error&) {
        return;  // fewer helpers: this thread takes what they would have
      }
    }
  }

  // Forms chunks of the call while it has any left.  A chunk taken belongs to a call still
  // running (a call ends only when all its chunks are formed), so the call's description is
  // the one published.
  void take(std::uint64_t call) {
    std::uint64_t t = ticket_.load(std::memory_order_acquire);
    while (callOf(t) == call && nextOf(t) < chunksOf(t)) {
      if (ticket_.compare_exchange_weak(t, t + 1, std::memory_order_acquire, std::memory_order_acquire)) {
        const int chunks = chunksOf(t);
        chunk_(context_, nextOf(t));
        if (done_.fetch_add(1, std::memory_order_release) + 1 == chunks) done_.notify_one();
        t = ticket_.load(std::memory_order_acquire);
      }
    }
  }

  void help(int id) {
    inside = true;
    std::uint64_t seen = 0;
    for (;;) {
      // Awake for a while after each call, since the next often follows at once; then asleep.
      int bell = bell_.load(std::memory_order_acquire);
      bool awake = true;
      const auto start = std::chrono::steady_clock::now();
      for (int round = 0; callOf(ticket_.load(std::memory_order_acquire)) == seen; ++round) {
        if (stop_.load(std::memory_order_acquire)) return;
        if (awake && (awake = stillShort(round, start))) {
          spinHint();
        } else {
          bell_.wait(bell, std::memory_order_acquire);
          bell = bell_.load(std::memory_order_acquire);
        }
      }
      if (stop_.load(std::memory_order_acquire)) return;
      const std::uint64_t t = ticket_.load(std::memory_order_acquire);
      seen = callOf(t);
      if (id < allowed_.load(std::memory_order_relaxed)) take(seen);
    }
  }

  std::mutex use_;
  std::vector<std::thread> threads_;
  void (*chunk_)(const void*, int) = nullptr;
  const void* context_ = nullptr;
  std::uint64_t call_ = 0;
  std::atomic<std::uint64_t> ticket_{0};
  std::atomic<int> done_{0};     // chunks of the call formed
  std::atomic<int> allowed_{0};  // helpers 0 .. allowed - 1 take part in the call
  std::atomic<int> bell_{0};     // rung at each call, wakes the sleeping helpers
  std::atomic<bool> stop_{false};
};

}  // namespace

int processors() {
  static const int count = processorCount();
  return count;
}

bool insideChunk() { return inside; }

void shareChunks(int threads, int chunks, void (*chunk)(const void* context, int c), const void* context) {
  if (chunks <= 0) return;
  threads = std::min(threads, processors());
  if (threads > 1 && chunks > 1 && !inside && Team::shared().run(std::min(threads, chunks), chunks, chunk, context)) {
    return;
  }
  const bool outer = inside;
  inside = true;
  for (int c = 0; c < chunks; ++c) chunk(context, c);
  inside = outer;
}

}  // namespace team
