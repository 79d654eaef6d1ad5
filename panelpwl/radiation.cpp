#include "radiation.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <mutex>
#include <thread>
#include <type_traits>

#include "bessel.hpp"
#include "constants.hpp"
#include "floatmath.hpp"
#include "team.hpp"
#include "vector_width.hpp"

namespace panelpwl::inline FLOOR_REAL_SPACE {

Air air() {
  const real pi = 4.0_r * floatmath::atan(1.0_r);
  return {pi, physics::kSoundSpeed<real>, physics::kAirDensity<real> * physics::kSoundSpeed<real>};
}

namespace {

constexpr int kMaxWorkers = 16;

std::size_t at(int number) { return static_cast<std::size_t>(number - 1); }

// Pistons of the plate that do not depend on the line: area S = DX·DY and equivalent radius
// a = √(S/π) of every element, and the centre distance of every unordered pair, stored by
// rows of the upper triangle: pair (e, e2), e < e2 (from 0), at upperRow(e) + e2 − e − 1.
struct PistonArray {
  int count = 0;
  std::vector<real> area, radius, distance;
  std::size_t upperRow(int e) const {
    const auto i = static_cast<std::size_t>(e);
    return i * static_cast<std::size_t>(count) - i * (i + 1) / 2;
  }
};

real centreDistance(const PlateGrid& grid, int e, int e2) {  // elements from 1
  const real dx = grid.xe[at(e)] - grid.xe[at(e2)];
  const real dy = grid.ye[at(e)] - grid.ye[at(e2)];
  return std::sqrt(dx * dx + dy * dy);
}

PistonArray pistons(const PlateGrid& grid, real pi, bool withDistances) {
  PistonArray p;
  p.count = grid.elements();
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
      real* row = p.distance.data() + p.upperRow(e);
      for (int e2 = e + 1; e2 < p.count; ++e2) row[e2 - e - 1] = centreDistance(grid, e + 1, e2 + 1);
    }
  }
  return p;
}

// The pair factor g = sin(kr)/kr + i·cos(kr)/kr.  Two elements with the same centre (kr = 0)
// take its limit as the distance vanishes for the real part, 1, and 0 for the imaginary
// part, whose contributions cancel between the two orders of a pair anyway.
struct PairFactor {
  real sine;    // sin(kr)/kr
  real cosine;  // cos(kr)/kr
};
inline PairFactor pairFactor(real kr) {
  if (kr == 0.0_r) return {1.0_r, 0.0_r};
  return {floatmath::sin(kr) / kr, floatmath::cos(kr) / kr};
}

// The mutual power term of the ordered pair (e, e2) on one line, the one formula every path of
// the pair sums calls (the direct sum, the shared pair factors and the lanes of the distance
// classes must agree to the bit):
//   term = (sine·Re(V·conj(W)) − cosine·Im(V·conj(W)))·k²·ρ·S(e)·S(e2)/(2π)·D(e)·D(e2)
// with g = sine + i·cosine the pair factor, V and W the velocities of e and e2 on the line, S
// the areas and D the in-plane directivities 2·J1(ka)/(ka), multiplied from the left in this
// order.  The order (e2, e) has the same real part and the opposite imaginary part of V·conj(W).
[[gnu::always_inline]] inline real pairTerm(real sine, real cosine, real re, real im, real k2, real rho,
                                             real s, real s2, real twoPi, real d, real d2) {
  const real m = sine * re - cosine * im;
  return m * k2 * rho * s * s2 / twoPi * d * d2;
}

LinePowers sizedPowers(int lines) {
  const auto n = static_cast<std::size_t>(lines);
  LinePowers p;
  for (auto* v : {&p.reference, &p.self, &p.mutual, &p.total, &p.sigmaTotal, &p.sigmaSelf, &p.sigmaMutual}) {
    v->assign(n, 0.0_r);
  }
  return p;
}

void storeLine(LinePowers& out, int j, real pv, real ps, real pm, real pt) {
  const std::size_t i = at(j);
  out.reference[i] = pv;
  out.self[i] = ps;
  out.mutual[i] = pm;
  out.total[i] = pt;
  if (pv > 0.0_r) {
    out.sigmaTotal[i] = pt / pv;
    out.sigmaSelf[i] = ps / pv;
    out.sigmaMutual[i] = pm / pv;
  }
}

// Wave number of line j: k = 2π·f/c0.
real waveNumber(const Air& a, real frequency) { return 2.0_r * a.pi * frequency / a.soundSpeed; }

