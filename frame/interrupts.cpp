#include "interrupts.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace frame {

namespace {

// The temporary files this process is writing, for the interrupt handler: an interrupted run
// (SIGINT, SIGTERM, SIGHUP) removes them and then ends by its signal, as it would have.  A slot
// holds the path of one open output; the handler may only make async-signal-safe calls.
constexpr int kTemporarySlots = 64;
std::atomic<const char*> temporarySlots[kTemporarySlots];

extern "C" void removeTemporariesAndStop(int signal) {
  for (auto& slot : temporarySlots) {
    const char* path = slot.exchange(nullptr);
    if (path != nullptr) ::unlink(path);
  }
  ::signal(signal, SIG_DFL);
  ::raise(signal);  // delivered, by its default action, when the handler returns
}

// Installs the handler once, for signals left at their default action only: a signal that is
// ignored (nohup) stays ignored, and a host's own handler (a fuzzer's) stays in place.
void catchInterrupts() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction current {};
      if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
      struct sigaction handler {};
      handler.sa_handler = removeTemporariesAndStop;
      sigemptyset(&handler.sa_mask);
      ::sigaction(signal, &handler, nullptr);
    }
  });
}

}  // namespace

int holdTemporary(const char* path) {
  catchInterrupts();
  for (int k = 0; k < kTemporarySlots; ++k) {
    const char* empty = nullptr;
    if (temporarySlots[k].compare_exchange_strong(empty, path)) return k;
  }
  return -1;  // more outputs open than slots: that one is left to the next run's sweep
}

void releaseTemporary(int slot) {
  if (slot >= 0) temporarySlots[slot].store(nullptr);
}

}  // namespace frame
