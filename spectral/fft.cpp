#include "fft.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "floatmath.hpp"
#include "vector_width.hpp"

namespace spectral::inline FLOOR_REAL_SPACE {

namespace {

// The twiddle factors of the butterflies of length n: exp of the complex number (0, θ),
// θ = −(m − 1)·π/l, for l = 1, 2, 4 … n/2 and m = 1 … l, at l + m − 2.  A program transforms
// every element's history at one length, so each thread keeps the table of the last length it
// met instead of forming its n − 1 cosines and sines again for every transform.
const std::vector<Complex>& twiddlesOf(int n) {
  thread_local std::vector<Complex> twiddles;
  thread_local int length = 0;
  if (length != n) {
    std::vector<Complex> formed;  // the kept table changes only once the new one is whole
    formed.reserve(static_cast<std::size_t>(n - 1));
    const real pi = 4.0_r * floatmath::atan(1.0_r);
    for (int l = 1; l < n; l *= 2) {
      for (int m = 1; m <= l; ++m) {
        const real theta = -static_cast<real>(m - 1) * pi / static_cast<real>(l);
        formed.push_back(Complex{floatmath::cos(theta), floatmath::sin(theta)});
      }
    }
    twiddles.swap(formed);
    length = n;
  }
  return twiddles;
}

// Calls f(q, r) for q = 1 … n, r the sample that the bit-reversal reordering puts at q (the
// reordering is its own inverse), formed with the running index r.
template <class F>
[[gnu::always_inline]] inline void forEachReversal(int n, const F& f) {
  int r = 1;
  for (int q = 1; q <= n; ++q) {
    f(q, r);
    int h = n / 2;
    while (r > h) {
      r -= h;
      h /= 2;
      if (h < 2) break;
    }
    r += h;
  }
}

// The butterfly of a and b with the twiddle factor w: b = a - w·b and a = a + w·b.
template <class T>
[[gnu::always_inline]] inline void butterfly(T& aRe, T& aIm, T& bRe, T& bIm, Complex w) {
  const T tRe = w.re * bRe - w.im * bIm;
  const T tIm = w.re * bIm + w.im * bRe;
  bRe = aRe - tRe;
  bIm = aIm - tIm;
  aRe = aRe + tRe;
  aIm = aIm + tIm;
}

// The butterflies of fft on values held apart, P to a sample, already in bit-reversed order:
// re[k·P + c] and im[k·P + c] for sample k + 1 of part c.  T is a real, or a vector of reals
// whose lanes are independent series that each get the very operations a real would; the P
// parts of a sample are independent too, so each butterfly runs part by part, its values of
// one part held in registers.  twiddles is twiddlesOf(n).
//
// Within a stage the butterflies are independent, and two stages l and 2l run together on the
// four samples q, q + l, q + 2l, q + 3l that they join (the two butterflies of stage l, then the
// two of stage 2l), block by block of 4l samples, so that each pass streams the samples through
// the caches once and in order for two stages.  The last stage divides its results by n.
template <class T, int P>
[[gnu::always_inline]] inline void transform(T* re, T* im, int n, const Complex* twiddles) {
  const real scale = static_cast<real>(n);
  for (int l = 1; l < n;) {
    if (4 * l <= n) {
      // The pass of two stages, the division by n in it when they are the last.
      auto pass = [&](auto last) {
        for (int block = 0; block < n; block += 4 * l) {
          for (int m = 1; m <= l; ++m) {
            const Complex w1 = twiddles[l + m - 2];
            const Complex w2 = twiddles[2 * l + m - 2], w3 = twiddles[3 * l + m - 2];
            const int q = (block + m - 1) * P;
#pragma GCC unroll 16
            for (int c = 0; c < P; ++c) {
              T* const r0 = re + q + c;
              T* const i0 = im + q + c;
              T x0 = r0[0], y0 = i0[0], x1 = r0[l * P], y1 = i0[l * P];
              T x2 = r0[2 * l * P], y2 = i0[2 * l * P], x3 = r0[3 * l * P], y3 = i0[3 * l * P];
              butterfly(x0, y0, x1, y1, w1);
              butterfly(x2, y2, x3, y3, w1);
              butterfly(x0, y0, x2, y2, w2);
              butterfly(x1, y1, x3, y3, w3);
              if constexpr (decltype(last)::value) {
                x0 = x0 / scale, y0 = y0 / scale, x1 = x1 / scale, y1 = y1 / scale;
                x2 = x2 / scale, y2 = y2 / scale, x3 = x3 / scale, y3 = y3 / scale;
              }
              r0[0] = x0, i0[0] = y0, r0[l * P] = x1, i0[l * P] = y1;
              r0[2 * l * P] = x2, i0[2 * l * P] = y2, r0[3 * l * P] = x3, i0[3 * l * P] = y3;
            }
          }
        }
      };
      if (4 * l == n) pass(std::true_type{});
      else pass(std::false_type{});
      l *= 4;
    } else {  // the last stage alone
      for (int m = 1; m <= l; ++m) {
        const Complex w = twiddles[l + m - 2];
        const int q = (m - 1) * P;
#pragma GCC unroll 16
        for (int c = 0; c < P; ++c) {
          T x0 = re[q + c], y0 = im[q + c], x1 = re[q + l * P + c], y1 = im[q + l * P + c];
          butterfly(x0, y0, x1, y1, w);
          re[q + c] = x0 / scale, im[q + c] = y0 / scale;
          re[q + l * P + c] = x1 / scale, im[q + l * P + c] = y1 / scale;
        }
      }
      l *= 2;
    }
  }
}

// A GCC vector of L reals.
template <int L>
struct LanesOf {
  typedef real Type __attribute__((vector_size(L * sizeof(real))));
};

// kFftLanes series side by side in the build of a kernel Bits wide: each sample's lanes in parts
// of one register (16 floats or 8 doubles at 512 bits, 8 or 4 at 256, 4 or 2 in the plain
// build), so that no value of a butterfly leaves the registers.  A GCC vector wider than the
// build's registers would be kept in memory between its operations.
template <int Bits>
[[gnu::always_inline]] inline void transformLanes(real* re, real* im, int n, const Complex* twiddles) {
  constexpr int kPartLanes = std::min(kFftLanes, Bits / 8 / static_cast<int>(sizeof(real)));
  using Part = typename LanesOf<kPartLanes>::Type;
  static_assert(kFftLanes % kPartLanes == 0, "a sample's lanes fill whole registers");
  transform<Part, kFftLanes / kPartLanes>(reinterpret_cast<Part*>(re), reinterpret_cast<Part*>(im), n, twiddles);
}

}  // namespace

void fft(std::span<Complex> x) {
  const int n = static_cast<int>(x.size());
  if (n < 2) return;  // one value is its own transform; scaling by 1 leaves it
  std::vector<real> re(x.size()), im(x.size());
  forEachReversal(n, [&](int q, int r) {
    re[static_cast<std::size_t>(q - 1)] = x[static_cast<std::size_t>(r - 1)].re;
    im[static_cast<std::size_t>(q - 1)] = x[static_cast<std::size_t>(r - 1)].im;
  });
  transform<real, 1>(re.data(), im.data(), n, twiddlesOf(n).data());
  for (std::size_t k = 0; k < x.size(); ++k) x[k] = Complex{re[k], im[k]};
}

void fftLanes(std::span<real> re, std::span<real> im) {
  const std::size_t lanes = static_cast<std::size_t>(kFftLanes);
  if (re.size() != im.size() || re.size() % lanes != 0) {
    throw std::invalid_argument("series side by side: real and imaginary parts of unequal or partial length");
  }
  const int n = static_cast<int>(re.size() / lanes);
  if (n < 2) return;
  // The wide build loads whole cache lines: the space starts on one whatever alignment the
  // plain build gives the vector type.
  const std::size_t bytes = re.size() * sizeof(real);
  constexpr std::align_val_t kLine{64};
  struct Free {
    void operator()(void* p) const { ::operator delete(p, kLine); }
  };
  const std::unique_ptr<void, Free> space(::operator new(2 * bytes, kLine));
  auto* r = static_cast<real*>(space.get());
  real* i = r + re.size();
  // The samples in bit-reversed order, kFftLanes reals to a sample.
  forEachReversal(n, [&](int q, int k) {
    const std::size_t to = static_cast<std::size_t>(q - 1) * lanes, from = static_cast<std::size_t>(k - 1) * lanes;
    std::memcpy(r + to, re.data() + from, lanes * sizeof(real));
    std::memcpy(i + to, im.data() + from, lanes * sizeof(real));
  });
  const Complex* twiddles = twiddlesOf(n).data();
  floatmath::atVectorWidth([&](auto build) { transformLanes<decltype(build)::kBits>(r, i, n, twiddles); });
  std::memcpy(re.data(), r, bytes);
  std::memcpy(im.data(), i, bytes);
}

}  // namespace spectral::inline FLOOR_REAL_SPACE
