// Sound pressure histories at the calculation points: the real inverse transform of each
// point's pressure spectrum, as the band levels read it.
#include "histories.hpp"

#include "fft.hpp"

namespace roomspl::inline FLOOR_REAL_SPACE {

// Line j of the spectrum holds j - 1 cycles per record, so it goes to transform bin j - 1; the
// first line is the mean, every other line stands for itself and its mirror line, hence the
// factor 2.  The suite's transform runs forwards (e^{-iθ}) and divides by N: transforming the
// conjugate lines and taking N times the real part gives Re Σ Y(j)·e^{+iθ}, the sum above.
// N is a power of two, so the division and the product by N are exact.
PressureHistories pressureHistories(const PressureSpectra& pressure, int samples) {
  PressureHistories out(samples, pressure.points);
  const int lines = pressure.lines < samples ? pressure.lines : samples;
  const real n = static_cast<real>(samples);
  std::vector<Complex> bins(static_cast<std::size_t>(samples));
  for (int p = 1; p <= pressure.points; ++p) {
    for (Complex& v : bins) v = Complex{0.0_r, 0.0_r};
    bins[0] = Complex{pressure.at(1, p).re, 0.0_r};
    for (int j = 2; j <= lines; ++j) {
      const Complex z = pressure.at(j, p);
      bins[static_cast<std::size_t>(j - 1)] = Complex{2.0_r * z.re, -(2.0_r * z.im)};
    }
    spectral::fft(bins);
    for (int k = 0; k < samples; ++k) out.at(k, p) = n * bins[static_cast<std::size_t>(k)].re;
  }
  return out;
}

void writeHistories(records::OutputFile& file, const PressureHistories& histories) {
  static_assert(capacity::kPoints == 50, "the record layout below holds kPoints fields");
  for (int k = 0; k < histories.samples; ++k) file.write("(50E12.4)", histories.step(k));
}

}  // namespace roomspl::inline FLOOR_REAL_SPACE
