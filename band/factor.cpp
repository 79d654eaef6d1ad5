// The band Cholesky factorisation K = UᵀU, row by row without pivoting, on registers of the
// width in force: 512 or 256 bits on the wide path, the narrow kernels in the plain build.
// Every sum is accumulated from zero in increasing index order, as the formulas state it; the
// registers and the threads run across independent results (different columns of the rows
// formed together), never inside one sum.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "band.hpp"
#include "band_kernels.hpp"
#include "band_lanes.hpp"
#include "team.hpp"
#include "vector_width.hpp"

// The factorisation has a path of its own for wide registers, 512 and 256 bits, in the builds
// of those widths; the plain build runs the narrow kernels, with the same results to the bit.
#define FLOOR_WIDE_FACTOR FLOOR_VECTOR_BUILDS

namespace band::inline FLOOR_REAL_SPACE {

using namespace lanes;
using team::shareChunks;
using team::threadCount;

namespace {

// The narrow path, for the plain build: the factorisation forms U a step of kStepRows rows at
// a time.  U(i, j) = (K(i, j) - S(i, j)) / U(i, i) with S(i, j) = Σ U(k, i)·U(k, j) over
// k = max(1, j - nb + 1) … i - 1 in increasing k.  For the rows i0 … i0 + kStepRows - 1 of a step the terms k < i0 come from rows finished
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
// A register's row of a block, one cache line of reals (16 floats or 8 doubles), and the
// operations the wide factorisation does on it, in the build of a kernel Bits wide: at 512
// bits one register, at 256 bits two halves, each a register of its own.  The kernels below
// are written once over it, for either real and either width, and run inside the build of
// their width (floatmath::inBuild).  Loads and stores of a block's rows are whole (they begin
// on cache lines); a mask names the lanes l with first <= l < last.
// A GCC vector of L integers of the reals' size, the lanes of a mask.
template <int L>
struct BitsOf {
  using Lane = std::conditional_t<sizeof(real) == 4, std::int32_t, std::int64_t>;
  typedef Lane Type __attribute__((vector_size(L * sizeof(real))));
};

template <int Bits>
struct Wide {
  static constexpr int kLanes = 64 / static_cast<int>(sizeof(real));
  static constexpr int kPartLanes = kLanesAt<Bits>;
  static constexpr int kParts = kLanes / kPartLanes;
  // Rows of a register tile of two blocks: its 16 or 4·2 parts' sums in half the registers
  // of the build (32 at 512 bits, 16 at 256), with room for the loads and broadcasts.
  static constexpr int kTileRows = Bits >= 512 ? 8 : 2;
  using Part = typename LanesOf<kPartLanes>::Type;
  using Lane = typename BitsOf<kPartLanes>::Lane;
  using PartBits = typename BitsOf<kPartLanes>::Type;
  struct Register {
    Part part[kParts];
  };
  struct Mask {
    int first, last;
  };

