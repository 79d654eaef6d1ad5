#include "fft.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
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

// The transform of fft on values held apart, P to a sample: re[k·P + c] and im[k·P + c] for
// sample k + 1 of part c.  T is a real, or a vector of reals whose lanes are independent series
// that each get the very operations a real would; the P parts of a sample are independent too,
// so each butterfly runs part by part, its values of one part held in registers.  twiddles is
// twiddlesOf(n).
template <class T, int P>
[[gnu::always_inline]] inline void transform(T* re, T* im, int n, const Complex* twiddles) {
  // Bit-reversal reordering with the running index r.
  int r = 1;
  for (int q = 1; q <= n; ++q) {
    if (q < r) {
#pragma GCC unroll 16
      for (int c = 0; c < P; ++c) {
        std::swap(re[(q - 1) * P + c], re[(r - 1) * P + c]);
        std::swap(im[(q - 1) * P + c], im[(r - 1) * P + c]);
      }
    }
    int h = n / 2;
    while (r > h) {
      r -= h;
      h /= 2;
      if (h < 2) break;
    }
    r += h;
  }

  // Butterflies, stage by stage; within a stage they are independent, and run block by block
  // of 2l samples, so that the samples stream through the caches in order.
  for (int l = 1; l < n;) {
    const int step = 2 * l;
    for (int block = 0; block < n; block += step) {
      for (int m = 1; m <= l; ++m) {
        const Complex w = twiddles[l + m - 2];
        const int q = block + m, q2 = q + l;
#pragma GCC unroll 16
        for (int c = 0; c < P; ++c) {
          T* const a = re + (q - 1) * P + c;
          T* const ai = im + (q - 1) * P + c;
          T* const b = re + (q2 - 1) * P + c;
          T* const bi = im + (q2 - 1) * P + c;
          const T bRe = *b, bIm = *bi;
          const T tRe = w.re * bRe - w.im * bIm;
          const T tIm = w.re * bIm + w.im * bRe;
          const T aRe = *a, aIm = *ai;
          *b = aRe - tRe;
          *bi = aIm - tIm;
          *a = aRe + tRe;
          *ai = aIm + tIm;
        }
      }
    }
    l = step;
  }

  const real scale = static_cast<real>(n);
  for (int k = 0; k < n * P; ++k) {
    re[k] = re[k] / scale;
    im[k] = im[k] / scale;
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
  for (std::size_t k = 0; k < x.size(); ++k) {
    re[k] = x[k].re;
    im[k] = x[k].im;
  }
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
  std::memcpy(r, re.data(), bytes);
  std::memcpy(i, im.data(), bytes);
  const Complex* twiddles = twiddlesOf(n).data();
  floatmath::atVectorWidth([&](auto build) { transformLanes<decltype(build)::kBits>(r, i, n, twiddles); });
  std::memcpy(re.data(), r, bytes);
  std::memcpy(im.data(), i, bytes);
}

}  // namespace spectral::inline FLOOR_REAL_SPACE
