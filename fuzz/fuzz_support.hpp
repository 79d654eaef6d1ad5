// Shared by the fuzz targets: each input becomes a file in a private working directory, and a
// program body runs there in the frame, so that a diagnostic ends the run as it would a real
// one.  Standard output is sent to /dev/null once, at the first input.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "program.hpp"
#include "records.hpp"

namespace fuzzsupport {

inline void enterWorkDirectory() {
  static bool entered = false;
  if (entered) return;
  entered = true;
  const auto dir = std::filesystem::temp_directory_path() /
                   ("floorsuite-fuzz-" + std::to_string(static_cast<long>(::getpid())));
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  if (std::getenv("FUZZ_SHOW_OUTPUT") == nullptr) std::freopen("/dev/null", "w", stdout);
}

inline void writeInput(const char* name, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Writes a deck and the work file that goes with it from one input: the bytes up to the first
// NUL are the deck, the rest is accwork0.
inline void writeDeckAndWork(const char* deckName, const std::uint8_t* data, std::size_t size) {
  const std::uint8_t* end = data + size;
  const std::uint8_t* split = std::find(data, end, std::uint8_t{0});
  writeInput(deckName, data, static_cast<std::size_t>(split - data));
  const std::uint8_t* work = split == end ? end : split + 1;
  writeInput("accwork0", work, static_cast<std::size_t>(end - work));
}

// Runs a program body in the frame: only the frame's diagnostics may end it early.
inline void runBody(const std::function<void()>& body) { (void)frame::runProgram(body); }

}  // namespace fuzzsupport
