#include "radiation.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "bessel.hpp"
#include "floatmath.hpp"
#include "team.hpp"

namespace panelpwl {

Air air() {
  const float pi = 4.0f * floatmath::atan(1.0f);
  const float soundSpeed = 340.0f;
  const float density = 1.2f;
  return {pi, soundSpeed, density * soundSpeed};
}

namespace {

constexpr int kMaxWorkers = 16;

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
  return {floatmath::sin(kr) / kr, floatmath::cos(kr) / kr};
}

// The mutual power term of the ordered pair (e, e2) on one line, the one formula every path of
// the pair sums calls (the direct sum, the shared pair factors and the lanes of the distance
// classes must agree to the bit):
//   term = (sine·Re(V·conj(W)) − cosine·Im(V·conj(W)))·k²·ρ·S(e)·S(e2)/(2π)·D(e)·D(e2)
// with g = sine + i·cosine the pair factor, V and W the velocities of e and e2 on the line, S
// the areas and D the in-plane directivities 2·J1(ka)/(ka), multiplied from the left in this
// order.  The order (e2, e) has the same real part and the opposite imaginary part of V·conj(W).
[[gnu::always_inline]] inline float pairTerm(float sine, float cosine, float re, float im, float k2, float rho,
                                             float s, float s2, float twoPi, float d, float d2) {
  const float m = sine * re - cosine * im;
  return m * k2 * rho * s * s2 / twoPi * d * d2;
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

// Self efficiency 1 − J1(2ka)/(ka) and in-plane directivity 2·J1(ka)/(ka) of every piston on
// the line of wave number k.
void pistonFactors(const PistonArray& p, float k, std::vector<float>& selfFactor, std::vector<float>& directivity) {
  for (std::size_t e = 0; e < p.radius.size(); ++e) {
    const float r = p.radius[e];
    const float ka = k * r;
    selfFactor[e] = 1.0f - besselJ1(2.0f * k * r) / ka;
    directivity[e] = 2.0f * besselJ1(ka) / ka;
  }
}

// One worker of the shared-factor path, one line at a time.  The two orders of an unordered
// pair share their centre distance and so their pair factor; the term of the order (e2, e), e2 > e, is
// formed together with that of (e, e2) and kept in `pending` until row e2 adds it.  The
// pending terms form the strict lower triangle by rows: (e2, e) at e2·(e2 − 1)/2 + e.
struct LineWorker {
  std::vector<float> selfFactor, directivity, pending;

  explicit LineWorker(int n)
      : selfFactor(static_cast<std::size_t>(n)),
        directivity(static_cast<std::size_t>(n)),
        pending(static_cast<std::size_t>(n) * static_cast<std::size_t>(n > 0 ? n - 1 : 0) / 2) {}

  void line(const PistonArray& p, const ElementSpectra& spectra, const Air& a, float df, int j,
            LinePowers& out) {
    const int n = p.count;
    const float k = waveNumber(a, lineFrequency(j, df));
    const float k2 = k * k;
    const float rho = a.impedance;
    const float twoPi = 2.0f * a.pi;
    pistonFactors(p, k, selfFactor, directivity);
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
        const float term = pairTerm(g.sine, g.cosine, re, im, k2, rho, s, s2, twoPi, de, d2);
        pending[i2 * (i2 - 1) / 2 + ie] = pairTerm(g.sine, g.cosine, re, -im, k2, rho, s2, s, twoPi, d2, de);
        pm += term;
        pt += term;
      }
    }
    storeLine(out, j, pv, ps, pm, pt);
  }
};

// Distance classes: the distinct centre distances of the plate, and for every ordered pair
// (e, e2), from 0, the class of its distance at e·n + e2 (the diagonal holds class 0 and is
// never used).  Pairs of one class have bit for bit the same distance and so the same pair
// factor on every line, which is then formed once per class instead of once per pair.  A
// uniform grid of 49 by 49 elements has about 19,000 classes for 2.9 million pairs.
struct DistanceClasses {
  std::vector<float> distance;
  std::vector<std::uint32_t> classOf;
};

// Classes of the pairs of p; empty when there would be more than maxClasses of them.
DistanceClasses distanceClasses(const PistonArray& p, std::size_t maxClasses) {
  DistanceClasses c;
  const auto n = static_cast<std::size_t>(p.count);
  std::unordered_map<std::uint32_t, std::uint32_t> classOfBits;
  classOfBits.reserve(std::min<std::size_t>(maxClasses, 1u << 16));
  c.classOf.assign(n * n, 0u);
  // Upper triangle row by row, then the lower one as its transpose, block by block.
  for (std::size_t e = 0; e < n; ++e) {
    const float* row = p.distance.data() + p.upperRow(static_cast<int>(e));
    for (std::size_t e2 = e + 1; e2 < n; ++e2) {
      const float r = row[e2 - e - 1];
      std::uint32_t bits = 0;
      std::memcpy(&bits, &r, sizeof bits);
      const auto [it, added] = classOfBits.try_emplace(bits, static_cast<std::uint32_t>(c.distance.size()));
      if (added) {
        if (c.distance.size() == maxClasses) return DistanceClasses{};
        c.distance.push_back(r);
      }
      c.classOf[e * n + e2] = it->second;
    }
  }
  constexpr std::size_t kBlock = 64;
  for (std::size_t e0 = 0; e0 < n; e0 += kBlock) {
    for (std::size_t f0 = 0; f0 <= e0; f0 += kBlock) {
      for (std::size_t e = e0; e < std::min(n, e0 + kBlock); ++e) {
        for (std::size_t e2 = f0; e2 < std::min(e, f0 + kBlock); ++e2) c.classOf[e * n + e2] = c.classOf[e2 * n + e];
      }
    }
  }
  return c;
}

