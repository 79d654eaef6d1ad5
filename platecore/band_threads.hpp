// The threads of the band kernels and of their callers.  A kernel shares independent results
// (tiles of a factor's rows, vectors of a solution, rows of a product, entries of a projected
// matrix) out as chunks among threads; which thread forms a chunk never matters, so no count
// of threads moves a bit.
#pragma once

#include "platecore.hpp"

namespace platecore {

// The count a kernel runs with: the caller's, or with 0 the machine's where the work (in
// multiply-adds) is large enough; below about a million, waking the helpers costs more than
// they save.
inline int threadCount(int threads, long long work) {
  if (threads > 0) return threads;
  return work >= 1'000'000LL ? machineThreads() : 1;
}

// Forms chunk(c) for c = 0 .. chunks - 1 on at most `threads` threads: this one and helpers
// kept for the whole process, which wait between calls.  Chunks are taken one at a time, so
// a helper the system holds back holds back nobody, and the call returns when every chunk is
// formed.  Chunks must not throw: their storage is made beforehand.  A call made from inside
// a chunk, or while another thread uses the helpers, forms its chunks on its own thread.
void shareChunks(int threads, int chunks, void (*chunk)(const void* context, int c), const void* context);

template <class Chunk>
void shareChunks(int threads, int chunks, const Chunk& chunk) {
  shareChunks(
      threads, chunks, [](const void* context, int c) { (*static_cast<const Chunk*>(context))(c); }, &chunk);
}

}  // namespace platecore
