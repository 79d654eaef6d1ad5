#include "integration.hpp"

#include <cstddef>

namespace platetrans {

WilsonConstants wilsonConstants(float theta, float pitch) {
  WilsonConstants c;
  c.theta = theta;
  c.pitch = pitch;
  c.tau = theta * pitch;
  c.a0 = 6.0f / (c.tau * c.tau);
  c.a1 = 3.0f / c.tau;
  c.a2 = 6.0f / c.tau;
  c.a3 = c.tau / 2.0f;
  c.pitch2 = pitch * pitch;
  return c;
}

void formEffectiveStiffness(platecore::BandMatrix& k, const platecore::BandMatrix& d,
                            const platecore::BandMatrix& m, const WilsonConstants& c) {
  // Band entries beyond the last row of the matrix are no part of it and are left alone.  The
  // entries are independent; they are formed in the order they are stored, row by row.
  for (int i = 1; i <= k.n(); ++i)
    for (int mm = 1; mm <= k.nb() && i + mm - 1 <= k.n(); ++mm)
      k.at(i, mm) = k.at(i, mm) + c.a1 * d.at(i, mm) + c.a0 * m.at(i, mm);
}

WilsonState::WilsonState(int equations) {
  const std::size_t n = static_cast<std::size_t>(equations);
  for (std::vector<float>* v : {&u, &v, &a, &u1, &v1, &a1, &p, &q, &r, &ut}) v->assign(n, 0.0f);
}

void wilsonStep(const platecore::BandMatrix& factor, const platecore::BandMatrix& m,
                const platecore::BandMatrix& d, const WilsonConstants& c, std::span<const float> force,
                WilsonState& s, int threads) {
  const std::size_t n = s.u.size();
  for (std::size_t k = 0; k < n; ++k) {
    s.p[k] = 2.0f * s.a[k] + c.a2 * s.v[k] + c.a0 * s.u[k];
    s.q[k] = c.a3 * s.a[k] + 2.0f * s.v[k] + c.a1 * s.u[k];
  }
  // The two products are independent: they run side by side, sharing their rows among the
  // threads.
  platecore::bandProducts(m, s.p, d, s.q, threads);
  for (std::size_t k = 0; k < n; ++k) s.r[k] = s.p[k] + s.q[k] + force[k];
  platecore::bandSolve(factor, s.ut, s.r);
  const float overTheta = 1.0f / c.theta;
  const float keep = 1.0f - overTheta;
  const float halfPitch = c.pitch / 2.0f;
  const float third = c.pitch2 / 3.0f;
  const float sixth = c.pitch2 / 6.0f;
  for (std::size_t k = 0; k < n; ++k) {
    const float accelerationAtTheta = c.a0 * (s.ut[k] - s.u[k]) - c.a2 * s.v[k] - 2.0f * s.a[k];
    s.a1[k] = keep * s.a[k] + overTheta * accelerationAtTheta;
    s.v1[k] = s.v[k] + halfPitch * (s.a[k] + s.a1[k]);
    s.u1[k] = s.u[k] + c.pitch * s.v[k] + third * s.a[k] + sixth * s.a1[k];
  }
}

void advanceState(WilsonState& s) {
  s.u.swap(s.u1);
  s.v.swap(s.v1);
  s.a.swap(s.a1);
}

}  // namespace platetrans