// One worker of the class path: kLanes lines at a time, side by side.  Every table holds the
// lanes of one element (or class) next to each other, (index, lane) at index·kLanes + lane, so
// that each step of a row forms the pair term of every lane at once and adds it to that lane's
// own sums: the lanes are independent lines, and each line's sums keep their order.
constexpr std::size_t kLanes = 16;

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define FLOOR_PAIR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define FLOOR_PAIR_CLONES
#endif

struct ClassWorker {
  std::vector<float> re, im, directivity, selfFactor;  // by element and lane
  std::vector<float> sine, cosine;                     // by class and lane

  ClassWorker(int n, std::size_t classes)
      : re(static_cast<std::size_t>(n) * kLanes), im(re.size()), directivity(re.size()), selfFactor(re.size()),
        sine(classes * kLanes), cosine(classes * kLanes) {}

  // Lines first .. first + count − 1 (count <= kLanes); a short group repeats its last line
  // in the unused lanes and keeps only the lines it was given.
  void lines(const PistonArray& p, const DistanceClasses& c, const ElementSpectra& spectra, const Air& a,
             float df, int first, int count, LinePowers& out) {
    const auto n = static_cast<std::size_t>(p.count);
    const float rho = a.impedance;
    const float twoPi = 2.0f * a.pi;
    float k2[kLanes];
    std::vector<float> laneSelf(n), laneDirectivity(n);
    for (std::size_t l = 0; l < kLanes; ++l) {
      const int j = first + std::min(static_cast<int>(l), count - 1);
      const float k = waveNumber(a, lineFrequency(j, df));
      k2[l] = k * k;
      const Complex* v = spectra.line(j).data();
      pistonFactors(p, k, laneSelf, laneDirectivity);
      for (std::size_t e = 0; e < n; ++e) {
        re[e * kLanes + l] = v[e].re;
        im[e * kLanes + l] = v[e].im;
        selfFactor[e * kLanes + l] = laneSelf[e];
        directivity[e * kLanes + l] = laneDirectivity[e];
      }
      for (std::size_t u = 0; u < c.distance.size(); ++u) {
        const PairFactor g = pairFactor(k * c.distance[u]);
        sine[u * kLanes + l] = g.sine;
        cosine[u * kLanes + l] = g.cosine;
      }
    }
    float pv[kLanes] = {}, ps[kLanes] = {}, pm[kLanes] = {}, pt[kLanes] = {};
    const float* area = p.area.data();
    for (std::size_t e = 0; e < n; ++e) {
      const float s = area[e];
      float vr[kLanes], vi[kLanes], de[kLanes];
      for (std::size_t l = 0; l < kLanes; ++l) {
        vr[l] = re[e * kLanes + l];
        vi[l] = im[e * kLanes + l];
        de[l] = directivity[e * kLanes + l];
        const float absV2 = vr[l] * vr[l] + vi[l] * vi[l];
        pv[l] += rho * s * absV2;
        const float self = rho * s * selfFactor[e * kLanes + l] * absV2;
        ps[l] += self;
        pt[l] += self;
      }
      const std::uint32_t* cls = c.classOf.data() + e * n;
      addPairs(0, e, cls, vr, vi, de, k2, rho, s, twoPi, area, pm, pt);
      addPairs(e + 1, n, cls, vr, vi, de, k2, rho, s, twoPi, area, pm, pt);
    }
    for (int l = 0; l < count; ++l) {
      const auto i = static_cast<std::size_t>(l);
      storeLine(out, first + l, pv[i], ps[i], pm[i], pt[i]);
    }
  }

  // The pairs (e, e2) of one row for e2 = from .. to − 1, added to PM and PT of each lane.
  void addPairs(std::size_t from, std::size_t to, const std::uint32_t* cls, const float* vr, const float* vi,
                const float* de, const float* k2, float rho, float s, float twoPi, const float* area, float* pm,
                float* pt) const {
    pairRow(from, to, cls, re.data(), im.data(), directivity.data(), sine.data(), cosine.data(), vr, vi, de, k2, rho,
            s, twoPi, area, pm, pt);
  }

