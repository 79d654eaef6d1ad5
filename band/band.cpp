// Band storage of symmetric matrices, condensation to a subset of the equations, and the band
// Cholesky solver with its products.
//
// Storage of a BandMatrix of order n and band width nb: row by row, the nb stored entries of
// a row side by side, entry (i, m) at v[(i - 1)·nb + (m - 1)].  Row i holds the full entries
// (i, i) … (i, i + nb - 1) of the upper triangle.  A 6 by 6 matrix of band width 3:
//
//      full matrix (upper triangle)          stored rows (m = 1, 2, 3)
//      a11 a12 a13  .   .   .                 v[ 0.. 2]  a11 a12 a13
//       .  a22 a23 a24  .   .                 v[ 3.. 5]  a22 a23 a24
//       .   .  a33 a34 a35  .                 v[ 6.. 8]  a33 a34 a35
//       .   .   .  a44 a45 a46                v[ 9..11]  a44 a45 a46
//       .   .   .   .  a55 a56                v[12..14]  a55 a56  *
//       .   .   .   .   .  a66                v[15..17]  a66  *   *
//
// The entries marked * lie outside the matrix (i + m - 1 > n): no routine reads them, and
// assembly and condensation leave them zero.  The lower triangle is the mirror image: the full
// entry (j, i), j > i, is the stored entry (i, j - i + 1).  Rows are contiguous because the
// factorisation and the solutions run along rows; the factor U (K = UᵀU) takes the place of K
// in the same layout, entry (i, m) holding U(i, i + m - 1).
//
// Every sum below is accumulated from zero in increasing index order, as the formulas state
// it; loops run across independent results (different columns of one factor row, different
// right-hand sides) so that they vectorise without regrouping any single sum.
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "band.hpp"
#include "team.hpp"
#include "vector_clones.hpp"


// The factorisation has a path of its own for 512-bit registers, chosen when the processor
// has them; the other processors run the kernels above, with the same results to the bit.
#if defined(__GNUC__) && defined(__x86_64__)
#define FLOOR_WIDE_FACTOR 1
#define FLOOR_WIDE_TARGET __attribute__((target("avx512f")))
#include <immintrin.h>
#else
#define FLOOR_WIDE_FACTOR 0
#endif

namespace band {

using team::shareChunks;
using team::threadCount;

BandMatrix::BandMatrix(int n, int nb) : n_(n), nb_(nb) {
  if (n < 0 || nb < 1) {
    throw std::invalid_argument("band matrix needs n >= 0 and a band width of at least 1, got n = " +
                                std::to_string(n) + ", nb = " + std::to_string(nb));
  }
  v_.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(nb), 0.0f);
}

float& BandMatrix::at(int i, int m) {
  dropIndex();
  return v_[static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(nb_) + static_cast<std::size_t>(m - 1)];
}

float BandMatrix::at(int i, int m) const {
  return v_[static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(nb_) + static_cast<std::size_t>(m - 1)];
}

void BandMatrix::setOrder(int n) {
  if (n < 0 || static_cast<std::size_t>(n) * static_cast<std::size_t>(nb_) > v_.size()) {
    throw std::invalid_argument("band matrix order " + std::to_string(n) + " exceeds its storage");
  }
  dropIndex();
  n_ = n;
}

void BandMatrix::indexRowEnds() {
  std::vector<int> ends(static_cast<std::size_t>(n_));
  for (int i = 1; i <= n_; ++i) {
    const float* row = v_.data() + static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(nb_);
    int last = std::min(nb_ - 1, n_ - i);
    while (last > 0 && row[last] == 0.0f) --last;
    ends[static_cast<std::size_t>(i - 1)] = last;
  }
  rowEnds_ = std::move(ends);
}

void BandMatrix::indexNonzeros() {
  indexRowEnds();
  const std::size_t nb = static_cast<std::size_t>(nb_);
  // Term counts of the full rows: the entries K(k, i), k <= i, down the columns of the rows
  // above, and the entries of the row after its diagonal.
  std::vector<int> length(static_cast<std::size_t>(n_), 0);
  for (int k = 1; k <= n_; ++k) {
    const float* row = v_.data() + static_cast<std::size_t>(k - 1) * nb;
    const int width = std::min(nb_, n_ - k + 1);
    for (int t = 0; t < width; ++t) {
      if (row[t] == 0.0f) continue;
      ++length[static_cast<std::size_t>(k - 1 + t)];
      if (t > 0) ++length[static_cast<std::size_t>(k - 1)];
    }
  }
  const int groups = (n_ + kNonzeroGroup - 1) / kNonzeroGroup;
  Nonzeros z;
  z.start.assign(static_cast<std::size_t>(groups) + 1, 0);
  for (int g = 0; g < groups; ++g) {
    int longest = 0;
    for (int r = 0; r < kNonzeroGroup && g * kNonzeroGroup + r < n_; ++r)
      longest = std::max(longest, length[static_cast<std::size_t>(g * kNonzeroGroup + r)]);
    z.start[static_cast<std::size_t>(g) + 1] =
        z.start[static_cast<std::size_t>(g)] + static_cast<std::size_t>(longest) * kNonzeroGroup;
  }
  // Lists pay while they hold well under the band's terms; a fuller matrix keeps the band.
  if (z.start.back() * 3 > static_cast<std::size_t>(n_) * (2 * nb - 1)) return;
  z.column.assign(z.start.back(), 0);
  z.value.assign(z.start.back(), 0.0f);
  // next[i - 1]: where the next term of row i goes.  Padding repeats the row's own column with
  // a zero entry.
  std::vector<std::size_t> next(static_cast<std::size_t>(n_));
  for (int i = 1; i <= n_; ++i) {
    const int g = (i - 1) / kNonzeroGroup, r = (i - 1) % kNonzeroGroup;
    next[static_cast<std::size_t>(i - 1)] = z.start[static_cast<std::size_t>(g)] + static_cast<std::size_t>(r);
    for (std::size_t p = next[static_cast<std::size_t>(i - 1)]; p < z.start[static_cast<std::size_t>(g) + 1];
         p += kNonzeroGroup)
      z.column[p] = i - 1;
  }
  auto add = [&z, &next](int row, int column, float e) {
    std::size_t& at = next[static_cast<std::size_t>(row - 1)];
    z.column[at] = column - 1;
    z.value[at] = e;
    at += kNonzeroGroup;
  };
  // One pass down the stored rows.  By row k every row above has added its term K(k', k) to row
  // k, in increasing k'; row k adds its diagonal, which ends that part, then its entries right
  // of it in increasing column, and gives each of them to the row below it reaches as that
  // row's term in column k.
  for (int k = 1; k <= n_; ++k) {
    const float* row = v_.data() + static_cast<std::size_t>(k - 1) * nb;
    if (row[0] != 0.0f) add(k, k, row[0]);
    for (int t = 1; t < std::min(nb_, n_ - k + 1); ++t) {
      if (row[t] == 0.0f) continue;
      add(k, k + t, row[t]);
      add(k + t, k, row[t]);
    }
  }
  z.length = std::move(length);
  nonzeros_ = std::move(z);
}

// ---------------------------------------------------------------------------------------------
// Condensation

void condense(BandMatrix& a, std::span<const int> freeDegrees) {
  const int n = static_cast<int>(freeDegrees.size());
  const int nb = a.nb();
  for (int k = 0; k < n; ++k) {
    if (freeDegrees[k] < 1 || freeDegrees[k] > a.n() || (k > 0 && freeDegrees[k] <= freeDegrees[k - 1])) {
      throw std::invalid_argument("free degrees must increase within 1 to " + std::to_string(a.n()));
    }
  }
  std::vector<float> work(static_cast<std::size_t>(nb));
  float* const v = a.data();
  // Row k of the condensed matrix reads only stored row F(k) >= k, which no earlier condensed
  // row has replaced; the work row lets row k read itself in full before it is written.  Where
  // the degrees F(k) … F(k + m - 1) of the row's reach are consecutive, the row is the stored
  // row F(k) as it stands, moved up.
  for (int k = 1; k <= n; ++k) {
    const int fk = freeDegrees[k - 1];
    const float* from = v + static_cast<std::size_t>(fk - 1) * static_cast<std::size_t>(nb);
    float* to = v + static_cast<std::size_t>(k - 1) * static_cast<std::size_t>(nb);
    const int reach = std::min(nb, n - k + 1);
    if (freeDegrees[k + reach - 2] - fk == reach - 1) {
      std::memmove(to, from, static_cast<std::size_t>(reach) * sizeof(float));
      std::fill(to + reach, to + nb, 0.0f);
      continue;
    }
    std::fill(work.begin(), work.end(), 0.0f);
    for (int m = 1; m <= reach; ++m) {
      const int distance = freeDegrees[k + m - 2] - fk;
      if (distance >= nb) break;  // the degrees increase, so every later one is farther
      work[m - 1] = from[distance];
    }
    std::copy(work.begin(), work.end(), to);
  }
  a.setOrder(n);
}

