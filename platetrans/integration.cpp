#include "integration.hpp"
#include "real.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>

#include "band_kernels.hpp"
#include "team.hpp"

namespace platetrans::inline FLOOR_REAL_SPACE {

WilsonConstants wilsonConstants(real theta, real pitch) {
  WilsonConstants c;
  c.theta = theta;
  c.pitch = pitch;
  c.tau = theta * pitch;
  c.a0 = 6.0_r / (c.tau * c.tau);
  c.a1 = 3.0_r / c.tau;
  c.a2 = 6.0_r / c.tau;
  c.a3 = c.tau / 2.0_r;
  c.pitch2 = pitch * pitch;
  return c;
}

void formEffectiveStiffness(band::BandMatrix& k, const band::BandMatrix& d,
                            const band::BandMatrix& m, const WilsonConstants& c) {
  // Band entries beyond the last row of the matrix are no part of it and are left alone.  The
  // entries are independent; they are formed in the order they are stored, row by row.
  for (int i = 1; i <= k.n(); ++i)
    for (int mm = 1; mm <= k.nb() && i + mm - 1 <= k.n(); ++mm)
      k.at(i, mm) = k.at(i, mm) + c.a1 * d.at(i, mm) + c.a0 * m.at(i, mm);
}

WilsonState::WilsonState(int equations) {
  const std::size_t n = static_cast<std::size_t>(equations);
  for (std::vector<real>* v : {&u, &v, &a, &u1, &v1, &a1, &p, &q, &r, &ut, &mp, &dq}) v->assign(n, 0.0_r);
}

namespace {

// The new state of equation k from the solution at the Wilson point.
struct NewState {
  real overTheta, keep, halfPitch, third, sixth;
  explicit NewState(const WilsonConstants& c)
      : overTheta(1.0_r / c.theta), keep(1.0_r - overTheta), halfPitch(c.pitch / 2.0_r), third(c.pitch2 / 3.0_r),
        sixth(c.pitch2 / 6.0_r) {}
  void form(const WilsonConstants& c, WilsonState& s, std::size_t k) const {
    const real accelerationAtTheta = c.a0 * (s.ut[k] - s.u[k]) - c.a2 * s.v[k] - 2.0_r * s.a[k];
    s.a1[k] = keep * s.a[k] + overTheta * accelerationAtTheta;
    s.v1[k] = s.v[k] + halfPitch * (s.a[k] + s.a1[k]);
    s.u1[k] = s.u[k] + c.pitch * s.v[k] + third * s.a[k] + sixth * s.a1[k];
  }
};

// The load vectors p and q of a step from its state (u, v, a), for equation k.
void formLoads(const WilsonConstants& c, const std::vector<real>& u, const std::vector<real>& v,
               const std::vector<real>& a, std::vector<real>& p, std::vector<real>& q, std::size_t k) {
  p[k] = 2.0_r * a[k] + c.a2 * v[k] + c.a0 * u[k];
  q[k] = c.a3 * a[k] + 2.0_r * v[k] + c.a1 * u[k];
}

bool finite(const std::vector<real>& v) {
  for (const real e : v)
    if (!std::isfinite(e)) return false;
  return true;
}

inline void spinHint() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

void wilsonStep(const band::BandMatrix& factor, const band::BandMatrix& m,
                const band::BandMatrix& d, const WilsonConstants& c, std::span<const real> force,
                WilsonState& s, int threads) {
  const std::size_t n = s.u.size();
  const bool ahead = s.ahead;
  s.ahead = s.formedAhead = false;
  if (ahead) {
    s.p.swap(s.mp);
    s.q.swap(s.dq);
  } else {
    for (std::size_t k = 0; k < n; ++k) formLoads(c, s.u, s.v, s.a, s.p, s.q, k);
    // The two products are independent: they run side by side, sharing their rows among the
    // threads.
    band::bandProducts(m, s.p, d, s.q, threads);
  }
  for (std::size_t k = 0; k < n; ++k) s.r[k] = s.p[k] + s.q[k] + force[k];
  const NewState next(c);
  const int count = team::threadCount(threads, 2LL * m.n() * m.nb());
  if (count < 2 || m.nonzeros() == nullptr || d.nonzeros() == nullptr || n == 0) {
    band::bandSolve(factor, s.ut, s.r);
    for (std::size_t k = 0; k < n; ++k) next.form(c, s, k);
    return;
  }
  // The forward step runs alone: its first row needs the last values of the back step before
  // it.  Then the back step publishes how far it has come, and the second chunk forms the new
  // state of the equations solved, the next step's loads p and q over them (in the spent p and
  // q), and the rows of the next products whose band lies wholly among them, 256 rows at a time
  // from the last.  Should a value of the solution come out infinite or NaN, it is formed again
  // in full from the kept load, the work done ahead is set aside, and the next step forms its
  // products itself; so too should a load come out infinite or NaN.
  const std::vector<real> kept(s.r);
  auto solveAgain = [&] {
    s.r = kept;
    band::bandSolve(factor, s.ut, s.r);
    for (std::size_t k = 0; k < n; ++k) next.form(c, s, k);
  };
  if (!band::bandForward(factor, s.r)) {
    solveAgain();
    return;
  }
  std::atomic<int> solvedFrom{static_cast<int>(n) + 1};
  bool solutionFinal = true;
  const int rows = static_cast<int>(n), nb = std::max(m.nb(), d.nb());
  constexpr int kRowsAtATime = 256;
  team::shareChunks(2, 2, [&](int chunk) {
    if (chunk == 0) {
      solutionFinal = band::bandBack(factor, s.ut, s.r, solvedFrom);
      return;
    }
    int formed = rows + 1;  // equations formed: formed … rows
    auto formDownTo = [&](int from) {
      for (int k = formed - 1; k >= from; --k) {
        next.form(c, s, static_cast<std::size_t>(k - 1));
        formLoads(c, s.u1, s.v1, s.a1, s.p, s.q, static_cast<std::size_t>(k - 1));
      }
      formed = std::min(formed, from);
    };
    for (int block = (rows - 1) / kRowsAtATime; block >= 0; --block) {
      const int first = block * kRowsAtATime + 1;
      const int last = std::min(rows, first + kRowsAtATime - 1);
      const int needed = std::max(1, first - nb + 1);
      int solved;
      while ((solved = solvedFrom.load(std::memory_order_acquire)) > needed) spinHint();
      formDownTo(solved);
      band::bandProductRows(m, s.p.data(), s.mp.data(), first, last);
      band::bandProductRows(d, s.q.data(), s.dq.data(), first, last);
    }
    while (solvedFrom.load(std::memory_order_acquire) > 1) spinHint();
    formDownTo(1);
  });
  if (!solutionFinal) {
    solveAgain();
    return;
  }
  s.formedAhead = finite(s.p) && finite(s.q);
}

void advanceState(WilsonState& s) {
  s.u.swap(s.u1);
  s.v.swap(s.v1);
  s.a.swap(s.a1);
  s.ahead = s.formedAhead;
  s.formedAhead = false;
}

}  // namespace platetrans::inline FLOOR_REAL_SPACE
