// Pressure synthesis: the sum over plate elements and room modes of each element's spectrum,
// coupled through the mode shape at the element and at each point.
//
// For every element e (ascending) and every filled slot s (ascending):
//   Sx = sinh((iπ·DX/2/lx)·μx), Sy = sinh((iπ·DY/2/ly)·μy),
//   Ce = cosh(-φz)·(cosh(shape y at the element)·cosh(shape x at the element)),
// and for every line j:  D = (2π·f_j)² - ω_N²,  Q = Ce·((Sy·Sx)·(A(e, j)·F_N))/D,
//                        P(j, p) += Q·Ψ(s, p) for every point p.
// Finally P = P·ρc².
//
// Every P(j, p) is its own running sum, taken over (e, s) in that order.  The sums are split
// across lines only: each block of lines runs the whole (e, s) sequence for its lines, on
// whichever thread of the team takes it, so every sum sees its terms in the same order
// whatever the number of threads.  Inside a
// block the lines are the vector lanes: each lane is a different P(j, p).  The element-mode
// factors (Sx, Sy, Ce) are shared: for a batch of elements the threads first compute them
// together, then each block adds the batch into its own lines.
#include <algorithm>
#include <cstring>

#include "constants.hpp"
#include "synthesis.hpp"
#include "team.hpp"
#include "vector_width.hpp"

