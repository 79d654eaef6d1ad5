// Band linear algebra of symmetric positive definite matrices: band storage, condensation to a
// subset of the equations, the band Cholesky factorisation with its solutions, and the band
// products.
//
// The routines come in two layers.  The drivers here do one whole task (a factor, a solution,
// a product) and choose their fastest path themselves: the kernels of the register width, the
// row ends of a factor and the lists of nonzero entries of a matrix, the sharing of independent
// results among the suite's threads.  The computational routines of band_kernels.hpp are the
// single steps on one fixed path, for callers that schedule the steps themselves.  Every path
// gives the same bits.  The register width is the one in force (floatmath/vector_width.hpp:
// the processor's widest, or narrower by FLOOR_VECTOR_BITS), for every kernel alike.
//
// Conventions of the whole module: equations and band columns are numbered from 1; every real
// is the `real` of real.hpp, a 32-bit float or, in the 64-bit build, a double.  Each routine
// that takes a number of threads leaves it, with 0, to the suite's thread team (FLOOR_THREADS
// or the processors the process may run on, and one thread for small work).  Threads share out
// only independent results, so every result is the same to the bit whatever the count.
#pragma once

#include "real.hpp"

#include <cstddef>
#include <new>
#include <span>
#include <vector>

namespace band::inline FLOOR_REAL_SPACE {

// ---------------------------------------------------------------------------------------------
// Storage of the large arrays: a band matrix, its lists of nonzero entries, a block of vectors,
// the work space of the solutions.  A piece of kLargePiece bytes or more is asked of the system
// in whole pages of 2 MiB where it grants them (transparent huge pages), since each fresh page
// of 4 KiB costs a fault at its first touch, and on some virtual machines a fault costs more
// than the work done on the page; smaller pieces come from the heap.  The contents are what
// std::vector makes of them; only where they live changes.  A few large pieces released are
// kept for the next request of the same size.
inline constexpr std::size_t kLargePiece = std::size_t{256} << 10;
void* allocatePieces(std::size_t bytes);
void releasePieces(void* p, std::size_t bytes) noexcept;

template <class T>
struct LargePages {
  using value_type = T;
  LargePages() = default;
  template <class U>
  LargePages(const LargePages<U>&) {}
  T* allocate(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(allocatePieces(count * sizeof(T)));
  }
  void deallocate(T* p, std::size_t count) noexcept { releasePieces(p, count * sizeof(T)); }
  template <class U>
  bool operator==(const LargePages<U>&) const {
    return true;
  }
};

template <class T>
using LargeVector = std::vector<T, LargePages<T>>;

// ---------------------------------------------------------------------------------------------
// Band storage

// A symmetric matrix of order n stored by its upper band of width nb: entry (i, m),
// i = 1..n, m = 1..nb, holds the full entry (i, i + m - 1); m = 1 is the diagonal.  The storage
// runs row by row, the nb stored entries of a row side by side: entry (i, m) at
// v[(i - 1)·nb + (m - 1)], v = data() (LAPACK's lower band storage with leading dimension nb).
// A 6 by 6 matrix of band width 3:
//
//      full matrix (upper triangle)          stored rows (m = 1, 2, 3)
//      a11 a12 a13  .   .   .                 v[ 0.. 2]  a11 a12 a13
//       .  a22 a23 a24  .   .                 v[ 3.. 5]  a22 a23 a24
//       .   .  a33 a34 a35  .                 v[ 6.. 8]  a33 a34 a35
//       .   .   .  a44 a45 a46                v[ 9..11]  a44 a45 a46
//       .   .   .   .  a55 a56                v[12..14]  a55 a56  *
//       .   .   .   .   .  a66                v[15..17]  a66  *   *
//
// The entries marked * lie outside the matrix (i + m - 1 > n): no routine reads them, and
// condensation leaves them zero.  The lower triangle is the mirror image: the full entry (j, i),
// j > i, is the stored entry (i, j - i + 1).  Rows are contiguous because the factorisation and
// the solutions run along rows.  The factor U (K = UᵀU) takes the place of K in the same
// layout, entry (i, m) holding U(i, i + m - 1).
class BandMatrix {
 public:
  BandMatrix() = default;
  BandMatrix(int n, int nb);  // all entries zero

  int n() const { return n_; }
  int nb() const { return nb_; }
  real& at(int i, int m);
  real at(int i, int m) const;
  // Order after condensation; the band width stays.
  void setOrder(int n);

  real* data() {
    dropIndex();
    return v_.data();
  }
  const real* data() const { return v_.data(); }

  // Where a row's nonzero entries lie, so that the products and the solutions leave out terms
  // whose matrix entry is exactly zero.  indexNonzeros() lists the nonzero entries of every full
  // row (the mirrored part left of the diagonal included), for the products, and the row ends
  // below; indexRowEnds() forms only the row ends, for a factor.  Any access through the
  // non-const at() or data(), or setOrder(), drops both: the kernels then run over the band.
  void indexNonzeros();
  void indexRowEnds();
  // Per row i (index i - 1), the count of stored entries after the diagonal up to and with its
  // last nonzero one (0 when the diagonal stands alone); empty when not indexed.
  const std::vector<int>& rowEnds() const { return rowEnds_; }