  // The term m·k²·ρc0·S·S2/(2π)·D·D2, m = (sin(kr)/kr)·Re(V·conj W) − (cos(kr)/kr)·Im(V·conj W),
  // the factors applied one by one from the left, for the kLanes lines at once.  A second and
  // a third build for wider vector units are chosen when the program starts; every build does
  // the same operations in the same order, lane by lane.
  FLOOR_PAIR_CLONES
  static void pairRow(std::size_t from, std::size_t to, const std::uint32_t* cls, const float* re, const float* im,
                      const float* directivity, const float* sine, const float* cosine, const float* vr,
                      const float* vi, const float* de, const float* k2, float rho, float s, float twoPi,
                      const float* area, float* pm, float* pt) {
    float m0[kLanes], t0[kLanes], p0[kLanes];
    for (std::size_t l = 0; l < kLanes; ++l) {
      m0[l] = pm[l];
      t0[l] = pt[l];
    }
    for (std::size_t e2 = from; e2 < to; ++e2) {
      const float* wr = re + e2 * kLanes;
      const float* wi = im + e2 * kLanes;
      const float* d2 = directivity + e2 * kLanes;
      const float* sn = sine + cls[e2] * kLanes;
      const float* cs = cosine + cls[e2] * kLanes;
      const float s2 = area[e2];
      for (std::size_t l = 0; l < kLanes; ++l) {
        const float r = vr[l] * wr[l] + vi[l] * wi[l];
        const float i = vi[l] * wr[l] - vr[l] * wi[l];
        p0[l] = pairTerm(sn[l], cs[l], r, i, k2[l], rho, s, s2, twoPi, de[l], d2[l]);
      }
      for (std::size_t l = 0; l < kLanes; ++l) {
        m0[l] += p0[l];
        t0[l] += p0[l];
      }
    }
    for (std::size_t l = 0; l < kLanes; ++l) {
      pm[l] = m0[l];
      pt[l] = t0[l];
    }
  }
};

// Runs the line groups of `group` lines on up to `workers` threads of the suite's team, this
// one included: each of `workers` chunks takes the next group not yet taken until none is
// left, with a worker (work space) of its own.  The lines finished by all chunks are counted,
// and the chunk running on this thread passes the count to linesDone after each of its groups.
template <class Work>
void shareLines(int lines, int group, int workers, const Work& work, const records::ProgressHook& linesDone) {
  std::atomic<int> next{0};
  std::atomic<long> done{0};
  std::mutex faultLock;
  std::exception_ptr fault;  // the first fault of any chunk (out of memory), raised here
  const std::thread::id caller = std::this_thread::get_id();
  team::shareChunks(workers, workers, [&](int) {
    try {
      const bool coordinating = std::this_thread::get_id() == caller;
      int g = next++;
      if (g * group >= lines) return;  // the other chunks took every group
      auto worker = work.make();
      for (; g * group < lines; g = next++) {
        const int first = g * group + 1;
        const int count = std::min(group, lines - first + 1);
        work.run(worker, first, count);
        const long finished = done += count;
        if (coordinating && linesDone) linesDone(finished);
      }
    } catch (...) {
      const std::lock_guard<std::mutex> hold(faultLock);
      if (!fault) fault = std::current_exception();
      next = lines;  // the other chunks stop at their next group
    }
  });
  if (fault) std::rethrow_exception(fault);
}

}  // namespace

LinePowers radiatedPowers(const PlateGrid& grid, const ElementSpectra& spectra, float df, int workers,
                          PairMethod method, const records::ProgressHook& linesDone) {
  const Air a = air();
  PistonArray p = pistons(grid, a.pi, true);
  const int lines = spectra.lineCount;
  LinePowers out = sizedPowers(lines);
  if (workers <= 0) workers = team::processors();
  workers = std::clamp(workers, 1, std::max(1, std::min(lines, kMaxWorkers)));

  DistanceClasses classes;
  if (method != PairMethod::sharedFactors && p.count > 1) {
    const std::size_t pairs = p.distance.size();
    classes = distanceClasses(p, method == PairMethod::automatic ? pairs / 4 : pairs);
  }
  if (!classes.distance.empty()) {
    std::vector<float>().swap(p.distance);  // the classes stand for the distances now
    struct Work {
      const PistonArray& p;
      const DistanceClasses& c;
      const ElementSpectra& s;
      const Air& a;
      float df;
      LinePowers& out;
      ClassWorker make() const { return ClassWorker(p.count, c.distance.size()); }
      void run(ClassWorker& w, int first, int count) const { w.lines(p, c, s, a, df, first, count, out); }
    };
    const int group = static_cast<int>(kLanes);
    shareLines(lines, group, std::min(workers, (lines + group - 1) / group), Work{p, classes, spectra, a, df, out},
               linesDone);
  } else {
    struct Work {
      const PistonArray& p;
      const ElementSpectra& s;
      const Air& a;
      float df;
      LinePowers& out;
      LineWorker make() const { return LineWorker(p.count); }
      void run(LineWorker& w, int first, int) const { w.line(p, s, a, df, first, out); }
    };
    shareLines(lines, 1, workers, Work{p, spectra, a, df, out}, linesDone);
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
        const float term = pairTerm(g.sine, g.cosine, re, im, k * k, rho, s, s2, twoPi,
                                    2.0f * besselJ1(k * radius) / (k * radius),
                                    2.0f * besselJ1(k * radius2) / (k * radius2));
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
