#include "radiation.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <thread>

#include "bessel.hpp"

namespace panelpwl {

Air air() {
  const float pi = 4.0f * std::atan(1.0f);
  const float soundSpeed = 340.0f;
  const float density = 1.2f;
  return {pi, soundSpeed, density * soundSpeed};
}

namespace {

std::size_t at(int number) { return static_cast<std::size_t>(number - 1); }

// Pistons of the plate that do not depend on the line: area S = DX·DY and equivalent radius
// a = √(S/π) of every element, and the centre distance of every unordered pair, stored by
// rows of the upper triangle: pair (e, e2), e < e2 (from 0), at upperRow(e) + e2 − e − 1.
struct PistonArray {
  int count = 0;
  std::vector<float> area, radius, distance;
  std::size_t upperRow(int e) const {
    const auto i = static_cast<std::size_t>(e);
    return i * static_cast<std::size_t>(count) - i * (i + 1) / 2;
  }
};

float centreDistance(const PlateGrid& grid, int e, int e2) {  // elements from 1
  const float dx = grid.xe[at(e)] - grid.xe[at(e2)];
  const float dy = grid.ye[at(e)] - grid.ye[at(e2)];
  return std::sqrt(dx * dx + dy * dy);
}

PistonArray pistons(const PlateGrid& grid, float pi, bool withDistances) {
  PistonArray p;
  p.count = grid.elementCount();
  const auto n = static_cast<std::size_t>(p.count);
  p.area.resize(n);
  p.radius.resize(n);
  for (std::size_t e = 0; e < n; ++e) {
    p.area[e] = grid.dx[e] * grid.dy[e];
    p.radius[e] = std::sqrt(p.area[e] / pi);
  }
  if (withDistances) {
    p.distance.resize(n * (n - 1) / 2);
    for (int e = 0; e < p.count; ++e) {
      float* row = p.distance.data() + p.upperRow(e);
      for (int e2 = e + 1; e2 < p.count; ++e2) row[e2 - e - 1] = centreDistance(grid, e + 1, e2 + 1);
    }
  }
  return p;
}

// The pair factor g = sin(kr)/kr + i·cos(kr)/kr.  Two elements with the same centre (kr = 0)
// take its limit as the distance vanishes for the real part, 1, and 0 for the imaginary
// part, whose contributions cancel between the two orders of a pair anyway.
struct PairFactor {
  float sine;    // sin(kr)/kr
  float cosine;  // cos(kr)/kr
};
inline PairFactor pairFactor(float kr) {
  if (kr == 0.0f) return {1.0f, 0.0f};
  return {std::sin(kr) / kr, std::cos(kr) / kr};
}

LinePowers sizedPowers(int lines) {
  const auto n = static_cast<std::size_t>(lines);
  LinePowers p;
  for (auto* v : {&p.reference, &p.self, &p.mutual, &p.total, &p.sigmaTotal, &p.sigmaSelf, &p.sigmaMutual}) {
    v->assign(n, 0.0f);
  }
  return p;
}

void storeLine(LinePowers& out, int j, float pv, float ps, float pm, float pt) {
  const std::size_t i = at(j);
  out.reference[i] = pv;
  out.self[i] = ps;
  out.mutual[i] = pm;
  out.total[i] = pt;
  if (pv > 0.0f) {
    out.sigmaTotal[i] = pt / pv;
    out.sigmaSelf[i] = ps / pv;
    out.sigmaMutual[i] = pm / pv;
  }
}

// Wave number of line j: k = 2π·f/c0.
float waveNumber(const Air& a, float frequency) { return 2.0f * a.pi * frequency / a.soundSpeed; }

// One worker's tables for one line at a time.  The two orders of an unordered pair share
// their centre distance and so their pair factor; the term of the order (e2, e), e2 > e, is
// formed together with that of (e, e2) and kept in `pending` until row e2 adds it.  The
// pending terms form the strict lower triangle by rows: (e2, e) at e2·(e2 − 1)/2 + e.
struct LineWorker {
  std::vector<float> ka, selfFactor, directivity, pending;

  explicit LineWorker(int n)
      : ka(static_cast<std::size_t>(n)),
        selfFactor(static_cast<std::size_t>(n)),
        directivity(static_cast<std::size_t>(n)),
        pending(static_cast<std::size_t>(n) * static_cast<std::size_t>(n > 0 ? n - 1 : 0) / 2) {}

