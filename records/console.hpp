// A one-line progress indicator on standard error while a long run goes on at a terminal.
//
// It touches no file of the working directory, and appears only when standard error is a
// terminal, so scripted runs print exactly what they always printed.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace records {

// How a long loop tells its caller how far it has come: the number of units done so far.  A
// loop that runs on several threads calls it from the thread that called the loop only.  An
// empty hook is never called.
using ProgressHook = std::function<void(long done)>;

// "platetrans: step 1200 of 2048" on one line of standard error, drawn at once as "step 0",
// redrawn at most four times a second and erased when the work is done (or the indicator goes
// out of scope, also when a fault ends the run, before its diagnostic is printed).  Where the
// total is only a limit (an iteration that may converge early) the line reads "of at most".
// Not for use from several threads at once.
class Progress {
 public:
  enum class Total { exact, atMost };

  Progress(std::string_view program, std::string_view unit, long total, Total kind = Total::exact);
  // For tests: draws on the given stream whether or not it is a terminal, redrawing no more
  // often than once per interval.
  Progress(std::string_view program, std::string_view unit, long total, Total kind, std::FILE* stream,
           bool enabled, std::chrono::milliseconds interval = std::chrono::milliseconds(250));
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void update(long done);
  void finish();  // erases the line; later updates draw nothing

  // A hook that updates this indicator, for a loop that takes one.
  ProgressHook hook() {
    return [this](long done) { update(done); };
  }

  bool enabled() const { return stream_ != nullptr; }

 private:
  void draw(long done);

  std::string prefix_;  // "program: unit "
  std::string suffix_;  // " of total" or " of at most total"
  std::FILE* stream_;
  std::chrono::milliseconds interval_;
  std::size_t drawnWidth_ = 0;
  std::chrono::steady_clock::time_point lastDraw_{};
  bool drawnOnce_ = false;
};

}  // namespace records
