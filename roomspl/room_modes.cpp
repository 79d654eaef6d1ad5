// Room modes of a box whose six surfaces share one locally reacting admittance β: complex
// mode numbers μ per axis from a Newton iteration on the wall condition, and from them the
// modal frequency, phases, normalisation, source factor and the mode shape at every point.
#include <cmath>

#include "constants.hpp"
#include "floatmath.hpp"
#include "room_modes.hpp"

namespace roomspl {

using spectral::ccosh;
using spectral::cexp;
using spectral::clog;
using spectral::isFinite;

namespace {

constexpr float kSoundSpeed = physics::kSoundSpeed<float>;                            // c (m/s)
constexpr float kSoundSpeedSquared = physics::kSoundSpeed<float> * physics::kSoundSpeed<float>;  // c² (m²/s²), exact
constexpr float kHalfSoundSpeed = physics::kSoundSpeed<float> / 2.0f;  // c/2, for the rigid-wall frequency, exact
constexpr float kStartOffset = 1.0e-6f;          // start of μ beside the integer
constexpr float kTolerance = 0.001f;             // relative change of every part of μ
constexpr int kIterationLimit = 200;

Complex square(Complex z) { return z * z; }

// The relative change of one part of μ is below the tolerance.  A part that was exactly zero
// has no relative change: it counts as settled only when it stays zero.
bool settled(float updated, float old) {
  if (old == 0.0f) return updated == 0.0f;
  const float change = updated / old - 1.0f;
  return std::fabs(change) < kTolerance;
}

// One Newton step on the wall condition of one axis, with its integer index and wave number k
// (dimensionless, length·ω/(c·π)):
//   F(μ)  = coth(A)-form (E- + E+)/(E+ - E-) - (μ/k)/β,  A = -iπ(μ - index)/2,
//   F'(μ) = 2iπ/(E+ - E-)² - (1/k)/β.
Complex newtonStep(Complex mu, int index, float k, Complex beta, float pi) {
  const Complex a = Complex{0.0f, -pi} * (mu - static_cast<float>(index)) / 2.0f;
  const Complex ePlus = cexp(a);
  const Complex eMinus = cexp(-a);
  const Complex f = (eMinus + ePlus) / (ePlus - eMinus) - (mu / k) / beta;
  const Complex fPrime = Complex{0.0f, 2.0f * pi} / square(ePlus - eMinus) - (1.0f / k) / beta;
  return mu - f / fPrime;
}

Complex waveNumberSquared(Complex mux, Complex muy, Complex muz, const Room& room) {
  return square(mux / room.lx) + square(muy / room.ly) + square(muz / room.lz);
}

// Normalisation of one axis: length·(1 + (2i·k·β/π)/(μ² - (k·β)²))/2.
Complex normalisation(float length, float k, Complex mu, Complex beta, float pi) {
  const Complex kBeta = k * beta;
  return length * (1.0f + ((Complex{0.0f, 2.0f * k} * beta) / pi) / (square(mu) - square(kBeta))) / 2.0f;
}

// Phase of one axis: Z = (μ/β)/k, φ = -Log((Z + 1)/(Z - 1))/2.
Complex phase(Complex mu, float k, Complex beta) {
  const Complex z = (mu / beta) / k;
  return -clog((z + 1.0f) / (z - 1.0f)) / 2.0f;
}

}  // namespace

Complex Admittance::at(float f) const {
  return Complex{conductance * floatmath::pow(f, conductanceExponent), susceptance * floatmath::pow(f, susceptanceExponent)};
}

Complex shapeArgument(Complex mu, float coordinate, float length, Complex phi) {
  return mu * Complex{0.0f, piValue() * coordinate / length} - phi;
}

float rigidWallFrequency(const Room& room, int l, int m, int n) {
  const float qx = static_cast<float>(l) / room.lx;
  const float qy = static_cast<float>(m) / room.ly;
  const float qz = static_cast<float>(n) / room.lz;
  return kHalfSoundSpeed * std::sqrt(qx * qx + qy * qy + qz * qz);
}

ModeSolution solveMode(const Room& room, const Admittance& admittance, int l, int m, int n) {
  const float pi = piValue();
  ModeSolution out;
  const float f0 = rigidWallFrequency(room, l, m, n);
  const Complex beta = admittance.at(f0);
  // The wall condition divides by β: without an admittance (rigid walls, or one that under-
  // or overflows) the iteration has nothing to work on, and the mode counts as unconverged.
  if ((beta.re == 0.0f && beta.im == 0.0f) || !isFinite(beta)) return out;

  const float offset = beta.im >= 0.0f ? -kStartOffset : kStartOffset;
  Complex mux{static_cast<float>(l) + offset, kStartOffset};
  Complex muy{static_cast<float>(m) + offset, kStartOffset};
  Complex muz{static_cast<float>(n) + offset, kStartOffset};

  float omega = 0.0f, kx = 0.0f, ky = 0.0f, kz = 0.0f;
  bool converged = false;
  for (int iteration = 1; iteration <= kIterationLimit && !converged; ++iteration) {
    out.iterations = iteration;
    const Complex k2 = waveNumberSquared(mux, muy, muz, room);
    if (k2.re < 0.0f) {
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
  mode.omegaN = Complex{omega, pi * pi * kSoundSpeedSquared * k2.im / (2.0f * omega)};
  const Complex nx = normalisation(room.lx, kx, mux, beta, pi);
  const Complex ny = normalisation(room.ly, ky, muy, beta, pi);
  const Complex nz = normalisation(room.lz, kz, muz, beta, pi);
  mode.phix = phase(mux, kx, beta);
  mode.phiy = phase(muy, ky, beta);
  mode.phiz = phase(muz, kz, beta);
  const float area = -4.0f * room.lx * room.ly / (pi * pi);
  mode.sourceFactor = ((area / mux) / muy) / (nz * (ny * nx));
  out.omega = omega;

  // A converged mode whose derived values are not all numbers cannot take part in the sum.
  for (const Complex v : {mode.omegaN, mode.phix, mode.phiy, mode.phiz, mode.sourceFactor})
    if (!isFinite(v)) return out;
  out.status = ModeSolution::Converged;
  return out;
}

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

  for (int l = 0; l < nmx; ++l)
    for (int m = 0; m < nmy; ++m)
      for (int n = 0; n < nmz; ++n) {
        if (l == 0 && m == 0 && n == 0) continue;
        const int s = l * nmy * nmz + m * nmz + n + 1;
        const ModeSolution solution = solveMode(room, admittance, l, m, n);
        if (solution.status == ModeSolution::Dropped) continue;
        if (solution.status == ModeSolution::NotConverged) {
          ++modes.nonConverged;
          continue;
        }
        const RoomMode& mode = solution.mode;
        Complex* shape = modes.shapes.data() + static_cast<std::size_t>(s - 1) * points.size();
        bool finite = true;
        for (std::size_t p = 0; p < points.size(); ++p) {
          const float zFromPlate = room.lz - points[p].z;
          shape[p] = ccosh(shapeArgument(mode.muz, zFromPlate, room.lz, mode.phiz)) *
                     (ccosh(shapeArgument(mode.muy, points[p].y, room.ly, mode.phiy)) *
                      ccosh(shapeArgument(mode.mux, points[p].x, room.lx, mode.phix)));
          finite = finite && isFinite(shape[p]);
        }
        if (!finite) {  // a shape beyond the range of 32-bit reals: the mode is unusable
          for (std::size_t p = 0; p < points.size(); ++p) shape[p] = Complex{};
          ++modes.nonConverged;
          continue;
        }
        modes.modes[static_cast<std::size_t>(s - 1)] = mode;
        modes.filled[static_cast<std::size_t>(s - 1)] = 1;
        modes.filledSlots.push_back(s);
      }
  return modes;
}

}  // namespace roomspl
