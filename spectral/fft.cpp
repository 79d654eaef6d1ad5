#include "fft.hpp"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "floatmath.hpp"
#include "vector_clones.hpp"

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

// The transform of fft on values held apart, re[k] and im[k] for sample k + 1: T is a real,
// or a vector of reals whose lanes are independent series that each get the very operations a
// real would.
template <class T>
[[gnu::always_inline]] inline void transform(T* re, T* im, int n) {
  // Bit-reversal reordering with the running index r.
  int r = 1;
  for (int q = 1; q <= n; ++q) {
    if (q < r) {
      std::swap(re[q - 1], re[r - 1]);
      std::swap(im[q - 1], im[r - 1]);
    }
    int h = n / 2;
    while (r > h) {
      r -= h;
      h /= 2;
      if (h < 2) break;
    }
    r += h;
  }

  // Butterflies; the twiddle factors of this length, formed once per thread.
  const std::vector<Complex>& twiddles = twiddlesOf(n);
  for (int l = 1; l < n;) {
    const int step = 2 * l;
    for (int m = 1; m <= l; ++m) {
      const Complex w = twiddles[static_cast<std::size_t>(l + m - 2)];
      for (int q = m; q <= n; q += step) {
        const int q2 = q + l;
        const T bRe = re[q2 - 1], bIm = im[q2 - 1];
        const T tRe = w.re * bRe - w.im * bIm;
        const T tIm = w.re * bIm + w.im * bRe;
        const T aRe = re[q - 1], aIm = im[q - 1];
        re[q2 - 1] = aRe - tRe;
        im[q2 - 1] = aIm - tIm;
        re[q - 1] = aRe + tRe;
        im[q - 1] = aIm + tIm;
      }
    }
    l = step;
  }

  const real scale = static_cast<real>(n);
  for (int k = 0; k < n; ++k) {
    re[k] = re[k] / scale;
    im[k] = im[k] / scale;
  }
}

typedef real Lanes __attribute__((vector_size(kFftLanes * sizeof(real))));

FLOOR_VECTOR_CLONES void transformLanes(Lanes* re, Lanes* im, int n) { transform(re, im, n); }

}  // namespace

void fft(std::span<Complex> x) {
  const int n = static_cast<int>(x.size());
  if (n < 2) return;  // one value is its own transform; scaling by 1 leaves it
  std::vector<real> re(x.size()), im(x.size());
  for (std::size_t k = 0; k < x.size(); ++k) {
    re[k] = x[k].re;
    im[k] = x[k].im;
  }
  transform(re.data(), im.data(), n);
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
  auto* r = static_cast<Lanes*>(space.get());
  Lanes* i = r + n;
  std::memcpy(r, re.data(), bytes);
  std::memcpy(i, im.data(), bytes);
  transformLanes(r, i, n);
  std::memcpy(re.data(), r, bytes);
  std::memcpy(im.data(), i, bytes);
}

}  // namespace spectral::inline FLOOR_REAL_SPACE