  [[gnu::always_inline]] static Register zero() { return Register{}; }
  [[gnu::always_inline]] static Register set1(real x) {
    Register v;
#pragma GCC unroll 4
    for (int q = 0; q < kParts; ++q)
#pragma GCC unroll 16
      for (int l = 0; l < kPartLanes; ++l) v.part[q][l] = x;
    return v;
  }
  [[gnu::always_inline]] static Register load(const real* p) {
    Register v;
#pragma GCC unroll 4
    for (int q = 0; q < kParts; ++q) v.part[q] = loadVector<Part>(p + q * kPartLanes);
    return v;
  }
  [[gnu::always_inline]] static void store(real* p, const Register& v) {
#pragma GCC unroll 4
    for (int q = 0; q < kParts; ++q) storeVector(p + q * kPartLanes, v.part[q]);
  }
  // The lanes of m only, into p (the others are not touched).
  [[gnu::always_inline]] static void store(real* p, Mask m, const Register& v) {
    real lanes[kLanes];
    store(lanes, v);
    for (int l = std::max(m.first, 0); l < std::min(m.last, kLanes); ++l) p[l] = lanes[l];
  }
  [[gnu::always_inline]] static Register add(const Register& a, const Register& b) {
    Register v;
#pragma GCC unroll 4
    for (int q = 0; q < kParts; ++q) v.part[q] = a.part[q] + b.part[q];
    return v;
  }
  [[gnu::always_inline]] static Register sub(const Register& a, const Register& b) {
    Register v;
#pragma GCC unroll 4
    for (int q = 0; q < kParts; ++q) v.part[q] = a.part[q] - b.part[q];
    return v;
  }
  [[gnu::always_inline]] static Register mul(const Register& a, const Register& b) {
    Register v;
#pragma GCC unroll 4
    for (int q = 0; q < kParts; ++q) v.part[q] = a.part[q] * b.part[q];
    return v;
  }
  // All ones in the lanes of m within part q, zeros elsewhere: the mask's bits, lane l's at
  // bit l, set beside each lane's own bit.
  [[gnu::always_inline]] static PartBits bitsOf(Mask m, int q) {
    const int lo = std::clamp(m.first, 0, kLanes), hi = std::clamp(m.last, 0, kLanes);
    const unsigned bits = ((1u << hi) - 1u) & ~((1u << lo) - 1u);
    PartBits lane, all;
#pragma GCC unroll 16
    for (int l = 0; l < kPartLanes; ++l) {
      lane[l] = static_cast<Lane>(1u << (q * kPartLanes + l));
      all[l] = static_cast<Lane>(bits);
    }
    return (all & lane) != 0;
  }
  // a / b in the lanes of m, zero in the others.
  [[gnu::always_inline]] static Register divide(Mask m, const Register& a, const Register& b) {
    Register v;
#pragma GCC unroll 4
    for (int q = 0; q < kParts; ++q) v.part[q] = (Part)((PartBits)(a.part[q] / b.part[q]) & bitsOf(m, q));
    return v;
  }
  // b in the lanes of m, a in the others.
  [[gnu::always_inline]] static Register blend(const Register& a, Mask m, const Register& b) {
    Register v;
#pragma GCC unroll 4
    for (int q = 0; q < kParts; ++q) {
      const PartBits in = bitsOf(m, q);
      v.part[q] = (Part)(((PartBits)a.part[q] & ~in) | ((PartBits)b.part[q] & in));
    }
    return v;
  }
};

// The lanes l with first <= l < last (either end may lie outside the register).
template <class W>
[[gnu::always_inline]] inline typename W::Mask lanesBetween(int first, int last) {
  return {first, last};
}

// The factorisation on wide registers, 512 or 256 bits.  The sums are the same as above, term
// for term in the same increasing k; what changes is where a step reads its rows from and how
// many results a register tile holds.
//
// Panels: the factor's rows are copied, as they are finished, into blocks of kBlock columns,
// one cache line (16 floats or 8 doubles): block J (0-based) holds the columns
// kBlock·J + 1 … kBlock·J + kBlock, one line for each row k that may reach them, entries
// outside the band or the matrix zero.  The rows of the window above a step, which run
// diagonally through the band storage, so lie one after the other in each block and stream
// in order from the caches; the blocks live in a ring of slots, each slot cleared when a new
// block takes it over.  A step of kWideStepRows rows begins at a block boundary, so its rows
// and columns fall on whole blocks.
constexpr int kBlock = 64 / static_cast<int>(sizeof(real));
constexpr int kWideBlocks = 2;      // blocks of a register tile (wideTile)
constexpr int kWideStepRows = 16;   // a multiple of kBlock and of the tiles' rows
constexpr int kFinishBlocks = 64 / kBlock;  // blocks of one row's sums held at once inside a step:
                                            // 64 columns, 4 blocks of floats or 8 of doubles
// Rows before a block's band: a tile of blocks J … J + q reads them all from the first row
// that reaches block J, which for the later blocks lies before their band and reads zeros.
constexpr int kPadBlocks = kFinishBlocks - 1;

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
template <class W, int R, int Blocks, int Active>
[[gnu::always_inline]] inline void tileRows(typename W::Register (&acc)[R][Blocks], const real* bc,
                                            const real* const* y, std::size_t at, std::size_t end) {
  using Register = typename W::Register;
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
template <class W, int R>
[[gnu::always_inline]] inline void wideTile(const real* bc, const real* const* y, int count, int single, real* out,
                                            int stride) {
  typename W::Register acc[R][2];
#pragma GCC unroll 16
  for (int r = 0; r < R; ++r) acc[r][0] = acc[r][1] = W::zero();
  const std::size_t split = static_cast<std::size_t>(std::clamp(single, 0, count)) * kBlock;
  tileRows<W, R, 2, 1>(acc, bc, y, 0, split);
  tileRows<W, R, 2, 2>(acc, bc, y, split, static_cast<std::size_t>(count) * kBlock);
#pragma GCC unroll 16
  for (int r = 0; r < R; ++r) {
    W::store(out + static_cast<std::size_t>(r) * static_cast<std::size_t>(stride), acc[r][0]);
    W::store(out + static_cast<std::size_t>(r) * static_cast<std::size_t>(stride) + kBlock, acc[r][1]);
  }
}

// The terms of the step's own rows k = kLow … i - 1 for Q blocks of row i's sums from s on:
// each row k adds U(k, i)·U(k, j), read from the blocks J … J + Q - 1, in increasing k.
template <class W, int Q>
[[gnu::always_inline]] inline void wideStepTerms(Panels& panels, int J, int Ji, int lane, int kLow, int i, real* s) {
  using Register = typename W::Register;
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

// wideStepTerms<W, Q> for Q = blocks, 1 … kFinishBlocks.
template <class W, int Q = 1>
[[gnu::always_inline]] inline void wideStepTermsOf(int blocks, Panels& panels, int J, int Ji, int lane, int kLow,
                                                   int i, real* s) {
  if constexpr (Q < kFinishBlocks) {
    if (blocks > Q) return wideStepTermsOf<W, Q + 1>(blocks, panels, J, Ji, lane, kLow, i, s);
  }
  wideStepTerms<W, Q>(panels, J, Ji, lane, kLow, i, s);
}

// Rows i0 … i0 + rows - 1 of U from their sums over the window, as finishStep forms them, each
// finished row into its blocks and over its row of K in u.  sums and entries (the step's rows
// of K, read from there and not from u, whose lines the rows just written share): row r at
// r·stride, column i0 + c at offset c.  Returns the row whose pivot was not above zero, or 0.
// A pivot must lie above zero.  (Named outside the templates: clang would leave a literal of
// the real inside one as a call to the literal's compile-time operator.)
constexpr real kLeastPivot = 0.0_r;

template <class W>
[[gnu::always_inline]] inline int wideFinishRows(real* u, const real* entries, int n, int nb, int i0, int rows,
                                                 real* sums, int stride, Panels& panels) {
  using Register = typename W::Register;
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
      wideStepTermsOf<W>(std::min(kFinishBlocks, mLast - m + 1), panels, J, Ji, lane, kLow, i, s + m * kBlock);
    }
    const real* k = entries + static_cast<std::size_t>(r) * static_cast<std::size_t>(stride);
    real* rowI = u + index(i, nb);
    const real d = k[r] - s[r];
    if (!(d > kLeastPivot)) return i;
    const real pivot = std::sqrt(d);
    const Register p = W::set1(pivot);
    for (int m = mFirst; m <= mLast; ++m) {
      const int J = J0 + m;
      const int t0 = kBlock * J + 1 - i;  // lane l holds the entry U(i, i + t0 + l)
      const Register difference = W::sub(W::load(k + m * kBlock), W::load(s + m * kBlock));
      if (t0 > 0 && t0 + kBlock <= width) {
        // A block inside the row, after its diagonal: every lane an entry.
        const Register row = W::divide(lanesBetween<W>(0, kBlock), difference, p);
        W::store(panels.row(J, i), row);
        W::store(rowI + t0, row);
        continue;
      }
      // The row's first and last blocks: the lanes outside the row are left out of the
      // division, the pivot takes the diagonal's lane, and only the row's lanes go back into
      // the band storage.
      const typename W::Mask valid = lanesBetween<W>(-t0, width - t0);
      const typename W::Mask diagonal = lanesBetween<W>(-t0, 1 - t0);
      const Register row = W::blend(W::divide(valid, difference, p), diagonal, p);
      W::store(panels.row(J, i), row);
      W::store(rowI + t0, valid, row);
    }
  }
  return 0;
}

template <int Bits>
int wideFactor(BandMatrix& a, int threads) {
  using W = Wide<Bits>;
  constexpr int kWideRows = W::kTileRows;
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
        __builtin_prefetch(next + l * kBlock, 0, 2);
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
        // A call through the team's pointer leaves the width's build: the tile enters it again.
        floatmath::inBuild<Bits>([&](auto) {
          wideTile<W, kWideRows>(panels.row(Jb, kStart) + lane, y, i0 - kStart, single, out + kTileColumns * tc, stride);
        });
      }
    });
    const int failed = wideFinishRows<W>(u, entries, n, nb, i0, rows, sums, stride, panels);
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
  const int bits = floatmath::vectorBits();
  if (bits >= 512) return floatmath::inBuild<512>([&](auto) { return wideFactor<512>(a, threads); });
  if (bits >= 256) return floatmath::inBuild<256>([&](auto) { return wideFactor<256>(a, threads); });
#endif
  return narrowFactor(a, threads);
}

}  // namespace band::inline FLOOR_REAL_SPACE
