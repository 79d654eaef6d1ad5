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

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "constants.hpp"
#include "synthesis.hpp"
#include "team.hpp"
#include "vector_clones.hpp"

namespace roomspl::inline FLOOR_REAL_SPACE {

using spectral::ccosh;
using spectral::csinh;

namespace {

constexpr Complex kAirImpedanceFactor{physics::kAirBulkModulus<real>, 0.0_r};  // ρc² of air (Pa)

// Lines are taken in chunks small enough that a chunk of P for every point stays in the
// nearest cache while the modes run over it.
constexpr int kChunkLines = 128;
// Elements whose factors are computed together before their terms are added.
constexpr int kElementBatch = 16;
// Lines in one vector of the widest lanes.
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
  std::vector<real> qr, qi;  // Q of one chunk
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

// Adds the terms of element e, all modes in slot order, to the block's lines.
// Built three times, for plain x86-64 vector lanes and for 8- and 16-lane ones where the
// processor has them; the choice is made once when the program starts.  Lanes hold different
// lines, and products and sums are not fused (-ffp-contract=off), so all give the same bits.
FLOOR_VECTOR_CLONES
void addElement(const RoomModes& modes, const ElementSpectra& spectra, int e,
                const Coupling* couplings, LineBlock& block) {
  const auto w = static_cast<std::size_t>(block.stride);
  loadSpectrum(spectra, e, block);
  const std::size_t modeCount = modes.filledSlots.size();
  for (int first = 0; first < block.width; first += kChunkLines) {
    const int width = std::min(kChunkLines, block.width - first);
    const real* __restrict arp = block.ar.data() + first;
    const real* __restrict aip = block.ai.data() + first;
    const real* __restrict o2 = block.omega2.data() + first;
    real* __restrict qrp = block.qr.data();
    real* __restrict qip = block.qi.data();
    for (std::size_t m = 0; m < modeCount; ++m) {
      const Complex ce = couplings[m].ce, ss = couplings[m].ss, fn = couplings[m].fn;
      const Complex omegaN2 = couplings[m].omegaN2;
      // Q for every line of the chunk, the complex products written out as in complex.hpp.
      auto lineFactor = [&](int k, real& qre, real& qim) {
        const real t1r = arp[k] * fn.re - aip[k] * fn.im;  // A(e, j)·F_N
        const real t1i = arp[k] * fn.im + aip[k] * fn.re;
        const real t2r = ss.re * t1r - ss.im * t1i;  // (Sy·Sx)·(...)
        const real t2i = ss.re * t1i + ss.im * t1r;
        const real t3r = ce.re * t2r - ce.im * t2i;  // Ce·(...)
        const real t3i = ce.re * t2i + ce.im * t2r;
        const real dr = o2[k] - omegaN2.re;  // D = (2π·f_j)² - ω_N²
        const real di = -omegaN2.im;
        const real den = dr * dr + di * di;
        qre = (t3r * dr + t3i * di) / den;
        qim = (t3i * dr - t3r * di) / den;
        return den;
      };
      // A damped mode keeps D away from zero (|D|² is at least (Im ω_N²)²).  An undamped one
      // (Im ω_N² = 0 in the reals) can meet a line exactly on its frequency, where D = 0 and
      // its response has no finite value: that line takes nothing from it, not a non-number.
      if (omegaN2.im * omegaN2.im != 0.0_r) {
        for (int k = 0; k < width; ++k) lineFactor(k, qrp[k], qip[k]);
      } else {
        for (int k = 0; k < width; ++k)
          if (lineFactor(k, qrp[k], qip[k]) == 0.0_r) qrp[k] = qip[k] = 0.0_r;
      }
      const int s = modes.filledSlots[m];
      for (int p = 1; p <= modes.points; ++p) {
        const Complex psi = modes.shape(s, p);
        real* __restrict pr = block.re.data() + static_cast<std::size_t>(p - 1) * w + static_cast<std::size_t>(first);
        real* __restrict pim = block.im.data() + static_cast<std::size_t>(p - 1) * w + static_cast<std::size_t>(first);
        for (int k = 0; k < width; ++k) {  // P(j, p) + Q·Ψ(s, p)
          pr[k] = pr[k] + (qrp[k] * psi.re - qip[k] * psi.im);
          pim[k] = pim[k] + (qrp[k] * psi.im + qip[k] * psi.re);
        }
      }
    }
  }
}

#if defined(__GNUC__) && defined(__x86_64__)
#define FLOOR_SYNTHESIS_WIDE 1
// The same terms with a vector of lines to a 512-bit register (16 lines of floats, 8 of
// doubles), for processors that have them.  For each vector of lines and each group of points
// the running sums P(j, p) stay in registers while every mode of the element adds its term, so
// each Q is formed once for the whole group and no sum goes to memory between modes.  The
// products, their grouping and the order of the sums are those of addElement, line by line;
// the intrinsics round each operation alone.
constexpr int kGroupPoints = 10;  // sums of a group: 2·10 registers of the 32

// The 512-bit operations the kernel needs, for floats and for doubles: the one kernel below
// is written over them and so serves both precisions (each build takes the one of its real).
// Each is the plain operation of its real, lane by lane.
template <class R>
struct Wide;

#define FLOOR_WIDE_OP [[gnu::target("avx512f"), gnu::always_inline]] static
template <>
struct Wide<float> {
  using V = __m512;
  [[maybe_unused]] static constexpr std::size_t kLanes = 16;
  FLOOR_WIDE_OP V load(const float* p) { return _mm512_loadu_ps(p); }
  FLOOR_WIDE_OP void store(float* p, V v) { _mm512_storeu_ps(p, v); }
  FLOOR_WIDE_OP V all(float x) { return _mm512_set1_ps(x); }
  FLOOR_WIDE_OP V add(V a, V b) { return _mm512_add_ps(a, b); }
  FLOOR_WIDE_OP V sub(V a, V b) { return _mm512_sub_ps(a, b); }
  FLOOR_WIDE_OP V mul(V a, V b) { return _mm512_mul_ps(a, b); }
  FLOOR_WIDE_OP V div(V a, V b) { return _mm512_div_ps(a, b); }
  // x with 0 in the lanes where d is zero.
  FLOOR_WIDE_OP V zeroWhereZero(V x, V d) {
    return _mm512_mask_mov_ps(x, _mm512_cmp_ps_mask(d, _mm512_setzero_ps(), _CMP_EQ_OQ), _mm512_setzero_ps());
  }
};
template <>
struct Wide<double> {
  using V = __m512d;
  [[maybe_unused]] static constexpr std::size_t kLanes = 8;
  FLOOR_WIDE_OP V load(const double* p) { return _mm512_loadu_pd(p); }
  FLOOR_WIDE_OP void store(double* p, V v) { _mm512_storeu_pd(p, v); }
  FLOOR_WIDE_OP V all(double x) { return _mm512_set1_pd(x); }
  FLOOR_WIDE_OP V add(V a, V b) { return _mm512_add_pd(a, b); }
  FLOOR_WIDE_OP V sub(V a, V b) { return _mm512_sub_pd(a, b); }
  FLOOR_WIDE_OP V mul(V a, V b) { return _mm512_mul_pd(a, b); }
  FLOOR_WIDE_OP V div(V a, V b) { return _mm512_div_pd(a, b); }
  FLOOR_WIDE_OP V zeroWhereZero(V x, V d) {
    return _mm512_mask_mov_pd(x, _mm512_cmp_pd_mask(d, _mm512_setzero_pd(), _CMP_EQ_OQ), _mm512_setzero_pd());
  }
};
#undef FLOOR_WIDE_OP

using W = Wide<real>;
static_assert(kLanes % W::kLanes == 0, "a block's stride holds whole 512-bit vectors");

// Q = Ce·((Sy·Sx)·(A(e, j)·F_N))/D of one mode for one vector of lines, the complex products
// written out as in addElement.
[[gnu::target("avx512f"), gnu::always_inline]] inline void modeFactor(const Coupling& c, W::V o2, W::V ar, W::V ai,
                                                                      W::V& qr, W::V& qi) {
  const W::V fnr = W::all(c.fn.re), fni = W::all(c.fn.im);
  const W::V ssr = W::all(c.ss.re), ssi = W::all(c.ss.im);
  const W::V cer = W::all(c.ce.re), cei = W::all(c.ce.im);
  // A(e, j)·F_N, then (Sy·Sx)·(...), then Ce·(...)
  const W::V t1r = W::sub(W::mul(ar, fnr), W::mul(ai, fni));
  const W::V t1i = W::add(W::mul(ar, fni), W::mul(ai, fnr));
  const W::V t2r = W::sub(W::mul(ssr, t1r), W::mul(ssi, t1i));
  const W::V t2i = W::add(W::mul(ssr, t1i), W::mul(ssi, t1r));
  const W::V t3r = W::sub(W::mul(cer, t2r), W::mul(cei, t2i));
  const W::V t3i = W::add(W::mul(cer, t2i), W::mul(cei, t2r));
  // D = (2π·f_j)² - ω_N², and Q = Ce·(...)/D
  const W::V dr = W::sub(o2, W::all(c.omegaN2.re));
  const W::V di = W::all(-c.omegaN2.im);
  const W::V den = W::add(W::mul(dr, dr), W::mul(di, di));
  qr = W::div(W::add(W::mul(t3r, dr), W::mul(t3i, di)), den);
  qi = W::div(W::sub(W::mul(t3i, dr), W::mul(t3r, di)), den);
  if (c.omegaN2.im * c.omegaN2.im == 0.0_r) {  // an undamped mode: a line on it takes nothing
    qr = W::zeroWhereZero(qr, den);
    qi = W::zeroWhereZero(qi, den);
  }
}

template <int NP>
[[gnu::target("avx512f")]] void addElementWideGroup(const RoomModes& modes, const Coupling* couplings,
                                                    LineBlock& block, int firstPoint) {
  const std::size_t modeCount = modes.filledSlots.size();
  const auto stride = static_cast<std::size_t>(block.stride);
  for (std::size_t g = 0; g < stride; g += W::kLanes) {
    const W::V o2 = W::load(block.omega2.data() + g);
    const W::V ar = W::load(block.ar.data() + g);
    const W::V ai = W::load(block.ai.data() + g);
    real* pr[NP];
    real* pi[NP];
    W::V sr[NP], si[NP];
#pragma GCC unroll 16
    for (int q = 0; q < NP; ++q) {
      const std::size_t at = static_cast<std::size_t>(firstPoint - 1 + q) * stride + g;
      pr[q] = block.re.data() + at;
      pi[q] = block.im.data() + at;
      sr[q] = W::load(pr[q]);
      si[q] = W::load(pi[q]);
    }
    // Q of the next mode is formed before the terms of this one are added, so that its chain
    // of products and divisions runs while the sums take the present terms.
    W::V qr, qi;
    modeFactor(couplings[0], o2, ar, ai, qr, qi);
    for (std::size_t m = 0; m < modeCount; ++m) {
      W::V nr = qr, ni = qi;
      if (m + 1 < modeCount) modeFactor(couplings[m + 1], o2, ar, ai, nr, ni);
      const Complex* psi = modes.shapes.data() +
                           static_cast<std::size_t>(modes.filledSlots[m] - 1) * static_cast<std::size_t>(modes.points) +
                           static_cast<std::size_t>(firstPoint - 1);
#pragma GCC unroll 16
      for (int q = 0; q < NP; ++q) {  // P(j, p) + Q·Ψ(s, p)
        const W::V psr = W::all(psi[q].re), psim = W::all(psi[q].im);
        sr[q] = W::add(sr[q], W::sub(W::mul(qr, psr), W::mul(qi, psim)));
        si[q] = W::add(si[q], W::add(W::mul(qr, psim), W::mul(qi, psr)));
      }
      qr = nr;
      qi = ni;
    }
#pragma GCC unroll 16
    for (int q = 0; q < NP; ++q) {
      W::store(pr[q], sr[q]);
      W::store(pi[q], si[q]);
    }
  }
}

// Adds the terms of element e to the block's lines, its points in groups as even as may be of
// at most kGroupPoints.
void addElementWide(const RoomModes& modes, const ElementSpectra& spectra, int e, const Coupling* couplings,
                    LineBlock& block) {
  if (modes.filledSlots.empty()) return;
  loadSpectrum(spectra, e, block);
  const int groups = (modes.points + kGroupPoints - 1) / kGroupPoints;
  for (int k = 0; k < groups; ++k) {
    const int first = 1 + modes.points * k / groups;
    const int size = modes.points * (k + 1) / groups - modes.points * k / groups;
    switch (size) {
      case 1: addElementWideGroup<1>(modes, couplings, block, first); break;
      case 2: addElementWideGroup<2>(modes, couplings, block, first); break;
      case 3: addElementWideGroup<3>(modes, couplings, block, first); break;
      case 4: addElementWideGroup<4>(modes, couplings, block, first); break;
      case 5: addElementWideGroup<5>(modes, couplings, block, first); break;
      case 6: addElementWideGroup<6>(modes, couplings, block, first); break;
      case 7: addElementWideGroup<7>(modes, couplings, block, first); break;
      case 8: addElementWideGroup<8>(modes, couplings, block, first); break;
      case 9: addElementWideGroup<9>(modes, couplings, block, first); break;
      default: addElementWideGroup<kGroupPoints>(modes, couplings, block, first); break;
    }
  }
}

#endif

// Whether the 512-bit kernel runs for `width` on this processor.
bool runsWide(SynthesisWidth width) {
#ifdef FLOOR_SYNTHESIS_WIDE
  static const bool wide = __builtin_cpu_supports("avx512f");
  return wide && width != SynthesisWidth::lanes;
#else
  (void)width;
  return false;
#endif
}

}  // namespace

bool synthesisWidthAvailable(SynthesisWidth width) {
  return width != SynthesisWidth::bits512 || runsWide(width);
}

PressureSpectra synthesisePressure(const RoomModes& modes, const Room& room, const PlateGrid& grid,
                                   const ElementSpectra& spectra, std::span<const real> frequencies,
                                   int threads, const records::ProgressHook& elementsDone, SynthesisWidth width) {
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
    block.qr.resize(kChunkLines);
    block.qi.resize(kChunkLines);
  }

  const std::size_t modeCount = modes.filledSlots.size();
  std::vector<Coupling> couplings(static_cast<std::size_t>(kElementBatch) * modeCount);
  const bool wide = runsWide(width);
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
      for (int e = e0; e < e1; ++e) {
        const Coupling* c = couplings.data() + static_cast<std::size_t>(e - e0) * modeCount;
#ifdef FLOOR_SYNTHESIS_WIDE
        if (wide) {
          addElementWide(modes, spectra, e, c, block);
          continue;
        }
#endif
        addElement(modes, spectra, e, c, block);
      }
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
