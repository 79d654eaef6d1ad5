// Band linear algebra of symmetric positive definite matrices: band storage, condensation to a
// subset of the equations, the band Cholesky factorisation with its solutions, and the band
// products.
//
// Conventions of the whole module: equations and band columns are numbered from 1; every real
// is a 32-bit float.
#pragma once

#include <atomic>
#include <cstddef>
#include <span>
#include <vector>

namespace band {

// ---------------------------------------------------------------------------------------------
// Band storage

// A symmetric matrix of order n stored by its upper band of width nb: entry (i, m),
// i = 1..n, m = 1..nb, holds the full entry (i, i + m - 1); m = 1 is the diagonal.  Entries
// with i + m - 1 > n lie outside the matrix and are never read.  The layout of the storage
// behind at() is documented where it is defined: row by row, entry (i, m) at
// data()[(i - 1)·nb + m - 1] (LAPACK's lower band storage with leading dimension nb).
class BandMatrix {
 public:
  BandMatrix() = default;
  BandMatrix(int n, int nb);  // all entries zero

  int n() const { return n_; }
  int nb() const { return nb_; }
  float& at(int i, int m);
  float at(int i, int m) const;
  // Order after condensation; the band width stays.
  void setOrder(int n);

  float* data() {
    dropIndex();
    return v_.data();
  }
  const float* data() const { return v_.data(); }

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
    std::vector<int> column;         // 0-based column of each term
    std::vector<float> value;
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
  std::vector<float> v_;
  std::vector<int> rowEnds_;
  Nonzeros nonzeros_;
};

// Condenses in place to the increasing list of free degrees: entry (k, m) becomes the full
// entry (F(k), F(k + m - 1)), zero when F(k + m - 1) - F(k) >= nb.
void condense(BandMatrix& a, std::span<const int> freeDegrees);

// ---------------------------------------------------------------------------------------------
// Band solver
//
// Each routine takes the number of threads it may use; 0 leaves it to the suite's thread team
// (FLOOR_THREADS or the processors the process may run on, and one thread for small work).
// Threads share out only independent results, so every result is the same to the bit whatever
// the count.

// A block of vectors of length rows, each contiguous: vector j (1..cols) at column(j).
struct VectorBlock {
  int rows = 0;
  int cols = 0;
  std::vector<float> v;
  VectorBlock() = default;
  VectorBlock(int r, int c) : rows(r), cols(c), v(static_cast<std::size_t>(r) * c, 0.0f) {}
  float* column(int j) { return v.data() + static_cast<std::size_t>(j - 1) * rows; }
  const float* column(int j) const { return v.data() + static_cast<std::size_t>(j - 1) * rows; }
};

// count floats of space that begin on a cache line (64 bytes), within `space`, which grows
// to hold them and is kept for the next call: rows of 16 interleaved entries are then one
// line each.
float* onCacheLine(std::vector<float>& space, std::size_t count);

// Factors a positive definite band matrix in place as UᵀU, row by row, without pivoting.
// Returns 0, or the equation (1..n) whose pivot was not above zero; the factor is then
// incomplete.  Threads share the entries of the rows formed together.
int bandFactor(BandMatrix& a, int threads = 0);
// The same on registers of at most vectorBits bits (512 where the processor has them, else
// the narrower kernels), for setting the paths side by side; every width gives the same bits.
int bandFactor(BandMatrix& a, int threads, int vectorBits);

// Solves UᵀU·x = b with a factor; b is overwritten by the forward step's intermediate vector.
// One vector's solution is a chain of dependent rows and runs on one thread.
void bandSolve(const BandMatrix& u, std::span<float> x, std::span<float> b);
// The same for the first n vectors of the blocks; threads share out groups of 16 vectors.
void bandSolve(const BandMatrix& u, VectorBlock& x, VectorBlock& b, int n, int threads = 0);

// The same solution for one vector in its two steps, for work that trails the back step on
// another thread.  Both leave out the terms past each row's end of the factor and return false
// when a value came out infinite or NaN: a left-out term would then not have been zero, and
// the caller forms the solution again with bandSolve above, from the b it kept.  (A factor
// without its row ends runs over the band, and both return true.)  bandForward writes z over
// b.  bandBack forms x from z, publishing its progress: solvedFrom holds n + 1 until it
// begins, then (released after the entries are written) an equation i such that x(i) … x(n)
// are final, down to 1 at the end.
bool bandForward(const BandMatrix& u, std::span<float> b);
bool bandBack(const BandMatrix& u, std::span<float> x, std::span<const float> z, std::atomic<int>& solvedFrom);

// Rows first … last of y = A·x, first - 1 a multiple of 8, from the lists of nonzero entries
// when A has them (then x must be finite: the caller checks it), else over the band.  Reads x
// over the rows' band only.
void bandProductRows(const BandMatrix& a, const float* x, float* y, int first, int last);

// x is replaced by A·x (x is read in full before it is replaced); threads share the rows.
void bandProduct(const BandMatrix& a, std::span<float> x, int threads = 0);
// x is replaced by A·x and y by B·y, the two side by side: threads share the rows of both.
void bandProducts(const BandMatrix& a, std::span<float> x, const BandMatrix& b, std::span<float> y,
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
  std::vector<float> z, x;
};
void bandSolveProducts(const BandMatrix& u, VectorBlock& x, const VectorBlock& b, int n, const BandMatrix& a,
                       VectorBlock& ya, const BandMatrix& c, VectorBlock& yc, SolveWork& work, int threads = 0);

}  // namespace band
