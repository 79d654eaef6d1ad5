// The model of roomspl: its capacities, the run control, the room, the plate grid, the spectra
// and the levels it forms.
//
// Numbering: elements, nodes, spectrum lines, points, mode slots and bands are numbered from
// 1 in every interface of this module, as the engineer numbers them; the vectors behind the
// accessors are 0-based and the conversion happens only inside the accessors.
#pragma once

#include "real.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "complex.hpp"
#include "plategrid.hpp"
#include "records.hpp"

namespace roomspl::inline FLOOR_REAL_SPACE {

using spectral::Complex;

// Capacities: each checked once, when the record that sets it is read.
namespace capacity {
inline constexpr int kElements = 2400;      // NX·NY
inline constexpr int kNodes = 2400;         // (NX + 1)·(NY + 1) node values held per time step
inline constexpr int kSamples = 2048;       // time steps N: 2050, and as a transform length a power of two
inline constexpr int kLines = 2050;         // spectrum lines NF (and never more than N)
inline constexpr int kColumnGroups = 60;    // NGX of a graded grid
inline constexpr int kRowGroups = 40;       // NGY of a graded grid
inline constexpr int kPoints = 50;          // calculation points NP
inline constexpr int kModeSlots = 6000;     // NMX·NMY·NMZ
}  // namespace capacity

inline constexpr int kBands = 6;

// A band whose energy is zero (an all-zero spectrum, a room without modes) has no finite
// level.  It is reported at this level, far below anything a non-zero 32-bit energy can
// give (the smallest one lies near -350 dB), so that the report never holds a non-number.
// In 64 bits a non-zero energy can lie lower still (down to about -3100 dB) and is printed
// as it is; only a zero energy takes this level, and it adds nothing to a band's total.
inline constexpr real kNoEnergyLevel = -999.9_r;

// Records 1 and 2 with the quantities derived from them.
struct RunControl {
  std::array<records::Text<5>, 12> title;
  int samples = 0;          // N, time steps read and the transform length
  int lines = 0;            // NF, spectrum lines used
  real timeStepMs = 0.0_r;  // dt as read (ms)
  real timeStep = 0.0_r;    // dt (s); the deck gives ms
  int gridType = 0;         // 1: graded grid from group records; otherwise uniform
  int runType = 0;          // 0 vibration, 1 room, 2 both, otherwise neither
  real recordLength = 0.0_r;  // T = N·dt (s)
  real lineSpacing = 0.0_r;   // df = 1/T (Hz)
  std::vector<real> frequencies;  // f_j = j·df, j = 1..NF, stored at [j - 1]

  bool vibrationPart() const { return runType == 0 || runType == 2; }
  bool roomPart() const { return runType == 1 || runType == 2; }
};

struct Room {
  real lx = 0.0_r, ly = 0.0_r, lz = 0.0_r;  // inside dimensions (m)
};

// The plate grid (NX by NY elements numbered along y first) placed in the room: its node 1
// lies at (x0, y0) of the room's plate face.
struct PlateGrid : plategrid::PlateGrid {
  real x0 = 0.0_r, y0 = 0.0_r;  // grid origin offsets in the room (m)

  real width(int e) const { return dx[static_cast<std::size_t>(e - 1)]; }
  real height(int e) const { return dy[static_cast<std::size_t>(e - 1)]; }
  // Element centres in room coordinates (m).
  real centreX(int e) const { return xe[static_cast<std::size_t>(e - 1)] + x0; }
  real centreY(int e) const { return ye[static_cast<std::size_t>(e - 1)] + y0; }
};

// Wall admittance β(f) = GC·f^GE + i·BC·f^BE (dimensionless).
struct Admittance {
  real conductance = 0.0_r, conductanceExponent = 0.0_r;
  real susceptance = 0.0_r, susceptanceExponent = 0.0_r;
  Complex at(real f) const;
};

struct Point {
  real x = 0.0_r, y = 0.0_r, z = 0.0_r;  // room coordinates; z from the surface opposite the plate
};

// Records 9 to 11.
struct RoomInput {
  std::vector<Point> points;
  int nmx = 0, nmy = 0, nmz = 0;
  Admittance admittance;
  int modeSlots() const { return nmx * nmy * nmz; }
};

// A(e, j): the transform of the mean acceleration history of element e, line j = 1..N.
struct ElementSpectra {
  int elements = 0;
  int samples = 0;
  std::vector<Complex> values;  // element-major: the N lines of element 1, then element 2, ...