namespace roomspl::inline FLOOR_REAL_SPACE {

using spectral::ccosh;
using spectral::csinh;

namespace {

constexpr Complex kAirImpedanceFactor{physics::kAirBulkModulus<real>, 0.0_r};  // ρc² of air (Pa)

// Elements whose factors are computed together before their terms are added.
constexpr int kElementBatch = 16;
// Lines of a block are taken in whole groups of 16 (a 512-bit vector of floats, two of doubles,
// two or more vectors of the narrower builds).
constexpr int kLanes = 16;
// Blocks of lines for each thread of the team.
constexpr int kBlocksPerThread = 8;

// The factors of one element and one mode.
struct Coupling {
  Complex ce;       // Ce, the mode shape at the element centre
  Complex ss;       // Sy·Sx, the element's extent
  Complex fn;       // F_N
  Complex omegaN2;  // ω_N²
};

// The lines j = first .. first + width - 1 of P, held point-major with real and imaginary
// parts apart: re[(p - 1)·stride + k] is Re P(first + k, p); with the block's work arrays.
// The stride rounds the width up to whole vectors of kLanes lines; the lines past the width
// have ω² = 0 and A = 0, their sums are formed and never read.
struct LineBlock {
  int first = 1;
  int width = 0;
  int stride = 0;
  std::vector<real> re, im;
  std::vector<real> omega2;  // (2π·f_j)² of the block's lines
  std::vector<real> ar, ai;  // A(e, j) of the element being added
  std::vector<real> qr, qi;  // Q of each mode for one vector of lines
};

// A(e, j) of the block's lines into ar and ai.
void loadSpectrum(const ElementSpectra& spectra, int e, LineBlock& block) {
  const std::span<const Complex> a = spectra.element(e);
  for (std::size_t k = 0; k < static_cast<std::size_t>(block.width); ++k) {
    block.ar[k] = a[static_cast<std::size_t>(block.first - 1) + k].re;
    block.ai[k] = a[static_cast<std::size_t>(block.first - 1) + k].im;
  }
}

// The factors of one mode for the elements e0 .. e1 - 1 into out[e - e0], as
//   Sx = sinh((iπ·DX/2/lx)·μx), Sy = sinh((iπ·DY/2/ly)·μy),
//   Ce = cosh(-φz)·(cosh(shape y at the element)·cosh(shape x at the element)).
// Each factor is a function of the mode and of one number of the element (its width, height,
// or centre ordinate); where that number is bit for bit the one of the element before, the
// factor is that element's, the same call with the same argument not made again.  Elements
// run column by column, so a column keeps its x, and a uniform grid its widths and heights.
void coupleMode(const RoomMode& mode, const Room& room, const PlateGrid& grid, int e0, int e1, Coupling* out,
                std::size_t step) {
  const real pi = piValue();
  const Complex cz = ccosh(-mode.phiz);
  const Complex omegaN2 = mode.omegaN * mode.omegaN;
  // The last argument seen of each factor, and its value.
  struct Last {
    bool held = false;
    real argument = 0.0_r;
    Complex value;
    bool same(real a) const {
      return held && std::memcmp(&a, &argument, sizeof a) == 0;
    }
    void keep(real a, Complex v) {
      held = true;
      argument = a;
      value = v;
    }
  } sx, sy, cx, cy;
  for (int e = e0; e < e1; ++e) {
    const real xs = room.lx - grid.centreX(e);  // the plate's x runs against the room's
    const real ys = grid.centreY(e);
    const real dx = grid.width(e), dy = grid.height(e);
    if (!sx.same(dx)) sx.keep(dx, csinh(Complex{0.0_r, pi * dx / 2.0_r / room.lx} * mode.mux));
    if (!sy.same(dy)) sy.keep(dy, csinh(Complex{0.0_r, pi * dy / 2.0_r / room.ly} * mode.muy));
    if (!cx.same(xs)) cx.keep(xs, ccosh(shapeArgument(mode.mux, xs, room.lx, mode.phix)));
    if (!cy.same(ys)) cy.keep(ys, ccosh(shapeArgument(mode.muy, ys, room.ly, mode.phiy)));
    Coupling& c = out[static_cast<std::size_t>(e - e0) * step];
    c.ce = cz * (cy.value * cx.value);
    c.ss = sy.value * sx.value;
    c.fn = mode.sourceFactor;
    c.omegaN2 = omegaN2;
  }
}

// The terms of an element are added a vector of lines at a time, in the build of a kernel Bits
// wide: the vector is one register of reals (16 floats or 8 doubles at 512 bits, 8 or 4 at
// 256, 4 or 2 in the plain build).  For each vector of lines and each group of points the
// running sums P(j, p) stay in registers while every mode of the element adds its term, so no
// sum goes to memory between modes.  At 512 bits the 32 registers hold the sums of 10 points
// beside the chain that forms Q, and each mode's Q is formed in the pass of the sums; the 16
// registers of the narrower builds hold the sums of 5 points of floats or 4 of doubles (with 5,
// the compiler keeps one sum of doubles on the stack), and Q of every mode is formed first, once
// for all the groups, into the block's qr and qi.  The products, their grouping and
// the order of the sums are those of the sum as written, line by line; the lanes hold
// different lines and products and sums are never fused, so every width gives the same bits.
template <int Bits>
struct LinesAt {
  static constexpr int kLanes = Bits / 8 / static_cast<int>(sizeof(real));
  typedef real V __attribute__((vector_size(Bits / 8)));
  static constexpr int kGroupPoints = Bits >= 512 ? 10 : sizeof(real) == 4 ? 5 : 4;
  static constexpr bool kFactorInPass = Bits >= 512;
};
static_assert(kLanes % LinesAt<512>::kLanes == 0, "a block's stride holds whole vectors of lines");

// The helpers are always inlined: a vector passed by value between two builds would cross two
// calling conventions.
template <class V>
[[gnu::always_inline]] inline V everyLine(real x) {
  V v;
  for (std::size_t l = 0; l < sizeof(V) / sizeof(real); ++l) v[l] = x;
  return v;
}

// Q = Ce·((Sy·Sx)·(A(e, j)·F_N))/D of one mode for one vector of lines, the complex products
// written out as in complex.hpp.
template <class V>
[[gnu::always_inline]] inline void modeFactor(const Coupling& c, V o2, V ar, V ai, V& qr, V& qi) {
  const V t1r = ar * c.fn.re - ai * c.fn.im;  // A(e, j)·F_N
  const V t1i = ar * c.fn.im + ai * c.fn.re;
  const V t2r = c.ss.re * t1r - c.ss.im * t1i;  // (Sy·Sx)·(...)
  const V t2i = c.ss.re * t1i + c.ss.im * t1r;
  const V t3r = c.ce.re * t2r - c.ce.im * t2i;  // Ce·(...)
  const V t3i = c.ce.re * t2i + c.ce.im * t2r;
  const V dr = o2 - c.omegaN2.re;  // D = (2π·f_j)² - ω_N²
  const V di = everyLine<V>(-c.omegaN2.im);
  const V den = dr * dr + di * di;
  qr = (t3r * dr + t3i * di) / den;
  qi = (t3i * dr - t3r * di) / den;
  // A damped mode keeps D away from zero (|D|² is at least (Im ω_N²)²).  An undamped one
  // (Im ω_N² = 0 in the reals) can meet a line exactly on its frequency, where D = 0 and its
  // response has no finite value: that line takes nothing from it, not a non-number.
  if (c.omegaN2.im * c.omegaN2.im == 0.0_r) {
    const V zero = {};
    qr = den == zero ? zero : qr;
    qi = den == zero ? zero : qi;
  }
}

// Adds the terms of every mode to the sums of the NP points from firstPoint on, for the vector
// of lines at g.
template <int Bits, int NP>
[[gnu::always_inline]] inline void addPointGroup(const RoomModes& modes, const Coupling* couplings, LineBlock& block,
                                                 std::size_t g, int firstPoint) {
  using V = typename LinesAt<Bits>::V;
  constexpr auto L = static_cast<std::size_t>(LinesAt<Bits>::kLanes);
  const std::size_t modeCount = modes.filledSlots.size();
  const auto stride = static_cast<std::size_t>(block.stride);
  real* pr[NP];
  real* pi[NP];
  V sr[NP], si[NP];
#pragma GCC unroll 16
  for (int q = 0; q < NP; ++q) {
    const std::size_t at = static_cast<std::size_t>(firstPoint - 1 + q) * stride + g;
    pr[q] = block.re.data() + at;
    pi[q] = block.im.data() + at;
    sr[q] = floatmath::loadVector<V>(pr[q]);
    si[q] = floatmath::loadVector<V>(pi[q]);
  }
  V o2{}, ar{}, ai{}, qr{}, qi{};
  if constexpr (LinesAt<Bits>::kFactorInPass) {
    o2 = floatmath::loadVector<V>(block.omega2.data() + g);
    ar = floatmath::loadVector<V>(block.ar.data() + g);
    ai = floatmath::loadVector<V>(block.ai.data() + g);
    // Q of the next mode is formed before the terms of this one are added, so that its chain
    // of products and divisions runs while the sums take the present terms.
    modeFactor(couplings[0], o2, ar, ai, qr, qi);
  }
  for (std::size_t m = 0; m < modeCount; ++m) {
    V nr = qr, ni = qi;
    if constexpr (LinesAt<Bits>::kFactorInPass) {
      if (m + 1 < modeCount) modeFactor(couplings[m + 1], o2, ar, ai, nr, ni);
    } else {
      qr = floatmath::loadVector<V>(block.qr.data() + m * L);
      qi = floatmath::loadVector<V>(block.qi.data() + m * L);
    }
    const Complex* psi = modes.shapes.data() +
                         static_cast<std::size_t>(modes.filledSlots[m] - 1) * static_cast<std::size_t>(modes.points) +
                         static_cast<std::size_t>(firstPoint - 1);
#pragma GCC unroll 16
    for (int q = 0; q < NP; ++q) {  // P(j, p) + Q·Ψ(s, p)
      const V psr = everyLine<V>(psi[q].re), psim = everyLine<V>(psi[q].im);
      sr[q] = sr[q] + (qr * psr - qi * psim);
      si[q] = si[q] + (qr * psim + qi * psr);
    }
    qr = nr;
    qi = ni;
  }
#pragma GCC unroll 16
  for (int q = 0; q < NP; ++q) {
    floatmath::storeVector(pr[q], sr[q]);
    floatmath::storeVector(pi[q], si[q]);
  }
}

// addPointGroup for a group of `size` points, 1 <= size <= N.
template <int Bits, int N = LinesAt<Bits>::kGroupPoints>
[[gnu::always_inline]] inline void addPointGroupOf(int size, const RoomModes& modes, const Coupling* couplings,
                                                   LineBlock& block, std::size_t g, int firstPoint) {
  if constexpr (N > 1) {
    if (size < N) return addPointGroupOf<Bits, N - 1>(size, modes, couplings, block, g, firstPoint);
  }
  addPointGroup<Bits, N>(modes, couplings, block, g, firstPoint);
}

// Adds the terms of element e, all modes in slot order, to the block's lines, its points in
// groups as even as may be of at most kGroupPoints.
template <int Bits>
[[gnu::always_inline]] inline void addElement(const RoomModes& modes, const ElementSpectra& spectra, int e,
                                              const Coupling* couplings, LineBlock& block) {
  using V = typename LinesAt<Bits>::V;
  constexpr int L = LinesAt<Bits>::kLanes;
  const std::size_t modeCount = modes.filledSlots.size();
  if (modeCount == 0) return;
  loadSpectrum(spectra, e, block);
  const int groups = (modes.points + LinesAt<Bits>::kGroupPoints - 1) / LinesAt<Bits>::kGroupPoints;
  for (std::size_t g = 0; g < static_cast<std::size_t>(block.stride); g += L) {
    if constexpr (!LinesAt<Bits>::kFactorInPass) {
      const V o2 = floatmath::loadVector<V>(block.omega2.data() + g);
      const V ar = floatmath::loadVector<V>(block.ar.data() + g);
      const V ai = floatmath::loadVector<V>(block.ai.data() + g);
      for (std::size_t m = 0; m < modeCount; ++m) {
        V qr, qi;
        modeFactor(couplings[m], o2, ar, ai, qr, qi);
        floatmath::storeVector(block.qr.data() + m * L, qr);
        floatmath::storeVector(block.qi.data() + m * L, qi);
      }
    }
    for (int k = 0; k < groups; ++k) {
      const int first = 1 + modes.points * k / groups;
      const int size = modes.points * (k + 1) / groups - modes.points * k / groups;
      addPointGroupOf<Bits>(size, modes, couplings, block, g, first);
    }
  }
}

}  // namespace

PressureSpectra synthesisePressure(const RoomModes& modes, const Room& room, const PlateGrid& grid,
                                   const ElementSpectra& spectra, std::span<const real> frequencies,
                                   int threads, const records::ProgressHook& elementsDone) {
  const int lines = static_cast<int>(frequencies.size());
  const int points = modes.points;
  PressureSpectra pressure(lines, points);
  if (lines == 0 || points == 0) return pressure;

  // At least 64 lines per thread.  The lines go in blocks of whole vectors, several for each
  // thread, which the threads take one at a time: a thread slowed by the system leaves its
  // blocks to the others.
  const int workers = std::max(1, threads > 0 ? threads : team::processors());
  const int count = std::clamp(workers, 1, std::max(1, lines / 64));
  const int vectors = (lines + kLanes - 1) / kLanes;
  const int blockCount = std::min(vectors, kBlocksPerThread * count);
  const real twoPi = 2.0_r * piValue();
  std::vector<LineBlock> blocks(static_cast<std::size_t>(blockCount));
  for (int b = 0; b < blockCount; ++b) {
    LineBlock& block = blocks[static_cast<std::size_t>(b)];
    const int firstVector = vectors * b / blockCount, endVector = vectors * (b + 1) / blockCount;
    block.first = 1 + kLanes * firstVector;
    block.width = std::min(kLanes * endVector, lines) - kLanes * firstVector;
    block.stride = (block.width + kLanes - 1) / kLanes * kLanes;
    const auto w = static_cast<std::size_t>(block.stride);
    block.re.assign(w * static_cast<std::size_t>(points), 0.0_r);
    block.im.assign(w * static_cast<std::size_t>(points), 0.0_r);
    block.omega2.assign(w, 0.0_r);
    for (std::size_t k = 0; k < static_cast<std::size_t>(block.width); ++k) {
      const real omega = twoPi * frequencies[static_cast<std::size_t>(block.first - 1) + k];
      block.omega2[k] = omega * omega;
    }
    block.ar.assign(w, 0.0_r);
    block.ai.assign(w, 0.0_r);
    block.qr.resize(std::max<std::size_t>(modes.filledSlots.size(), 1) * kLanes);
    block.qi.resize(std::max<std::size_t>(modes.filledSlots.size(), 1) * kLanes);
  }

  const std::size_t modeCount = modes.filledSlots.size();
  std::vector<Coupling> couplings(static_cast<std::size_t>(kElementBatch) * modeCount);
  // For each batch of elements: the factors shared out among the chunks, then each block of
  // lines adds the batch into its own sums; the progress is heard on this thread between
  // batches.
  for (int e0 = 1; e0 <= grid.elements(); e0 += kElementBatch) {
    const int e1 = std::min(e0 + kElementBatch, grid.elements() + 1);
    // The modes in chunks of several, each chunk for the whole batch.
    // The factors do not depend on the lines: a few lines (a check's) still share them among
    // the whole team.
    const std::size_t n = std::clamp<std::size_t>(modeCount, 1, std::size_t{4} * static_cast<std::size_t>(workers));
    team::shareChunks(workers, static_cast<int>(n), [&](int t) {
      const auto ti = static_cast<std::size_t>(t);
      for (std::size_t m = modeCount * ti / n; m < modeCount * (ti + 1) / n; ++m)
        coupleMode(modes.mode(modes.filledSlots[m]), room, grid, e0, e1, couplings.data() + m, modeCount);
    });
    team::shareChunks(count, blockCount, [&](int b) {
      LineBlock& block = blocks[static_cast<std::size_t>(b)];
      floatmath::atVectorWidth([&](auto build) {
        for (int e = e0; e < e1; ++e)
          addElement<decltype(build)::kBits>(modes, spectra, e,
                                             couplings.data() + static_cast<std::size_t>(e - e0) * modeCount, block);
      });
    });
    if (elementsDone) elementsDone(e1 - 1);
  }

  for (const LineBlock& block : blocks)
    for (int k = 0; k < block.width; ++k)
      for (int p = 1; p <= points; ++p) {
        const std::size_t at = static_cast<std::size_t>(p - 1) * static_cast<std::size_t>(block.stride) +
                               static_cast<std::size_t>(k);
        pressure.at(block.first + k, p) = Complex{block.re[at], block.im[at]} * kAirImpedanceFactor;
      }
  return pressure;
}

}  // namespace roomspl::inline FLOOR_REAL_SPACE