// ---------------------------------------------------------------------------------------------
// Band solver

namespace {

std::size_t index(int i, int nb) { return static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(nb); }

// The factorisation forms U a step of kStepRows rows at a time.  U(i, j) = (K(i, j) - S(i, j)) /
// U(i, i) with S(i, j) = Σ U(k, i)·U(k, j) over k = max(1, j - nb + 1) … i - 1 in increasing
// k.  For the rows i0 … i0 + kStepRows - 1 of a step the terms k < i0 come from rows finished
// before the step: each such row k adds the outer product of its entries U(k, i) and U(k, j)
// to the step's sums, for kRows rows and a tile of kLanes columns at a time held in registers
// across all k.  The tiles are independent results, shared out among the threads.  The terms
// i0 <= k < i then follow row by row inside the step on one thread.  Every sum keeps its own
// increasing k whatever the tiling and the thread count; a term whose entry lies outside the
// band enters as an exact zero, which leaves a sum begun at +0 unchanged to the bit.
constexpr int kRows = 4;
constexpr int kLanes = 8;
constexpr int kStepRows = 16;
typedef float Lanes __attribute__((vector_size(kLanes * sizeof(float))));

// The helpers are always inlined: a vector passed by value between a wide-vector build and a
// plain one would cross two calling conventions.
[[gnu::always_inline]] inline Lanes loadLanes(const float* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

[[gnu::always_inline]] inline Lanes loadLanes(const float* p, int count) {
  Lanes v = {};
  for (int q = 0; q < count; ++q) v[q] = p[q];
  return v;
}

[[gnu::always_inline]] inline Lanes broadcast(float x) {
  Lanes v;
  for (int q = 0; q < kLanes; ++q) v[q] = x;
  return v;
}

[[gnu::always_inline]] inline void storeLanes(float* p, Lanes v) { std::memcpy(p, &v, sizeof v); }

// The terms of one row k for the kRows rows of a tile: row r adds U(k, i1 + r)·U(k, columns),
// c[r] = U(k, i1 + r) and y = U(k, columns).
[[gnu::always_inline]] inline void addRowTerms(Lanes& a0, Lanes& a1, Lanes& a2, Lanes& a3, const float* c, Lanes y) {
  a0 += broadcast(c[0]) * y;
  a1 += broadcast(c[1]) * y;
  a2 += broadcast(c[2]) * y;
  a3 += broadcast(c[3]) * y;
}

// The sums of a tile of kRows rows back to their rows, from column offset c0.
[[gnu::always_inline]] inline void storeTile(float* const* sums, int c0, Lanes a0, Lanes a1, Lanes a2, Lanes a3) {
  storeLanes(sums[0] + c0, a0);
  storeLanes(sums[1] + c0, a1);
  storeLanes(sums[2] + c0, a2);
  storeLanes(sums[3] + c0, a3);
}

// One tile of sums over the rows k < kEnd finished before the step: for the rows i1 + r,
// r < rows (at most kRows), and the columns i1 + c, c0 <= c < c0 + kLanes, sums[r][c] receives
// Σ U(k, i1 + r)·U(k, i1 + c) over those k (kEnd <= i1); c < columns are within the matrix.
FLOOR_VECTOR_CLONES
void tileSums(const float* u, int nb, int i1, int kEnd, int rows, int columns, int c0, float* const* sums) {
  Lanes acc0 = {}, acc1 = {}, acc2 = {}, acc3 = {};
  const int kLow = std::max(1, i1 + c0 - nb + 1);  // first row whose band reaches column i1 + c0
  // Rows from kFast on reach the whole tile and all kRows rows.
  const bool fullTile = columns - c0 >= kLanes && rows == kRows;
  const int kFast = fullTile ? std::max({kLow, i1 + kRows - nb, i1 + c0 + kLanes - nb}) : kEnd;
  for (int k = kLow; k < std::min(kFast, kEnd); ++k) {
    const float* p = u + index(k, nb) + (i1 - k);  // p[c] = U(k, i1 + c)
    const int reach = nb - (i1 - k);               // p[c] lies in the band for c < reach
    const int valid = std::min({kLanes, reach - c0, columns - c0});
    const Lanes y = loadLanes(p + c0, valid);
    const float c[kRows] = {rows > 0 && reach > 0 ? p[0] : 0.0f, rows > 1 && reach > 1 ? p[1] : 0.0f,
                            rows > 2 && reach > 2 ? p[2] : 0.0f, rows > 3 && reach > 3 ? p[3] : 0.0f};
    addRowTerms(acc0, acc1, acc2, acc3, c, y);
  }
  const float* p = u + index(std::max(kFast, 1), nb) + (i1 - std::max(kFast, 1));
  for (int k = kFast; k < kEnd; ++k, p += nb - 1) {
    const Lanes y = loadLanes(p + c0);
    addRowTerms(acc0, acc1, acc2, acc3, p, y);
  }
  storeTile(sums, c0, acc0, acc1, acc2, acc3);
}

// Two neighbouring tiles at once, columns c0 … c0 + 2·kLanes - 1, for kRows rows whose columns
// reach past both (columns - c0 >= 2·kLanes): each broadcast entry U(k, i1 + r) serves both
// tiles.  Each lane sees the terms the two single tiles give it, in the same increasing k: a
// row k that does not yet reach the second tile adds nothing to it.
FLOOR_VECTOR_CLONES
void tileSumsPair(const float* u, int nb, int i1, int kEnd, int c0, float* const* sums) {
  Lanes a0 = {}, a1 = {}, a2 = {}, a3 = {}, b0 = {}, b1 = {}, b2 = {}, b3 = {};
  const int kLow = std::max(1, i1 + c0 - nb + 1);
  const int kFast = std::max({kLow, i1 + kRows - nb, i1 + c0 + 2 * kLanes - nb});
  for (int k = kLow; k < std::min(kFast, kEnd); ++k) {
    const float* p = u + index(k, nb) + (i1 - k);
    const int reach = nb - (i1 - k);
    const Lanes ya = loadLanes(p + c0, std::min(kLanes, reach - c0));
    const int validB = std::min(kLanes, reach - c0 - kLanes);
    const float c[kRows] = {reach > 0 ? p[0] : 0.0f, reach > 1 ? p[1] : 0.0f, reach > 2 ? p[2] : 0.0f,
                            reach > 3 ? p[3] : 0.0f};
    addRowTerms(a0, a1, a2, a3, c, ya);
    if (validB > 0) {
      const Lanes yb = loadLanes(p + c0 + kLanes, validB);
      addRowTerms(b0, b1, b2, b3, c, yb);
    }
  }
  const float* p = u + index(std::max(kFast, 1), nb) + (i1 - std::max(kFast, 1));
  for (int k = kFast; k < kEnd; ++k, p += nb - 1) {
    const Lanes ya = loadLanes(p + c0), yb = loadLanes(p + c0 + kLanes);
    addRowTerms(a0, a1, a2, a3, p, ya);
    addRowTerms(b0, b1, b2, b3, p, yb);
  }
  storeTile(sums, c0, a0, a1, a2, a3);
  storeTile(sums, c0 + kLanes, b0, b1, b2, b3);
}

// The factorisation's work for one step beginning at row i0: sums[r] holds the sums of row
// i0 + r, column i0 + c at offset c.
struct FactorStep {
  const float* u = nullptr;
  int n = 0;
  int nb = 0;
  int i0 = 1;
  int rows = 0;   // rows of the step
  int tiles = 0;  // pairs of column tiles of its first group of kRows rows, the widest
  float* const* sums = nullptr;

  // Tiles 2t and 2t + 1 of every group of kRows rows of the step that reaches so far: a thread
  // takes two tiles together, which share the cache lines of the rows they read.
  void tile(int t) const {
    for (int g = 0; g * kRows < rows; ++g) {
      const int i1 = i0 + g * kRows;
      const int columns = std::min(nb - 1, n - i1 + 1);  // rows before the step reach c <= nb - 2
      float* const rowSums[kRows] = {sums[g * kRows] + g * kRows, sums[g * kRows + 1] + g * kRows,
                                     sums[g * kRows + 2] + g * kRows, sums[g * kRows + 3] + g * kRows};
      const int rowCount = std::min(kRows, rows - g * kRows);
      if (rowCount == kRows && columns - 2 * t * kLanes >= 2 * kLanes) {
        tileSumsPair(u, nb, i1, i0, 2 * t * kLanes, rowSums);
        continue;
      }
      for (int c0 = 2 * t * kLanes; c0 < std::min(columns, 2 * (t + 1) * kLanes); c0 += kLanes)
        tileSums(u, nb, i1, i0, rowCount, columns, c0, rowSums);
    }
  }
};

// Forms rows i0 … i0 + rows - 1 of U from their sums over the earlier rows: the terms of the
// step's own rows in increasing k, then the division by the pivot.  Returns the row whose pivot
// was not above zero, or 0.
int finishStep(float* u, int n, int nb, int i0, int rows, float* const* sums) {
  for (int r = 0; r < rows; ++r) {
    const int i = i0 + r;
    float* s = sums[r];
    for (int k = i0; k < i; ++k) {
      if (i - k > nb - 1) continue;  // U(k, i) lies outside the band
      const float* rowK = u + index(k, nb);
      const float uki = rowK[i - k];
      const int last = std::min(k + nb - 1, n);  // row k reaches column last
      for (int j = i; j <= last; ++j) s[j - i0] += uki * rowK[j - k];
    }
    float* rowI = u + index(i, nb);
    const float d = rowI[0] - s[r];
    if (!(d > 0.0f)) return i;
    const float pivot = std::sqrt(d);
    rowI[0] = pivot;
    const int width = std::min(nb, n - i + 1);
    for (int t = 1; t < width; ++t) rowI[t] = (rowI[t] - s[r + t]) / pivot;
  }
  return 0;
}

#if FLOOR_WIDE_FACTOR
// The factorisation on 512-bit registers, for processors that have them.  The sums are the
// same as above, term for term in the same increasing k; what changes is where a step reads
// its rows from and how many results a register tile holds.
//
// Panels: the factor's rows are copied, as they are finished, into blocks of kBlock = 16
// columns (the lanes of one register): block J (0-based) holds the columns 16J + 1 … 16J + 16,
// one row of 16 floats for each row k that may reach them, entries outside the band or the
// matrix zero.  The rows of the window above a step, which run diagonally through the band
// storage, so lie one after the other in each block and stream in order from the caches; the
// blocks live in a ring of slots, each slot cleared when a new block takes it over.  A step of
// kWideStepRows rows begins at a block boundary, so its rows and columns fall on whole blocks.
constexpr int kBlock = 16;
constexpr int kWideRows = 8;        // rows of a register tile, by kWideBlocks blocks: 16 sums
constexpr int kWideBlocks = 2;      // in registers, of 8 broadcasts and 2 loads a row k (wideTile)
constexpr int kWideStepRows = 16;   // a multiple of kBlock
constexpr int kFinishBlocks = 4;    // blocks of one row's sums held at once inside a step
// Rows before a block's band: a tile of blocks J … J + q reads them all from the first row
// that reaches block J, which for the later blocks lies before their band and reads zeros.
constexpr int kPadBlocks = kFinishBlocks - 1;

static_assert(kBlock * sizeof(float) == 64, "a register's row of a block is one cache line");

class Panels {
 public:
  Panels(int nb, int stepRows)
      : nb_(nb),
        rows_(nb + kBlock - 1 + kBlock * kPadBlocks),
        slots_(std::bit_ceil(static_cast<unsigned>((stepRows + nb - 2) / kBlock + 2))) {
    // On a cache line, where a register's row of a block is loaded and stored whole.
    data_ = onCacheLine(storage_, static_cast<std::size_t>(slots_) * static_cast<std::size_t>(rows_) * kBlock);
  }

  // The first row block J holds (1-based rows): kPadBlocks blocks before the first that
  // reaches its column 16J + 1.  Its last is row 16J + 16, the last whose band starts in it.
  int base(int J) const { return kBlock * J - nb_ + 2 - kBlock * kPadBlocks; }
  float* row(int J, int k) const {
    const std::size_t slot = static_cast<unsigned>(J) & (slots_ - 1u);
    return data_ + (slot * static_cast<std::size_t>(rows_) + static_cast<std::size_t>(k - base(J))) * kBlock;
  }
  // Gives block J a slot (the block that held it is behind every step to come) whose rows
  // before the first that reaches it, and before row 1, are zeros.  Every later row is written
  // in full, zeros outside its band included, when that row is finished, and only then read.
  void clear(int J) {
    const int written = std::max(kBlock * J - nb_ + 2, 1);
    std::fill_n(row(J, base(J)), static_cast<std::size_t>(std::min(written - base(J), rows_)) * kBlock, 0.0f);
  }
  // The blocks whose rows may be written by a step of stepRows rows from block J0 on.
  int reach(int J0, int stepRows) const { return J0 + (stepRows + nb_ - 2) / kBlock; }

 private:
  int nb_;
  int rows_;   // rows per block
  unsigned slots_;  // a power of two at least the blocks live at once: one step's window and rows
  std::vector<float> storage_;
  float* data_ = nullptr;
};

// The sums of one register tile over the rows k at offsets at … end (in floats) from bc and the
// y[w]: for the rows i1 + r and the blocks from y[0] on, only the first `Active` of them.
template <int R, int W, int Active>
[[gnu::always_inline]] FLOOR_WIDE_TARGET inline void tileRows(__m512 (&acc)[R][W], const float* bc,
                                                              const float* const* y, std::size_t at, std::size_t end) {
  for (; at < end; at += kBlock) {
    __m512 v[Active];
#pragma GCC unroll 4
    for (int w = 0; w < Active; ++w) v[w] = _mm512_load_ps(y[w] + at);
#pragma GCC unroll 16
    for (int r = 0; r < R; ++r) {
      const __m512 c = _mm512_set1_ps(bc[at + static_cast<std::size_t>(r)]);
#pragma GCC unroll 4
      for (int w = 0; w < Active; ++w) acc[r][w] = _mm512_add_ps(acc[r][w], _mm512_mul_ps(c, v[w]));
    }
  }
}

// One register tile: rows i1 … i1 + R - 1 by the blocks J, J + 1, summed over count rows k
// from the row at which bc and y[0], y[1] point (bc at the rows' entries U(k, i1 + r), y[w] at
// the rows of block J + w).  The first `single` rows do not reach block J + 1 and are left out
// of its sums (their terms there are exact zeros).  out + r·stride receives row i1 + r's sums.
static_assert(kWideBlocks == 2 && kWideBlocks - 1 <= kPadBlocks, "a tile holds two blocks");
template <int R>
FLOOR_WIDE_TARGET void wideTile(const float* bc, const float* const* y, int count, int single, float* out, int stride) {
  __m512 acc[R][2];
#pragma GCC unroll 16
  for (int r = 0; r < R; ++r) acc[r][0] = acc[r][1] = _mm512_setzero_ps();
  const std::size_t split = static_cast<std::size_t>(std::clamp(single, 0, count)) * kBlock;
  tileRows<R, 2, 1>(acc, bc, y, 0, split);
  tileRows<R, 2, 2>(acc, bc, y, split, static_cast<std::size_t>(count) * kBlock);
#pragma GCC unroll 16
  for (int r = 0; r < R; ++r) {
    _mm512_store_ps(out + static_cast<std::size_t>(r) * static_cast<std::size_t>(stride), acc[r][0]);
    _mm512_store_ps(out + static_cast<std::size_t>(r) * static_cast<std::size_t>(stride) + kBlock, acc[r][1]);
  }
}

// The terms of the step's own rows k = kLow … i - 1 for Q blocks of row i's sums from s on:
// each row k adds U(k, i)·U(k, j), read from the blocks J … J + Q - 1, in increasing k.
template <int Q>
FLOOR_WIDE_TARGET void wideStepTerms(Panels& panels, int J, int Ji, int lane, int kLow, int i, float* s) {
  if (kLow >= i) return;
  __m512 acc[Q];
  const float* y[Q];
#pragma GCC unroll 4
  for (int q = 0; q < Q; ++q) {
    acc[q] = _mm512_load_ps(s + q * kBlock);
    y[q] = panels.row(J + q, kLow);
  }
  const float* c = panels.row(Ji, kLow) + lane;
  for (std::size_t at = 0, end = static_cast<std::size_t>(i - kLow) * kBlock; at < end; at += kBlock) {
    const __m512 ck = _mm512_set1_ps(c[at]);
#pragma GCC unroll 4
    for (int q = 0; q < Q; ++q) acc[q] = _mm512_add_ps(acc[q], _mm512_mul_ps(ck, _mm512_load_ps(y[q] + at)));
  }
#pragma GCC unroll 4
  for (int q = 0; q < Q; ++q) _mm512_store_ps(s + q * kBlock, acc[q]);
}

// Rows i0 … i0 + rows - 1 of U from their sums over the window, as finishStep forms them, each
// finished row into its blocks and over its row of K in u.  sums and entries (the step's rows
// of K, read from there and not from u, whose lines the rows just written share): row r at
// r·stride, column i0 + c at offset c.  Returns the row whose pivot was not above zero, or 0.
FLOOR_WIDE_TARGET
int wideFinishRows(float* u, const float* entries, int n, int nb, int i0, int rows, float* sums, int stride,
                   Panels& panels) {
  const int J0 = (i0 - 1) / kBlock;
  for (int r = 0; r < rows; ++r) {
    const int i = i0 + r;
    float* s = sums + static_cast<std::size_t>(r) * static_cast<std::size_t>(stride);
    const int width = std::min(nb, n - i + 1);
    const int mFirst = r / kBlock, mLast = (r + width - 1) / kBlock;
    const int Ji = J0 + mFirst, lane = r % kBlock;
    for (int m = mFirst; m <= mLast; m += kFinishBlocks) {
      const int J = J0 + m;
      const int kLow = std::max(i0, kBlock * J - nb + 2);  // the first row reaching block J
      float* sm = s + m * kBlock;
      switch (std::min(kFinishBlocks, mLast - m + 1)) {
        case 4: wideStepTerms<4>(panels, J, Ji, lane, kLow, i, sm); break;
        case 3: wideStepTerms<3>(panels, J, Ji, lane, kLow, i, sm); break;
        case 2: wideStepTerms<2>(panels, J, Ji, lane, kLow, i, sm); break;
        default: wideStepTerms<1>(panels, J, Ji, lane, kLow, i, sm); break;
      }
    }
    const float* k = entries + static_cast<std::size_t>(r) * static_cast<std::size_t>(stride);
    float* rowI = u + index(i, nb);
    const float d = k[r] - s[r];
    if (!(d > 0.0f)) return i;
    const float pivot = std::sqrt(d);
    const __m512 p = _mm512_set1_ps(pivot);
    const __m512i lanes = _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    for (int m = mFirst; m <= mLast; ++m) {
      const int J = J0 + m;
      const int t0 = kBlock * J + 1 - i;  // lane l holds the entry U(i, i + t0 + l)
      const __m512i t = _mm512_add_epi32(lanes, _mm512_set1_epi32(t0));
      const __mmask16 valid = _mm512_cmpge_epi32_mask(t, _mm512_setzero_si512()) &
                              _mm512_cmplt_epi32_mask(t, _mm512_set1_epi32(width));
      const __mmask16 diagonal = _mm512_cmpeq_epi32_mask(t, _mm512_setzero_si512());
      // The lanes outside the row are left out of the division.
      const __m512 e =
          _mm512_maskz_div_ps(valid, _mm512_sub_ps(_mm512_load_ps(k + m * kBlock), _mm512_load_ps(s + m * kBlock)), p);
      const __m512 row = _mm512_mask_mov_ps(e, diagonal, p);
      _mm512_store_ps(panels.row(J, i), row);
      // Into the band storage too; masked stores are slow, so only the row's two ends take one.
      if (t0 >= 0 && t0 + kBlock <= width) _mm512_storeu_ps(rowI + t0, row);
      else _mm512_mask_storeu_ps(rowI + t0, valid, row);
    }
  }
  return 0;
}

int wideFactor(BandMatrix& a, int threads) {
  const int n = a.n(), nb = a.nb();
  float* u = a.data();
  constexpr int S = kWideStepRows;
  constexpr int kTileColumns = kWideBlocks * kBlock;
  // Sums of a step's rows: row r from offset 0 (column i0) past r + nb - 1, rounded up to
  // the blocks of its last tile.
  const int stride = ((S + nb + kTileColumns - 1) / kTileColumns + 1) * kTileColumns;
  const std::size_t room = static_cast<std::size_t>(S) * static_cast<std::size_t>(stride);
  std::vector<float> work;
  float* sums = onCacheLine(work, 2 * room);
  float* entries = sums + room;  // the step's rows of K in the layout of the sums
  Panels panels(nb, S);

  // The threads meet once a step: the team takes them only where one step's work outweighs
  // waking them (about 16·nb²/2 multiply-adds; at band 215 one thread is the faster).
  const int widestTiles = (S + nb + kTileColumns - 1) / kTileColumns;
  const long long stepMultiplyAdds = static_cast<long long>(S) * nb * nb / 2;
  const int count = std::clamp(threadCount(threads, stepMultiplyAdds), 1, std::max(1, widestTiles / 2));
  int cleared = -1;  // blocks 0 … cleared have their slots
  for (int i0 = 1; i0 <= n; i0 += S) {
    const int rows = std::min(S, n - i0 + 1);
    const int J0 = (i0 - 1) / kBlock;
    for (const int last = panels.reach(J0, S); cleared < last;) panels.clear(++cleared);
    const int groups = (rows + kWideRows - 1) / kWideRows;
    // The columns of tiles each group of rows reaches, counted from block J0.
    auto lastTile = [&](int g) {
      const int i1 = i0 + g * kWideRows;
      const int lastColumn = std::min(n, i1 + std::min(kWideRows, rows - g * kWideRows) - 1 + nb - 1);
      return ((lastColumn - 1) / kBlock - J0) / kWideBlocks;
    };
    const int tiles = lastTile(groups - 1) + 1;
    // The step's own rows of K, read on the chain of dependent rows at its end, are first set
    // out beside their sums (entry (i0 + r, i0 + c) at offset c of row r), away from the
    // storage the finished rows go back to.
    for (int r = 0; r < rows; ++r)
      std::memcpy(entries + static_cast<std::size_t>(r) * static_cast<std::size_t>(stride) + r, u + index(i0 + r, nb),
                  sizeof(float) * static_cast<std::size_t>(std::min(nb, n - (i0 + r) + 1)));
    // Each column of tiles fetches its share of the next step's rows of K towards the caches,
    // spread over the tiles so that the fetches do not queue up at once.
    const float* next = u + index(std::min(n + 1, i0 + S), nb);
    const std::ptrdiff_t lines = (u + index(std::min(n + 1, i0 + 2 * S), nb) - next + kBlock - 1) / kBlock;
    shareChunks(count, tiles, [&](int tc) {
      for (std::ptrdiff_t l = lines * tc / tiles; l < lines * (tc + 1) / tiles; ++l)
        _mm_prefetch(reinterpret_cast<const char*>(next + l * kBlock), _MM_HINT_T1);
      for (int g = 0; g < groups; ++g) {
        const int i1 = i0 + g * kWideRows;
        if (tc < (g * kWideRows / kBlock) / kWideBlocks || tc > lastTile(g)) continue;
        const int J = J0 + kWideBlocks * tc;
        // Rows before the first that reaches block J, or the group's rows, add exact zeros.
        const int kStart = std::min(i0, std::max({1, kBlock * J - nb + 2, i1 - nb + 1}));
        const int Jb = J0 + g * kWideRows / kBlock, lane = g * kWideRows % kBlock;
        const float* y[kWideBlocks];
        for (int w = 0; w < kWideBlocks; ++w) y[w] = panels.row(J + w, kStart);
        // The rows before the first that reaches block J + 1.
        const int single = kBlock * (J + 1) - nb + 2 - kStart;
        float* out = sums + static_cast<std::size_t>(g) * kWideRows * static_cast<std::size_t>(stride);
        wideTile<kWideRows>(panels.row(Jb, kStart) + lane, y, i0 - kStart, single, out + kTileColumns * tc, stride);
      }
    });
    const int failed = wideFinishRows(u, entries, n, nb, i0, rows, sums, stride, panels);
    if (failed != 0) return failed;
  }
  a.indexRowEnds();
  return 0;
}
#endif

int narrowFactor(BandMatrix& a, int threads) {
  const int n = a.n(), nb = a.nb();
  float* u = a.data();
  // The sums of the step's rows, row r at sums + r·stride, column i0 + c at offset c: c runs
  // to r + nb - 1, and the tiles of the last group of rows to its offset + nb + kLanes - 2.
  const int stride = nb + kStepRows + kLanes;
  std::vector<float> work(static_cast<std::size_t>(kStepRows) * static_cast<std::size_t>(stride));
  float* sums[kStepRows];
  for (int r = 0; r < kStepRows; ++r) sums[r] = work.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(stride);

  // Two pairs of tiles at least to each thread.
  const int widestTiles = (std::max(nb - 1, 1) + 2 * kLanes - 1) / (2 * kLanes);
  const long long multiplyAdds = static_cast<long long>(n) * nb * nb / 2;
  const int count = std::clamp(threadCount(threads, multiplyAdds), 1, std::max(1, widestTiles / 2));

  FactorStep step;
  step.u = u;
  step.n = n;
  step.nb = nb;
  step.sums = sums;
  for (int i0 = 1; i0 <= n; i0 += kStepRows) {
    std::fill(work.begin(), work.end(), 0.0f);
    step.i0 = i0;
    step.rows = std::min(kStepRows, n - i0 + 1);
    step.tiles = (std::min(nb - 1, n - i0 + 1) + 2 * kLanes - 1) / (2 * kLanes);
    shareChunks(count, step.tiles, [&step](int t) { step.tile(t); });
    const int failed = finishStep(u, n, nb, i0, step.rows, sums);
    if (failed != 0) return failed;
  }
  a.indexRowEnds();
  return 0;
}

}  // namespace

int bandFactor(BandMatrix& a, int threads) { return bandFactor(a, threads, 512); }

int bandFactor(BandMatrix& a, int threads, int vectorBits) {
#if FLOOR_WIDE_FACTOR
  if (vectorBits >= 512 && __builtin_cpu_supports("avx512f")) return wideFactor(a, threads);
#endif
  return narrowFactor(a, threads);
}

namespace {

// Asks the caches for row `row` of U up to its end (the whole band without the row ends).
[[gnu::always_inline]] inline void askForRow(const float* f, int nb, const int* ends, int row) {
  const float* at = f + index(row, nb);
  const int reach = ends != nullptr ? ends[row - 1] : nb - 1;
  for (int t = 0; t <= reach; t += 16) __builtin_prefetch(at + t);
}

// Before row k of a forward step: the row kAhead below is asked for.  The rows stop at their
// ends, so the hardware, which follows a stream within a row, would meet each next row late.
[[gnu::always_inline]] inline void forwardRowAhead(const float* f, int n, int nb, const int* ends, int k) {
  constexpr int kAhead = 8;
  if (k + kAhead <= n) askForRow(f, nb, ends, k + kAhead);
}

// Forward step for one right-hand side: z(i) = (b(i) - Σ U(k, i)·z(k)) / U(i, i), written
// over b.  Row k, once z(k) is known, adds its term to the sums of the equations after it,
// so every sum grows in increasing k while one row's terms go to independent sums at once.
// With the row ends of the factor, row k stops at its last nonzero entry: the terms left out
// are zero times a finite z and leave every sum as it is (a sum from +0 is never -0).
FLOOR_VECTOR_CLONES
void forwardOne(const float* f, int n, int nb, float* b, float* sum, const int* ends) {
  for (int k = 1; k <= n; ++k) {
    forwardRowAhead(f, n, nb, ends, k);
    const float* rowK = f + index(k, nb);
    const float z = (b[k - 1] - sum[k - 1]) / rowK[0];
    b[k - 1] = z;
    const int count = ends != nullptr ? ends[k - 1] : std::min(nb - 1, n - k);
    float* s = sum + k;         // s[t] is the sum of equation k + 1 + t
    const float* e = rowK + 1;  // e[t] = U(k, k + 1 + t)
    const Lanes zz = broadcast(z);
    int t = 0;
    for (; t + kLanes <= count; t += kLanes) storeLanes(s + t, loadLanes(s + t) + loadLanes(e + t) * zz);
    for (; t < count; ++t) s[t] += e[t] * z;
  }
}

// Product for one vector over the rows first … last, kLanes rows at a time from first: y(i)
// is one running sum along the full row i of K in increasing column, the part left of and on
// the diagonal (the entries K(k, i) of the rows above) first, then the part right of it.  The
// left parts of consecutive rows share each row k above, so they run side by side in the
// lanes; the right parts are one running sum per row, interleaved.
FLOOR_VECTOR_CLONES
void productOne(const float* f, int n, int nb, const float* x, float* y, int first, int last) {
  for (int i0 = first; i0 <= last; i0 += kLanes) {
    const int rows = std::min(kLanes, last - i0 + 1);
    const bool full = rows == kLanes;
    Lanes acc = {};
    const int kLow = std::max(1, i0 - nb + 1);
    const int kFastLow = full ? std::max(kLow, i0 + kLanes - nb) : i0 + rows;
    const int kFastHigh = full ? i0 : i0 - 1;
    for (int k = kLow; k < i0 + rows; ++k) {
      const float* rowK = f + index(k, nb);
      if (k >= kFastLow && k <= kFastHigh) {
        acc += loadLanes(rowK + (i0 - k)) * broadcast(x[k - 1]);
      } else {
        Lanes v = {};
        for (int r = 0; r < rows; ++r) {
          const int off = i0 + r - k;  // K(k, i0 + r) is band entry (k, off + 1)
          if (off >= 0 && off < nb) v[r] = rowK[off];
        }
        acc += v * broadcast(x[k - 1]);
      }
    }

    float s[kLanes];
    for (int r = 0; r < kLanes; ++r) s[r] = acc[r];
    if (full && i0 + kLanes - 1 + nb - 1 <= n) {
      const float* rowI = f + index(i0, nb);
      for (int d = 1; d < nb; ++d) {
        const float* xd = x + (i0 - 1 + d);
        for (int r = 0; r < kLanes; ++r) s[r] += rowI[static_cast<std::size_t>(r) * static_cast<std::size_t>(nb) + static_cast<std::size_t>(d)] * xd[r];
      }
    } else {
      for (int r = 0; r < rows; ++r) {
        const int i = i0 + r;
        const float* rowI = f + index(i, nb);
        const int count = std::min(nb - 1, n - i);
        for (int d = 1; d <= count; ++d) s[r] += rowI[d] * x[i - 1 + d];
      }
    }
    for (int r = 0; r < rows; ++r) y[i0 + r - 1] = s[r];
  }
}

// The same product from the lists of nonzero entries, for a finite x: the terms left out are
// zero times a finite x(j), and the terms of each row keep their increasing columns.  The
// kNonzeroGroup rows of a group run side by side, one running sum each; the padding at the end
// of a shorter row adds zero terms.  first - 1 is a multiple of the group.
FLOOR_VECTOR_CLONES
void productListed(const BandMatrix::Nonzeros& z, int n, const float* x, float* y, int first, int last) {
  constexpr int R = BandMatrix::kNonzeroGroup;
  for (int g = (first - 1) / R; g * R < last; ++g) {
    const std::size_t begin = z.start[static_cast<std::size_t>(g)], end = z.start[static_cast<std::size_t>(g) + 1];
    const int* c = z.column.data() + begin;
    const float* v = z.value.data() + begin;
    float s[R] = {};
    for (std::size_t p = 0; p < end - begin; p += R) {
      for (int r = 0; r < R; ++r) s[r] += v[p + static_cast<std::size_t>(r)] * x[c[p + static_cast<std::size_t>(r)]];
    }
    for (int r = 0; r < R && g * R + r < n; ++r) y[g * R + r] = s[r];
  }
}

// True when no entry is an infinity or a NaN: the exponent field of none is all ones.
FLOOR_VECTOR_CLONES
bool allFinite(const float* v, std::size_t count) {
  std::uint32_t special = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t bits;
    std::memcpy(&bits, v + i, sizeof bits);
    special |= static_cast<std::uint32_t>((bits & 0x7f800000u) == 0x7f800000u);
  }
  return special == 0;
}

// Before row i of a back step: every 32 rows the progress is published (x(i + 1) … x(n) are
// final), and the row kAhead below is asked for, since the rows are walked downwards, which
// the hardware does not foresee.
[[gnu::always_inline]] inline void backRowAhead(const float* f, int nb, const int* ends, int i,
                                                std::atomic<int>* solvedFrom) {
  constexpr int kAhead = 3;
  if (solvedFrom != nullptr && i % 32 == 0) solvedFrom->store(i + 1, std::memory_order_release);
  if (i > kAhead) askForRow(f, nb, ends, i - kAhead);
}

// Back step for one right-hand side: x(i) = (z(i) - Σ U(i, j)·x(j)) / U(i, i) over
// j = i + 1 … in increasing j, with the row ends as in the forward step.
void backOne(const float* f, int n, int nb, const float* z, float* x, const int* ends,
             std::atomic<int>* solvedFrom = nullptr) {
  for (int i = n; i >= 1; --i) {
    backRowAhead(f, nb, ends, i, solvedFrom);
    const float* rowI = f + index(i, nb);
    const int count = ends != nullptr ? ends[i - 1] : std::min(nb - 1, n - i);
    float s = 0.0f;
    for (int t = 1; t <= count; ++t) s += rowI[t] * x[i - 1 + t];
    x[i - 1] = (z[i - 1] - s) / rowI[0];
  }
  if (solvedFrom != nullptr) solvedFrom->store(1, std::memory_order_release);
}

// Rows of a product taken together by one thread: a multiple of kLanes, so that the rows
// go to the lanes as they would on one thread, and enough to outweigh taking them.
constexpr int kProductChunkRows = 256;

int productChunks(int n) { return (n + kProductChunkRows - 1) / kProductChunkRows; }

}  // namespace