// Self efficiency 1 − J1(2ka)/(ka) and in-plane directivity 2·J1(ka)/(ka) of every piston on
// the line of wave number k.
void pistonFactors(const PistonArray& p, real k, std::vector<real>& selfFactor, std::vector<real>& directivity) {
  for (std::size_t e = 0; e < p.radius.size(); ++e) {
    const real r = p.radius[e];
    const real ka = k * r;
    selfFactor[e] = 1.0_r - besselJ1(2.0_r * k * r) / ka;
    directivity[e] = 2.0_r * besselJ1(ka) / ka;
  }
}

// One worker of the shared-factor path, one line at a time.  The two orders of an unordered
// pair share their centre distance and so their pair factor; the term of the order (e2, e), e2 > e, is
// formed together with that of (e, e2) and kept in `pending` until row e2 adds it.  The
// pending terms form the strict lower triangle by rows: (e2, e) at e2·(e2 − 1)/2 + e.
struct LineWorker {
  std::vector<real> selfFactor, directivity, pending;

  explicit LineWorker(int n)
      : selfFactor(static_cast<std::size_t>(n)),
        directivity(static_cast<std::size_t>(n)),
        pending(static_cast<std::size_t>(n) * static_cast<std::size_t>(n > 0 ? n - 1 : 0) / 2) {}

