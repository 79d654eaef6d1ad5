// The vector width in force (vector_width.hpp): the processor's widest, narrowed by
// FLOOR_VECTOR_BITS, read once, or by a test's forceVectorBits.
#include "vector_width.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace floatmath {

namespace {

int widestOfProcessor() {
#if FLOOR_VECTOR_BUILDS
  // The wider unit is asked for first: a processor with AVX-512F also has AVX2 and would otherwise
  // get 256.
  if (__builtin_cpu_supports("avx512f")) return 512;
  if (__builtin_cpu_supports("avx2")) return 256;
#endif
  return kPlainVectorBits;
}

bool knownWidth(int bits) { return bits == 512 || bits == 256 || bits == kPlainVectorBits; }

int settingOrWidest() {
  const int widest = widestOfProcessor();
  const char* text = std::getenv("FLOOR_VECTOR_BITS");
  if (text == nullptr || *text == '\0') return widest;
  for (const int bits : {512, 256, kPlainVectorBits}) {
    char name[8];
    std::snprintf(name, sizeof name, "%d", bits);
    // The text must match exactly, so "0256" ends in the warning, while 512 on a 256-bit processor
    // gives 256 without one.
    if (std::strcmp(text, name) == 0) return std::min(bits, widest);
  }
  std::fprintf(stderr, "warning: FLOOR_VECTOR_BITS=%s is not 512, 256 or 128; the kernels run %d bits wide\n", text,
               widest);
  return widest;
}

// The width a test forced, or 0.
std::atomic<int> forced{0};

}  // namespace

int processorVectorBits() {
  static const int widest = widestOfProcessor();
  return widest;
}

int vectorBits() {
  // Set on the first call alone, even while a width is forced, so a later change of the
  // environment has no effect.
  static const int setting = settingOrWidest();
  const int force = forced.load(std::memory_order_relaxed);
  return force != 0 ? std::min(force, processorVectorBits()) : setting;
}

// Returns the width as requested, not as narrowed: after 512 on a 256-bit processor, the next call
// returns 512.
int forceVectorBits(int bits) { return forced.exchange(knownWidth(bits) ? bits : 0, std::memory_order_relaxed); }

}  // namespace floatmath
