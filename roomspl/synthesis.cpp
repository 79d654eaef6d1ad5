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
// Every P(j, p) is its own running sum, taken over (e, s) in that order.  The work is split
// across lines only: each thread owns a block of lines and runs the whole (e, s) sequence for
// it, so every sum sees its terms in the same order whatever the number of threads.  Inside a
// block the lines are the vector lanes: each lane is a different P(j, p).
#include <algorithm>
#include <thread>

#include "roomspl.hpp"

namespace roomspl {

using spectral::ccosh;
using spectral::csinh;

namespace {

constexpr Complex kAirImpedanceFactor{138720.0f, 0.0f};  // ρc² = 1.2 kg/m³ · 340² m²/s² (Pa)

// The lines j = first .. first + width - 1 of P, held point-major with real and imaginary
// parts apart: re[(p - 1)·width + k] is Re P(first + k, p).
struct LineBlock {
  int first = 1;
  int width = 0;
  std::vector<float> re, im;
};

void synthesiseBlock(const RoomModes& modes, const Room& room, const PlateGrid& grid,
                     const ElementSpectra& spectra, std::span<const float> frequencies, LineBlock& block) {
  const int width = block.width;
  const auto w = static_cast<std::size_t>(width);
  const int points = modes.points;
  const float pi = piValue();
  const float twoPi = 2.0f * pi;

  std::vector<float> omega2(w), ar(w), ai(w), qr(w), qi(w);
  for (std::size_t k = 0; k < w; ++k) {
    const float omega = twoPi * frequencies[static_cast<std::size_t>(block.first - 1) + k];
    omega2[k] = omega * omega;
  }

  for (int e = 1; e <= grid.elements(); ++e) {
    const std::span<const Complex> a = spectra.element(e);
    for (std::size_t k = 0; k < w; ++k) {
      ar[k] = a[static_cast<std::size_t>(block.first - 1) + k].re;
      ai[k] = a[static_cast<std::size_t>(block.first - 1) + k].im;
    }
    const float xs = room.lx - grid.centreX(e);  // the plate's x runs against the room's
    const float ys = grid.centreY(e);
    const float halfX = pi * grid.width(e) / 2.0f / room.lx;
    const float halfY = pi * grid.height(e) / 2.0f / room.ly;

    for (const int s : modes.filledSlots) {
      const RoomMode& mode = modes.mode(s);
      const Complex sx = csinh(Complex{0.0f, halfX} * mode.mux);
      const Complex sy = csinh(Complex{0.0f, halfY} * mode.muy);
      const Complex ce = ccosh(-mode.phiz) * (ccosh(shapeArgument(mode.muy, ys, room.ly, mode.phiy)) *
                                             ccosh(shapeArgument(mode.mux, xs, room.lx, mode.phix)));
      const Complex ss = sy * sx;
      const Complex fn = mode.sourceFactor;
      const Complex omegaN2 = mode.omegaN * mode.omegaN;

      // Q for every line of the block, the complex products written out as in complex.hpp.
      const float* __restrict arp = ar.data();
      const float* __restrict aip = ai.data();
      const float* __restrict o2 = omega2.data();
      float* __restrict qrp = qr.data();
      float* __restrict qip = qi.data();
      for (int k = 0; k < width; ++k) {
        const float t1r = arp[k] * fn.re - aip[k] * fn.im;  // A(e, j)·F_N
        const float t1i = arp[k] * fn.im + aip[k] * fn.re;
        const float t2r = ss.re * t1r - ss.im * t1i;  // (Sy·Sx)·(...)
        const float t2i = ss.re * t1i + ss.im * t1r;
        const float t3r = ce.re * t2r - ce.im * t2i;  // Ce·(...)
        const float t3i = ce.re * t2i + ce.im * t2r;
        const float dr = o2[k] - omegaN2.re;  // D = (2π·f_j)² - ω_N²
        const float di = -omegaN2.im;
        const float den = dr * dr + di * di;
        // A line exactly on an undamped modal frequency (D = 0 in 32 bits) has no finite
        // response from that mode; it takes nothing from it rather than a non-number.
        const bool onResonance = den == 0.0f;
        qrp[k] = onResonance ? 0.0f : (t3r * dr + t3i * di) / den;
        qip[k] = onResonance ? 0.0f : (t3i * dr - t3r * di) / den;
      }

      for (int p = 1; p <= points; ++p) {
        const Complex psi = modes.shape(s, p);
        float* __restrict pr = block.re.data() + static_cast<std::size_t>(p - 1) * w;
        float* __restrict pim = block.im.data() + static_cast<std::size_t>(p - 1) * w;
        for (int k = 0; k < width; ++k) {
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
                                   int threads) {
  const int lines = static_cast<int>(frequencies.size());
  const int points = modes.points;
  PressureSpectra pressure(lines, points);
  if (lines == 0 || points == 0) return pressure;

  // Blocks of at least 64 lines, one per thread.
  int count = threads > 0 ? threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  count = std::clamp(count, 1, std::max(1, lines / 64));
  std::vector<LineBlock> blocks(static_cast<std::size_t>(count));
  for (int b = 0; b < count; ++b) {
    LineBlock& block = blocks[static_cast<std::size_t>(b)];
    block.first = 1 + lines * b / count;
    block.width = lines * (b + 1) / count - lines * b / count;
    const auto size = static_cast<std::size_t>(block.width) * static_cast<std::size_t>(points);
    block.re.assign(size, 0.0f);
    block.im.assign(size, 0.0f);
  }

  if (count == 1) {
    synthesiseBlock(modes, room, grid, spectra, frequencies, blocks.front());
  } else {
    std::vector<std::thread> workers;
    workers.reserve(blocks.size());
    for (LineBlock& block : blocks)
      workers.emplace_back([&, blockPtr = &block] {
        synthesiseBlock(modes, room, grid, spectra, frequencies, *blockPtr);
      });
    for (std::thread& worker : workers) worker.join();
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
