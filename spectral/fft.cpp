#include "fft.hpp"

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "floatmath.hpp"

namespace spectral {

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
    const float pi = 4.0f * floatmath::atan(1.0f);
    for (int l = 1; l < n; l *= 2) {
      for (int m = 1; m <= l; ++m) {
        const float theta = -static_cast<float>(m - 1) * pi / static_cast<float>(l);
        formed.push_back(Complex{floatmath::cos(theta), floatmath::sin(theta)});
      }
    }
    twiddles.swap(formed);
    length = n;
  }
  return twiddles;
}

}  // namespace

void fft(std::span<Complex> x) {
  const int n = static_cast<int>(x.size());
  if (n < 2) return;  // one value is its own transform; scaling by 1 leaves it
  auto at = [&](int k) -> Complex& { return x[static_cast<std::size_t>(k - 1)]; };

  // Bit-reversal reordering with the running index r.
  int r = 1;
  for (int q = 1; q <= n; ++q) {
    if (q < r) std::swap(at(q), at(r));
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
        const Complex b = at(q2);
        const Complex t{w.re * b.re - w.im * b.im, w.re * b.im + w.im * b.re};
        const Complex a = at(q);
        at(q2) = Complex{a.re - t.re, a.im - t.im};
        at(q) = Complex{a.re + t.re, a.im + t.im};
      }
    }
    l = step;
  }

  const float scale = static_cast<float>(n);
  for (Complex& v : x) {
    v.re = v.re / scale;
    v.im = v.im / scale;
  }
}

}  // namespace spectral
