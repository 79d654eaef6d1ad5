// The band solutions and products: the forward and back steps for one vector and for groups of
// vectors held interleaved, the products over the band and from the lists of nonzero entries,
// and the drivers that share them among the threads, among them the solution whose products
// trail its back step.  Every sum is accumulated from zero in increasing index order, as the
// formulas state it; the registers and the threads run across independent results (different
// equations of one row's terms, different right-hand sides, different rows of a product).
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "band.hpp"
#include "band_kernels.hpp"
#include "band_lanes.hpp"
#include "team.hpp"
#include "vector_width.hpp"

namespace band::inline FLOOR_REAL_SPACE {

using namespace lanes;
using team::shareChunks;
using team::threadCount;

namespace {

// Asks the caches for row `row` of U up to its end (the whole band without the row ends).
[[gnu::always_inline]] inline void askForRow(const real* f, int nb, const int* ends, int row) {
  const real* at = f + index(row, nb);
  const int reach = ends != nullptr ? ends[row - 1] : nb - 1;
  for (int t = 0; t <= reach; t += 16) __builtin_prefetch(at + t);
}

// Before row k of a forward step: the row kAhead below is asked for.  The rows stop at their
// ends, so the hardware, which follows a stream within a row, would meet each next row late.
[[gnu::always_inline]] inline void forwardRowAhead(const real* f, int n, int nb, const int* ends, int k) {
  constexpr int kAhead = 8;
  if (k + kAhead <= n) askForRow(f, nb, ends, k + kAhead);
}

// Forward step for one right-hand side: z(i) = (b(i) - Σ U(k, i)·z(k)) / U(i, i), written
// over b.  Row k, once z(k) is known, adds its term to the sums of the equations after it,
// so every sum grows in increasing k while one row's terms go to independent sums at once.
// With the row ends of the factor, row k stops at its last nonzero entry: the terms left out
// are zero times a finite z and leave every sum as it is (a sum from +0 is never -0).
template <int Bits>
void forwardOneAt(const real* f, int n, int nb, real* b, real* sum, const int* ends) {
  // Lanes of sums: 8, or fewer where the build's registers hold fewer.
  constexpr int L = std::min(8, kLanesAt<Bits>);
  using V = typename LanesOf<L>::Type;
  for (int k = 1; k <= n; ++k) {
    forwardRowAhead(f, n, nb, ends, k);
    const real* rowK = f + index(k, nb);
    const real z = (b[k - 1] - sum[k - 1]) / rowK[0];
    b[k - 1] = z;
    const int count = ends != nullptr ? ends[k - 1] : std::min(nb - 1, n - k);
    real* s = sum + k;         // s[t] is the sum of equation k + 1 + t
    const real* e = rowK + 1;  // e[t] = U(k, k + 1 + t)
    int t = 0;
    for (; t + L <= count; t += L) storeVector(s + t, loadVector<V>(s + t) + loadVector<V>(e + t) * z);
    for (; t < count; ++t) s[t] += e[t] * z;
  }
}

void forwardOne(const real* f, int n, int nb, real* b, real* sum, const int* ends) {
  floatmath::atVectorWidth(
      [&](auto build) { forwardOneAt<decltype(build)::kBits>(f, n, nb, b, sum, ends); });
}

// Product for one vector over the rows first … last, kLanes rows at a time from first: y(i)
// is one running sum along the full row i of K in increasing column, the part left of and on
// the diagonal (the entries K(k, i) of the rows above) first, then the part right of it.  The
// left parts of consecutive rows share each row k above, so they run side by side in the
// lanes; the right parts are one running sum per row, interleaved.
template <int Bits>
void productOneAt(const real* f, int n, int nb, const real* x, real* y, int first, int last) {
  // Lanes of rows: 8, or fewer where the build's registers hold fewer.
  constexpr int kLanes = std::min(8, kLanesAt<Bits>);
  using Lanes = typename LanesOf<kLanes>::Type;
  for (int i0 = first; i0 <= last; i0 += kLanes) {
    const int rows = std::min(kLanes, last - i0 + 1);
    const bool full = rows == kLanes;
    Lanes acc = {};
    const int kLow = std::max(1, i0 - nb + 1);
    const int kFastLow = full ? std::max(kLow, i0 + kLanes - nb) : i0 + rows;
    const int kFastHigh = full ? i0 : i0 - 1;
    for (int k = kLow; k < i0 + rows; ++k) {
      const real* rowK = f + index(k, nb);
      if (k >= kFastLow && k <= kFastHigh) {
        acc += loadVector<Lanes>(rowK + (i0 - k)) * x[k - 1];
      } else {
        Lanes v = {};
        for (int r = 0; r < rows; ++r) {
          const int off = i0 + r - k;  // K(k, i0 + r) is band entry (k, off + 1)
          if (off >= 0 && off < nb) v[r] = rowK[off];
        }
        acc += v * x[k - 1];
      }
    }

    real s[kLanes];
    for (int r = 0; r < kLanes; ++r) s[r] = acc[r];
    if (full && i0 + kLanes - 1 + nb - 1 <= n) {
      const real* rowI = f + index(i0, nb);
      for (int d = 1; d < nb; ++d) {
        const real* xd = x + (i0 - 1 + d);
        for (int r = 0; r < kLanes; ++r) s[r] += rowI[static_cast<std::size_t>(r) * static_cast<std::size_t>(nb) + static_cast<std::size_t>(d)] * xd[r];
      }
    } else {
      for (int r = 0; r < rows; ++r) {
        const int i = i0 + r;
        const real* rowI = f + index(i, nb);
        const int count = std::min(nb - 1, n - i);
        for (int d = 1; d <= count; ++d) s[r] += rowI[d] * x[i - 1 + d];
      }
    }
    for (int r = 0; r < rows; ++r) y[i0 + r - 1] = s[r];
  }
}

void productOne(const real* f, int n, int nb, const real* x, real* y, int first, int last) {
  floatmath::atVectorWidth(
      [&](auto build) { productOneAt<decltype(build)::kBits>(f, n, nb, x, y, first, last); });
}

// The same product from the lists of nonzero entries, for a finite x: the terms left out are
// zero times a finite x(j), and the terms of each row keep their increasing columns.  The
// kNonzeroGroup rows of a group run side by side, one running sum each; the padding at the end
// of a shorter row adds zero terms.  first - 1 is a multiple of the group.
void productListedAt(const BandMatrix::Nonzeros& z, int n, const real* x, real* y, int first, int last) {
  constexpr int R = BandMatrix::kNonzeroGroup;
  for (int g = (first - 1) / R; g * R < last; ++g) {
    const std::size_t begin = z.start[static_cast<std::size_t>(g)], end = z.start[static_cast<std::size_t>(g) + 1];
    const int* c = z.column.data() + begin;
    const real* v = z.value.data() + begin;
    real s[R] = {};
    for (std::size_t p = 0; p < end - begin; p += R) {
      for (int r = 0; r < R; ++r) s[r] += v[p + static_cast<std::size_t>(r)] * x[c[p + static_cast<std::size_t>(r)]];
    }
    for (int r = 0; r < R && g * R + r < n; ++r) y[g * R + r] = s[r];
  }
}

void productListed(const BandMatrix::Nonzeros& z, int n, const real* x, real* y, int first, int last) {
  floatmath::atVectorWidth([&](auto) { productListedAt(z, n, x, y, first, last); });
}

// True when no entry is an infinity or a NaN: the exponent field of none is all ones.  The
// field's bits are those of an infinity.
using RealBits = std::conditional_t<sizeof(real) == 4, std::uint32_t, std::uint64_t>;
constexpr RealBits kExponentField = std::bit_cast<RealBits>(std::numeric_limits<real>::infinity());

bool allFiniteAt(const real* v, std::size_t count) {
  RealBits special = 0;
  for (std::size_t i = 0; i < count; ++i) {
    RealBits bits;
    std::memcpy(&bits, v + i, sizeof bits);
    special |= static_cast<RealBits>((bits & kExponentField) == kExponentField);
  }
  return special == 0;
}

bool allFinite(const real* v, std::size_t count) {
  return floatmath::atVectorWidth([&](auto) { return allFiniteAt(v, count); });
}

// Before row i of a back step: every 32 rows the progress is published (x(i + 1) … x(n) are
// final), and the row kAhead below is asked for, since the rows are walked downwards, which
// the hardware does not foresee.
[[gnu::always_inline]] inline void backRowAhead(const real* f, int nb, const int* ends, int i,
                                                std::atomic<int>* solvedFrom) {
  constexpr int kAhead = 3;
  if (solvedFrom != nullptr && i % 32 == 0) solvedFrom->store(i + 1, std::memory_order_release);
  if (i > kAhead) askForRow(f, nb, ends, i - kAhead);
}

// Back step for one right-hand side: x(i) = (z(i) - Σ U(i, j)·x(j)) / U(i, i) over
// j = i + 1 … in increasing j, with the row ends as in the forward step.
void backOne(const real* f, int n, int nb, const real* z, real* x, const int* ends,
             std::atomic<int>* solvedFrom = nullptr) {
  for (int i = n; i >= 1; --i) {
    backRowAhead(f, nb, ends, i, solvedFrom);
    const real* rowI = f + index(i, nb);
    const int count = ends != nullptr ? ends[i - 1] : std::min(nb - 1, n - i);
    real s = 0.0_r;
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

void bandSolve(const BandMatrix& u, std::span<real> x, std::span<real> b) {
  const int n = u.n(), nb = u.nb();
  if (x.size() < static_cast<std::size_t>(n) || b.size() < static_cast<std::size_t>(n)) {
    throw std::invalid_argument("band solution vectors shorter than the order " + std::to_string(n));
  }
  if (!u.rowEnds().empty()) {
    // Rows stop at their last nonzero entry; should a z or an x come out infinite or NaN, a
    // left-out term would not have been zero, and the solution is formed again in full.
    std::vector<real> kept(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
    std::atomic<int> progress{n + 1};  // published to nobody
    if (bandForward(u, b) && bandBack(u, x, b, progress)) return;
    std::copy(kept.begin(), kept.end(), b.begin());
  }
  std::vector<real> sum(static_cast<std::size_t>(n), 0.0_r);
  forwardOne(u.data(), n, nb, b.data(), sum.data(), nullptr);
  backOne(u.data(), n, nb, b.data(), x.data(), nullptr);
}

bool bandForward(const BandMatrix& u, std::span<real> b) {
  const int n = u.n(), nb = u.nb();
  if (b.size() < static_cast<std::size_t>(n)) {
    throw std::invalid_argument("band solution vector shorter than the order " + std::to_string(n));
  }
  const int* ends = u.rowEnds().empty() ? nullptr : u.rowEnds().data();
  std::vector<real> sum(static_cast<std::size_t>(n), 0.0_r);
  forwardOne(u.data(), n, nb, b.data(), sum.data(), ends);
  return ends == nullptr || allFinite(b.data(), static_cast<std::size_t>(n));
}

bool bandBack(const BandMatrix& u, std::span<real> x, std::span<const real> z, std::atomic<int>& solvedFrom) {
  const int n = u.n(), nb = u.nb();
  if (x.size() < static_cast<std::size_t>(n) || z.size() < static_cast<std::size_t>(n)) {
    throw std::invalid_argument("band solution vectors shorter than the order " + std::to_string(n));
  }
  const int* ends = u.rowEnds().empty() ? nullptr : u.rowEnds().data();
  backOne(u.data(), n, nb, z.data(), x.data(), ends, &solvedFrom);
  return ends == nullptr || allFinite(x.data(), static_cast<std::size_t>(n));
}

void bandProductRows(const BandMatrix& a, const real* x, real* y, int first, int last) {
  if (a.nonzeros() != nullptr) productListed(*a.nonzeros(), a.n(), x, y, first, last);
  else productOne(a.data(), a.n(), a.nb(), x, y, first, last);
}

namespace {

// The G interleaved entries of one equation, as registers of the build Bits wide (16 floats in
// one 512-bit register or two 256-bit ones, each loaded and stored on its own): a GCC vector
// wider than the build's registers is kept in memory between its operations, which would put
// a store and a load into every link of the back step's chain of dependent sums.
template <int G, int Bits>
struct Group {
  static constexpr int kLanes = std::min(G, kLanesAt<Bits>);
  static constexpr int kParts = G / kLanes;
  typedef typename LanesOf<kLanes>::Type Part;
  // The parts' loops are unrolled, so that each part stays in a register of its own.
  Part part[kParts];
  // Groups whose sums the forward step holds in registers at once: eight registers' worth.
  static constexpr int kHeld = std::clamp(8 / kParts, 1, 8);

  [[gnu::always_inline]] static Group load(const real* p) {
    Group v;
#pragma GCC unroll 16
    for (int q = 0; q < kParts; ++q) std::memcpy(&v.part[q], p + q * kLanes, sizeof(Part));
    return v;
  }
  [[gnu::always_inline]] void store(real* p) const {
#pragma GCC unroll 16
    for (int q = 0; q < kParts; ++q) std::memcpy(p + q * kLanes, &part[q], sizeof(Part));
  }
  // Each lane plus c times the lane of y (a product, then a sum: never fused).
  [[gnu::always_inline]] void addProduct(real c, const Group& y) {
#pragma GCC unroll 16
    for (int q = 0; q < kParts; ++q) part[q] += c * y.part[q];
  }
  // Lane g into ys[g][i].
  [[gnu::always_inline]] void scatter(real* const* ys, int i) const {
    real lanes[G];
    store(lanes);
    for (int g = 0; g < G; ++g) ys[g][i] = lanes[g];
  }
  // Each lane (a - b) / d.
  [[gnu::always_inline]] static Group quotient(const Group& a, const Group& b, real d) {
    Group v;
#pragma GCC unroll 16
    for (int q = 0; q < kParts; ++q) v.part[q] = (a.part[q] - b.part[q]) / d;
    return v;
  }
};

// The forward and back steps for G right-hand sides held interleaved, from bs into z and x
// (written over sum).  The forward step takes kHeld equations at a time, their sums held in
// registers: every row k before them adds its terms U(k, i)·z(k) in increasing k (a row adds
// nothing to an equation past its band), then their own rows follow in order, each quotient
// z(i) adding its terms to the sums of the equations after it.  Each sum so grows from +0 in
// increasing k, as the formula reads.  Entries past a row's end of the factor are exact zeros
// and enter as such, which leaves a sum as it is while z is finite (a sum from +0 is never
// -0); the caller forms a solution that met an infinity or a NaN again over the whole band.
// The back step stops each row at its end, as for one vector, and with solvedFrom publishes
// its progress as the one-vector back step does.
template <int G, int Bits>
void solveInterleavedAt(const BandMatrix& u, const real* const* bs, real* z, real* sum, const int* ends,
                        std::atomic<int>* solvedFrom) {
  using Entries = Group<G, Bits>;
  constexpr int R = Entries::kHeld;
  const int n = u.n(), nb = u.nb();
  const real* f = u.data();
  for (int i = 0; i < n; ++i)
    for (int g = 0; g < G; ++g) z[static_cast<std::size_t>(i) * G + g] = bs[g][i];
  auto zAt = [z](int k) { return z + static_cast<std::size_t>(k - 1) * G; };
  for (int i0 = 1; i0 <= n; i0 += R) {
    const int rows = std::min(R, n - i0 + 1);
    Entries acc[R] = {};
    const int kLow = std::max(1, i0 - nb + 1);                // the first row whose band reaches i0
    const int kAll = std::clamp(i0 + rows - nb, kLow, i0);  // the first that reaches every row here
    for (int k = kLow; k < kAll; ++k) {
      const real* p = f + index(k, nb) + static_cast<std::size_t>(i0 - k);  // p[r] = U(k, i0 + r)
      const int reach = nb - (i0 - k);
      const Entries zk = Entries::load(zAt(k));
#pragma GCC unroll 8
      for (int r = 0; r < R; ++r)
        if (r < reach && r < rows) acc[r].addProduct(p[r], zk);
    }
    if (rows == R) {
      for (int k = kAll; k < i0; ++k) {
        const real* p = f + index(k, nb) + static_cast<std::size_t>(i0 - k);
        const Entries zk = Entries::load(zAt(k));
#pragma GCC unroll 8
        for (int r = 0; r < R; ++r) acc[r].addProduct(p[r], zk);
      }
    } else {
      for (int k = kAll; k < i0; ++k) {
        const real* p = f + index(k, nb) + static_cast<std::size_t>(i0 - k);
        const Entries zk = Entries::load(zAt(k));
#pragma GCC unroll 8
        for (int r = 0; r < R; ++r)
          if (r < rows) acc[r].addProduct(p[r], zk);
      }
    }
#pragma GCC unroll 8
    for (int r = 0; r < R; ++r) {
      if (r < rows) {
        const real* rowI = f + index(i0 + r, nb);
        const Entries zi = Entries::quotient(Entries::load(zAt(i0 + r)), acc[r], rowI[0]);
        zi.store(zAt(i0 + r));
#pragma GCC unroll 8
        for (int later = r + 1; later < R; ++later)
          if (later < rows && later - r < nb) acc[later].addProduct(rowI[later - r], zi);
      }
    }
  }
  // The back step writes x over the spent sums; the quotient that ends a row is read at once
  // by the next row's first term.
  real* xv = sum;
  for (int i = n; i >= 1; --i) {
    backRowAhead(f, nb, ends, i, solvedFrom);
    const real* rowI = f + index(i, nb);
    const int count = ends != nullptr ? ends[i - 1] : std::min(nb - 1, n - i);
    Entries s{};
    for (int t = 1; t <= count; ++t) s.addProduct(rowI[t], Entries::load(xv + static_cast<std::size_t>(i - 1 + t) * G));
    Entries::quotient(Entries::load(z + static_cast<std::size_t>(i - 1) * G), s, rowI[0])
        .store(xv + static_cast<std::size_t>(i - 1) * G);
  }
}

template <int G>
void solveInterleaved(const BandMatrix& u, const real* const* bs, real* z, real* sum, const int* ends,
                      std::atomic<int>* solvedFrom = nullptr) {
  floatmath::atVectorWidth(
      [&](auto build) { solveInterleavedAt<G, decltype(build)::kBits>(u, bs, z, sum, ends, solvedFrom); });
}

// The solution for G right-hand sides at once, held interleaved: entry g of equation i at
// [(i - 1)·G + g], so that the G independent sums of one equation sit side by side.  z and sum
// hold n·G entries each; x comes out in sum.
template <int G>
void solveGroup(const BandMatrix& u, real* const* xs, real* const* bs, real* z, real* sum) {
  const int n = u.n();
  const real* xv = sum;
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
template <int G, int Bits>
void productGroupAt(const BandMatrix& a, const real* xv, real* const* ys, int first, int last) {
  using Entries = Group<G, Bits>;
  const int n = a.n(), nb = a.nb();
  const real* f = a.data();
  for (int i = first; i <= last; ++i) {
    Entries s{};
    for (int k = std::max(1, i - nb + 1); k <= i; ++k)
      s.addProduct(f[index(k, nb) + static_cast<std::size_t>(i - k)], Entries::load(xv + static_cast<std::size_t>(k - 1) * G));
    const real* rowI = f + index(i, nb);
    const int count = std::min(nb - 1, n - i);
    for (int t = 1; t <= count; ++t) s.addProduct(rowI[t], Entries::load(xv + static_cast<std::size_t>(i - 1 + t) * G));
    s.scatter(ys, i - 1);
  }
}

// The same sums from the lists of nonzero entries, for finite vectors: the terms left out are
// zero times a finite entry, and each row's terms keep their increasing columns.
template <int G, int Bits>
void productGroupListedAt(const BandMatrix::Nonzeros& z, const real* xv, real* const* ys, int first, int last) {
  using Entries = Group<G, Bits>;
  constexpr int R = BandMatrix::kNonzeroGroup;
  for (int i = first; i <= last; ++i) {
    const std::size_t at = z.start[static_cast<std::size_t>((i - 1) / R)] + static_cast<std::size_t>((i - 1) % R);
    const int* c = z.column.data() + at;
    const real* v = z.value.data() + at;
    const std::size_t terms = static_cast<std::size_t>(z.length[static_cast<std::size_t>(i - 1)]) * R;
    Entries s{};
    for (std::size_t p = 0; p < terms; p += R) s.addProduct(v[p], Entries::load(xv + static_cast<std::size_t>(c[p]) * G));
    s.scatter(ys, i - 1);
  }
}

template <int G>
void productGroup(const BandMatrix& a, const real* xv, real* const* ys, int first, int last) {
  floatmath::atVectorWidth([&](auto build) { productGroupAt<G, decltype(build)::kBits>(a, xv, ys, first, last); });
}

template <int G>
void productGroupListed(const BandMatrix::Nonzeros& z, const real* xv, real* const* ys, int first, int last) {
  floatmath::atVectorWidth(
      [&](auto build) { productGroupListedAt<G, decltype(build)::kBits>(z, xv, ys, first, last); });
}

void checkBlocks(int n, int order, const VectorBlock& x, const VectorBlock& y, const char* what) {
  if (n < 0 || n > x.cols || n > y.cols || x.rows < order || y.rows < order) {
    throw std::invalid_argument(std::string(what) + ": blocks of " + std::to_string(x.rows) + " by " +
                                std::to_string(x.cols) + " and " + std::to_string(y.rows) + " by " +
                                std::to_string(y.cols) + " do not hold " + std::to_string(n) +
                                " vectors of order " + std::to_string(order));
  }
}

// The vectors first … first + count - 1 in groups of 16 (of 8 when widest is 8), then 8, 4, 2
// and 1: group(G, j) for each group of G vectors from vector j.
template <class Group>
void forGroups(int first, int count, const Group& group, int widest = 16) {
  int j = first;
  const int end = first + count;
  for (; widest >= 16 && end - j >= 16; j += 16) group(std::integral_constant<int, 16>{}, j);
  for (; end - j >= 8; j += 8) group(std::integral_constant<int, 8>{}, j);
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

void bandSolve(const BandMatrix& u, VectorBlock& x, VectorBlock& b, int n, int threads) {
  checkBlocks(n, u.n(), x, b, "band solution");
  if (n == 0) return;
  const int order = u.n();
  const int parts = (n + kSolveVectorsPerThread - 1) / kSolveVectorsPerThread;
  // Each part solves its vectors with work space of its own, made here.
  const std::size_t room = 2 * static_cast<std::size_t>(std::min(n, kSolveVectorsPerThread)) * static_cast<std::size_t>(order);
  LargeVector<real> space(static_cast<std::size_t>(parts) * room);
  shareChunks(threadCount(threads, 2LL * order * u.nb() * n), parts, [&](int p) {
    real* z = space.data() + static_cast<std::size_t>(p) * room;
    real* sum = z + room / 2;
    const int first = 1 + p * kSolveVectorsPerThread;
    forGroups(first, std::min(kSolveVectorsPerThread, n - first + 1), [&](auto width, int j) {
      constexpr int G = decltype(width)::value;
      real* xs[G];
      real* bs[G];
      for (int g = 0; g < G; ++g) {
        xs[g] = x.column(j + g);
        bs[g] = b.column(j + g);
      }
      solveGroup<G>(u, xs, bs, z, sum);
    });
  });
}

namespace {

void checkProductVector(const BandMatrix& a, std::span<real> x) {
  if (x.size() < static_cast<std::size_t>(a.n())) {
    throw std::invalid_argument("band product vector shorter than the order " + std::to_string(a.n()));
  }
}

// Chunk c of the product y = A·x: rows kProductChunkRows·c + 1 onwards, from the lists of
// nonzero entries when listed (A has them and x is finite).
void productChunk(const BandMatrix& a, const real* x, real* y, int c, bool listed) {
  const int first = c * kProductChunkRows + 1;
  const int last = std::min(a.n(), first + kProductChunkRows - 1);
  if (listed) productListed(*a.nonzeros(), a.n(), x, y, first, last);
  else productOne(a.data(), a.n(), a.nb(), x, y, first, last);
}

// Whether a product of A with these n-vectors may leave out A's zero entries: A has its lists
// and no entry of the vectors is infinite or NaN (which zero times it would make NaN).
bool listedProduct(const BandMatrix& a, const real* x, std::size_t count) {
  return a.nonzeros() != nullptr && allFinite(x, count);
}

}  // namespace

void bandProduct(const BandMatrix& a, std::span<real> x, int threads) {
  checkProductVector(a, x);
  const int n = a.n();
  // The products are gathered apart and copied over x at the end, so x is read unchanged.
  std::vector<real> y(static_cast<std::size_t>(n));
  const bool listed = listedProduct(a, x.data(), static_cast<std::size_t>(n));
  shareChunks(threadCount(threads, 2LL * n * a.nb()), productChunks(n),
              [&](int c) { productChunk(a, x.data(), y.data(), c, listed); });
  std::copy(y.begin(), y.end(), x.begin());
}

void bandProducts(const BandMatrix& a, std::span<real> x, const BandMatrix& b, std::span<real> y, int threads) {
  checkProductVector(a, x);
  checkProductVector(b, y);
  std::vector<real> ax(static_cast<std::size_t>(a.n())), by(static_cast<std::size_t>(b.n()));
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
  LargeVector<real> space;
  const std::size_t room = static_cast<std::size_t>(order) * static_cast<std::size_t>(n);
  real* const xv = onCacheLine(space, room);
  forGroups(1, n, [&](auto width, int j) {
    constexpr int G = decltype(width)::value;
    real* v = xv + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(order);
    for (int g = 0; g < G; ++g) {
      const real* c = x.column(j + g);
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
                  real* ys[G];
                  for (int g = 0; g < G; ++g) ys[g] = y.column(j + g);
                  const real* v = xv + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(order);
                  if (listed != nullptr) productGroupListed<G>(*listed, v, ys, first, last);
                  else productGroup<G>(a, v, ys, first, last);
                });
              });
}


namespace {

inline void waitHint(int round) {
  // A trailing chunk waits on the back step a short while on the spin hint, then sleeps a
  // little at a time (a block of the back step takes some tens of microseconds), so that it
  // neither burns a processor other work needs nor holds one the solution shares with it.
  if (round < 256) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
  } else {
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
}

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

}  // namespace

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
  // pieces (8, 4, 2 and 1 vectors, each as long in time as one of 16) run side by side.  Where
  // the threads are enough for groups of at most 8 vectors and a trailing chunk beside them,
  // the groups are of 8: each back step is as long as one of 16, but the forward step before
  // it holds half the sums (at 256 bits, half the registers at every term), and the products
  // trail every group as soon as its rows are solved.  The vectors are interleaved group by
  // group, as the products read them: the group from vector j at (j - 1)·order, z and x of its
  // solution in zv and xv.  Each part publishes the progress of its back step.
  std::vector<VectorGroup> groups;
  const int widest = count > 2 * ((n + 15) / 16) ? 8 : 16;
  forGroups(1, n, [&groups](auto width, int j) { groups.push_back({j, decltype(width)::value}); }, widest);
  const int parts = static_cast<int>(groups.size());
  // A row of 16 interleaved floats is one cache line when the space begins on a line, a row of
  // 16 doubles two (else each row read or written in the solution's inner loops touches one
  // line more).
  const std::size_t room = static_cast<std::size_t>(order) * static_cast<std::size_t>(n);
  real* const zv = onCacheLine(work.z, room);
  real* const xv = onCacheLine(work.x, room);
  auto groupAt = [order](real* v, int j) { return v + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(order); };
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
    const std::array<real*, G> xs = columnsOf(x, j, width);
    const real* v = groupAt(xv, j);
    for (int i = first - 1; i < last; ++i)
      for (int g = 0; g < G; ++g) xs[static_cast<std::size_t>(g)][i] = v[static_cast<std::size_t>(i) * G + g];
  };
  shareChunks(count, parts + trailers, [&](int chunk) {
    if (chunk < parts) {
      std::atomic<int>& progress = solvedFrom[static_cast<std::size_t>(chunk)];
      atWidth(groups[static_cast<std::size_t>(chunk)], [&](auto width, int j) {
        constexpr int G = decltype(width)::value;
        real* z = groupAt(zv, j);
        real* sum = groupAt(xv, j);
        const std::array<const real*, G> bs = columnsOf(b, j, width);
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
        const real* v = groupAt(xv, j);
        std::array<real*, G> ys = columnsOf(ya, j, width);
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
    const std::array<const real*, G> bs = columnsOf(b, j, width);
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

}  // namespace band::inline FLOOR_REAL_SPACE
