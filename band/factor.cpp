// The band Cholesky factorisation K = UᵀU, row by row without pivoting, on 256-bit registers or,
// where the processor has them, on 512-bit ones.  Every sum is accumulated from zero in
// increasing index order, as the formulas state it; the registers and the threads run across
// independent results (different columns of the rows formed together), never inside one sum.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "band.hpp"
#include "band_kernels.hpp"
#include "band_lanes.hpp"
#include "team.hpp"
#include "vector_width.hpp"

// The factorisation has a path of its own for 512-bit registers, chosen when the processor
// has them; the other processors run the 256-bit kernels, with the same results to the bit.
#if defined(__GNUC__) && defined(__x86_64__)
#define FLOOR_WIDE_FACTOR 1
#define FLOOR_WIDE_TARGET __attribute__((target("avx512f")))
#include <immintrin.h>
#else
#define FLOOR_WIDE_FACTOR 0
#endif

namespace band::inline FLOOR_REAL_SPACE {

using namespace lanes;
using team::shareChunks;
using team::threadCount;

namespace {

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
constexpr int kStepRows = 16;

// The terms of one row k for the kRows rows of a tile: row r adds U(k, i1 + r)·U(k, columns),
// c[r] = U(k, i1 + r) and y = U(k, columns).
[[gnu::always_inline]] inline void addRowTerms(Lanes& a0, Lanes& a1, Lanes& a2, Lanes& a3, const real* c, Lanes y) {
  a0 += broadcast(c[0]) * y;
  a1 += broadcast(c[1]) * y;
  a2 += broadcast(c[2]) * y;
  a3 += broadcast(c[3]) * y;
}

// The sums of a tile of kRows rows back to their rows, from column offset c0.
[[gnu::always_inline]] inline void storeTile(real* const* sums, int c0, Lanes a0, Lanes a1, Lanes a2, Lanes a3) {
  storeLanes(sums[0] + c0, a0);
  storeLanes(sums[1] + c0, a1);
  storeLanes(sums[2] + c0, a2);
  storeLanes(sums[3] + c0, a3);
}

// One tile of sums over the rows k < kEnd finished before the step: for the rows i1 + r,
// r < rows (at most kRows), and the columns i1 + c, c0 <= c < c0 + kLanes, sums[r][c] receives
// Σ U(k, i1 + r)·U(k, i1 + c) over those k (kEnd <= i1); c < columns are within the matrix.
void tileSums(const real* u, int nb, int i1, int kEnd, int rows, int columns, int c0, real* const* sums) {
  Lanes acc0 = {}, acc1 = {}, acc2 = {}, acc3 = {};
  const int kLow = std::max(1, i1 + c0 - nb + 1);  // first row whose band reaches column i1 + c0
  // Rows from kFast on reach the whole tile and all kRows rows.
  const bool fullTile = columns - c0 >= kLanes && rows == kRows;
  const int kFast = fullTile ? std::max({kLow, i1 + kRows - nb, i1 + c0 + kLanes - nb}) : kEnd;
  for (int k = kLow; k < std::min(kFast, kEnd); ++k) {
    const real* p = u + index(k, nb) + (i1 - k);  // p[c] = U(k, i1 + c)
    const int reach = nb - (i1 - k);               // p[c] lies in the band for c < reach
    const int valid = std::min({kLanes, reach - c0, columns - c0});
    const Lanes y = loadLanes(p + c0, valid);
    const real c[kRows] = {rows > 0 && reach > 0 ? p[0] : 0.0_r, rows > 1 && reach > 1 ? p[1] : 0.0_r,
                            rows > 2 && reach > 2 ? p[2] : 0.0_r, rows > 3 && reach > 3 ? p[3] : 0.0_r};
    addRowTerms(acc0, acc1, acc2, acc3, c, y);
  }
  const real* p = u + index(std::max(kFast, 1), nb) + (i1 - std::max(kFast, 1));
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
void tileSumsPair(const real* u, int nb, int i1, int kEnd, int c0, real* const* sums) {
  Lanes a0 = {}, a1 = {}, a2 = {}, a3 = {}, b0 = {}, b1 = {}, b2 = {}, b3 = {};
  const int kLow = std::max(1, i1 + c0 - nb + 1);
  const int kFast = std::max({kLow, i1 + kRows - nb, i1 + c0 + 2 * kLanes - nb});
  for (int k = kLow; k < std::min(kFast, kEnd); ++k) {
    const real* p = u + index(k, nb) + (i1 - k);
    const int reach = nb - (i1 - k);
    const Lanes ya = loadLanes(p + c0, std::min(kLanes, reach - c0));
    const int validB = std::min(kLanes, reach - c0 - kLanes);
    const real c[kRows] = {reach > 0 ? p[0] : 0.0_r, reach > 1 ? p[1] : 0.0_r, reach > 2 ? p[2] : 0.0_r,
                            reach > 3 ? p[3] : 0.0_r};
    addRowTerms(a0, a1, a2, a3, c, ya);
    if (validB > 0) {
      const Lanes yb = loadLanes(p + c0 + kLanes, validB);
      addRowTerms(b0, b1, b2, b3, c, yb);
    }
  }
  const real* p = u + index(std::max(kFast, 1), nb) + (i1 - std::max(kFast, 1));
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
  const real* u = nullptr;
  int n = 0;
  int nb = 0;
  int i0 = 1;
  int rows = 0;   // rows of the step
  int tiles = 0;  // pairs of column tiles of its first group of kRows rows, the widest
  real* const* sums = nullptr;

  // Tiles 2t and 2t + 1 of every group of kRows rows of the step that reaches so far: a thread
  // takes two tiles together, which share the cache lines of the rows they read.
  void tile(int t) const {
    floatmath::atVectorWidth([&](auto) { tileAt(t); });
  }
  void tileAt(int t) const {
    for (int g = 0; g * kRows < rows; ++g) {
      const int i1 = i0 + g * kRows;
      const int columns = std::min(nb - 1, n - i1 + 1);  // rows before the step reach c <= nb - 2
      real* const rowSums[kRows] = {sums[g * kRows] + g * kRows, sums[g * kRows + 1] + g * kRows,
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
int finishStep(real* u, int n, int nb, int i0, int rows, real* const* sums) {
  for (int r = 0; r < rows; ++r) {
    const int i = i0 + r;
    real* s = sums[r];
    for (int k = i0; k < i; ++k) {
      if (i - k > nb - 1) continue;  // U(k, i) lies outside the band
      const real* rowK = u + index(k, nb);
      const real uki = rowK[i - k];
      const int last = std::min(k + nb - 1, n);  // row k reaches column last
      for (int j = i; j <= last; ++j) s[j - i0] += uki * rowK[j - k];
    }
    real* rowI = u + index(i, nb);
    const real d = rowI[0] - s[r];
    if (!(d > 0.0_r)) return i;
    const real pivot = std::sqrt(d);
    rowI[0] = pivot;
    const int width = std::min(nb, n - i + 1);
    for (int t = 1; t < width; ++t) rowI[t] = (rowI[t] - s[r + t]) / pivot;
  }
  return 0;
}

#if FLOOR_WIDE_FACTOR
// A 512-bit register of reals and the operations the wide factorisation does on it, for
// floats (16 lanes) and doubles (8 lanes): the kernels below are written once over it.  Loads
// and stores of a register's row of a block are aligned (the block rows begin on cache lines);
// those into the band storage are not.  A mask names lanes by its bits, lane 0 the lowest.
// Each build takes the one of its real and leaves the other unused.
template <class R>
struct Wide;

template <>
struct Wide<float> {
  using Register = __m512;
  using Mask = __mmask16;
  [[maybe_unused]] static constexpr int kLanes = 16;
  [[gnu::always_inline]] FLOOR_WIDE_TARGET static Register zero() { return _mm512_setzero_ps(); }
  [[gnu::always_inline]] FLOOR_WIDE_TARGET static Register set1(float x) { return _mm512_set1_ps(x); }
  [[gnu::always_inline]] FLOOR_WIDE_TARGET static Register load(const float* p) { return _mm512_load_ps(p); }
  [[gnu::always_inline]] FLOOR_WIDE_TARGET static void store(float* p, Register v) { _mm512_store_ps(p, v); }
  [[gnu::always_inline]] FLOOR_WIDE_TARGET static void storeUnaligned(float* p, Register v) { _mm512_storeu_ps(p, v); }
  [[gnu::always_inline]] FLOOR_WIDE_TARGET static void storeUnaligned(float* p, Mask m, Register v) {
    _mm512_mask_storeu_ps(p, m, v);
  }
  [[gnu::always_inline]] FLOOR_WIDE_TARGET static Register add(Register a, Register b) { return _mm512_add_ps(a, b); }
  [[gnu::always_inline]] FLOOR_WIDE_TARGET static Register sub(Register a, Register b) { return _mm512_sub_ps(a, b); }
  [[gnu::always_inline]] FLOOR_WIDE_TARGET static Register mul(Register a, Register b) { return _mm512_mul_ps(a, b); }
  // a / b in the lanes of m, zero in the others.
  [[gnu::always_inline]] FLOOR_WIDE_TARGET static Register divide(Mask m, Register a, Register b) {
    return _mm512_maskz_div_ps(m, a, b);
  }
  // b in the lanes of m, a in the others.
  [[gnu::always_inline]] FLOOR_WIDE_TARGET static Register blend(Register a, Mask m, Register b) {
    return _mm512_mask_mov_ps(a, m, b);
  }
};

template <>
struct Wide<double> {
  using Register = __m512d;
  using Mask = __mmask8;
  [[maybe_unused]] static constexpr int kLanes = 8;
  [[gnu::always_inline]] FLOOR_WIDE_TARGET static Register zero() { return _mm512_setzero_pd(); }
  [[gnu::always_inline]] FLOOR_WIDE_TARGET static Register set1(double x) { return _mm512_set1_pd(x); }
  [[gnu::always_inline]] FLOOR_WIDE_TARGET static Register load(const double* p) { return _mm512_load_pd(p); }
  [[gnu::always_inline]] FLOOR_WIDE_TARGET static void store(double* p, Register v) { _mm512_store_pd(p, v); }
  [[gnu::always_inline]] FLOOR_WIDE_TARGET static void storeUnaligned(double* p, Register v) { _mm512_storeu_pd(p, v); }
  [[gnu::always_inline]] FLOOR_WIDE_TARGET static void storeUnaligned(double* p, Mask m, Register v) {
    _mm512_mask_storeu_pd(p, m, v);
  }
  [[gnu::always_inline]] FLOOR_WIDE_TARGET static Register add(Register a, Register b) { return _mm512_add_pd(a, b); }
  [[gnu::always_inline]] FLOOR_WIDE_TARGET static Register sub(Register a, Register b) { return _mm512_sub_pd(a, b); }
  [[gnu::always_inline]] FLOOR_WIDE_TARGET static Register mul(Register a, Register b) { return _mm512_mul_pd(a, b); }
  [[gnu::always_inline]] FLOOR_WIDE_TARGET static Register divide(Mask m, Register a, Register b) {
    return _mm512_maskz_div_pd(m, a, b);
  }
  [[gnu::always_inline]] FLOOR_WIDE_TARGET static Register blend(Register a, Mask m, Register b) {
    return _mm512_mask_mov_pd(a, m, b);
  }
};

using W = Wide<real>;
using Register = W::Register;

// The lanes l with first <= l < last (either end may lie outside 0 … kLanes - 1).
[[gnu::always_inline]] inline W::Mask lanesBetween(int first, int last) {
  const int lo = std::clamp(first, 0, W::kLanes), hi = std::clamp(last, 0, W::kLanes);
  const unsigned upTo = (1u << hi) - 1u, below = (1u << lo) - 1u;
  return static_cast<W::Mask>(upTo & ~below);
}

// The factorisation on 512-bit registers, for processors that have them.  The sums are the
// same as above, term for term in the same increasing k; what changes is where a step reads
// its rows from and how many results a register tile holds.
//
// Panels: the factor's rows are copied, as they are finished, into blocks of kBlock columns,
// the lanes of one register (16 floats or 8 doubles, one cache line): block J (0-based) holds
// the columns kBlock·J + 1 … kBlock·J + kBlock, one register's row for each row k that may
// reach them, entries outside the band or the matrix zero.  The rows of the window above a step, which run diagonally through the band
// storage, so lie one after the other in each block and stream in order from the caches; the
// blocks live in a ring of slots, each slot cleared when a new block takes it over.  A step of
// kWideStepRows rows begins at a block boundary, so its rows and columns fall on whole blocks.
constexpr int kBlock = W::kLanes;
constexpr int kWideRows = 8;        // rows of a register tile, by kWideBlocks blocks: 16 sums
constexpr int kWideBlocks = 2;      // in registers, of 8 broadcasts and 2 loads a row k (wideTile)
constexpr int kWideStepRows = 16;   // a multiple of kBlock
constexpr int kFinishBlocks = 64 / kBlock;  // blocks of one row's sums held at once inside a step:
                                            // 64 columns, 4 blocks of floats or 8 of doubles
// Rows before a block's band: a tile of blocks J … J + q reads them all from the first row
// that reaches block J, which for the later blocks lies before their band and reads zeros.
constexpr int kPadBlocks = kFinishBlocks - 1;

static_assert(kBlock * sizeof(real) == 64, "a register's row of a block is one cache line");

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
  real* row(int J, int k) const {
    const std::size_t slot = static_cast<unsigned>(J) & (slots_ - 1u);
    return data_ + (slot * static_cast<std::size_t>(rows_) + static_cast<std::size_t>(k - base(J))) * kBlock;
  }
  // Gives block J a slot (the block that held it is behind every step to come) whose rows
  // before the first that reaches it, and before row 1, are zeros.  Every later row is written
  // in full, zeros outside its band included, when that row is finished, and only then read.
  void clear(int J) {
    const int written = std::max(kBlock * J - nb_ + 2, 1);
    std::fill_n(row(J, base(J)), static_cast<std::size_t>(std::min(written - base(J), rows_)) * kBlock, 0.0_r);
  }
  // The blocks whose rows may be written by a step of stepRows rows from block J0 on.
  int reach(int J0, int stepRows) const { return J0 + (stepRows + nb_ - 2) / kBlock; }

 private:
  int nb_;
  int rows_;   // rows per block
  unsigned slots_;  // a power of two at least the blocks live at once: one step's window and rows
  LargeVector<real> storage_;
  real* data_ = nullptr;
};

// The sums of one register tile over the rows k at offsets at … end (in reals) from bc and the
// y[w]: for the rows i1 + r and the blocks from y[0] on, only the first `Active` of them.
template <int R, int Blocks, int Active>
[[gnu::always_inline]] FLOOR_WIDE_TARGET inline void tileRows(Register (&acc)[R][Blocks], const real* bc,
                                                              const real* const* y, std::size_t at, std::size_t end) {
  for (; at < end; at += kBlock) {
    Register v[Active];
#pragma GCC unroll 4
    for (int w = 0; w < Active; ++w) v[w] = W::load(y[w] + at);
#pragma GCC unroll 16
    for (int r = 0; r < R; ++r) {
      const Register c = W::set1(bc[at + static_cast<std::size_t>(r)]);
#pragma GCC unroll 4
      for (int w = 0; w < Active; ++w) acc[r][w] = W::add(acc[r][w], W::mul(c, v[w]));
    }
  }
}

// One register tile: rows i1 … i1 + R - 1 by the blocks J, J + 1, summed over count rows k
// from the row at which bc and y[0], y[1] point (bc at the rows' entries U(k, i1 + r), y[w] at
// the rows of block J + w).  The first `single` rows do not reach block J + 1 and are left out
// of its sums (their terms there are exact zeros).  out + r·stride receives row i1 + r's sums.
static_assert(kWideBlocks == 2 && kWideBlocks - 1 <= kPadBlocks, "a tile holds two blocks");
template <int R>
FLOOR_WIDE_TARGET void wideTile(const real* bc, const real* const* y, int count, int single, real* out, int stride) {
  Register acc[R][2];
#pragma GCC unroll 16
  for (int r = 0; r < R; ++r) acc[r][0] = acc[r][1] = W::zero();
  const std::size_t split = static_cast<std::size_t>(std::clamp(single, 0, count)) * kBlock;
  tileRows<R, 2, 1>(acc, bc, y, 0, split);
  tileRows<R, 2, 2>(acc, bc, y, split, static_cast<std::size_t>(count) * kBlock);
#pragma GCC unroll 16
  for (int r = 0; r < R; ++r) {
    W::store(out + static_cast<std::size_t>(r) * static_cast<std::size_t>(stride), acc[r][0]);
    W::store(out + static_cast<std::size_t>(r) * static_cast<std::size_t>(stride) + kBlock, acc[r][1]);
  }
}

// The terms of the step's own rows k = kLow … i - 1 for Q blocks of row i's sums from s on:
// each row k adds U(k, i)·U(k, j), read from the blocks J … J + Q - 1, in increasing k.
template <int Q>
FLOOR_WIDE_TARGET void wideStepTerms(Panels& panels, int J, int Ji, int lane, int kLow, int i, real* s) {
  if (kLow >= i) return;
  Register acc[Q];
  const real* y[Q];
#pragma GCC unroll 8
  for (int q = 0; q < Q; ++q) {
    acc[q] = W::load(s + q * kBlock);
    y[q] = panels.row(J + q, kLow);
  }
  const real* c = panels.row(Ji, kLow) + lane;
  for (std::size_t at = 0, end = static_cast<std::size_t>(i - kLow) * kBlock; at < end; at += kBlock) {
    const Register ck = W::set1(c[at]);
#pragma GCC unroll 8
    for (int q = 0; q < Q; ++q) acc[q] = W::add(acc[q], W::mul(ck, W::load(y[q] + at)));
  }
#pragma GCC unroll 8
  for (int q = 0; q < Q; ++q) W::store(s + q * kBlock, acc[q]);
}

// wideStepTerms<Q> for Q = 1 … kFinishBlocks, at index Q - 1.
template <std::size_t... Q>
constexpr auto stepTermsOf(std::index_sequence<Q...>) {
  return std::array{&wideStepTerms<static_cast<int>(Q) + 1>...};
}
constexpr auto kStepTerms = stepTermsOf(std::make_index_sequence<kFinishBlocks>{});

// Rows i0 … i0 + rows - 1 of U from their sums over the window, as finishStep forms them, each
// finished row into its blocks and over its row of K in u.  sums and entries (the step's rows
// of K, read from there and not from u, whose lines the rows just written share): row r at
// r·stride, column i0 + c at offset c.  Returns the row whose pivot was not above zero, or 0.
FLOOR_WIDE_TARGET
int wideFinishRows(real* u, const real* entries, int n, int nb, int i0, int rows, real* sums, int stride,
                   Panels& panels) {
  const int J0 = (i0 - 1) / kBlock;
  for (int r = 0; r < rows; ++r) {
    const int i = i0 + r;
    real* s = sums + static_cast<std::size_t>(r) * static_cast<std::size_t>(stride);
    const int width = std::min(nb, n - i + 1);
    const int mFirst = r / kBlock, mLast = (r + width - 1) / kBlock;
    const int Ji = J0 + mFirst, lane = r % kBlock;
    for (int m = mFirst; m <= mLast; m += kFinishBlocks) {
      const int J = J0 + m;
      const int kLow = std::max(i0, kBlock * J - nb + 2);  // the first row reaching block J
      real* sm = s + m * kBlock;
      kStepTerms[std::min(kFinishBlocks, mLast - m + 1) - 1](panels, J, Ji, lane, kLow, i, sm);
    }
    const real* k = entries + static_cast<std::size_t>(r) * static_cast<std::size_t>(stride);
    real* rowI = u + index(i, nb);
    const real d = k[r] - s[r];
    if (!(d > 0.0_r)) return i;
    const real pivot = std::sqrt(d);
    const Register p = W::set1(pivot);
    for (int m = mFirst; m <= mLast; ++m) {
      const int J = J0 + m;
      const int t0 = kBlock * J + 1 - i;  // lane l holds the entry U(i, i + t0 + l)
      const W::Mask valid = lanesBetween(-t0, width - t0);
      const W::Mask diagonal = lanesBetween(-t0, 1 - t0);
      // The lanes outside the row are left out of the division.
      const Register e = W::divide(valid, W::sub(W::load(k + m * kBlock), W::load(s + m * kBlock)), p);
      const Register row = W::blend(e, diagonal, p);
      W::store(panels.row(J, i), row);
      // Into the band storage too; masked stores are slow, so only the row's two ends take one.
      if (t0 >= 0 && t0 + kBlock <= width) W::storeUnaligned(rowI + t0, row);
      else W::storeUnaligned(rowI + t0, valid, row);
    }
  }
  return 0;
}

int wideFactor(BandMatrix& a, int threads) {
  const int n = a.n(), nb = a.nb();
  real* u = a.data();
  constexpr int S = kWideStepRows;
  constexpr int kTileColumns = kWideBlocks * kBlock;
  // Sums of a step's rows: row r from offset 0 (column i0) past r + nb - 1, rounded up to
  // the blocks of its last tile.
  const int stride = ((S + nb + kTileColumns - 1) / kTileColumns + 1) * kTileColumns;
  const std::size_t room = static_cast<std::size_t>(S) * static_cast<std::size_t>(stride);
  std::vector<real> work;
  real* sums = onCacheLine(work, 2 * room);
  real* entries = sums + room;  // the step's rows of K in the layout of the sums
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
                  sizeof(real) * static_cast<std::size_t>(std::min(nb, n - (i0 + r) + 1)));
    // Each column of tiles fetches its share of the next step's rows of K towards the caches,
    // spread over the tiles so that the fetches do not queue up at once.
    const real* next = u + index(std::min(n + 1, i0 + S), nb);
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
        const real* y[kWideBlocks];
        for (int w = 0; w < kWideBlocks; ++w) y[w] = panels.row(J + w, kStart);
        // The rows before the first that reaches block J + 1.
        const int single = kBlock * (J + 1) - nb + 2 - kStart;
        real* out = sums + static_cast<std::size_t>(g) * kWideRows * static_cast<std::size_t>(stride);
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
  real* u = a.data();
  // The sums of the step's rows, row r at sums + r·stride, column i0 + c at offset c: c runs
  // to r + nb - 1, and the tiles of the last group of rows to its offset + nb + kLanes - 2.
  const int stride = nb + kStepRows + kLanes;
  std::vector<real> work(static_cast<std::size_t>(kStepRows) * static_cast<std::size_t>(stride));
  real* sums[kStepRows];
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
    std::fill(work.begin(), work.end(), 0.0_r);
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

int bandFactor(BandMatrix& a, int threads) {
#if FLOOR_WIDE_FACTOR
  if (floatmath::vectorBits() >= 512) return wideFactor(a, threads);
#endif
  return narrowFactor(a, threads);
}

}  // namespace band::inline FLOOR_REAL_SPACE
