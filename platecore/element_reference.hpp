// Independent element matrices for the tests of element.cpp, in any arithmetic T wider than
// the real under test (double for the 32-bit build, __float128 for the 64-bit one): shape
// functions fitted numerically in physical coordinates, strain rows, layer rigidities and
// inertia as the definitions read them, and 4 by 4 Gauss points, exact for these polynomial
// integrands.  Nothing here shares code with the element routines.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace elementreference {

// A layer of a section: thickness, modulus, Poisson's ratio and the four stiffness factors.
template <class T>
struct Layer {
  T t, e, nu, f1, f2, f3, f4;
};

template <class T>
T magnitude(T x) {
  return x < T(0) ? -x : x;
}

// √x by Newton's steps from the double root, to the precision of T.
template <class T>
T squareRoot(T x) {
  T r = static_cast<T>(std::sqrt(static_cast<double>(x)));
  for (int k = 0; k < 4; ++k) r = (r + x / r) / T(2);
  return r;
}

// The bilinear shapes (in-plane degrees) and the twelve-term bending shapes (w, θ1 = -∂w/∂y,
// θ2 = ∂w/∂x at each corner) of an element of sides dx by dy centred on the origin, corners
// in element order (-, -), (-, +), (+, -), (+, +).
template <class T>
class Shapes {
 public:
  Shapes(T dx, T dy) : a_(dx / T(2)), b_(dy / T(2)) {
    cx_ = {-a_, -a_, a_, a_};
    cy_ = {-b_, b_, -b_, b_};
    // Fit matrix rows: w, -w,y, w,x at each corner; inverted by Gauss-Jordan with pivoting.
    T fit[12][24] = {};
    for (int c = 0; c < 4; ++c)
      for (int m = 0; m < 12; ++m) {
        fit[3 * c][m] = monomial(cx_[c], cy_[c], m, 0, 0);
        fit[3 * c + 1][m] = -monomial(cx_[c], cy_[c], m, 0, 1);
        fit[3 * c + 2][m] = monomial(cx_[c], cy_[c], m, 1, 0);
      }
    for (int r = 0; r < 12; ++r) fit[r][12 + r] = T(1);
    for (int col = 0; col < 12; ++col) {
      int piv = col;
      for (int r = col; r < 12; ++r)
        if (magnitude(fit[r][col]) > magnitude(fit[piv][col])) piv = r;
      for (int k = 0; k < 24; ++k) std::swap(fit[piv][k], fit[col][k]);
      const T d = fit[col][col];
      for (int k = 0; k < 24; ++k) fit[col][k] /= d;
      for (int r = 0; r < 12; ++r) {
        if (r == col) continue;
        const T f = fit[r][col];
        for (int k = 0; k < 24; ++k) fit[r][k] -= f * fit[col][k];
      }
    }
    for (int m = 0; m < 12; ++m)
      for (int s = 0; s < 12; ++s) coefficient_[m][s] = fit[m][12 + s];
  }

  T a() const { return a_; }
  T b() const { return b_; }

  // ∂^px/∂x ∂^py/∂y of bending shape s (0..11: corner s / 3, component s % 3) at (x, y).
  T bending(int s, T x, T y, int px, int py) const {
    T v = T(0);
    for (int m = 0; m < 12; ++m) v += coefficient_[m][s] * monomial(x, y, m, px, py);
    return v;
  }
  // ∂^px/∂x ∂^py/∂y (each at most 1) of the bilinear shape of corner c at (x, y).
  T bilinear(int c, T x, T y, int px, int py) const {
    const T fx = px ? cx_[c] / (T(2) * a_ * a_) : (T(1) + x * cx_[c] / (a_ * a_)) / T(2);
    const T fy = py ? cy_[c] / (T(2) * b_ * b_) : (T(1) + y * cy_[c] / (b_ * b_)) / T(2);
    return fx * fy;
  }

 private:
  static constexpr int kTerms[12][2] = {{0, 0}, {1, 0}, {0, 1}, {2, 0}, {1, 1}, {0, 2},
                                        {3, 0}, {2, 1}, {1, 2}, {0, 3}, {3, 1}, {1, 3}};
  // ∂^px/∂x ∂^py/∂y of the term x^i y^j of index m.
  static T monomial(T x, T y, int m, int px, int py) {
    const int i = kTerms[m][0], j = kTerms[m][1];
    T c = T(1);
    for (int k = 0; k < px; ++k) c *= T(i - k);
    for (int k = 0; k < py; ++k) c *= T(j - k);
    if (i < px || j < py) return T(0);
    for (int k = 0; k < i - px; ++k) c *= x;
    for (int k = 0; k < j - py; ++k) c *= y;
    return c;
  }

  T a_, b_;
  std::array<T, 4> cx_{}, cy_{};
  T coefficient_[12][12] = {};
};

// The four Gauss-Legendre points and weights on -1 … 1.
template <class T>
std::pair<std::array<T, 4>, std::array<T, 4>> gaussPoints() {
  const T r = squareRoot(T(6) / T(5)), s = squareRoot(T(30));
  const T inner = squareRoot((T(3) - T(2) * r) / T(7)), outer = squareRoot((T(3) + T(2) * r) / T(7));
  const T wi = (T(18) + s) / T(36), wo = (T(18) - s) / T(36);
  return {{-outer, -inner, inner, outer}, {wo, wi, wi, wo}};
}

