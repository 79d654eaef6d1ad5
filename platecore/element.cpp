// Element matrices of layered plates and beams.
//
// Every entry is an exact integral of polynomial shape functions over the rectangle.  The
// integrals are organised so that rounding enters only at the very end:
//
// 1. On the reference square -1 <= ξ, η <= 1 the shape functions have rational coefficients.
//    The integral of a product of two shape-function rows (or their derivatives) is a rational
//    number, found once in exact integer arithmetic.
// 2. On an element of half sides a = dx/2, b = dy/2 (x = a·ξ, y = b·η) the same integral is
//    that rational times a power product a^α·b^β: each derivative along x divides by a, along
//    y by b, a rotation θ1 = -∂w/∂y multiplies its shape function by b and θ2 = ∂w/∂x by a,
//    and the area element is a·b.
// 3. The material rigidities of the layers multiply these integrals.  All this runs in
//    pairs of reals (an unevaluated sum hi + lo: about 48 bits together for floats, 106 for
//    doubles), so that every entry is rounded to a single real once, after the last
//    addition.  The stiffness of a plate about its outer face is a small difference of large
//    numbers at the level of the whole plate; element matrices exact to their last bit keep
//    that difference as accurate as the real's storage allows.
//
// Matrices are made exactly symmetric: the lower triangle is rounded and mirrored.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "platecore.hpp"

