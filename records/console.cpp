/*
 * Keeps a counter line up to date in place on a stdio stream. A null stream_ is the off switch:
 * the constructor sets it when drawing is disabled and finish() when the line is erased, and
 * update() and finish() then return at once. Otherwise update() limits the rate by a steady clock,
 * and draw() tracks the widest line for finish() to blank.
 */
#include "console.hpp"

#include <unistd.h>

#include <string>

namespace records {

Progress::Progress(std::string_view program, std::string_view unit, long total, Total kind)
    : Progress(program, unit, total, kind, stderr, ::isatty(STDERR_FILENO) == 1) {}

Progress::Progress(std::string_view program, std::string_view unit, long total, Total kind,
                   std::FILE* stream, bool enabled, std::chrono::milliseconds interval)
    : prefix_(std::string(program) + ": " + std::string(unit) + " "),
      suffix_((kind == Total::atMost ? " of at most " : " of ") + std::to_string(total)),
      stream_(enabled ? stream : nullptr),
      interval_(interval) {
  update(0);
}

Progress::~Progress() { finish(); }

void Progress::update(long done) {
  if (stream_ == nullptr) return;
  const auto now = std::chrono::steady_clock::now();
  // A count that comes too soon is dropped, not drawn later, so the number shown can lag behind.
  if (drawnOnce_ && now - lastDraw_ < interval_) return;
  lastDraw_ = now;
  drawnOnce_ = true;
  draw(done);
}

// Each drawing starts at the beginning of the line and blanks what a longer earlier drawing
// left beyond the new end.
void Progress::draw(long done) {
  const std::string line = prefix_ + std::to_string(done) + suffix_;
  std::string out = "\r" + line;
  if (line.size() < drawnWidth_) out.append(drawnWidth_ - line.size(), ' ');
  drawnWidth_ = line.size() > drawnWidth_ ? line.size() : drawnWidth_;
  std::fputs(out.c_str(), stream_);
  std::fflush(stream_);
}

void Progress::finish() {
  if (stream_ == nullptr) return;
  if (drawnWidth_ > 0) {
    std::string out = "\r";
    out.append(drawnWidth_, ' ');
    out += "\r";
    std::fputs(out.c_str(), stream_);
    std::fflush(stream_);
  }
  stream_ = nullptr;
}

}  // namespace records
