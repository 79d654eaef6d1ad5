// Room modes of a box whose six surfaces share one locally reacting admittance β: complex
// mode numbers μ per axis from a Newton iteration on the wall condition, and from them the
// modal frequency, phases, normalisation, source factor and the mode shape at every point.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "constants.hpp"
#include "floatmath.hpp"
#include "room_modes.hpp"
#include "team.hpp"

namespace roomspl::inline FLOOR_REAL_SPACE {

using spectral::ccosh;
using spectral::cexp;
using spectral::clog;
using spectral::isFinite;

namespace {

constexpr real kSoundSpeed = physics::kSoundSpeed<real>;                            // c (m/s)
constexpr real kSoundSpeedSquared = physics::kSoundSpeed<real> * physics::kSoundSpeed<real>;  // c² (m²/s²), exact
constexpr real kHalfSoundSpeed = physics::kSoundSpeed<real> / 2.0_r;  // c/2, for the rigid-wall frequency, exact
constexpr real kStartOffset = 1.0e-6_r;          // start of μ beside the integer
constexpr real kTolerance = 0.001_r;             // relative change of every part of μ
constexpr int kIterationLimit = 200;

Complex square(Complex z) { return z * z; }

// The relative change of one part of μ is below the tolerance.  A part that was exactly zero
// has no relative change: it counts as settled only when it stays zero.
bool settled(real updated, real old) {
  if (old == 0.0_r) return updated == 0.0_r;
  const real change = updated / old - 1.0_r;
  return std::fabs(change) < kTolerance;
}

// One Newton step on the wall condition of one axis, with its integer index and wave number k
// (dimensionless, length·ω/(c·π)):
//   F(μ)  = coth(A)-form (E- + E+)/(E+ - E-) - (μ/k)/β,  A = -iπ(μ - index)/2,
//   F'(μ) = 2iπ/(E+ - E-)² - (1/k)/β.
Complex newtonStep(Complex mu, int index, real k, Complex beta, real pi) {
  const Complex a = Complex{0.0_r, -pi} * (mu - static_cast<real>(index)) / 2.0_r;
  const Complex ePlus = cexp(a);
  const Complex eMinus = cexp(-a);
  const Complex f = (eMinus + ePlus) / (ePlus - eMinus) - (mu / k) / beta;
  const Complex fPrime = Complex{0.0_r, 2.0_r * pi} / square(ePlus - eMinus) - (1.0_r / k) / beta;
  return mu - f / fPrime;
}

Complex waveNumberSquared(Complex mux, Complex muy, Complex muz, const Room& room) {
  return square(mux / room.lx) + square(muy / room.ly) + square(muz / room.lz);
}

// Normalisation of one axis: length·(1 + (2i·k·β/π)/(μ² - (k·β)²))/2.
Complex normalisation(real length, real k, Complex mu, Complex beta, real pi) {
  const Complex kBeta = k * beta;
  return length * (1.0_r + ((Complex{0.0_r, 2.0_r * k} * beta) / pi) / (square(mu) - square(kBeta))) / 2.0_r;
}

// Phase of one axis: Z = (μ/β)/k, φ = -Log((Z + 1)/(Z - 1))/2.
Complex phase(Complex mu, real k, Complex beta) {
  const Complex z = (mu / beta) / k;
  return -clog((z + 1.0_r) / (z - 1.0_r)) / 2.0_r;
}

}  // namespace

Complex Admittance::at(real f) const {
  return Complex{conductance * floatmath::pow(f, conductanceExponent), susceptance * floatmath::pow(f, susceptanceExponent)};
}

Complex shapeArgument(Complex mu, real coordinate, real length, Complex phi) {
  return mu * Complex{0.0_r, piValue() * coordinate / length} - phi;
}

real rigidWallFrequency(const Room& room, int l, int m, int n) {
  const real qx = static_cast<real>(l) / room.lx;
  const real qy = static_cast<real>(m) / room.ly;
  const real qz = static_cast<real>(n) / room.lz;
  return kHalfSoundSpeed * std::sqrt(qx * qx + qy * qy + qz * qz);
}

ModeSolution solveMode(const Room& room, const Admittance& admittance, int l, int m, int n) {
  const real pi = piValue();
  ModeSolution out;
  const real f0 = rigidWallFrequency(room, l, m, n);
  const Complex beta = admittance.at(f0);
  // The wall condition divides by β: without an admittance (rigid walls, or one that under-
  // or overflows) the iteration has nothing to work on, and the mode counts as unconverged.
  if ((beta.re == 0.0_r && beta.im == 0.0_r) || !isFinite(beta)) return out;

  const real offset = beta.im >= 0.0_r ? -kStartOffset : kStartOffset;
  Complex mux{static_cast<real>(l) + offset, kStartOffset};
  Complex muy{static_cast<real>(m) + offset, kStartOffset};
  Complex muz{static_cast<real>(n) + offset, kStartOffset};

  real omega = 0.0_r, kx = 0.0_r, ky = 0.0_r, kz = 0.0_r;
  bool converged = false;
  for (int iteration = 1; iteration <= kIterationLimit && !converged; ++iteration) {
    out.iterations = iteration;
    const Complex k2 = waveNumberSquared(mux, muy, muz, room);
    if (k2.re < 0.0_r) {
      out.status = ModeSolution::Dropped;
      return out;
    }
    omega = pi * kSoundSpeed * std::sqrt(k2.re);
    kx = room.lx * omega / (kSoundSpeed * pi);
    ky = room.ly * omega / (kSoundSpeed * pi);
    kz = room.lz * omega / (kSoundSpeed * pi);

    const Complex nextX = newtonStep(mux, l, kx, beta, pi);
    const bool settledX = settled(nextX.re, mux.re) && settled(nextX.im, mux.im);
    mux = nextX;
    const Complex nextY = newtonStep(muy, m, ky, beta, pi);
    const bool settledY = settled(nextY.re, muy.re) && settled(nextY.im, muy.im);
    muy = nextY;
    const Complex nextZ = newtonStep(muz, n, kz, beta, pi);
    const bool settledZ = settled(nextZ.re, muz.re) && settled(nextZ.im, muz.im);
    muz = nextZ;
    // A step that leaves the numbers (a vanishing ω or derivative) can never settle.
    if (!isFinite(mux) || !isFinite(muy) || !isFinite(muz)) return out;
    converged = settledX && settledY && settledZ;
  }
  if (!converged) return out;

  RoomMode& mode = out.mode;
  mode.mux = mux;
  mode.muy = muy;
  mode.muz = muz;
  const Complex k2 = waveNumberSquared(mux, muy, muz, room);
  mode.omegaN = Complex{omega, pi * pi * kSoundSpeedSquared * k2.im / (2.0_r * omega)};
  const Complex nx = normalisation(room.lx, kx, mux, beta, pi);
  const Complex ny = normalisation(room.ly, ky, muy, beta, pi);
  const Complex nz = normalisation(room.lz, kz, muz, beta, pi);
  mode.phix = phase(mux, kx, beta);
  mode.phiy = phase(muy, ky, beta);
  mode.phiz = phase(muz, kz, beta);
  const real area = -4.0_r * room.lx * room.ly / (pi * pi);
  mode.sourceFactor = ((area / mux) / muy) / (nz * (ny * nx));
  out.omega = omega;

  // A converged mode whose derived values are not all numbers cannot take part in the sum.
  for (const Complex v : {mode.omegaN, mode.phix, mode.phiy, mode.phiz, mode.sourceFactor})
    if (!isFinite(v)) return out;
  out.status = ModeSolution::Converged;
  return out;
}

// The slots go to the team in this many chunks at most (a few per processor, whichever slots a
// chunk's modes take long).
constexpr std::size_t kSlotChunks = 256;

RoomModes solveRoomModes(const Room& room, const Admittance& admittance, int nmx, int nmy, int nmz,
                         std::span<const Point> points) {
  RoomModes modes;
  modes.nmx = nmx;
  modes.nmy = nmy;
  modes.nmz = nmz;
  modes.points = static_cast<int>(points.size());
  const auto slots = static_cast<std::size_t>(modes.slotCount());
  modes.modes.assign(slots, RoomMode{});
  modes.filled.assign(slots, 0);
  modes.shapes.assign(slots * points.size(), Complex{});

  // Each slot's mode depends on nothing but its indices: the team solves the slots apart, each
  // into its own place, and the counts and the list of filled slots follow in slot order.
  enum Outcome : unsigned char { empty, filled, unusable };
  std::vector<Outcome> outcome(slots, empty);
  const auto solveSlot = [&](std::size_t i) {
    const int l = static_cast<int>(i) / (nmy * nmz), m = static_cast<int>(i) / nmz % nmy, n = static_cast<int>(i) % nmz;
    if (l == 0 && m == 0 && n == 0) return;
    const ModeSolution solution = solveMode(room, admittance, l, m, n);
    if (solution.status == ModeSolution::Dropped) return;
    if (solution.status == ModeSolution::NotConverged) {
      outcome[i] = unusable;
      return;
    }
    const RoomMode& mode = solution.mode;
    Complex* shape = modes.shapes.data() + i * points.size();
    bool finite = true;
    for (std::size_t p = 0; p < points.size(); ++p) {
      const real zFromPlate = room.lz - points[p].z;
      shape[p] = ccosh(shapeArgument(mode.muz, zFromPlate, room.lz, mode.phiz)) *
                 (ccosh(shapeArgument(mode.muy, points[p].y, room.ly, mode.phiy)) *
                  ccosh(shapeArgument(mode.mux, points[p].x, room.lx, mode.phix)));
      finite = finite && isFinite(shape[p]);
    }
    if (!finite) {  // a shape beyond the range of the reals: the mode is unusable
      for (std::size_t p = 0; p < points.size(); ++p) shape[p] = Complex{};
      outcome[i] = unusable;
      return;
    }
    modes.modes[i] = mode;
    outcome[i] = filled;
  };
  const int chunks = static_cast<int>(std::min<std::size_t>(slots, kSlotChunks));
  team::shareChunks(team::processors(), chunks, [&](int c) {
    const auto k = static_cast<std::size_t>(c);
    for (std::size_t i = slots * k / static_cast<std::size_t>(chunks); i < slots * (k + 1) / static_cast<std::size_t>(chunks); ++i)
      solveSlot(i);
  });
  for (std::size_t i = 0; i < slots; ++i) {
    if (outcome[i] == unusable) ++modes.nonConverged;
    if (outcome[i] != filled) continue;
    modes.filled[i] = 1;
    modes.filledSlots.push_back(static_cast<int>(i) + 1);
  }
  return modes;
}

}  // namespace roomspl::inline FLOOR_REAL_SPACE