  // The nonzero entries of the full rows in groups of kNonzeroGroup consecutive rows: group g
  // holds its rows' entries interleaved, term p of row r at [start[g] + p·kNonzeroGroup + r],
  // each row's terms in increasing column; a row shorter than its group's longest is padded
  // with zero entries at its end.  length[i - 1] is the count of terms of row i.
  static constexpr int kNonzeroGroup = 8;
  struct Nonzeros {
    std::vector<std::size_t> start;  // per group, and one past the last
    std::vector<int> length;         // per row
    LargeVector<int> column;         // 0-based column of each term
    LargeVector<real> value;
  };
  // Null when not indexed, or when the rows are too full for the lists to pay.
  const Nonzeros* nonzeros() const { return nonzeros_.start.empty() ? nullptr : &nonzeros_; }

 private:
  void dropIndex() {
    if (!rowEnds_.empty() || !nonzeros_.start.empty()) {
      rowEnds_.clear();
      nonzeros_ = Nonzeros{};
    }
  }

  int n_ = 0;
  int nb_ = 0;
  LargeVector<real> v_;
  std::vector<int> rowEnds_;
  Nonzeros nonzeros_;
};

// A block of vectors of length rows, each contiguous: vector j (1..cols) at column(j).
struct VectorBlock {
  int rows = 0;
  int cols = 0;
  LargeVector<real> v;
  VectorBlock() = default;
  VectorBlock(int r, int c) : rows(r), cols(c), v(static_cast<std::size_t>(r) * c, 0.0_r) {}
  real* column(int j) { return v.data() + static_cast<std::size_t>(j - 1) * rows; }
  const real* column(int j) const { return v.data() + static_cast<std::size_t>(j - 1) * rows; }
};

// ---------------------------------------------------------------------------------------------
// Drivers

// Condenses a in place to the increasing list of free degrees F (equations of a, 1..n): entry
// (k, m) becomes the full entry (F(k), F(k + m - 1)), zero when F(k + m - 1) - F(k) >= nb; the
// order becomes the count of F and the band width stays.  Throws std::invalid_argument when F
// does not increase within 1 … n.
void condense(BandMatrix& a, std::span<const int> freeDegrees);

// Factors a positive definite band matrix in place as UᵀU, row by row, without pivoting, on
// the registers of the width in force.  Returns 0, or the equation (1..n) whose pivot was
// not above zero; the factor is then incomplete.  A complete factor carries its row ends
// (BandMatrix::rowEnds), which the solutions use.  Threads share the entries of the rows formed
// together.
int bandFactor(BandMatrix& a, int threads = 0);

// Solves UᵀU·x = b with a factor u; b is overwritten by the forward step's intermediate vector
// z.  One vector's solution is a chain of dependent rows and runs on one thread.  Throws
// std::invalid_argument when x or b is shorter than the order.
void bandSolve(const BandMatrix& u, std::span<real> x, std::span<real> b);
// The same for the first n vectors of the blocks; threads share out groups of 16 vectors.
// Throws std::invalid_argument when the blocks do not hold n vectors of the order.
void bandSolve(const BandMatrix& u, VectorBlock& x, VectorBlock& b, int n, int threads = 0);

// x is replaced by A·x (x is read in full before it is replaced); threads share the rows.
void bandProduct(const BandMatrix& a, std::span<real> x, int threads = 0);
// x is replaced by A·x and y by B·y, the two side by side: threads share the rows of both.
void bandProducts(const BandMatrix& a, std::span<real> x, const BandMatrix& b, std::span<real> y,
                  int threads = 0);
// Y receives A·X for the first n vectors; X is unchanged.  Threads share the rows.
void bandProduct(const BandMatrix& a, const VectorBlock& x, VectorBlock& y, int n, int threads = 0);

// The solution of UᵀU·X = B for the first n vectors followed by YA = A·X and YC = C·X, with
// the bits of bandSolve(u, x, b, n) and the two bandProduct calls made after it; B is only
// read.  The rows of the products trail the back step on other threads, each block of rows
// once the entries of X its band reads are solved (on one thread they follow the solution);
// should a solution meet an infinity or a NaN, it is formed again and the products after it.
// A, C and U share their order.  work is space the call keeps between calls (made once, at
// the first), so that an iteration does not ask the system for fresh pages at every step.
struct SolveWork {
  LargeVector<real> z, x;
};
void bandSolveProducts(const BandMatrix& u, VectorBlock& x, const VectorBlock& b, int n, const BandMatrix& a,
                       VectorBlock& ya, const BandMatrix& c, VectorBlock& yc, SolveWork& work, int threads = 0);

}  // namespace band::inline FLOOR_REAL_SPACE
