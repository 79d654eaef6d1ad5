// The plate finite-element core shared by platemodes and platetrans: the plate grid and its
// numbering, the element matrices of layered plates and beams, band storage with assembly and
// condensation, and the band Cholesky solver.
//
// Conventions of the whole module: nodes, elements, degrees, equations and band columns are
// numbered from 1, as the domain numbers them; every real is a 32-bit float.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <span>
#include <vector>

namespace platecore {

// ---------------------------------------------------------------------------------------------
// Plate grid

// NX by NY rectangular elements numbered along Y first: element e = (i - 1)·NY + j in column
// i = 1..NX and row j = 1..NY; node n = (i - 1)·(NY + 1) + j on grid line i = 1..NX + 1 and
// row j = 1..NY + 1.  Node n carries degrees 5n - 4 .. 5n: u, v, w, θ1 = -∂w/∂y, θ2 = ∂w/∂x.
struct PlateGrid {
  int nx = 0;
  int ny = 0;
  std::vector<float> dx;  // element sides, index e - 1 (m)
  std::vector<float> dy;
  std::vector<float> x;   // node coordinates, index n - 1 (m), node 1 at the origin
  std::vector<float> y;

  int elements() const { return nx * ny; }
  int nodes() const { return (nx + 1) * (ny + 1); }
  int column(int e) const { return (e - 1) / ny + 1; }
  // Local corner c = 1..4 of element e: (lower x, lower y), (lower x, upper y),
  // (upper x, lower y), (upper x, upper y); increasing node numbers.
  int corner(int e, int c) const;
};

// Uniform spacing: every element X-length / NX by Y-length / NY.  Coordinates are formed too.
PlateGrid uniformGrid(int nx, int ny, float xLength, float yLength);

// Spacing groups: group g gives counts[g] element columns of width widths[g] (already in m),
// rows likewise.  The caller has checked that the counts add up to nx and ny.
PlateGrid groupedGrid(int nx, int ny, std::span<const int> columnCounts,
                      std::span<const float> columnWidths, std::span<const int> rowCounts,
                      std::span<const float> rowHeights);

// The items f + k·((l - f) / n), k = 0..n, integer division truncating toward zero; n = 0
// names f alone and n < 0 names nothing.
std::vector<int> rangeItems(int first, int steps, int last);

// Restraint flags of one node from its in-plane code (u, v) and bending code (w, θ1, θ2):
// flags[0..4] for u, v, w, θ1, θ2, 1 restrained and 0 free.
std::array<int, 5> restraintFlags(int inPlaneCode, int bendingCode);

// ---------------------------------------------------------------------------------------------
// Element matrices.  Element vector: corner i (1..4), component c (1..5: u, v, w, θ1, θ2) at
// position 5(i - 1) + c.  Matrices are dense, row-major, (row - 1)·size + (column - 1).

using Matrix20 = std::array<float, 20 * 20>;
using Matrix10 = std::array<float, 10 * 10>;
using Matrix12 = std::array<float, 12 * 12>;

// A layer of a plate section.
//   thickness  layer thickness t (m), above zero for a layer in use
//   f1 .. f4   stiffness factors of the layer: f1 scales the membrane strains along X, f2 the
//              bending strains along X, f3 the membrane strains along Y, f4 the bending strains
//              along Y (1 for an isotropic layer)
//   modulus    Young's modulus E (kg/m², that is kgf per m²)
//   poisson    Poisson's ratio ν
//   density    mass density ρ (kg·s²/m⁴, weight density over g)
struct Layer {
  float thickness = 0.0f;
  float f1 = 0.0f;
  float f2 = 0.0f;
  float f3 = 0.0f;
  float f4 = 0.0f;
  float modulus = 0.0f;
  float poisson = 0.0f;
  float density = 0.0f;
  bool operator==(const Layer&) const = default;
};

// The section of one plate element: layers 1..layers of layer[], stacked from the reference
// face (the outer face of layer 1) upwards.  Layers above the count are carried but unused.
struct Section {
  int layers = 1;
  std::array<Layer, 3> layer{};
  bool operator==(const Section&) const = default;
};

// One isotropic layer (factors 1) of thickness t, modulus E, Poisson's ratio ν and mass
// density ρ.
Section homogeneousSection(float thickness, float modulus, float poisson, float density);

// Layered plate element stiffness by exact integration over the element of sides dx by dy
// (m), about the reference face of the section.  Every entry is the exact integral of the
// 32-bit inputs, rounded once.  Throws std::invalid_argument when section.layers is not 1..3.
Matrix20 plateStiffness(const Section& section, float dx, float dy);

// The stiffness and consistent mass of one layered element.
struct PlateElement {
  Matrix20 stiffness{};
  Matrix20 mass{};
};

// Both matrices of an element of sides dx by dy (m) with the given section.  The mass treats
// the section as one homogeneous layer: the total thickness t = Σ t_k and the thickness-
// weighted density ρ = (Σ ρ_k·t_k) / t, both summed over the layers in order from zero.
PlateElement plateElement(const Section& section, float dx, float dy);

// Section sums of a beam about the plate's reference face, summed over its rectangular parts
// from zero in the order the deck lists them:
//   ea    axial stiffness EA = Σ E·b·h          (kgf)
//   es    first moment ES = Σ E·b·h·e           (kgf·m)
//   ei    bending stiffness EI = Σ E·b·(h³/12 + e²·h), in the grouping of BendingGrouping (kgf·m²)
//   area  cross-section A = Σ b·h               (m²)
struct BeamSection {
  float ea = 0.0f;
  float es = 0.0f;
  float ei = 0.0f;
  float area = 0.0f;
};

// The order in which a part's bending stiffness E·b·(h³/12 + e²·h) is multiplied out; the two
// differ in the last bit for ordinary concrete moduli, and each program keeps its own.
enum class BendingGrouping {
  secondMomentFirst,  // (h³/12 + e²·h)·E·b: platemodes
  modulusFirst,       // E·b·(h³/12 + e²·h): platetrans
};

// Adds one rectangular part to the sums of s: modulus E (kg/m²), width b and height h (m),
// and the height e (m) of the part's centre above the reference face; grouping says how EI's
// term is multiplied out.  Both plate programs form their beams through this one routine.
void addBeamPart(BeamSection& s, float modulus, float width, float height, float centre, BendingGrouping grouping);

// Beam segment stiffness; direction 1 along X, 0 along Y; transverse adds EA/L on the
// in-plane component across the segment at both ends.  Beam vector: end 1's five degrees,
// then end 2's.
Matrix10 beamStiffness(float ea, float es, float ei, float gj, float length, int direction,
                       bool transverse);

// The bending scaling matrix callers pass: diag(1, dy, dx) for each corner.
Matrix12 bendingScaling(float dx, float dy);

// Consistent plate element mass (ρ a mass density, t the thickness).
Matrix20 plateMass(const Matrix12& t, float rho, float thickness, float dx, float dy);

// Beam segment mass: ρ·A·L/2 on the w of each end.
Matrix10 beamMass(float rho, float area, float length);

// ---------------------------------------------------------------------------------------------
// Band storage

inline constexpr int kBandRowCapacity = 25010;
inline constexpr int kBandColumnCapacity = 700;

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

// Adds a square symmetric block over the degrees of the increasing nodes (node h at block
// positions 5(h - 1) + 1..5(h - 1) + 5); only entries on and below the block's diagonal are
// read.  block is row-major of order 5·nodes.size().
void addElementBlock(BandMatrix& a, std::span<const int> nodes, std::span<const float> block);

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

}  // namespace platecore
