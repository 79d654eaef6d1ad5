// The one team of threads of the whole suite.  A kernel shares independent results (tiles of
// a factor's rows, vectors of a solution, rows of a product, blocks of lines of a spectrum) out
// as chunks among threads; which thread forms a chunk never matters, so no count of threads
// moves a bit.
#pragma once

namespace team {

// The threads the suite may run at once: FLOOR_THREADS when it names a whole number from 1 to
// kMostThreads, else the processors this process may run on (its affinity mask), at least 1.
// An unreadable FLOOR_THREADS is reported once on standard error and ignored.
inline constexpr int kMostThreads = 256;
int processors();

// The count a kernel runs with: the caller's, or with 0 the team's where the work (in
// multiply-adds) is large enough; below about a million, waking the helpers costs more than
// they save.
inline int threadCount(int threads, long long work) {
  if (threads > 0) return threads;
  return work >= 1'000'000LL ? processors() : 1;
}

// Forms chunk(c) for c = 0 .. chunks - 1 on at most `threads` threads (never more than
// processors()): this one and helpers kept for the whole process, which wait between calls,
// briefly awake and then asleep.  Chunks are taken one at a time, so a helper the system holds
// back holds back nobody, and the call returns when every chunk is formed.  Chunks must not
// throw: their storage is made beforehand.  A call made from inside a chunk, or while another
// thread uses the helpers, forms its chunks on its own thread; so does a call when the system
// refuses to start a helper (fewer helpers take the chunks).
void shareChunks(int threads, int chunks, void (*chunk)(const void* context, int c), const void* context);

template <class Chunk>
void shareChunks(int threads, int chunks, const Chunk& chunk) {
  shareChunks(
      threads, chunks, [](const void* context, int c) { (*static_cast<const Chunk*>(context))(c); }, &chunk);
}

// True on a thread while it forms a chunk (a helper, or the caller inside shareChunks).
bool insideChunk();

}  // namespace team
