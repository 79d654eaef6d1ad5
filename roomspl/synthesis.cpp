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

#include "synthesis.hpp"
#include "team.hpp"

namespace roomspl {

using spectral::ccosh;
using spectral::csinh;

namespace {

constexpr Complex kAirImpedanceFactor{138720.0f, 0.0f};  // ρc² of air, density 1.2f kg/m³ times (340 m/s)², in Pa

// Lines are taken in chunks small enough that a chunk of P for every point stays in the
// nearest cache while the modes run over it.
constexpr int kChunkLines = 128;
// Elements whose factors are computed together before their terms are added.
constexpr int kElementBatch = 16;

// The factors of one element and one mode.
struct Coupling {
  Complex ce;       // Ce, the mode shape at the element centre
  Complex ss;       // Sy·Sx, the element's extent
  Complex fn;       // F_N
  Complex omegaN2;  // ω_N²
};

// The lines j = first .. first + width - 1 of P, held point-major with real and imaginary
// parts apart: re[(p - 1)·width + k] is Re P(first + k, p); with the block's work arrays.
struct LineBlock {
  int first = 1;
  int width = 0;
  std::vector<float> re, im;
  std::vector<float> omega2;  // (2π·f_j)² of the block's lines
  std::vector<float> ar, ai;  // A(e, j) of the element being added
  std::vector<float> qr, qi;  // Q of one chunk
};

Coupling couple(const RoomMode& mode, const Room& room, const PlateGrid& grid, int e) {
  const float pi = piValue();
  const float xs = room.lx - grid.centreX(e);  // the plate's x runs against the room's
  const float ys = grid.centreY(e);
  const Complex sx = csinh(Complex{0.0f, pi * grid.width(e) / 2.0f / room.lx} * mode.mux);
  const Complex sy = csinh(Complex{0.0f, pi * grid.height(e) / 2.0f / room.ly} * mode.muy);
  Coupling c;
  c.ce = ccosh(-mode.phiz) * (ccosh(shapeArgument(mode.muy, ys, room.ly, mode.phiy)) *
                              ccosh(shapeArgument(mode.mux, xs, room.lx, mode.phix)));
  c.ss = sy * sx;
  c.fn = mode.sourceFactor;
  c.omegaN2 = mode.omegaN * mode.omegaN;
  return c;
}

// Adds the terms of element e, all modes in slot order, to the block's lines.
// Built three times, for plain x86-64 vector lanes and for 8- and 16-lane ones where the
// processor has them; the choice is made once when the program starts.  Lanes hold different
// lines, and products and sums are not fused (-ffp-contract=off), so all give the same bits.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
__attribute__((target_clones("avx512f", "avx2", "default")))
#endif
void addElement(const RoomModes& modes, const ElementSpectra& spectra, int e,
                const Coupling* couplings, LineBlock& block) {
  const auto w = static_cast<std::size_t>(block.width);
  const std::span<const Complex> a = spectra.element(e);
  for (std::size_t k = 0; k < w; ++k) {
    block.ar[k] = a[static_cast<std::size_t>(block.first - 1) + k].re;
    block.ai[k] = a[static_cast<std::size_t>(block.first - 1) + k].im;
  }
  const std::size_t modeCount = modes.filledSlots.size();
  for (int first = 0; first < block.width; first += kChunkLines) {
    const int width = std::min(kChunkLines, block.width - first);
    const float* __restrict arp = block.ar.data() + first;
    const float* __restrict aip = block.ai.data() + first;
    const float* __restrict o2 = block.omega2.data() + first;
    float* __restrict qrp = block.qr.data();
    float* __restrict qip = block.qi.data();
    for (std::size_t m = 0; m < modeCount; ++m) {
      const Complex ce = couplings[m].ce, ss = couplings[m].ss, fn = couplings[m].fn;
      const Complex omegaN2 = couplings[m].omegaN2;
      // Q for every line of the chunk, the complex products written out as in complex.hpp.
      auto lineFactor = [&](int k, float& qre, float& qim) {
        const float t1r = arp[k] * fn.re - aip[k] * fn.im;  // A(e, j)·F_N
        const float t1i = arp[k] * fn.im + aip[k] * fn.re;
        const float t2r = ss.re * t1r - ss.im * t1i;  // (Sy·Sx)·(...)
        const float t2i = ss.re * t1i + ss.im * t1r;
        const float t3r = ce.re * t2r - ce.im * t2i;  // Ce·(...)
        const float t3i = ce.re * t2i + ce.im * t2r;
        const float dr = o2[k] - omegaN2.re;  // D = (2π·f_j)² - ω_N²
        const float di = -omegaN2.im;
        const float den = dr * dr + di * di;
        qre = (t3r * dr + t3i * di) / den;
        qim = (t3i * dr - t3r * di) / den;
        return den;
      };
      // A damped mode keeps D away from zero (|D|² is at least (Im ω_N²)²).  An undamped one
      // (Im ω_N² = 0 in 32 bits) can meet a line exactly on its frequency, where D = 0 and
      // its response has no finite value: that line takes nothing from it, not a non-number.
      if (omegaN2.im * omegaN2.im != 0.0f) {
        for (int k = 0; k < width; ++k) lineFactor(k, qrp[k], qip[k]);
      } else {
        for (int k = 0; k < width; ++k)
          if (lineFactor(k, qrp[k], qip[k]) == 0.0f) qrp[k] = qip[k] = 0.0f;
      }
      const int s = modes.filledSlots[m];
      for (int p = 1; p <= modes.points; ++p) {
        const Complex psi = modes.shape(s, p);
        float* __restrict pr = block.re.data() + static_cast<std::size_t>(p - 1) * w + static_cast<std::size_t>(first);
        float* __restrict pim = block.im.data() + static_cast<std::size_t>(p - 1) * w + static_cast<std::size_t>(first);
        for (int k = 0; k < width; ++k) {  // P(j, p) + Q·Ψ(s, p)
          pr[k] = pr[k] + (qrp[k] * psi.re - qip[k] * psi.im);
          pim[k] = pim[k] + (qrp[k] * psi.im + qip[k] * psi.re);
        }
      }
    }
  }
}

}  // namespace

PressureSpectra synthesisePressure(const RoomModes& modes, const Room& room, const PlateGrid& grid,
                                   const ElementSpectra& spectra, std::span<const float> frequencies,
                                   int threads, const records::ProgressHook& elementsDone) {
  const int lines = static_cast<int>(frequencies.size());
  const int points = modes.points;
  PressureSpectra pressure(lines, points);
  if (lines == 0 || points == 0) return pressure;

  // One block of at least 64 lines per thread.
  int count = threads > 0 ? threads : team::processors();
  count = std::clamp(count, 1, std::max(1, lines / 64));
  const float twoPi = 2.0f * piValue();
  std::vector<LineBlock> blocks(static_cast<std::size_t>(count));
  for (int b = 0; b < count; ++b) {
    LineBlock& block = blocks[static_cast<std::size_t>(b)];
    block.first = 1 + lines * b / count;
    block.width = lines * (b + 1) / count - lines * b / count;
    const auto w = static_cast<std::size_t>(block.width);
    block.re.assign(w * static_cast<std::size_t>(points), 0.0f);
    block.im.assign(w * static_cast<std::size_t>(points), 0.0f);
    block.omega2.resize(w);
    for (std::size_t k = 0; k < w; ++k) {
      const float omega = twoPi * frequencies[static_cast<std::size_t>(block.first - 1) + k];
      block.omega2[k] = omega * omega;
    }
    block.ar.resize(w);
    block.ai.resize(w);
    block.qr.resize(kChunkLines);
    block.qi.resize(kChunkLines);
  }

  const std::size_t modeCount = modes.filledSlots.size();
  std::vector<Coupling> couplings(static_cast<std::size_t>(kElementBatch) * modeCount);
  // For each batch of elements: the factors shared out among the chunks, then each block of
  // lines adds the batch into its own sums; the progress is heard on this thread between
  // batches.
  for (int e0 = 1; e0 <= grid.elements(); e0 += kElementBatch) {
    const int e1 = std::min(e0 + kElementBatch, grid.elements() + 1);
    const std::size_t pairs = static_cast<std::size_t>(e1 - e0) * modeCount;
    const auto n = static_cast<std::size_t>(count);
    team::shareChunks(count, count, [&](int t) {
      const auto ti = static_cast<std::size_t>(t);
      for (std::size_t k = pairs * ti / n; k < pairs * (ti + 1) / n; ++k)
        couplings[k] = couple(modes.mode(modes.filledSlots[k % modeCount]), room, grid,
                              e0 + static_cast<int>(k / modeCount));
    });
    team::shareChunks(count, count, [&](int t) {
      LineBlock& block = blocks[static_cast<std::size_t>(t)];
      for (int e = e0; e < e1; ++e)
        addElement(modes, spectra, e, couplings.data() + static_cast<std::size_t>(e - e0) * modeCount, block);
    });
    if (elementsDone) elementsDone(e1 - 1);
  }

  for (const LineBlock& block : blocks)
    for (int k = 0; k < block.width; ++k)
      for (int p = 1; p <= points; ++p) {
        const std::size_t at = static_cast<std::size_t>(p - 1) * static_cast<std::size_t>(block.width) +
                               static_cast<std::size_t>(k);
        pressure.at(block.first + k, p) = Complex{block.re[at], block.im[at]} * kAirImpedanceFactor;
      }
  return pressure;
}

}  // namespace roomspl