void bandSolve(const BandMatrix& u, std::span<float> x, std::span<float> b) {
  const int n = u.n(), nb = u.nb();
  if (x.size() < static_cast<std::size_t>(n) || b.size() < static_cast<std::size_t>(n)) {
    throw std::invalid_argument("band solution vectors shorter than the order " + std::to_string(n));
  }
  if (!u.rowEnds().empty()) {
    // Rows stop at their last nonzero entry; should a z or an x come out infinite or NaN, a
    // left-out term would not have been zero, and the solution is formed again in full.
    std::vector<float> kept(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
    std::atomic<int> progress{n + 1};  // published to nobody
    if (bandForward(u, b) && bandBack(u, x, b, progress)) return;
    std::copy(kept.begin(), kept.end(), b.begin());
  }
  std::vector<float> sum(static_cast<std::size_t>(n), 0.0f);
  forwardOne(u.data(), n, nb, b.data(), sum.data(), nullptr);
  backOne(u.data(), n, nb, b.data(), x.data(), nullptr);
}

bool bandForward(const BandMatrix& u, std::span<float> b) {
  const int n = u.n(), nb = u.nb();
  if (b.size() < static_cast<std::size_t>(n)) {
    throw std::invalid_argument("band solution vector shorter than the order " + std::to_string(n));
  }
  const int* ends = u.rowEnds().empty() ? nullptr : u.rowEnds().data();
  std::vector<float> sum(static_cast<std::size_t>(n), 0.0f);
  forwardOne(u.data(), n, nb, b.data(), sum.data(), ends);
  return ends == nullptr || allFinite(b.data(), static_cast<std::size_t>(n));
}

bool bandBack(const BandMatrix& u, std::span<float> x, std::span<const float> z, std::atomic<int>& solvedFrom) {
  const int n = u.n(), nb = u.nb();
  if (x.size() < static_cast<std::size_t>(n) || z.size() < static_cast<std::size_t>(n)) {
    throw std::invalid_argument("band solution vectors shorter than the order " + std::to_string(n));
  }
  const int* ends = u.rowEnds().empty() ? nullptr : u.rowEnds().data();
  backOne(u.data(), n, nb, z.data(), x.data(), ends, &solvedFrom);
  return ends == nullptr || allFinite(x.data(), static_cast<std::size_t>(n));
}

void bandProductRows(const BandMatrix& a, const float* x, float* y, int first, int last) {
  if (a.nonzeros() != nullptr) productListed(*a.nonzeros(), a.n(), x, y, first, last);
  else productOne(a.data(), a.n(), a.nb(), x, y, first, last);
}

namespace {

// The forward and back steps for G right-hand sides held interleaved, from bs into z and sum;
// with the row ends of the factor each row stops at its last nonzero entry, as for one vector.
// With solvedFrom the back step publishes its progress as the one-vector back step does.
template <int G>
FLOOR_VECTOR_CLONES void solveInterleaved(const BandMatrix& u, const float* const* bs, float* z, float* sum, const int* ends,
                                          std::atomic<int>* solvedFrom = nullptr) {
  const int n = u.n(), nb = u.nb();
  const float* f = u.data();
  for (int i = 0; i < n; ++i)
    for (int g = 0; g < G; ++g) z[static_cast<std::size_t>(i) * G + g] = bs[g][i];
  std::fill(sum, sum + static_cast<std::size_t>(n) * G, 0.0f);
  // The G sums and quotients of a row are one wide register each.
  typedef float Group __attribute__((vector_size(G * sizeof(float))));
  for (int k = 1; k <= n; ++k) {
    forwardRowAhead(f, n, nb, ends, k);
    const float* rowK = f + index(k, nb);
    float* zk = z + static_cast<std::size_t>(k - 1) * G;
    Group zl, sk;
    std::memcpy(&zl, zk, sizeof zl);
    std::memcpy(&sk, sum + static_cast<std::size_t>(k - 1) * G, sizeof sk);
    zl = (zl - sk) / rowK[0];
    std::memcpy(zk, &zl, sizeof zl);
    const int count = ends != nullptr ? ends[k - 1] : std::min(nb - 1, n - k);
    for (int t = 1; t <= count; ++t) {
      float* s = sum + static_cast<std::size_t>(k - 1 + t) * G;
      Group st;
      std::memcpy(&st, s, sizeof st);
      st += rowK[t] * zl;
      std::memcpy(s, &st, sizeof st);
    }
  }
  // The back step writes x over the spent sums; the quotient that ends a row is read at once
  // by the next row's first term.
  float* xv = sum;
  for (int i = n; i >= 1; --i) {
    backRowAhead(f, nb, ends, i, solvedFrom);
    const float* rowI = f + index(i, nb);
    const int count = ends != nullptr ? ends[i - 1] : std::min(nb - 1, n - i);
    Group s = {};
    for (int t = 1; t <= count; ++t) {
      Group xj;
      std::memcpy(&xj, xv + static_cast<std::size_t>(i - 1 + t) * G, sizeof xj);
      s += rowI[t] * xj;
    }
    Group zi;
    std::memcpy(&zi, z + static_cast<std::size_t>(i - 1) * G, sizeof zi);
    const Group xi = (zi - s) / rowI[0];
    std::memcpy(xv + static_cast<std::size_t>(i - 1) * G, &xi, sizeof xi);
  }
}

// The solution for G right-hand sides at once, held interleaved: entry g of equation i at
// [(i - 1)·G + g], so that the G independent sums of one equation sit side by side.  z and sum
// hold n·G entries each; x comes out in sum.
template <int G>
void solveGroup(const BandMatrix& u, float* const* xs, float* const* bs, float* z, float* sum) {
  const int n = u.n();
  const float* xv = sum;
  const std::size_t count = static_cast<std::size_t>(n) * G;
  bool done = false;
  if (!u.rowEnds().empty()) {
    solveInterleaved<G>(u, bs, z, sum, u.rowEnds().data());
    done = allFinite(z, count) && allFinite(sum, count);
  }
  if (!done) solveInterleaved<G>(u, bs, z, sum, nullptr);
  for (int i = 0; i < n; ++i) {
    for (int g = 0; g < G; ++g) {
      bs[g][i] = z[static_cast<std::size_t>(i) * G + g];
      xs[g][i] = xv[static_cast<std::size_t>(i) * G + g];
    }
  }
}

// y(i) = Σ K(k, i)·x(k) over k = max(1, i - nb + 1) … i, then on in the same sum
// + Σ K(i, j)·x(j) over j = i + 1 … min(n, i + nb - 1): one running sum along the full row
// of K in increasing column, for G vectors held interleaved in xv, rows first … last.
template <int G>
FLOOR_VECTOR_CLONES void productGroup(const BandMatrix& a, const float* xv, float* const* ys, int first, int last) {
  const int n = a.n(), nb = a.nb();
  const float* f = a.data();
  for (int i = first; i <= last; ++i) {
    float s[G];
    for (int g = 0; g < G; ++g) s[g] = 0.0f;
    for (int k = std::max(1, i - nb + 1); k <= i; ++k) {
      const float aki = f[index(k, nb) + static_cast<std::size_t>(i - k)];
      const float* xk = xv + static_cast<std::size_t>(k - 1) * G;
      for (int g = 0; g < G; ++g) s[g] += aki * xk[g];
    }
    const float* rowI = f + index(i, nb);
    const int count = std::min(nb - 1, n - i);
    for (int t = 1; t <= count; ++t) {
      const float* xj = xv + static_cast<std::size_t>(i - 1 + t) * G;
      const float ait = rowI[t];
      for (int g = 0; g < G; ++g) s[g] += ait * xj[g];
    }
    for (int g = 0; g < G; ++g) ys[g][i - 1] = s[g];
  }
}

// The same sums from the lists of nonzero entries, for finite vectors: the terms left out are
// zero times a finite entry, and each row's terms keep their increasing columns.
template <int G>
FLOOR_VECTOR_CLONES void productGroupListed(const BandMatrix::Nonzeros& z, const float* xv, float* const* ys, int first,
                                            int last) {
  constexpr int R = BandMatrix::kNonzeroGroup;
  for (int i = first; i <= last; ++i) {
    const std::size_t at = z.start[static_cast<std::size_t>((i - 1) / R)] + static_cast<std::size_t>((i - 1) % R);
    const int* c = z.column.data() + at;
    const float* v = z.value.data() + at;
    const std::size_t terms = static_cast<std::size_t>(z.length[static_cast<std::size_t>(i - 1)]) * R;
    float s[G];
    for (int g = 0; g < G; ++g) s[g] = 0.0f;
    for (std::size_t p = 0; p < terms; p += R) {
      const float e = v[p];
      const float* xk = xv + static_cast<std::size_t>(c[p]) * G;
      for (int g = 0; g < G; ++g) s[g] += e * xk[g];
    }
    for (int g = 0; g < G; ++g) ys[g][i - 1] = s[g];
  }
}

void checkBlocks(int n, int order, const VectorBlock& x, const VectorBlock& y, const char* what) {
  if (n < 0 || n > x.cols || n > y.cols || x.rows < order || y.rows < order) {
    throw std::invalid_argument(std::string(what) + ": blocks of " + std::to_string(x.rows) + " by " +
                                std::to_string(x.cols) + " and " + std::to_string(y.rows) + " by " +
                                std::to_string(y.cols) + " do not hold " + std::to_string(n) +
                                " vectors of order " + std::to_string(order));
  }
}

// The vectors first … first + count - 1 in groups of 16, then 8, 4, 2 and 1: group(G, j) for
// each group of G vectors from vector j.
template <class Group>
void forGroups(int first, int count, const Group& group) {
  int j = first;
  const int end = first + count;
  while (end - j >= 16) {
    group(std::integral_constant<int, 16>{}, j);
    j += 16;
  }
  if (end - j >= 8) { group(std::integral_constant<int, 8>{}, j); j += 8; }
  if (end - j >= 4) { group(std::integral_constant<int, 4>{}, j); j += 4; }
  if (end - j >= 2) { group(std::integral_constant<int, 2>{}, j); j += 2; }
  if (end - j >= 1) group(std::integral_constant<int, 1>{}, j);
}

// Vectors of a solution to each thread.  The back step of a group is one chain of dependent
// sums per equation, as long in time for 1 vector as for 16 (the lanes of two wide
// registers), so a group is split among threads only beyond 16 vectors: fewer vectors to a
// thread would cost each thread as much time as the whole group.
constexpr int kSolveVectorsPerThread = 16;

}  // namespace

float* onCacheLine(std::vector<float>& space, std::size_t count) {
  constexpr std::size_t kLine = 64 / sizeof(float);
  if (space.size() < count + kLine) space.resize(count + kLine);
  const std::size_t past = reinterpret_cast<std::uintptr_t>(space.data()) % 64 / sizeof(float);
  return space.data() + (past == 0 ? 0 : kLine - past);
}

void bandSolve(const BandMatrix& u, VectorBlock& x, VectorBlock& b, int n, int threads) {
  checkBlocks(n, u.n(), x, b, "band solution");
  if (n == 0) return;
  const int order = u.n();
  const int parts = (n + kSolveVectorsPerThread - 1) / kSolveVectorsPerThread;
  // Each part solves its vectors with work space of its own, made here.
  const std::size_t room = 2 * static_cast<std::size_t>(std::min(n, kSolveVectorsPerThread)) * static_cast<std::size_t>(order);
  std::vector<float> space(static_cast<std::size_t>(parts) * room);
  shareChunks(threadCount(threads, 2LL * order * u.nb() * n), parts, [&](int p) {
    float* z = space.data() + static_cast<std::size_t>(p) * room;
    float* sum = z + room / 2;
    const int first = 1 + p * kSolveVectorsPerThread;
    forGroups(first, std::min(kSolveVectorsPerThread, n - first + 1), [&](auto width, int j) {
      constexpr int G = decltype(width)::value;
      float* xs[G];
      float* bs[G];
      for (int g = 0; g < G; ++g) {
        xs[g] = x.column(j + g);
        bs[g] = b.column(j + g);
      }
      solveGroup<G>(u, xs, bs, z, sum);
    });
  });
}

namespace {

void checkProductVector(const BandMatrix& a, std::span<float> x) {
  if (x.size() < static_cast<std::size_t>(a.n())) {
    throw std::invalid_argument("band product vector shorter than the order " + std::to_string(a.n()));
  }
}

// Chunk c of the product y = A·x: rows kProductChunkRows·c + 1 onwards, from the lists of
// nonzero entries when listed (A has them and x is finite).
void productChunk(const BandMatrix& a, const float* x, float* y, int c, bool listed) {
  const int first = c * kProductChunkRows + 1;
  const int last = std::min(a.n(), first + kProductChunkRows - 1);
  if (listed) productListed(*a.nonzeros(), a.n(), x, y, first, last);
  else productOne(a.data(), a.n(), a.nb(), x, y, first, last);
}

// Whether a product of A with these n-vectors may leave out A's zero entries: A has its lists
// and no entry of the vectors is infinite or NaN (which zero times it would make NaN).
bool listedProduct(const BandMatrix& a, const float* x, std::size_t count) {
  return a.nonzeros() != nullptr && allFinite(x, count);
}

}  // namespace

void bandProduct(const BandMatrix& a, std::span<float> x, int threads) {
  checkProductVector(a, x);
  const int n = a.n();
  // The products are gathered apart and copied over x at the end, so x is read unchanged.
  std::vector<float> y(static_cast<std::size_t>(n));
  const bool listed = listedProduct(a, x.data(), static_cast<std::size_t>(n));
  shareChunks(threadCount(threads, 2LL * n * a.nb()), productChunks(n),
              [&](int c) { productChunk(a, x.data(), y.data(), c, listed); });
  std::copy(y.begin(), y.end(), x.begin());
}

void bandProducts(const BandMatrix& a, std::span<float> x, const BandMatrix& b, std::span<float> y, int threads) {
  checkProductVector(a, x);
  checkProductVector(b, y);
  std::vector<float> ax(static_cast<std::size_t>(a.n())), by(static_cast<std::size_t>(b.n()));
  const int chunksA = productChunks(a.n());
  const bool listedA = listedProduct(a, x.data(), ax.size());
  const bool listedB = listedProduct(b, y.data(), by.size());
  shareChunks(threadCount(threads, 2LL * a.n() * a.nb() + 2LL * b.n() * b.nb()), chunksA + productChunks(b.n()),
              [&](int c) {
                if (c < chunksA) productChunk(a, x.data(), ax.data(), c, listedA);
                else productChunk(b, y.data(), by.data(), c - chunksA, listedB);
              });
  std::copy(ax.begin(), ax.end(), x.begin());
  std::copy(by.begin(), by.end(), y.begin());
}

void bandProduct(const BandMatrix& a, const VectorBlock& x, VectorBlock& y, int n, int threads) {
  checkBlocks(n, a.n(), x, y, "band product");
  if (n == 0) return;
  const int order = a.n();
  // The vectors interleaved group by group: group from vector j at xv + (j - 1)·order.
  std::vector<float> space;
  const std::size_t room = static_cast<std::size_t>(order) * static_cast<std::size_t>(n);
  float* const xv = onCacheLine(space, room);
  forGroups(1, n, [&](auto width, int j) {
    constexpr int G = decltype(width)::value;
    float* v = xv + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(order);
    for (int g = 0; g < G; ++g) {
      const float* c = x.column(j + g);
      for (int i = 0; i < order; ++i) v[static_cast<std::size_t>(i) * G + g] = c[i];
    }
  });
  const BandMatrix::Nonzeros* listed = listedProduct(a, xv, room) ? a.nonzeros() : nullptr;
  // Chunks of a quarter of the single product's rows: each row carries n vectors.
  constexpr int kRowsPerChunk = kProductChunkRows / 4;
  shareChunks(threadCount(threads, 2LL * order * a.nb() * n), (order + kRowsPerChunk - 1) / kRowsPerChunk,
              [&](int c) {
                const int first = c * kRowsPerChunk + 1;
                const int last = std::min(order, first + kRowsPerChunk - 1);
                forGroups(1, n, [&](auto width, int j) {
                  constexpr int G = decltype(width)::value;
                  float* ys[G];
                  for (int g = 0; g < G; ++g) ys[g] = y.column(j + g);
                  const float* v = xv + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(order);
                  if (listed != nullptr) productGroupListed<G>(*listed, v, ys, first, last);
                  else productGroup<G>(a, v, ys, first, last);
                });
              });
}


namespace {

inline void waitHint(int round) {
  // A trailing chunk waits on the back step a short while on the spin hint, then gives way,
  // should it share a processor with the solution.
  if (round % 64 != 63) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  } else {
    std::this_thread::yield();
  }
}

}  // namespace