// Stiffness about the outer face of layer 1, layers stacked upwards from it: row-major 20 by 20.
template <class T>
std::vector<T> stiffness(T dx, T dy, const std::vector<Layer<T>>& layers) {
  const Shapes<T> n(dx, dy);
  const auto [gp, gw] = gaussPoints<T>();
  std::vector<T> k(400, T(0));
  T below = T(0);
  for (const Layer<T>& l : layers) {
    const T zb = below + l.t / T(2);
    below += l.t;
    const T q11 = l.e / (T(1) - l.nu * l.nu), q12 = l.nu * q11, q33 = q11 * (T(1) - l.nu) / T(2);
    const T q[3][3] = {{q11, q12, T(0)}, {q12, q11, T(0)}, {T(0), T(0), q33}};
    for (int gi = 0; gi < 4; ++gi)
      for (int gj = 0; gj < 4; ++gj) {
        const T x = n.a() * gp[gi], y = n.b() * gp[gj], wgt = n.a() * n.b() * gw[gi] * gw[gj];
        T bm[3][20] = {}, bb[3][20] = {};
        for (int c = 0; c < 4; ++c) {
          bm[0][5 * c] = l.f1 * n.bilinear(c, x, y, 1, 0);
          bm[1][5 * c + 1] = l.f3 * n.bilinear(c, x, y, 0, 1);
          bm[2][5 * c] = l.f1 * n.bilinear(c, x, y, 0, 1);
          bm[2][5 * c + 1] = l.f3 * n.bilinear(c, x, y, 1, 0);
          for (int s = 0; s < 3; ++s) {
            bb[0][5 * c + 2 + s] = -l.f2 * n.bending(3 * c + s, x, y, 2, 0);
            bb[1][5 * c + 2 + s] = -l.f4 * n.bending(3 * c + s, x, y, 0, 2);
            bb[2][5 * c + 2 + s] = -(l.f2 + l.f4) * n.bending(3 * c + s, x, y, 1, 1);
          }
        }
        for (int i = 0; i < 20; ++i)
          for (int j = 0; j < 20; ++j) {
            T mm = T(0), mb = T(0), bm2 = T(0), b2 = T(0);
            for (int r = 0; r < 3; ++r)
              for (int s = 0; s < 3; ++s) {
                mm += bm[r][i] * q[r][s] * bm[s][j];
                mb += bm[r][i] * q[r][s] * bb[s][j];
                bm2 += bb[r][i] * q[r][s] * bm[s][j];
                b2 += bb[r][i] * q[r][s] * bb[s][j];
              }
            k[static_cast<std::size_t>(i * 20 + j)] +=
                wgt * (l.t * mm + l.t * zb * (mb + bm2) + (l.t * l.t * l.t / T(12) + l.t * zb * zb) * b2);
          }
      }
  }
  return k;
}

// Consistent mass of one homogeneous layer of density ρ and thickness t whose section turns
// about its outer face: ρ·t on the displacements u, v, w, -(ρ·t²/2) between the in-plane
// displacements and the slopes (u with ∂w/∂x, v with ∂w/∂y), and ρ·t³/4 on the slopes.
template <class T>
std::vector<T> mass(T dx, T dy, T rho, T t) {
  const Shapes<T> n(dx, dy);
  const auto [gp, gw] = gaussPoints<T>();
  std::vector<T> m(400, T(0));
  const T translation = rho * t, coupling = -(rho * t * t / T(2)), rotary = rho * t * t * t / T(4);
  for (int gi = 0; gi < 4; ++gi)
    for (int gj = 0; gj < 4; ++gj) {
      const T x = n.a() * gp[gi], y = n.b() * gp[gj], wgt = n.a() * n.b() * gw[gi] * gw[gj];
      // Per degree: its u, v and w and the slopes ∂w/∂x, ∂w/∂y.
      T u[20] = {}, v[20] = {}, w[20] = {}, wx[20] = {}, wy[20] = {};
      for (int c = 0; c < 4; ++c) {
        u[5 * c] = n.bilinear(c, x, y, 0, 0);
        v[5 * c + 1] = n.bilinear(c, x, y, 0, 0);
        for (int s = 0; s < 3; ++s) {
          w[5 * c + 2 + s] = n.bending(3 * c + s, x, y, 0, 0);
          wx[5 * c + 2 + s] = n.bending(3 * c + s, x, y, 1, 0);
          wy[5 * c + 2 + s] = n.bending(3 * c + s, x, y, 0, 1);
        }
      }
      for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j) {
          const T e = translation * (u[i] * u[j] + v[i] * v[j] + w[i] * w[j]) +
                      coupling * (u[i] * wx[j] + wx[i] * u[j] + v[i] * wy[j] + wy[i] * v[j]) +
                      rotary * (wx[i] * wx[j] + wy[i] * wy[j]);
          m[static_cast<std::size_t>(i * 20 + j)] += wgt * e;
        }
    }
  return m;
}

}  // namespace elementreference