  void line(const PistonArray& p, const ElementSpectra& spectra, const Air& a, float df, int j,
            LinePowers& out) {
    const int n = p.count;
    const float k = waveNumber(a, lineFrequency(j, df));
    const float k2 = k * k;
    const float rho = a.impedance;
    const float twoPi = 2.0f * a.pi;
    // Self efficiency 1 − J1(2ka)/(ka) and in-plane directivity 2·J1(ka)/(ka) of every piston.
    for (std::size_t e = 0; e < static_cast<std::size_t>(n); ++e) {
      const float r = p.radius[e];
      ka[e] = k * r;
      selfFactor[e] = 1.0f - besselJ1(2.0f * k * r) / ka[e];
      directivity[e] = 2.0f * besselJ1(ka[e]) / ka[e];
    }
    const Complex* v = spectra.line(j).data();
    float pv = 0.0f;
    float ps = 0.0f;
    float pm = 0.0f;
    float pt = 0.0f;
    for (int e = 0; e < n; ++e) {
      const auto ie = static_cast<std::size_t>(e);
      const Complex ve = v[ie];
      const float s = p.area[ie];
      const float de = directivity[ie];
      const float absV2 = ve.re * ve.re + ve.im * ve.im;
      pv += rho * s * absV2;
      const float self = rho * s * selfFactor[ie] * absV2;
      ps += self;
      pt += self;
      const float* stored = pending.data() + ie * (ie > 0 ? ie - 1 : 0) / 2;
      for (int e2 = 0; e2 < e; ++e2) {
        const float term = stored[e2];
        pm += term;
        pt += term;
      }
      const float* distance = p.distance.data() + p.upperRow(e);
      for (int e2 = e + 1; e2 < n; ++e2) {
        const auto i2 = static_cast<std::size_t>(e2);
        const Complex w = v[i2];
        const float s2 = p.area[i2];
        const float d2 = directivity[i2];
        const PairFactor g = pairFactor(k * distance[e2 - e - 1]);
        // V·conj(W); the order (e2, e) has the same real part and the opposite imaginary part.
        const float re = ve.re * w.re + ve.im * w.im;
        const float im = ve.im * w.re - ve.re * w.im;
        const float forward = g.sine * re - g.cosine * im;
        const float backward = g.sine * re + g.cosine * im;
        const float term = forward * k2 * rho * s * s2 / twoPi * de * d2;
        pending[i2 * (i2 - 1) / 2 + ie] = backward * k2 * rho * s2 * s / twoPi * d2 * de;
        pm += term;
        pt += term;
      }
    }
    storeLine(out, j, pv, ps, pm, pt);
  }
};

}  // namespace

LinePowers radiatedPowers(const PlateGrid& grid, const ElementSpectra& spectra, float df, int workers) {
  const Air a = air();
  const PistonArray p = pistons(grid, a.pi, true);
  const int lines = spectra.lineCount;
  LinePowers out = sizedPowers(lines);
  if (workers <= 0) workers = static_cast<int>(std::thread::hardware_concurrency());
  workers = std::clamp(workers, 1, std::max(1, std::min(lines, 16)));

  std::atomic<int> nextLine{1};
  auto work = [&]() {
    LineWorker worker(p.count);
    for (int j = nextLine++; j <= lines; j = nextLine++) worker.line(p, spectra, a, df, j, out);
  };
  if (workers == 1) {
    work();
  } else {
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(workers));
    for (int t = 0; t < workers; ++t) threads.emplace_back(work);
    for (std::thread& t : threads) t.join();
  }
  return out;
}

LinePowers radiatedPowersPlain(const PlateGrid& grid, const ElementSpectra& spectra, float df) {
  const Air a = air();
  const PistonArray p = pistons(grid, a.pi, false);
  const int n = p.count;
  const int lines = spectra.lineCount;
  LinePowers out = sizedPowers(lines);
  const float rho = a.impedance;
  const float twoPi = 2.0f * a.pi;
  for (int j = 1; j <= lines; ++j) {
    const float k = waveNumber(a, lineFrequency(j, df));
    const Complex* v = spectra.line(j).data();
    float pv = 0.0f;
    float ps = 0.0f;
    float pm = 0.0f;
    float pt = 0.0f;
    for (int e = 1; e <= n; ++e) {
      const Complex ve = v[at(e)];
      const float absV2 = ve.re * ve.re + ve.im * ve.im;
      const float s = p.area[at(e)];
      const float radius = p.radius[at(e)];
      pv += rho * s * absV2;
      const float resistance = rho * s * (1.0f - besselJ1(2.0f * k * radius) / (k * radius));
      const float self = resistance * absV2;
      ps += self;
      pt += self;
      for (int e2 = 1; e2 <= n; ++e2) {
        if (e2 == e) continue;
        const Complex w = v[at(e2)];
        const float s2 = p.area[at(e2)];
        const float radius2 = p.radius[at(e2)];
        const PairFactor g = pairFactor(k * centreDistance(grid, e, e2));
        const float re = ve.re * w.re + ve.im * w.im;  // Re(V·conj(W))
        const float im = ve.im * w.re - ve.re * w.im;  // Im(V·conj(W))
        const float m = g.sine * re - g.cosine * im;
        const float term = m * (k * k) * rho * s * s2 / twoPi *
                           (2.0f * besselJ1(k * radius) / (k * radius)) *
                           (2.0f * besselJ1(k * radius2) / (k * radius2));
        pm += term;
        pt += term;
      }
    }
    storeLine(out, j, pv, ps, pm, pt);
  }
  return out;
}

float plateEfficiency(float frequency, float plateX, float plateY) {
  const Air a = air();
  const float k = 2.0f * a.pi * frequency / 340.0f;
  const float plateRadius = std::sqrt(plateX * plateY / a.pi);
  const float x = 2.0f * k * plateRadius;
  return 1.0f - besselJ1(x) / (k * plateRadius);
}

float efficiencyDeviation(float sigmaTotal, float sigmaPlate) {
  if (sigmaPlate == 0.0f) return 0.0f;
  return (sigmaTotal - sigmaPlate) / sigmaPlate * 100.0f;
}

}  // namespace panelpwl