  ElementSpectra() = default;
  ElementSpectra(int elementCount, int sampleCount)
      : elements(elementCount), samples(sampleCount),
        values(static_cast<std::size_t>(elementCount) * static_cast<std::size_t>(sampleCount)) {}
  std::span<Complex> element(int e) {
    return {values.data() + static_cast<std::size_t>(e - 1) * static_cast<std::size_t>(samples),
            static_cast<std::size_t>(samples)};
  }
  std::span<const Complex> element(int e) const {
    return {values.data() + static_cast<std::size_t>(e - 1) * static_cast<std::size_t>(samples),
            static_cast<std::size_t>(samples)};
  }
  Complex at(int e, int j) const { return element(e)[static_cast<std::size_t>(j - 1)]; }
};

// One solved room mode of the admittance-walled box.
struct RoomMode {
  Complex mux, muy, muz;      // converged mode numbers per axis (near l, m, n)
  Complex phix, phiy, phiz;   // phase terms of the mode shape
  Complex omegaN;             // complex modal angular frequency (rad/s)
  Complex sourceFactor;       // F_N (1/m)
};

// The outcome of the Newton iteration for one index triple.
struct ModeSolution {
  enum Status { Converged, Dropped, NotConverged } status = NotConverged;
  RoomMode mode;
  int iterations = 0;
  real omega = 0.0_r;  // ω of the last iteration (rad/s)
};

// Offset of point p (1..NP) in row `row` (from 0) of a table holding the NP points of each row
// in turn.
inline std::size_t pointOffset(int row, int points, int p) {
  return static_cast<std::size_t>(row) * static_cast<std::size_t>(points) + static_cast<std::size_t>(p - 1);
}

// The mode slots s = l·NMY·NMZ + m·NMZ + n + 1 with the point shapes Ψ(s, p).
struct RoomModes {
  int nmx = 0, nmy = 0, nmz = 0;
  int points = 0;
  std::vector<RoomMode> modes;   // by slot
  std::vector<char> filled;      // by slot: 1 when the slot holds a mode
  std::vector<int> filledSlots;  // the filled slot numbers, ascending
  std::vector<Complex> shapes;   // Ψ, slot-major: NP values per slot
  int nonConverged = 0;

  int slotCount() const { return nmx * nmy * nmz; }
  bool holdsMode(int s) const { return filled[static_cast<std::size_t>(s - 1)] != 0; }
  const RoomMode& mode(int s) const { return modes[static_cast<std::size_t>(s - 1)]; }
  Complex shape(int s, int p) const {
    return shapes[pointOffset(s - 1, points, p)];
  }
};

// P(j, p): complex sound pressure (Pa) of line j at point p.
struct PressureSpectra {
  int lines = 0;
  int points = 0;
  std::vector<Complex> values;  // line-major: the NP points of line 1, then line 2, ...

  PressureSpectra() = default;
  PressureSpectra(int lineCount, int pointCount)
      : lines(lineCount), points(pointCount),
        values(static_cast<std::size_t>(lineCount) * static_cast<std::size_t>(pointCount)) {}
  Complex& at(int j, int p) {
    return values[pointOffset(j - 1, points, p)];
  }
  Complex at(int j, int p) const {
    return values[pointOffset(j - 1, points, p)];
  }
};

// p(k, p): sound pressure (Pa) at time k·dt (k = 0..N-1) at point p, from the pressure spectra.
struct PressureHistories {
  int samples = 0;
  int points = 0;
  std::vector<real> values;  // step-major: the NP points of step 0, then step 1, ...

  PressureHistories() = default;
  PressureHistories(int sampleCount, int pointCount)
      : samples(sampleCount), points(pointCount),
        values(static_cast<std::size_t>(sampleCount) * static_cast<std::size_t>(pointCount)) {}
  real& at(int k, int p) {
    return values[pointOffset(k, points, p)];
  }
  real at(int k, int p) const {
    return values[pointOffset(k, points, p)];
  }
  std::span<const real> step(int k) const {
    return {values.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(points),
            static_cast<std::size_t>(points)};
  }
};

// L(b, k) for elements or points k, six bands each, and the total of each band.
struct BandLevels {
  std::vector<std::array<real, kBands>> levels;  // by element or point
  std::array<real, kBands> total{};
  const std::array<real, kBands>& of(int k) const { return levels[static_cast<std::size_t>(k - 1)]; }
};

}  // namespace roomspl::inline FLOOR_REAL_SPACE