namespace platecore::inline FLOOR_REAL_SPACE {

namespace {

// ---------------------------------------------------------------------------------------------
// Exact rationals for the reference integrals

struct Rational {
  std::int64_t p = 0;
  std::int64_t q = 1;
};

std::int64_t checkedMul(std::int64_t x, std::int64_t y) {
  std::int64_t r;
  if (__builtin_mul_overflow(x, y, &r)) throw std::logic_error("element integral table overflows");
  return r;
}

std::int64_t checkedAdd(std::int64_t x, std::int64_t y) {
  std::int64_t r;
  if (__builtin_add_overflow(x, y, &r)) throw std::logic_error("element integral table overflows");
  return r;
}

Rational rational(std::int64_t p, std::int64_t q) {
  if (q < 0) { p = -p; q = -q; }
  const std::int64_t g = std::gcd(p, q);
  return g > 1 ? Rational{p / g, q / g} : Rational{p, q};
}

Rational operator+(Rational x, Rational y) {
  const std::int64_t g = std::gcd(x.q, y.q);
  return rational(checkedAdd(checkedMul(x.p, y.q / g), checkedMul(y.p, x.q / g)), checkedMul(x.q / g, y.q));
}
Rational operator-(Rational x) { return {-x.p, x.q}; }
Rational operator-(Rational x, Rational y) { return x + (-y); }
Rational operator*(Rational x, Rational y) {
  const std::int64_t g1 = std::gcd(x.p, y.q), g2 = std::gcd(y.p, x.q);
  const std::int64_t a = g1 ? g1 : 1, b = g2 ? g2 : 1;
  return rational(checkedMul(x.p / a, y.p / b), checkedMul(x.q / b, y.q / a));
}
Rational operator/(Rational x, Rational y) { return x * rational(y.q, y.p); }
bool isZero(Rational x) { return x.p == 0; }

// ---------------------------------------------------------------------------------------------
// Pairs of reals: value hi + lo with |lo| at most half an ulp of hi.

struct Pair {
  real hi = 0.0_r;
  real lo = 0.0_r;
};

Pair quickTwoSum(real a, real b) {
  const real s = a + b;
  return {s, b - (s - a)};
}

Pair twoSum(real a, real b) {
  const real s = a + b;
  const real bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// 2^⌈p/2⌉ + 1 splits a significand of p bits in halves: 2^12 + 1 for the 24 bits of a float,
// 2^27 + 1 for the 53 of a double.
constexpr real kSplitter =
    static_cast<real>((1LL << ((std::numeric_limits<real>::digits + 1) / 2)) + 1);

Pair split(real a) {
  const real c = kSplitter * a;
  const real hi = c - (c - a);
  return {hi, a - hi};
}

Pair twoProduct(real a, real b) {
  const real p = a * b;
  const Pair x = split(a), y = split(b);
  return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

Pair operator+(Pair x, Pair y) {
  Pair s = twoSum(x.hi, y.hi);
  Pair t = twoSum(x.lo, y.lo);
  s.lo += t.hi;
  s = quickTwoSum(s.hi, s.lo);
  s.lo += t.lo;
  return quickTwoSum(s.hi, s.lo);
}
Pair operator-(Pair x) { return {-x.hi, -x.lo}; }
Pair operator-(Pair x, Pair y) { return x + (-y); }

Pair operator*(Pair x, Pair y) {
  Pair p = twoProduct(x.hi, y.hi);
  p.lo += x.hi * y.lo + x.lo * y.hi;
  return quickTwoSum(p.hi, p.lo);
}

Pair operator/(Pair x, Pair y) {
  const real q1 = x.hi / y.hi;
  Pair r = x - y * Pair{q1, 0.0_r};
  const real q2 = r.hi / y.hi;
  r = r - y * Pair{q2, 0.0_r};
  const real q3 = r.hi / y.hi;
  return quickTwoSum(q1, q2) + Pair{q3, 0.0_r};
}

Pair exact(real v) { return {v, 0.0_r}; }

Pair fromInteger(std::int64_t v) {
  const real hi = static_cast<real>(v);
  return {hi, static_cast<real>(v - static_cast<std::int64_t>(hi))};
}

Pair fromRational(Rational r) { return fromInteger(r.p) / fromInteger(r.q); }

// Polynomials in ξ and η: c[i][j] multiplies ξ^i·η^j.
constexpr int kPower = 8;
struct Poly {
  std::array<std::array<Rational, kPower>, kPower> c{};
};

Poly operator*(const Poly& f, const Poly& g) {
  Poly h;
  for (int i = 0; i < kPower; ++i)
    for (int j = 0; j < kPower; ++j) {
      if (isZero(f.c[i][j])) continue;
      for (int k = 0; k < kPower; ++k)
        for (int l = 0; l < kPower; ++l) {
          if (isZero(g.c[k][l])) continue;
          if (i + k >= kPower || j + l >= kPower) throw std::logic_error("element polynomial degree");
          h.c[i + k][j + l] = h.c[i + k][j + l] + f.c[i][j] * g.c[k][l];
        }
    }
  return h;
}

Poly derivative(const Poly& f, int alongXi, int alongEta) {
  Poly g = f;
  for (int n = 0; n < alongXi; ++n) {
    Poly d;
    for (int i = 1; i < kPower; ++i)
      for (int j = 0; j < kPower; ++j) d.c[i - 1][j] = g.c[i][j] * Rational{i, 1};
    g = d;
  }
  for (int n = 0; n < alongEta; ++n) {
    Poly d;
    for (int i = 0; i < kPower; ++i)
      for (int j = 1; j < kPower; ++j) d.c[i][j - 1] = g.c[i][j] * Rational{j, 1};
    g = d;
  }
  return g;
}

// ∫∫ over the reference square: ∫ ξ^m dξ from -1 to 1 is 2/(m + 1) for even m, 0 for odd m.
Rational integral(const Poly& f) {
  Rational s;
  for (int i = 0; i < kPower; i += 2)
    for (int j = 0; j < kPower; j += 2) s = s + f.c[i][j] * rational(4, (i + 1) * (j + 1));
  return s;
}

Poly monomial(int i, int j, Rational c = {1, 1}) {
  Poly f;
  f.c[i][j] = c;
  return f;
}

// Corners in element order: (-1, -1), (-1, +1), (+1, -1), (+1, +1).
constexpr int kCornerXi[4] = {-1, -1, 1, 1};
constexpr int kCornerEta[4] = {-1, 1, -1, 1};

// Bilinear shape functions (1 + ξc·ξ)(1 + ηc·η)/4 of the in-plane displacements.
std::array<Poly, 4> bilinearShapes() {
  std::array<Poly, 4> n;
  for (int c = 0; c < 4; ++c) {
    const Poly f = monomial(0, 0, {1, 4});
    Poly g = monomial(0, 0);
    g.c[1][0] = {kCornerXi[c], 1};
    Poly h = monomial(0, 0);
    h.c[0][1] = {kCornerEta[c], 1};
    n[c] = f * g * h;
  }
  return n;
}

// The twelve-term polynomial of the transverse displacement, fitted to w, ψ1 = -∂w/∂η and
// ψ2 = ∂w/∂ξ at the four corners of the reference square: shape function 3c + k for corner c
// and component k (0 w, 1 ψ1, 2 ψ2).
std::array<Poly, 12> bendingShapes() {
  constexpr int kTerms[12][2] = {{0, 0}, {1, 0}, {0, 1}, {2, 0}, {1, 1}, {0, 2},
                                 {3, 0}, {2, 1}, {1, 2}, {0, 3}, {3, 1}, {1, 3}};
  auto power = [](int base, int e) {
    std::int64_t r = 1;
    for (int k = 0; k < e; ++k) r *= base;
    return r;
  };
  // Fit matrix: row 3c + k is the corner value of component k, column m the term m.
  std::array<std::array<Rational, 24>, 12> aug{};
  for (int c = 0; c < 4; ++c) {
    const int xi = kCornerXi[c], eta = kCornerEta[c];
    for (int m = 0; m < 12; ++m) {
      const int i = kTerms[m][0], j = kTerms[m][1];
      aug[3 * c][m] = {power(xi, i) * power(eta, j), 1};
      aug[3 * c + 1][m] = {j > 0 ? -j * power(xi, i) * power(eta, j - 1) : 0, 1};
      aug[3 * c + 2][m] = {i > 0 ? i * power(xi, i - 1) * power(eta, j) : 0, 1};
    }
  }
  for (int r = 0; r < 12; ++r) aug[r][12 + r] = {1, 1};
  // Gauss-Jordan elimination in exact arithmetic: aug becomes [I | C⁻¹].
  for (int col = 0; col < 12; ++col) {
    int piv = col;
    while (isZero(aug[piv][col])) ++piv;
    std::swap(aug[piv], aug[col]);
    const Rational d = aug[col][col];
    for (auto& e : aug[col]) e = e / d;
    for (int r = 0; r < 12; ++r) {
      if (r == col || isZero(aug[r][col])) continue;
      const Rational f = aug[r][col];
      for (int k = 0; k < 24; ++k) aug[r][k] = aug[r][k] - f * aug[col][k];
    }
  }
  // Coefficient m of shape function s is C⁻¹(m, s).
  std::array<Poly, 12> n{};
  for (int s = 0; s < 12; ++s)
    for (int m = 0; m < 12; ++m) n[s].c[kTerms[m][0]][kTerms[m][1]] = aug[m][12 + s];
  return n;
}

// One row of a field over the element vector: the shape function at element position pos,
// differentiated, with its physical scale a^sa·b^sb.
struct Piece {
  int pos;
  Poly shape;
  int sa, sb;
};
using Field = std::vector<Piece>;

enum class Component { u, v, w };

Field field(Component comp, int alongX, int alongY) {
  static const std::array<Poly, 4> bilinear = bilinearShapes();
  static const std::array<Poly, 12> bending = bendingShapes();
  Field f;
  for (int c = 0; c < 4; ++c) {
    if (comp == Component::u || comp == Component::v) {
      const int pos = 5 * c + (comp == Component::u ? 0 : 1);
      f.push_back({pos, derivative(bilinear[c], alongX, alongY), -alongX, -alongY});
    } else {
      f.push_back({5 * c + 2, derivative(bending[3 * c], alongX, alongY), -alongX, -alongY});
      f.push_back({5 * c + 3, derivative(bending[3 * c + 1], alongX, alongY), -alongX, 1 - alongY});
      f.push_back({5 * c + 4, derivative(bending[3 * c + 2], alongX, alongY), 1 - alongX, -alongY});
    }
  }
  return f;
}

// ∫∫ Fᵀ·G over the element: entry (i, j) is r·a^alpha·b^beta.
struct BaseEntry {
  int i, j;
  Pair r;  // the rational, as a pair
  int alpha, beta;
};
using BaseIntegral = std::vector<BaseEntry>;

BaseIntegral baseIntegral(const Field& f, const Field& g) {
  BaseIntegral out;
  for (const Piece& p : f)
    for (const Piece& q : g) {
      const Rational r = integral(p.shape * q.shape);
      if (!isZero(r)) out.push_back({p.pos, q.pos, fromRational(r), p.sa + q.sa + 1, p.sb + q.sb + 1});
    }
  return out;
}

// The element's power products a^α·b^β for -kReach <= α, β <= kReach.
constexpr int kReach = 4;
constexpr int kSpan = 2 * kReach + 1;
struct Powers {
  std::array<Pair, kSpan * kSpan> ab;
  Powers(real dx, real dy) {
    const Pair ha = exact(dx * 0.5_r), hb = exact(dy * 0.5_r);  // halving is exact
    std::array<Pair, kSpan> a, b;
    a[kReach] = b[kReach] = exact(1.0_r);
    for (int k = 1; k <= kReach; ++k) {
      a[kReach + k] = a[kReach + k - 1] * ha;
      b[kReach + k] = b[kReach + k - 1] * hb;
    }
    for (int k = 1; k <= kReach; ++k) {
      a[kReach - k] = exact(1.0_r) / a[kReach + k];
      b[kReach - k] = exact(1.0_r) / b[kReach + k];
    }
    for (int i = 0; i < kSpan; ++i)
      for (int j = 0; j < kSpan; ++j) ab[static_cast<std::size_t>(i) * kSpan + j] = a[i] * b[j];
  }
  Pair of(int alpha, int beta) const {
    if (alpha < -kReach || alpha > kReach || beta < -kReach || beta > kReach) {
      throw std::logic_error("element power product out of reach");
    }
    return ab[static_cast<std::size_t>(alpha + kReach) * kSpan + static_cast<std::size_t>(beta + kReach)];
  }
};

// An element matrix of order N being summed in pairs.
template <int N>
struct Sum {
  std::array<Pair, N * N> e{};
  Pair& at(int i, int j) { return e[static_cast<std::size_t>(i) * N + j]; }
  void add(const BaseIntegral& base, Pair coefficient, const Powers& pw, bool withTranspose) {
    for (const BaseEntry& t : base) {
      const Pair v = coefficient * (t.r * pw.of(t.alpha, t.beta));
      at(t.i, t.j) = at(t.i, t.j) + v;
      if (withTranspose) at(t.j, t.i) = at(t.j, t.i) + v;
    }
  }
  // Rounds the lower triangle once and mirrors it.
  std::array<real, N * N> rounded() const {
    std::array<real, N * N> m{};
    for (int i = 0; i < N; ++i)
      for (int j = 0; j <= i; ++j) {
        const Pair& p = e[static_cast<std::size_t>(i) * N + j];
        const real v = p.hi + p.lo;
        m[static_cast<std::size_t>(i) * N + j] = v;
        m[static_cast<std::size_t>(j) * N + i] = v;
      }
    return m;
  }
};

// The integrals the plate element needs, formed once.
struct PlateIntegrals {
  // Stretching: ux·ux, vy·vy, ux·vy, uy·uy, vx·vx, uy·vx.
  BaseIntegral uxux, vyvy, uxvy, uyuy, vxvx, uyvx;
  // Coupling: ux·wxx, ux·wyy, vy·wxx, vy·wyy, uy·wxy, vx·wxy.
  BaseIntegral uxwxx, uxwyy, vywxx, vywyy, uywxy, vxwxy;
  // Bending: wxx·wxx, wyy·wyy, wxx·wyy, wxy·wxy.
  BaseIntegral wxxwxx, wyywyy, wxxwyy, wxywxy;
  // Mass: u·wx, v·wy, wx·wx, wy·wy.
  BaseIntegral uwx, vwy, wxwx, wywy;

  PlateIntegrals() {
    const Field ux = field(Component::u, 1, 0), uy = field(Component::u, 0, 1);
    const Field vx = field(Component::v, 1, 0), vy = field(Component::v, 0, 1);
    const Field wxx = field(Component::w, 2, 0), wyy = field(Component::w, 0, 2);
    const Field wxy = field(Component::w, 1, 1);
    const Field u = field(Component::u, 0, 0), v = field(Component::v, 0, 0);
    const Field wx = field(Component::w, 1, 0), wy = field(Component::w, 0, 1);
    uxux = baseIntegral(ux, ux); vyvy = baseIntegral(vy, vy); uxvy = baseIntegral(ux, vy);
    uyuy = baseIntegral(uy, uy); vxvx = baseIntegral(vx, vx); uyvx = baseIntegral(uy, vx);
    uxwxx = baseIntegral(ux, wxx); uxwyy = baseIntegral(ux, wyy);
    vywxx = baseIntegral(vy, wxx); vywyy = baseIntegral(vy, wyy);
    uywxy = baseIntegral(uy, wxy); vxwxy = baseIntegral(vx, wxy);
    wxxwxx = baseIntegral(wxx, wxx); wyywyy = baseIntegral(wyy, wyy);
    wxxwyy = baseIntegral(wxx, wyy); wxywxy = baseIntegral(wxy, wxy);
    uwx = baseIntegral(u, wx); vwy = baseIntegral(v, wy);
    wxwx = baseIntegral(wx, wx); wywy = baseIntegral(wy, wy);
  }
};

const PlateIntegrals& plateIntegrals() {
  static const PlateIntegrals integrals;
  return integrals;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Plate element stiffness

Section homogeneousSection(real thickness, real modulus, real poisson, real density) {
  Section s;
  s.layers = 1;
  s.layer[0] = Layer{thickness, 1.0_r, 1.0_r, 1.0_r, 1.0_r, modulus, poisson, density};
  return s;
}

Matrix20 plateStiffness(const Section& section, real dx, real dy) {
  const int nl = section.layers;
  if (nl < 1 || nl > 3) throw std::invalid_argument("plate element layer count must be 1 to 3, got " + std::to_string(nl));
  const std::array<Layer, 3>& l = section.layer;
  const real t[3] = {l[0].thickness, l[1].thickness, l[2].thickness};
  const real f1[3] = {l[0].f1, l[1].f1, l[2].f1}, f2[3] = {l[0].f2, l[1].f2, l[2].f2};
  const real f3[3] = {l[0].f3, l[1].f3, l[2].f3}, f4[3] = {l[0].f4, l[1].f4, l[2].f4};
  const real e[3] = {l[0].modulus, l[1].modulus, l[2].modulus};
  const real nu[3] = {l[0].poisson, l[1].poisson, l[2].poisson};

  // Rigidities of the section about the reference face, summed over the layers in order:
  // each layer's plane-stress moduli Q11 = Q22 = E/(1 - ν²), Q12 = ν·Q11, Q33 = E/(2(1 + ν))
  // (that is Q11·(1 - ν)/2) times t (stretching), t·z̄ (coupling) or t³/12 + t·z̄² (bending),
  // and times the layer's factors as its strain rows carry them.
  Pair sUxUx, sVyVy, sUxVy, sUyUy, sVxVx, sUyVx;
  Pair cUxWxx, cUxWyy, cVyWxx, cVyWyy, cUyWxy, cVxWxy;
  Pair bWxxWxx, bWyyWyy, bWxxWyy, bWxyWxy;
  Pair below;  // height of the layer's lower face
  const Pair one = exact(1.0_r), two = exact(2.0_r), twelve = exact(12.0_r);
  for (int k = 0; k < nl; ++k) {
    const Pair tk = exact(t[k]), ek = exact(e[k]), nuk = exact(nu[k]);
    const Pair q11 = ek / (one - nuk * nuk);
    const Pair q12 = nuk * q11;
    const Pair q33 = ek / (two * (one + nuk));
    const Pair centre = below + tk * exact(0.5_r);
    below = below + tk;
    const Pair stretch = tk;
    const Pair couple = tk * centre;
    const Pair bend = tk * tk * tk / twelve + tk * (centre * centre);
    const Pair g1 = exact(f1[k]), g2 = exact(f2[k]), g3 = exact(f3[k]), g4 = exact(f4[k]);
    const Pair g24 = g2 + g4;
    sUxUx = sUxUx + stretch * q11 * g1 * g1;
    sVyVy = sVyVy + stretch * q11 * g3 * g3;
    sUxVy = sUxVy + stretch * q12 * g1 * g3;
    sUyUy = sUyUy + stretch * q33 * g1 * g1;
    sVxVx = sVxVx + stretch * q33 * g3 * g3;
    sUyVx = sUyVx + stretch * q33 * g1 * g3;
    // The curvatures are minus the second derivatives of w.
    cUxWxx = cUxWxx - couple * q11 * g1 * g2;
    cUxWyy = cUxWyy - couple * q12 * g1 * g4;
    cVyWxx = cVyWxx - couple * q12 * g3 * g2;
    cVyWyy = cVyWyy - couple * q11 * g3 * g4;
    cUyWxy = cUyWxy - couple * q33 * g1 * g24;
    cVxWxy = cVxWxy - couple * q33 * g3 * g24;
    bWxxWxx = bWxxWxx + bend * q11 * g2 * g2;
    bWyyWyy = bWyyWyy + bend * q11 * g4 * g4;
    bWxxWyy = bWxxWyy + bend * q12 * g2 * g4;
    bWxyWxy = bWxyWxy + bend * q33 * g24 * g24;
  }

  const PlateIntegrals& in = plateIntegrals();
  const Powers pw(dx, dy);
  Sum<20> k;
  k.add(in.uxux, sUxUx, pw, false);
  k.add(in.vyvy, sVyVy, pw, false);
  k.add(in.uxvy, sUxVy, pw, true);
  k.add(in.uyuy, sUyUy, pw, false);
  k.add(in.vxvx, sVxVx, pw, false);
  k.add(in.uyvx, sUyVx, pw, true);
  k.add(in.uxwxx, cUxWxx, pw, true);
  k.add(in.uxwyy, cUxWyy, pw, true);
  k.add(in.vywxx, cVyWxx, pw, true);
  k.add(in.vywyy, cVyWyy, pw, true);
  k.add(in.uywxy, cUyWxy, pw, true);
  k.add(in.vxwxy, cVxWxy, pw, true);
  k.add(in.wxxwxx, bWxxWxx, pw, false);
  k.add(in.wyywyy, bWyyWyy, pw, false);
  k.add(in.wxxwyy, bWxxWyy, pw, true);
  k.add(in.wxywxy, bWxyWxy, pw, false);
  return k.rounded();
}

// ---------------------------------------------------------------------------------------------
// Beam section sums

void addBeamPart(BeamSection& s, real modulus, real width, real height, real centre, BendingGrouping grouping) {
  s.ea += width * modulus * height;
  s.es += width * modulus * height * centre;
  const real secondMoment = height * height * height / 12.0_r + centre * centre * height;
  s.ei += grouping == BendingGrouping::modulusFirst ? modulus * width * secondMoment
                                                    : secondMoment * modulus * width;
  s.area += width * height;
}

// ---------------------------------------------------------------------------------------------
// Beam segment stiffness

Matrix10 beamStiffness(real ea, real es, real ei, real gj, real length, int direction,
                       bool transverse) {
  if (direction != 0 && direction != 1) {
    throw std::invalid_argument("beam direction must be 1 (along X) or 0 (along Y), got " + std::to_string(direction));
  }
  const Pair l = exact(length);
  const Pair axial = exact(ea) / l;
  const Pair shear = exact(12.0_r) * exact(ei) / (l * l * l);
  const Pair moment = exact(6.0_r) * exact(ei) / (l * l);
  const Pair near = exact(4.0_r) * exact(ei) / l;
  const Pair far = exact(2.0_r) * exact(ei) / l;
  const Pair torsion = exact(gj) / l;
  const Pair coupling = exact(es) / l;

  // Beam vector positions: end 1 u, v, w, θ1, θ2 at 0..4, end 2 at 5..9.  Along X the beam
  // stretches in u and bends in θ2 = ∂w/∂x; along Y it stretches in v and bends in
  // θ1 = -∂w/∂y, which turns the sign of the moment and coupling entries.
  const bool alongX = direction == 1;
  const int s = alongX ? 0 : 1;        // stretching component
  const int across = alongX ? 1 : 0;   // in-plane component across the segment
  const int r = alongX ? 4 : 3;        // bending rotation
  const int tw = alongX ? 3 : 4;       // torsion rotation
  const real sign = alongX ? 1.0_r : -1.0_r;
  const int w = 2;

  std::array<real, 100> m{};
  auto set = [&m](int i, int j, real v) {
    m[static_cast<std::size_t>(i) * 10 + j] = v;
    m[static_cast<std::size_t>(j) * 10 + i] = v;
  };
  auto round = [](Pair p) { return p.hi + p.lo; };
  set(s, s, round(axial));
  set(s + 5, s + 5, round(axial));
  set(s, s + 5, -round(axial));
  set(w, w, round(shear));
  set(w + 5, w + 5, round(shear));
  set(w, w + 5, -round(shear));
  set(w, r, sign * round(moment));
  set(w, r + 5, sign * round(moment));
  set(r, w + 5, -sign * round(moment));
  set(w + 5, r + 5, -sign * round(moment));
  set(r, r, round(near));
  set(r + 5, r + 5, round(near));
  set(r, r + 5, round(far));
  set(tw, tw, round(torsion));
  set(tw + 5, tw + 5, round(torsion));
  set(tw, tw + 5, -round(torsion));
  set(s, r, -sign * round(coupling));
  set(s, r + 5, sign * round(coupling));
  set(r, s + 5, sign * round(coupling));
  set(s + 5, r + 5, -sign * round(coupling));
  if (transverse) {
    set(across, across, round(axial));
    set(across + 5, across + 5, round(axial));
  }
  return m;
}

// ---------------------------------------------------------------------------------------------
// Mass matrices

Matrix12 bendingScaling(real dx, real dy) {
  Matrix12 t{};
  for (int i = 0; i < 4; ++i) {
    t[static_cast<std::size_t>(3 * i) * 12 + 3 * i] = 1.0_r;
    t[static_cast<std::size_t>(3 * i + 1) * 12 + 3 * i + 1] = dy;
    t[static_cast<std::size_t>(3 * i + 2) * 12 + 3 * i + 2] = dx;
  }
  return t;
}

namespace {

// 25200·∫∫ Nwᵀ·Nw over the unit square, bending components (w, θ1, θ2) of corners 1 to 4.
constexpr int kUnitBendingMass[12][12] = {
    {3454, -461, 461, 1226, 274, 199, 1226, -199, -274, 394, 116, -116},
    {-461, 80, -63, -274, -60, -42, -199, 40, 42, -116, -30, 28},
    {461, -63, 80, 199, 42, 40, 274, -42, -60, 116, 28, -30},
    {1226, -274, 199, 3454, 461, 461, 394, -116, -116, 1226, 199, -274},
    {274, -60, 42, 461, 80, 63, 116, -30, -28, 199, 40, -42},
    {199, -42, 40, 461, 63, 80, 116, -28, -30, 274, 42, -60},
    {1226, -199, 274, 394, 116, 116, 3454, -461, -461, 1226, 274, -199},
    {-199, 40, -42, -116, -30, -28, -461, 80, 63, -274, -60, 42},
    {-274, 42, -60, -116, -28, -30, -461, 63, 80, -199, -42, 40},
    {394, -116, 116, 1226, 199, 274, 1226, -274, -199, 3454, 461, -461},
    {116, -30, 28, 199, 40, 42, 274, -60, -42, 461, 80, -63},
    {-116, 28, -30, -274, -42, -60, -199, 42, 40, -461, -63, 80},
};

}  // namespace

Matrix20 plateMass(const Matrix12& t, real rho, real thickness, real dx, real dy) {
  const Pair r = exact(rho), h = exact(thickness);
  const Pair mass = r * h * exact(dx) * exact(dy);  // ρ·t·dx·dy
  Sum<20> m;

  // Translational bending inertia: ρ·t·dx·dy/25200 · T·M̂·T on the bending block.
  // A general T is allowed; its zero entries add exact zeros and are passed over.
  std::array<Pair, 144> tm{}, tmt{};
  for (int i = 0; i < 12; ++i)
    for (int k = 0; k < 12; ++k) {
      const real tik = t[static_cast<std::size_t>(i) * 12 + k];
      if (tik == 0.0_r) continue;
      for (int l = 0; l < 12; ++l) {
        Pair& s = tm[static_cast<std::size_t>(i) * 12 + l];
        s = s + exact(tik) * fromInteger(kUnitBendingMass[k][l]);
      }
    }
  for (int l = 0; l < 12; ++l)
    for (int j = 0; j < 12; ++j) {
      const real tlj = t[static_cast<std::size_t>(l) * 12 + j];
      if (tlj == 0.0_r) continue;
      for (int i = 0; i < 12; ++i) {
        Pair& s = tmt[static_cast<std::size_t>(i) * 12 + j];
        s = s + tm[static_cast<std::size_t>(i) * 12 + l] * exact(tlj);
      }
    }
  const Pair bendingScale = mass / exact(25200.0_r);
  auto position = [](int k) { return 5 * (k / 3) + 2 + k % 3; };
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 12; ++j) {
      Pair& e = m.at(position(i), position(j));
      e = e + bendingScale * tmt[static_cast<std::size_t>(i) * 12 + j];
    }

  // Translational in-plane inertia: ρ·t·dx·dy/36 times 4 on a corner itself, 2 between
  // corners sharing a side, 1 between opposite corners; u and v apart.
  const Pair inPlane = mass / exact(36.0_r);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      const int shared = (kCornerXi[i] == kCornerXi[j]) + (kCornerEta[i] == kCornerEta[j]);
      const real weight = shared == 2 ? 4.0_r : shared == 1 ? 2.0_r : 1.0_r;
      for (int c = 0; c < 2; ++c) {
        Pair& e = m.at(5 * i + c, 5 * j + c);
        e = e + inPlane * exact(weight);
      }
    }

  // In-plane motion against rotation, -(ρ·t²/2), and rotary inertia, ρ·t³/4: the section
  // turns about the reference face, not about its middle.
  const PlateIntegrals& in = plateIntegrals();
  const Powers pw(dx, dy);
  const Pair coupling = -(r * (h * h) / exact(2.0_r));
  const Pair rotary = r * (h * h * h) / exact(4.0_r);
  m.add(in.uwx, coupling, pw, true);
  m.add(in.vwy, coupling, pw, true);
  m.add(in.wxwx, rotary, pw, false);
  m.add(in.wywy, rotary, pw, false);
  return m.rounded();
}

Matrix10 beamMass(real rho, real area, real length) {
  Matrix10 m{};
  const Pair half = exact(rho) * exact(area) * exact(length) / exact(2.0_r);
  m[2 * 10 + 2] = m[7 * 10 + 7] = half.hi + half.lo;
  return m;
}

// ---------------------------------------------------------------------------------------------
// Element matrices of a section

PlateElement plateElement(const Section& section, real dx, real dy) {
  const std::array<Layer, 3>& l = section.layer;
  real thickness = 0.0_r;
  for (int k = 0; k < section.layers; ++k) thickness += l[static_cast<std::size_t>(k)].thickness;
  real weighted = 0.0_r;
  for (int k = 0; k < section.layers; ++k) {
    weighted += l[static_cast<std::size_t>(k)].density * l[static_cast<std::size_t>(k)].thickness;
  }
  const real density = weighted / thickness;
  PlateElement m;
  m.mass = plateMass(bendingScaling(dx, dy), density, thickness, dx, dy);
  m.stiffness = plateStiffness(section, dx, dy);
  return m;
}

}  // namespace platecore::inline FLOOR_REAL_SPACE