  void line(const PistonArray& p, const ElementSpectra& spectra, const Air& a, real df, int j,
            LinePowers& out) {
    const int n = p.count;
    const real k = waveNumber(a, lineFrequency(j, df));
    const real k2 = k * k;
    const real rho = a.impedance;
    const real twoPi = 2.0_r * a.pi;
    pistonFactors(p, k, selfFactor, directivity);
    const Complex* v = spectra.line(j).data();
    real pv = 0.0_r;
    real ps = 0.0_r;
    real pm = 0.0_r;
    real pt = 0.0_r;
    for (int e = 0; e < n; ++e) {
      const auto ie = static_cast<std::size_t>(e);
      const Complex ve = v[ie];
      const real s = p.area[ie];
      const real de = directivity[ie];
      const real absV2 = ve.re * ve.re + ve.im * ve.im;
      pv += rho * s * absV2;
      const real self = rho * s * selfFactor[ie] * absV2;
      ps += self;
      pt += self;
      const real* stored = pending.data() + ie * (ie > 0 ? ie - 1 : 0) / 2;
      for (int e2 = 0; e2 < e; ++e2) {
        const real term = stored[e2];
        pm += term;
        pt += term;
      }
      const real* distance = p.distance.data() + p.upperRow(e);
      for (int e2 = e + 1; e2 < n; ++e2) {
        const auto i2 = static_cast<std::size_t>(e2);
        const Complex w = v[i2];
        const real s2 = p.area[i2];
        const real d2 = directivity[i2];
        const PairFactor g = pairFactor(k * distance[e2 - e - 1]);
        // V·conj(W); the order (e2, e) has the same real part and the opposite imaginary part.
        const real re = ve.re * w.re + ve.im * w.im;
        const real im = ve.im * w.re - ve.re * w.im;
        const real term = pairTerm(g.sine, g.cosine, re, im, k2, rho, s, s2, twoPi, de, d2);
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
// The classes are numbered in 16 bits while there are at most 65,536 of them (a row of the
// table then takes half the room), else in 32.
struct DistanceClasses {
  std::vector<real> distance;
  std::unique_ptr<std::uint16_t[]> narrow;
  std::unique_ptr<std::uint32_t[]> wide;
};

// The bits of a real, the key by which its distinct values are found.
using RealBits = std::conditional_t<sizeof(real) == sizeof(std::uint32_t), std::uint32_t, std::uint64_t>;
static_assert(sizeof(RealBits) == sizeof(real));
RealBits bitsOf(real x) {
  RealBits bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

// The distinct distances met so far, found by their bits: open addressing with linear probing
// in a table of a power of two slots, doubled whenever it would be more than half full.  A
// slot holds the bits and the class + 1 (0: empty).
class DistanceTable {
 public:
  explicit DistanceTable(std::size_t expected) {
    std::size_t size = 1024;
    while (size < 2 * expected && size < (std::size_t{1} << 30)) size *= 2;
    resize(size);
  }

  // The class of the distance of these bits, a new one (`next`) when it was not met before.
  std::uint32_t classOf(RealBits bits, std::uint32_t next, bool& added) {
    for (std::size_t i = slotOf(bits);; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.number == 0) {
        slot = Slot{bits, next + 1};
        added = true;
        if (++used_ * 2 > slots_.size()) grow();
        return next;
      }
      if (slot.bits == bits) {
        added = false;
        return slot.number - 1;
      }
    }
  }

 private:
  struct Slot {
    RealBits bits = 0;
    std::uint32_t number = 0;  // the class + 1; 0 for an empty slot
  };
  std::size_t slotOf(RealBits bits) const {
    return static_cast<std::size_t>((std::uint64_t{bits} * 0x9E3779B97F4A7C15ull) >> shift_) & mask_;
  }
  void resize(std::size_t size) {
    slots_.assign(size, Slot{});
    mask_ = size - 1;
    shift_ = 64;
    for (std::size_t s = size; s > 1; s /= 2) --shift_;
  }
  void grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    resize(old.size() * 2);
    for (const Slot& slot : old) {
      if (slot.number == 0) continue;
      std::size_t i = slotOf(slot.bits);
      while (slots_[i].number != 0) i = (i + 1) & mask_;
      slots_[i] = slot;
    }
  }
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  int shift_ = 64;
  std::size_t used_ = 0;
};

// On a grid whose centres lie on lines (every element of a column has bit for bit the x of the
// column's first element, every element of a row the y of the first column's element in that
// row), the distance of a pair depends only on the square of its x offset and the square of its
// y offset.  The distinct squares of the offsets between columns and between rows get numbers
// here; a pair of numbers then finds the class of its distance once, and every pair of elements
// after that by two small lookups.  Elements are numbered along y first: e = ix·ny + iy.
struct GridLines {
  std::vector<std::uint32_t> columnSquare;  // number of dx² of columns (ix, ix2) at ix·nx + ix2
  std::vector<std::uint32_t> rowSquare;     // number of dy² of rows (iy, iy2) at iy·ny + iy2
  std::size_t columnSquares = 0, rowSquares = 0;
};

bool sameBits(real a, real b) { return bitsOf(a) == bitsOf(b); }

// The numbered squares of a grid on lines, or false for any other grid.
bool gridLines(const PlateGrid& grid, GridLines& lines) {
  const auto nx = static_cast<std::size_t>(grid.nx);
  const auto ny = static_cast<std::size_t>(grid.ny);
  if (nx * ny != grid.xe.size() || nx * ny != grid.ye.size()) return false;
  for (std::size_t e = 0; e < nx * ny; ++e) {
    if (!sameBits(grid.xe[e], grid.xe[e / ny * ny]) || !sameBits(grid.ye[e], grid.ye[e % ny])) return false;
  }
  const auto number = [](std::size_t count, const auto& offset, std::vector<std::uint32_t>& numbers) {
    DistanceTable table(count);
    numbers.resize(count * count);
    std::uint32_t next = 0;
    for (std::size_t i = 0; i < count; ++i) {
      for (std::size_t i2 = 0; i2 < count; ++i2) {
        const real d = offset(i, i2);
        const real square = d * d;
        bool added = false;
        numbers[i * count + i2] = table.classOf(bitsOf(square), next, added);
        if (added) ++next;
      }
    }
    return static_cast<std::size_t>(next);
  };
  lines.columnSquares = number(nx, [&](std::size_t i, std::size_t i2) { return grid.xe[i * ny] - grid.xe[i2 * ny]; },
                               lines.columnSquare);
  lines.rowSquares = number(ny, [&](std::size_t i, std::size_t i2) { return grid.ye[i] - grid.ye[i2]; }, lines.rowSquare);
  return true;
}

// The class of every ordered pair in `classOf`, numbered in Index; false when there would be
// more than maxClasses of them.  The distance of each pair is formed as centreDistance forms
// it, a row of the upper triangle at a time (on a grid on lines only for the first pair of
// each pair of squares); the lower triangle is the transpose of the upper one, copied block by
// block; the diagonal holds class 0.
template <class Index>
bool classTable(const PlateGrid& grid, std::size_t maxClasses, DistanceClasses& c, std::unique_ptr<Index[]>& classOf) {
  const auto n = static_cast<std::size_t>(grid.elements());
  DistanceTable table(std::min<std::size_t>(maxClasses, 1u << 14));
  classOf = std::make_unique_for_overwrite<Index[]>(n * n);
  const real* xe = grid.xe.data();
  const real* ye = grid.ye.data();
  // The class of the distance of (e, e2), a new one if it was not met before.
  const auto classOfPair = [&](std::size_t e, std::size_t e2, std::uint32_t& u) {
    const real dx = xe[e] - xe[e2];
    const real dy = ye[e] - ye[e2];
    const real r = std::sqrt(dx * dx + dy * dy);
    bool added = false;
    u = table.classOf(bitsOf(r), static_cast<std::uint32_t>(c.distance.size()), added);
    if (!added) return true;
    if (c.distance.size() == maxClasses) return false;
    c.distance.push_back(r);
    return true;
  };
  GridLines lines;
  const bool onLines = gridLines(grid, lines) && lines.columnSquares * lines.rowSquares <= n * n;
  constexpr std::uint32_t kNone = ~std::uint32_t{0};
  std::vector<std::uint32_t> squaresClass(onLines ? lines.columnSquares * lines.rowSquares : 0, kNone);
  const auto nx = static_cast<std::size_t>(grid.nx);
  const auto ny = static_cast<std::size_t>(grid.ny);
  for (std::size_t e = 0; e < n; ++e) {
    classOf[e * n + e] = 0;
    Index* classes = classOf.get() + e * n;
    if (onLines) {
      const std::size_t ix = e / ny, iy = e % ny;
      const std::uint32_t* columns = lines.columnSquare.data() + ix * nx;
      const std::uint32_t* rows = lines.rowSquare.data() + iy * ny;
      std::size_t ix2 = ix, iy2 = iy;
      for (std::size_t e2 = e + 1; e2 < n; ++e2) {
        if (++iy2 == ny) {
          iy2 = 0;
          ++ix2;
        }
        std::uint32_t& u = squaresClass[columns[ix2] * lines.rowSquares + rows[iy2]];
        if (u == kNone && !classOfPair(e, e2, u)) return false;
        classes[e2] = static_cast<Index>(u);
      }
    } else {
      for (std::size_t e2 = e + 1; e2 < n; ++e2) {
        std::uint32_t u = 0;
        if (!classOfPair(e, e2, u)) return false;
        classes[e2] = static_cast<Index>(u);
      }
    }
  }
  constexpr std::size_t kBlock = 64;
  for (std::size_t e0 = 0; e0 < n; e0 += kBlock) {
    for (std::size_t f0 = 0; f0 <= e0; f0 += kBlock) {
      for (std::size_t e = e0; e < std::min(n, e0 + kBlock); ++e) {
        for (std::size_t e2 = f0; e2 < std::min(e, f0 + kBlock); ++e2) classOf[e * n + e2] = classOf[e2 * n + e];
      }
    }
  }
  return true;
}

// Classes of the pairs of the grid; no classes (an empty list) when there would be more than
// maxClasses of them.
DistanceClasses distanceClasses(const PlateGrid& grid, std::size_t maxClasses) {
  constexpr std::size_t kNarrow = std::size_t{1} << 16;
  DistanceClasses c;
  if (classTable(grid, std::min(maxClasses, kNarrow), c, c.narrow)) return c;
  c = DistanceClasses{};
  if (maxClasses > kNarrow && classTable(grid, maxClasses, c, c.wide)) return c;
  return DistanceClasses{};
}

// One worker of the class path: kLanes lines at a time, side by side.  Every table holds the
// lanes of one element (or class) next to each other, so that each step of a row forms the
// pair term of every lane at once and adds it to that lane's own sums: the lanes are
// independent lines, and each line's sums keep their order.  The tables a pair reads lie
// together: by element the real and imaginary velocities and the directivity, (e, lane) at
// e·3·kLanes + part·kLanes + lane; by class the sine and cosine factors, (u, lane) at
// u·2·kLanes + part·kLanes + lane.
// kLanes is the count of reals in 64 bytes, one 512-bit register: 16 lines of floats, 8 of
// doubles.
constexpr std::size_t kLanes = 64 / sizeof(real);

// The kLanes lines of one element or class as one value of the vector unit.  Arithmetic on it
// is lane by lane: every lane gets the very operation a single real would.
typedef real Lanes __attribute__((vector_size(sizeof(real) * kLanes)));

[[gnu::always_inline]] inline void loadLanes(Lanes& v, const real* from) { std::memcpy(&v, from, sizeof v); }
[[gnu::always_inline]] inline void storeLanes(real* to, const Lanes& v) { std::memcpy(to, &v, sizeof v); }

// The pairs (e, e2) of one row for e2 = from .. to − 1, added to PM and PT of each lane: the
// term m·k²·ρc0·S·S2/(2π)·D·D2, m = (sin(kr)/kr)·Re(V·conj W) − (cos(kr)/kr)·Im(V·conj W),
// the factors applied one by one from the left as pairTerm has them.  kStep consecutive
// pairs are formed together, operation by operation across the step, so that the processor
// always has independent work while a product or the quotient of one pair is still in
// flight; their terms then join the sums one after another in the order of e2.
constexpr std::size_t kStep = 4;
constexpr std::size_t kAhead = 24;

struct RowLanes {
  Lanes vr, vi, de, k2;  // the velocity and directivity of e, and k², by lane
  real rho, s, twoPi;   // ρc0, the area of e, 2π
};

template <class Index>
[[gnu::always_inline]] inline void pairRowLanes(std::size_t from, std::size_t to, const Index* cls,
                                                const real* element, const real* factor, const real* area,
                                                const RowLanes& row, real* pm, real* pt) {
  const Lanes vr = row.vr, vi = row.vi, de = row.de, k2 = row.k2;
  const real rho = row.rho, s = row.s, twoPi = row.twoPi;
  Lanes m0, t0;
  loadLanes(m0, pm);
  loadLanes(t0, pt);
  std::size_t e2 = from;
  for (; e2 + kStep <= to; e2 += kStep) {
    Lanes wr[kStep], wi[kStep], a[kStep], b[kStep];
    // The pair factors kAhead pairs on are asked for now: the class table of a large plate does
    // not stay in the core's own cache, and its classes follow no stride a prefetcher would see.
    if (e2 + kAhead + kStep <= to) {
#pragma GCC unroll 4
      for (std::size_t u = 0; u < kStep; ++u) {
        const real* g = factor + static_cast<std::size_t>(cls[e2 + kAhead + u]) * 2 * kLanes;
        __builtin_prefetch(g);
        __builtin_prefetch(g + kLanes);
      }
    }
#pragma GCC unroll 4
    for (std::size_t u = 0; u < kStep; ++u) {
      loadLanes(wr[u], element + (e2 + u) * 3 * kLanes);
      loadLanes(wi[u], element + (e2 + u) * 3 * kLanes + kLanes);
    }
    // Re(V·conj W) = vr·wr + vi·wi into a, Im(V·conj W) = vi·wr − vr·wi into b.
#pragma GCC unroll 4
    for (std::size_t u = 0; u < kStep; ++u) a[u] = vr * wr[u];
#pragma GCC unroll 4
    for (std::size_t u = 0; u < kStep; ++u) b[u] = vi * wi[u];
#pragma GCC unroll 4
    for (std::size_t u = 0; u < kStep; ++u) a[u] = a[u] + b[u];
#pragma GCC unroll 4
    for (std::size_t u = 0; u < kStep; ++u) b[u] = vi * wr[u];
#pragma GCC unroll 4
    for (std::size_t u = 0; u < kStep; ++u) wr[u] = vr * wi[u];
#pragma GCC unroll 4
    for (std::size_t u = 0; u < kStep; ++u) b[u] = b[u] - wr[u];
    // m = sine·Re − cosine·Im.
#pragma GCC unroll 4
    for (std::size_t u = 0; u < kStep; ++u) {
      const real* g = factor + static_cast<std::size_t>(cls[e2 + u]) * 2 * kLanes;
      Lanes sine, cosine;
      loadLanes(sine, g);
      loadLanes(cosine, g + kLanes);
      a[u] = sine * a[u];
      b[u] = cosine * b[u];
    }
#pragma GCC unroll 4
    for (std::size_t u = 0; u < kStep; ++u) a[u] = a[u] - b[u];
    // ·k²·ρc0·S·S2/(2π)·D·D2, one factor at a time.
#pragma GCC unroll 4
    for (std::size_t u = 0; u < kStep; ++u) a[u] = a[u] * k2;
#pragma GCC unroll 4
    for (std::size_t u = 0; u < kStep; ++u) a[u] = a[u] * rho;
#pragma GCC unroll 4
    for (std::size_t u = 0; u < kStep; ++u) a[u] = a[u] * s;
#pragma GCC unroll 4
    for (std::size_t u = 0; u < kStep; ++u) a[u] = a[u] * area[e2 + u];
#pragma GCC unroll 4
    for (std::size_t u = 0; u < kStep; ++u) a[u] = a[u] / twoPi;
#pragma GCC unroll 4
    for (std::size_t u = 0; u < kStep; ++u) a[u] = a[u] * de;
#pragma GCC unroll 4
    for (std::size_t u = 0; u < kStep; ++u) {
      Lanes d2;
      loadLanes(d2, element + (e2 + u) * 3 * kLanes + 2 * kLanes);
      a[u] = a[u] * d2;
    }
#pragma GCC unroll 4
    for (std::size_t u = 0; u < kStep; ++u) {
      m0 = m0 + a[u];
      t0 = t0 + a[u];
    }
  }
  for (; e2 < to; ++e2) {  // the last pairs of the row, one at a time, the same operations
    const real* w = element + e2 * 3 * kLanes;
    const real* g = factor + static_cast<std::size_t>(cls[e2]) * 2 * kLanes;
    Lanes wr, wi, d2, sine, cosine;
    loadLanes(wr, w);
    loadLanes(wi, w + kLanes);
    loadLanes(d2, w + 2 * kLanes);
    loadLanes(sine, g);
    loadLanes(cosine, g + kLanes);
    const Lanes re = vr * wr + vi * wi;
    const Lanes im = vi * wr - vr * wi;
    const Lanes m = sine * re - cosine * im;
    const Lanes term = m * k2 * rho * s * area[e2] / twoPi * de * d2;
    m0 = m0 + term;
    t0 = t0 + term;
  }
  storeLanes(pm, m0);
  storeLanes(pt, t0);
}

// The same row built for each width of vector unit: 512-bit registers hold the kLanes lanes in
// one, 256-bit in two, the plain build in four of 128 bits.  Every build does the same operations
// in the same order, lane by lane, so the width changes no digit.
#if defined(__GNUC__) && defined(__x86_64__)
#define FLOOR_PAIR_WIDTHS 1
template <class Index>
[[gnu::target("avx512f")]] void pairRow512(std::size_t from, std::size_t to, const Index* cls, const real* element,
                                           const real* factor, const real* area, const RowLanes& row, real* pm,
                                           real* pt) {
  pairRowLanes(from, to, cls, element, factor, area, row, pm, pt);
}
template <class Index>
[[gnu::target("avx2")]] void pairRow256(std::size_t from, std::size_t to, const Index* cls, const real* element,
                                        const real* factor, const real* area, const RowLanes& row, real* pm,
                                        real* pt) {
  pairRowLanes(from, to, cls, element, factor, area, row, pm, pt);
}
#endif
template <class Index>
void pairRowPlain(std::size_t from, std::size_t to, const Index* cls, const real* element, const real* factor,
                  const real* area, const RowLanes& row, real* pm, real* pt) {
  pairRowLanes(from, to, cls, element, factor, area, row, pm, pt);
}

template <class Index>
using PairRow = void (*)(std::size_t, std::size_t, const Index*, const real*, const real*, const real*,
                         const RowLanes&, real*, real*);

bool canRun(PairWidth width) {
#ifdef FLOOR_PAIR_WIDTHS
  if (width == PairWidth::bits512) return __builtin_cpu_supports("avx512f");
  if (width == PairWidth::bits256) return __builtin_cpu_supports("avx2");
  return true;
#else
  return width == PairWidth::automatic || width == PairWidth::plain;
#endif
}

// The width `width` stands for on this processor: automatic is the width in force (the
// processor's widest, or narrower as FLOOR_VECTOR_BITS or a test's forced width says).
PairWidth widthToRun(PairWidth width) {
  if (width != PairWidth::automatic) return width;
  const int bits = floatmath::vectorBits();
  if (bits >= 512 && canRun(PairWidth::bits512)) return PairWidth::bits512;
  if (bits >= 256 && canRun(PairWidth::bits256)) return PairWidth::bits256;
  return PairWidth::plain;
}

// The build of the pair row for `width`.
template <class Index>
PairRow<Index> pairRowFor(PairWidth width) {
#ifdef FLOOR_PAIR_WIDTHS
  width = widthToRun(width);
  if (width == PairWidth::bits512) return pairRow512<Index>;
  if (width == PairWidth::bits256) return pairRow256<Index>;
#else
  (void)width;
#endif
  return pairRowPlain<Index>;
}

// A table of lanes that starts on a cache line, so that no load of kLanes lanes straddles two.
class LaneTable {
 public:
  explicit LaneTable(std::size_t count)
      : values_(static_cast<real*>(::operator new(std::max<std::size_t>(count, 1) * sizeof(real), kLine))) {}
  real* data() { return values_.get(); }
  const real* data() const { return values_.get(); }

 private:
  static constexpr std::align_val_t kLine{64};
  struct Free {
    void operator()(real* p) const { ::operator delete(p, kLine); }
  };
  std::unique_ptr<real, Free> values_;
};

struct ClassWorker {
  LaneTable element;               // by element: re, im, directivity
  std::vector<real> selfFactor;   // by element
  LaneTable factor;                // by class: sine, cosine
  PairRow<std::uint16_t> narrowRow;
  PairRow<std::uint32_t> wideRow;

  ClassWorker(int n, std::size_t classes, PairWidth width)
      : element(static_cast<std::size_t>(n) * 3 * kLanes), selfFactor(static_cast<std::size_t>(n) * kLanes),
        factor(classes * 2 * kLanes), narrowRow(pairRowFor<std::uint16_t>(width)),
        wideRow(pairRowFor<std::uint32_t>(width)) {}

  // Lines first .. first + count − 1 (count <= kLanes); a short group repeats its last line
  // in the unused lanes and keeps only the lines it was given.
  void lines(const PistonArray& p, const DistanceClasses& c, const ElementSpectra& spectra, const Air& a,
             real df, int first, int count, LinePowers& out) {
    const auto n = static_cast<std::size_t>(p.count);
    const real rho = a.impedance;
    RowLanes row{};
    row.rho = rho;
    row.twoPi = 2.0_r * a.pi;
    real k[kLanes], k2[kLanes];
    std::vector<real> laneSelf(n), laneDirectivity(n);
    for (std::size_t l = 0; l < kLanes; ++l) {
      const int j = first + std::min(static_cast<int>(l), count - 1);
      k[l] = waveNumber(a, lineFrequency(j, df));
      k2[l] = k[l] * k[l];
      const Complex* v = spectra.line(j).data();
      pistonFactors(p, k[l], laneSelf, laneDirectivity);
      for (std::size_t e = 0; e < n; ++e) {
        real* w = element.data() + e * 3 * kLanes;
        w[l] = v[e].re;
        w[kLanes + l] = v[e].im;
        w[2 * kLanes + l] = laneDirectivity[e];
        selfFactor[e * kLanes + l] = laneSelf[e];
      }
    }
    // The pair factors class by class, in the order of the table: pairFactor's products,
    // functions and quotients, the products and quotients of all lanes at once.
    Lanes kLane;
    loadLanes(kLane, k);
    for (std::size_t u = 0; u < c.distance.size(); ++u) {
      real* g = factor.data() + u * 2 * kLanes;
      const Lanes kr = kLane * c.distance[u];
      Lanes sine, cosine;
      for (std::size_t l = 0; l < kLanes; ++l) {
        sine[l] = floatmath::sin(kr[l]);
        cosine[l] = floatmath::cos(kr[l]);
      }
      storeLanes(g, sine / kr);
      storeLanes(g + kLanes, cosine / kr);
      for (std::size_t l = 0; l < kLanes; ++l) {
        if (kr[l] == 0.0_r) {  // the limit pairFactor takes at kr = 0
          const PairFactor f = pairFactor(0.0_r);
          g[l] = f.sine;
          g[kLanes + l] = f.cosine;
        }
      }
    }
    loadLanes(row.k2, k2);
    real pv[kLanes] = {}, ps[kLanes] = {}, pm[kLanes] = {}, pt[kLanes] = {};
    const real* area = p.area.data();
    for (std::size_t e = 0; e < n; ++e) {
      const real s = area[e];
      const real* w = element.data() + e * 3 * kLanes;
      for (std::size_t l = 0; l < kLanes; ++l) {
        const real vr = w[l];
        const real vi = w[kLanes + l];
        const real absV2 = vr * vr + vi * vi;
        pv[l] += rho * s * absV2;
        const real self = rho * s * selfFactor[e * kLanes + l] * absV2;
        ps[l] += self;
        pt[l] += self;
      }
      loadLanes(row.vr, w);
      loadLanes(row.vi, w + kLanes);
      loadLanes(row.de, w + 2 * kLanes);
      row.s = s;
      if (c.narrow) {
        const std::uint16_t* cls = c.narrow.get() + e * n;
        narrowRow(0, e, cls, element.data(), factor.data(), area, row, pm, pt);
        narrowRow(e + 1, n, cls, element.data(), factor.data(), area, row, pm, pt);
      } else {
        const std::uint32_t* cls = c.wide.get() + e * n;
        wideRow(0, e, cls, element.data(), factor.data(), area, row, pm, pt);
        wideRow(e + 1, n, cls, element.data(), factor.data(), area, row, pm, pt);
      }
    }
    for (int l = 0; l < count; ++l) {
      const auto i = static_cast<std::size_t>(l);
      storeLine(out, first + l, pv[i], ps[i], pm[i], pt[i]);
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

LinePowers radiatedPowers(const PlateGrid& grid, const ElementSpectra& spectra, real df, int workers,
                          PairMethod method, const records::ProgressHook& linesDone, PairWidth width) {
  const Air a = air();
  PistonArray p = pistons(grid, a.pi, false);
  const int lines = spectra.lineCount;
  LinePowers out = sizedPowers(lines);
  if (workers <= 0) workers = team::processors();
  workers = std::clamp(workers, 1, std::max(1, std::min(lines, kMaxWorkers)));

  DistanceClasses classes;
  if (method != PairMethod::sharedFactors && p.count > 1) {
    const auto n = static_cast<std::size_t>(p.count);
    const std::size_t pairs = n * (n - 1) / 2;
    classes = distanceClasses(grid, method == PairMethod::automatic ? pairs / 4 : pairs);
  }
  if (!classes.distance.empty()) {
    struct Work {
      const PistonArray& p;
      const DistanceClasses& c;
      const ElementSpectra& s;
      const Air& a;
      real df;
      LinePowers& out;
      PairWidth width;
      ClassWorker make() const { return ClassWorker(p.count, c.distance.size(), width); }
      void run(ClassWorker& w, int first, int count) const { w.lines(p, c, s, a, df, first, count, out); }
    };
    const int group = static_cast<int>(kLanes);
    shareLines(lines, group, std::min(workers, (lines + group - 1) / group), Work{p, classes, spectra, a, df, out, width},
               linesDone);
  } else {
    p = pistons(grid, a.pi, true);
    struct Work {
      const PistonArray& p;
      const ElementSpectra& s;
      const Air& a;
      real df;
      LinePowers& out;
      LineWorker make() const { return LineWorker(p.count); }
      void run(LineWorker& w, int first, int) const { w.line(p, s, a, df, first, out); }
    };
    shareLines(lines, 1, workers, Work{p, spectra, a, df, out}, linesDone);
  }
  return out;
}

bool pairWidthAvailable(PairWidth width) { return canRun(width); }

LinePowers radiatedPowersPlain(const PlateGrid& grid, const ElementSpectra& spectra, real df) {
  const Air a = air();
  const PistonArray p = pistons(grid, a.pi, false);
  const int n = p.count;
  const int lines = spectra.lineCount;
  LinePowers out = sizedPowers(lines);
  const real rho = a.impedance;
  const real twoPi = 2.0_r * a.pi;
  for (int j = 1; j <= lines; ++j) {
    const real k = waveNumber(a, lineFrequency(j, df));
    const Complex* v = spectra.line(j).data();
    real pv = 0.0_r;
    real ps = 0.0_r;
    real pm = 0.0_r;
    real pt = 0.0_r;
    for (int e = 1; e <= n; ++e) {
      const Complex ve = v[at(e)];
      const real absV2 = ve.re * ve.re + ve.im * ve.im;
      const real s = p.area[at(e)];
      const real radius = p.radius[at(e)];
      pv += rho * s * absV2;
      const real resistance = rho * s * (1.0_r - besselJ1(2.0_r * k * radius) / (k * radius));
      const real self = resistance * absV2;
      ps += self;
      pt += self;
      for (int e2 = 1; e2 <= n; ++e2) {
        if (e2 == e) continue;
        const Complex w = v[at(e2)];
        const real s2 = p.area[at(e2)];
        const real radius2 = p.radius[at(e2)];
        const PairFactor g = pairFactor(k * centreDistance(grid, e, e2));
        const real re = ve.re * w.re + ve.im * w.im;  // Re(V·conj(W))
        const real im = ve.im * w.re - ve.re * w.im;  // Im(V·conj(W))
        const real term = pairTerm(g.sine, g.cosine, re, im, k * k, rho, s, s2, twoPi,
                                    2.0_r * besselJ1(k * radius) / (k * radius),
                                    2.0_r * besselJ1(k * radius2) / (k * radius2));
        pm += term;
        pt += term;
      }
    }
    storeLine(out, j, pv, ps, pm, pt);
  }
  return out;
}

real plateEfficiency(real frequency, real plateX, real plateY) {
  const Air a = air();
  const real k = 2.0_r * a.pi * frequency / a.soundSpeed;
  const real plateRadius = std::sqrt(plateX * plateY / a.pi);
  const real x = 2.0_r * k * plateRadius;
  return 1.0_r - besselJ1(x) / (k * plateRadius);
}

real efficiencyDeviation(real sigmaTotal, real sigmaPlate) {
  if (sigmaPlate == 0.0_r) return 0.0_r;
  return (sigmaTotal - sigmaPlate) / sigmaPlate * 100.0_r;
}

}  // namespace panelpwl::inline FLOOR_REAL_SPACE