// One group of a solution: G vectors from vector `first`, G one of 16, 8, 4, 2 and 1.
struct VectorGroup {
  int first;
  int width;
};

// group(width, first) with the group's width as a constant.
template <class Group>
void atWidth(const VectorGroup& v, const Group& group) {
  switch (v.width) {
    case 16: group(std::integral_constant<int, 16>{}, v.first); break;
    case 8: group(std::integral_constant<int, 8>{}, v.first); break;
    case 4: group(std::integral_constant<int, 4>{}, v.first); break;
    case 2: group(std::integral_constant<int, 2>{}, v.first); break;
    default: group(std::integral_constant<int, 1>{}, v.first); break;
  }
}

void bandSolveProducts(const BandMatrix& u, VectorBlock& x, const VectorBlock& b, int n, const BandMatrix& a,
                       VectorBlock& ya, const BandMatrix& c, VectorBlock& yc, SolveWork& work, int threads) {
  checkBlocks(n, u.n(), x, b, "band solution");
  checkBlocks(n, a.n(), x, ya, "band product");
  checkBlocks(n, c.n(), x, yc, "band product");
  if (a.n() != u.n() || c.n() != u.n()) {
    throw std::invalid_argument("band solution and products of orders " + std::to_string(u.n()) + ", " +
                                std::to_string(a.n()) + " and " + std::to_string(c.n()) + " differ");
  }
  const int order = u.n();
  if (n == 0 || order == 0) return;
  const int count = threadCount(threads, 2LL * order * u.nb() * n);
  // Each group of vectors is a part of its own, so that the back steps of a short group's
  // pieces (8, 4, 2 and 1 vectors, each as long in time as one of 16) run side by side.  The
  // vectors are interleaved group by group, as the products read them: the group from vector
  // j at (j - 1)·order, z and x of its solution in zv and xv.  Each part publishes the progress
  // of its back step.
  std::vector<VectorGroup> groups;
  forGroups(1, n, [&groups](auto width, int j) { groups.push_back({j, decltype(width)::value}); });
  const int parts = static_cast<int>(groups.size());
  // A row of 16 interleaved entries is one cache line when the space begins on a line (else
  // each row read or written in the solution's inner loops touches two).
  const std::size_t room = static_cast<std::size_t>(order) * static_cast<std::size_t>(n);
  float* const zv = onCacheLine(work.z, room);
  float* const xv = onCacheLine(work.x, room);
  auto groupAt = [order](float* v, int j) { return v + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(order); };
  std::vector<std::atomic<int>> solvedFrom(static_cast<std::size_t>(parts));
  for (std::atomic<int>& s : solvedFrom) s.store(order + 1, std::memory_order_relaxed);
  std::vector<char> redo(static_cast<std::size_t>(n) + 1, 0);  // by the group's first vector
  const int* ends = u.rowEnds().empty() ? nullptr : u.rowEnds().data();
  const BandMatrix::Nonzeros* listedA = a.nonzeros();
  const BandMatrix::Nonzeros* listedC = c.nonzeros();
  const int reach = std::max(a.nb(), c.nb());
  // Trailing chunks take blocks of rows from the last, each once the rows its band reads are
  // solved in every vector, form the block's products and copy its x into the columns; as
  // many as the parts, or the threads left beside them.  On one thread they follow the parts.
  constexpr int kRowsPerBlock = kProductChunkRows / 4;
  const int blocks = (order + kRowsPerBlock - 1) / kRowsPerBlock;
  std::atomic<int> nextBlock{blocks - 1};
  const int trailers = std::clamp(count - parts, 1, parts);
  auto columnsOf = [](auto& block, int j, auto width) {
    constexpr int G = decltype(width)::value;
    std::array<decltype(block.column(1)), G> p;
    for (int g = 0; g < G; ++g) p[static_cast<std::size_t>(g)] = block.column(j + g);
    return p;
  };
  auto forSolutionGroups = [&groups](const auto& group) {
    for (const VectorGroup& v : groups) atWidth(v, group);
  };
  auto copyOut = [&](int j, auto width, int first, int last) {
    constexpr int G = decltype(width)::value;
    const std::array<float*, G> xs = columnsOf(x, j, width);
    const float* v = groupAt(xv, j);
    for (int i = first - 1; i < last; ++i)
      for (int g = 0; g < G; ++g) xs[static_cast<std::size_t>(g)][i] = v[static_cast<std::size_t>(i) * G + g];
  };
  shareChunks(count, parts + trailers, [&](int chunk) {
    if (chunk < parts) {
      std::atomic<int>& progress = solvedFrom[static_cast<std::size_t>(chunk)];
      atWidth(groups[static_cast<std::size_t>(chunk)], [&](auto width, int j) {
        constexpr int G = decltype(width)::value;
        float* z = groupAt(zv, j);
        float* sum = groupAt(xv, j);
        const std::array<const float*, G> bs = columnsOf(b, j, width);
        solveInterleaved<G>(u, bs.data(), z, sum, ends, &progress);
        // A solution that met an infinity or a NaN is formed again in full once the trailing
        // work (which reads these entries) is over.
        const std::size_t entries = static_cast<std::size_t>(order) * G;
        if (ends != nullptr && !(allFinite(z, entries) && allFinite(sum, entries))) redo[static_cast<std::size_t>(j)] = 1;
      });
      progress.store(1, std::memory_order_release);
      return;
    }
    for (int block; (block = nextBlock.fetch_sub(1, std::memory_order_relaxed)) >= 0;) {
      const int firstRow = block * kRowsPerBlock + 1;
      const int lastRow = std::min(order, firstRow + kRowsPerBlock - 1);
      const int needed = std::max(1, firstRow - reach + 1);
      for (const std::atomic<int>& s : solvedFrom)
        for (int round = 0; s.load(std::memory_order_acquire) > needed; ++round) waitHint(round);
      forSolutionGroups([&](auto width, int j) {
        constexpr int G = decltype(width)::value;
        const float* v = groupAt(xv, j);
        std::array<float*, G> ys = columnsOf(ya, j, width);
        if (listedA != nullptr) productGroupListed<G>(*listedA, v, ys.data(), firstRow, lastRow);
        else productGroup<G>(a, v, ys.data(), firstRow, lastRow);
        ys = columnsOf(yc, j, width);
        if (listedC != nullptr) productGroupListed<G>(*listedC, v, ys.data(), firstRow, lastRow);
        else productGroup<G>(c, v, ys.data(), firstRow, lastRow);
        copyOut(j, width, firstRow, lastRow);
      });
    }
  });
  bool formedAhead = true;
  forSolutionGroups([&](auto width, int j) {
    constexpr int G = decltype(width)::value;
    if (redo[static_cast<std::size_t>(j)] == 0) return;
    const std::array<const float*, G> bs = columnsOf(b, j, width);
    solveInterleaved<G>(u, bs.data(), groupAt(zv, j), groupAt(xv, j), nullptr);
    copyOut(j, width, 1, order);
    formedAhead = false;
  });
  // The lists serve only finite vectors (checked above when the rows had their ends); the
  // products are otherwise formed again over the band.
  if (formedAhead && ends == nullptr && (listedA != nullptr || listedC != nullptr) && !allFinite(xv, room))
    formedAhead = false;
  if (!formedAhead) {
    bandProduct(a, x, ya, n, count);
    bandProduct(c, x, yc, n, count);
  }
}

}  // namespace band
