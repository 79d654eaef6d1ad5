// The computational routines of the band drivers (band.hpp): single steps on one fixed path,
// for callers that schedule the steps themselves (work that trails a back step on another
// thread).  They give the bits of the drivers.
#pragma once

#include "real.hpp"

#include <atomic>
#include <cstddef>
#include <span>
#include <vector>

#include "band.hpp"

namespace band::inline FLOOR_REAL_SPACE {

// The solution of UᵀU·x = b for one vector in its two steps.  Both leave out the terms past
// each row's end of the factor and return false when a value came out infinite or NaN: a
// left-out term would then not have been zero, and the caller forms the solution again with
// bandSolve, from the b it kept.  (A factor without its row ends runs over the band, and both
// return true.)  bandForward writes z over b.  bandBack forms x from z, publishing its
// progress: solvedFrom holds n + 1 until it begins, then (released after the entries are
// written) an equation i such that x(i) … x(n) are final, down to 1 at the end.  Both throw
// std::invalid_argument when a vector is shorter than the order.
bool bandForward(const BandMatrix& u, std::span<real> b);
bool bandBack(const BandMatrix& u, std::span<real> x, std::span<const real> z, std::atomic<int>& solvedFrom);

// Rows first … last of y = A·x, first - 1 a multiple of 8, from the lists of nonzero entries
// when A has them (then x must be finite: the caller checks it), else over the band.  Reads x
// over the rows' band only.
void bandProductRows(const BandMatrix& a, const real* x, real* y, int first, int last);

// count reals of space that begin on a cache line (64 bytes), within `space`, which grows
// to hold them and is kept for the next call: rows of 16 interleaved floats are then one
// line each, and rows of 16 doubles two whole lines.
real* onCacheLine(std::vector<real>& space, std::size_t count);
real* onCacheLine(LargeVector<real>& space, std::size_t count);

}  // namespace band::inline FLOOR_REAL_SPACE
