// Band storage of symmetric matrices (the layout is drawn in band.hpp), the indexes of the
// nonzero entries, condensation to a subset of the equations, and work space on cache lines.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "band.hpp"
#include "band_kernels.hpp"
#include "team.hpp"

namespace band::inline FLOOR_REAL_SPACE {

BandMatrix::BandMatrix(int n, int nb) : n_(n), nb_(nb) {
  if (n < 0 || nb < 1) {
    throw std::invalid_argument("band matrix needs n >= 0 and a band width of at least 1, got n = " +
                                std::to_string(n) + ", nb = " + std::to_string(nb));
  }
  v_.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(nb), 0.0_r);
}

real& BandMatrix::at(int i, int m) {
  dropIndex();
  return v_[static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(nb_) + static_cast<std::size_t>(m - 1)];
}

real BandMatrix::at(int i, int m) const {
  return v_[static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(nb_) + static_cast<std::size_t>(m - 1)];
}

void BandMatrix::setOrder(int n) {
  if (n < 0 || static_cast<std::size_t>(n) * static_cast<std::size_t>(nb_) > v_.size()) {
    throw std::invalid_argument("band matrix order " + std::to_string(n) + " exceeds its storage");
  }
  dropIndex();
  n_ = n;
}

namespace {

// Rows indexed together by one thread: a whole number of groups of the lists.
constexpr int kIndexRows = 32 * BandMatrix::kNonzeroGroup;

// Threads share the rows of an index kIndexRows at a time: block(first, last), rows from 1.
template <class Block>
void shareRows(int n, int nb, const Block& block) {
  team::shareChunks(team::threadCount(0, static_cast<long long>(n) * nb), (n + kIndexRows - 1) / kIndexRows,
                    [&](int c) { block(c * kIndexRows + 1, std::min(n, (c + 1) * kIndexRows)); });
}

}  // namespace

void BandMatrix::indexRowEnds() {
  std::vector<int> ends(static_cast<std::size_t>(n_));
  shareRows(n_, nb_, [&](int first, int lastRow) {
    for (int i = first; i <= lastRow; ++i) {
      const real* row = v_.data() + static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(nb_);
      int last = std::min(nb_ - 1, n_ - i);
      while (last > 0 && row[last] == 0.0_r) --last;
      ends[static_cast<std::size_t>(i - 1)] = last;
    }
  });
  rowEnds_ = std::move(ends);
}

// Each block of rows first … last is indexed by one thread from the stored rows that reach
// it (from first - nb + 1 on), in increasing stored row as one pass down the whole band would
// meet them, so that every row's terms keep their order.
void BandMatrix::indexNonzeros() {
  indexRowEnds();
  const std::size_t nb = static_cast<std::size_t>(nb_);
  // Term counts of the full rows: the entries K(k, i), k <= i, down the columns of the rows
  // above, and the entries of the row after its diagonal.
  std::vector<int> length(static_cast<std::size_t>(n_), 0);
  shareRows(n_, nb_, [&](int first, int last) {
    for (int k = std::max(1, first - nb_ + 1); k <= last; ++k) {
      const real* row = v_.data() + static_cast<std::size_t>(k - 1) * nb;
      const int width = std::min(nb_, n_ - k + 1), within = std::min(width, last - k + 1);
      if (k < first) {
        for (int t = first - k; t < within; ++t) length[static_cast<std::size_t>(k - 1 + t)] += row[t] != 0.0_r;
        continue;
      }
      int own = 0;
      for (int t = 0; t < within; ++t) {
        const bool kept = row[t] != 0.0_r;
        length[static_cast<std::size_t>(k - 1 + t)] += kept;
        own += kept && t > 0;
      }
      for (int t = within; t < width; ++t) own += row[t] != 0.0_r;
      length[static_cast<std::size_t>(k - 1)] += own;
    }
  });
  const int groups = (n_ + kNonzeroGroup - 1) / kNonzeroGroup;
  Nonzeros z;
  z.start.assign(static_cast<std::size_t>(groups) + 1, 0);
  for (int g = 0; g < groups; ++g) {
    int longest = 0;
    for (int r = 0; r < kNonzeroGroup && g * kNonzeroGroup + r < n_; ++r)
      longest = std::max(longest, length[static_cast<std::size_t>(g * kNonzeroGroup + r)]);
    z.start[static_cast<std::size_t>(g) + 1] =
        z.start[static_cast<std::size_t>(g)] + static_cast<std::size_t>(longest) * kNonzeroGroup;
  }
  // Lists pay while they hold well under the band's terms; a fuller matrix keeps the band.
  if (z.start.back() * 3 > static_cast<std::size_t>(n_) * (2 * nb - 1)) return;
  z.column.assign(z.start.back(), 0);
  z.value.assign(z.start.back(), 0.0_r);
  // next[i - 1]: where the next term of row i goes.  Padding repeats the row's own column with
  // a zero entry.
  std::vector<std::size_t> next(static_cast<std::size_t>(n_));
  auto add = [&z, &next](int row, int column, real e) {
    std::size_t& at = next[static_cast<std::size_t>(row - 1)];
    z.column[at] = column - 1;
    z.value[at] = e;
    at += kNonzeroGroup;
  };
  shareRows(n_, nb_, [&](int first, int last) {
    for (int i = first; i <= last; ++i) {
      const int g = (i - 1) / kNonzeroGroup, r = (i - 1) % kNonzeroGroup;
      next[static_cast<std::size_t>(i - 1)] = z.start[static_cast<std::size_t>(g)] + static_cast<std::size_t>(r);
      for (std::size_t p = next[static_cast<std::size_t>(i - 1)]; p < z.start[static_cast<std::size_t>(g) + 1];
           p += kNonzeroGroup)
        z.column[p] = i - 1;
    }
    // Down the stored rows.  By row k every row above has added its term K(k', k) to row k, in
    // increasing k'; row k adds its diagonal, which ends that part, then its entries right of
    // it in increasing column, and gives each of them to the row below it reaches as that
    // row's term in column k.
    for (int k = std::max(1, first - nb_ + 1); k <= last; ++k) {
      const real* row = v_.data() + static_cast<std::size_t>(k - 1) * nb;
      const int width = std::min(nb_, n_ - k + 1), within = std::min(width, last - k + 1);
      if (k < first) {
        for (int t = first - k; t < within; ++t)
          if (row[t] != 0.0_r) add(k + t, k, row[t]);
        continue;
      }
      if (row[0] != 0.0_r) add(k, k, row[0]);
      for (int t = 1; t < within; ++t) {
        if (row[t] == 0.0_r) continue;
        add(k, k + t, row[t]);
        add(k + t, k, row[t]);
      }
      for (int t = within; t < width; ++t)
        if (row[t] != 0.0_r) add(k, k + t, row[t]);
    }
  });
  z.length = std::move(length);
  nonzeros_ = std::move(z);
}

// ---------------------------------------------------------------------------------------------
// Condensation

void condense(BandMatrix& a, std::span<const int> freeDegrees) {
  const int n = static_cast<int>(freeDegrees.size());
  const int nb = a.nb();
  for (int k = 0; k < n; ++k) {
    if (freeDegrees[k] < 1 || freeDegrees[k] > a.n() || (k > 0 && freeDegrees[k] <= freeDegrees[k - 1])) {
      throw std::invalid_argument("free degrees must increase within 1 to " + std::to_string(a.n()));
    }
  }
  std::vector<real> work(static_cast<std::size_t>(nb));
  real* const v = a.data();
  // Row k of the condensed matrix reads only stored row F(k) >= k, which no earlier condensed
  // row has replaced; the work row lets row k read itself in full before it is written.  Where
  // the degrees F(k) … F(k + m - 1) of the row's reach are consecutive, the row is the stored
  // row F(k) as it stands, moved up.
  for (int k = 1; k <= n; ++k) {
    const int fk = freeDegrees[k - 1];
    const real* from = v + static_cast<std::size_t>(fk - 1) * static_cast<std::size_t>(nb);
    real* to = v + static_cast<std::size_t>(k - 1) * static_cast<std::size_t>(nb);
    const int reach = std::min(nb, n - k + 1);
    if (freeDegrees[k + reach - 2] - fk == reach - 1) {
      std::memmove(to, from, static_cast<std::size_t>(reach) * sizeof(real));
      std::fill(to + reach, to + nb, 0.0_r);
      continue;
    }
    std::fill(work.begin(), work.end(), 0.0_r);
    for (int m = 1; m <= reach; ++m) {
      const int distance = freeDegrees[k + m - 2] - fk;
      if (distance >= nb) break;  // the degrees increase, so every later one is farther
      work[m - 1] = from[distance];
    }
    std::copy(work.begin(), work.end(), to);
  }
  a.setOrder(n);
}

namespace {

template <class Space>
real* lineIn(Space& space, std::size_t count) {
  constexpr std::size_t kLine = 64 / sizeof(real);
  if (space.size() < count + kLine) space.resize(count + kLine);
  const std::size_t past = reinterpret_cast<std::uintptr_t>(space.data()) % 64 / sizeof(real);
  return space.data() + (past == 0 ? 0 : kLine - past);
}

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

real* onCacheLine(std::vector<real>& space, std::size_t count) { return lineIn(space, count); }
real* onCacheLine(LargeVector<real>& space, std::size_t count) { return lineIn(space, count); }

namespace {

// Large pieces released are kept, a few, for the next request of the same size: an iteration
// that makes the same work space at every step then meets no fresh page after its first.
class KeptPieces {
 public:
  void* take(std::size_t whole) {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (Piece& p : pieces_) {
      if (p.at != nullptr && p.bytes == whole) {
        kept_ -= whole;
        return std::exchange(p.at, nullptr);
      }
    }
    return nullptr;
  }
  // False when the piece is not kept (the caller frees it).
  bool keep(void* at, std::size_t whole) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (kept_ + whole > kKeptBytes) return false;
    for (Piece& p : pieces_) {
      if (p.at == nullptr) {
        p = {at, whole};
        kept_ += whole;
        return true;
      }
    }
    return false;
  }

 private:
  static constexpr std::size_t kKeptBytes = std::size_t{64} << 20;
  struct Piece {
    void* at = nullptr;
    std::size_t bytes = 0;
  };
  std::mutex mutex_;
  std::array<Piece, 8> pieces_{};
  std::size_t kept_ = 0;
};

// Never destroyed: a matrix of static storage may release its piece after the end of main.
KeptPieces& keptPieces() {
  static KeptPieces& kept = *new KeptPieces;
  return kept;
}

// A large piece in whole huge pages: it begins on one and its end is rounded up to one.
std::size_t wholePages(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

// The system clears each fresh page on the thread that first touches it, which for a large
// array costs about as much as the work on it (far more on some virtual machines).  A fresh
// piece is touched by the team a huge page to each chunk, a write to every small page, so that
// the pages are cleared side by side before the array's own filling on one thread meets them.
void firstTouch(void* piece, std::size_t whole) {
  constexpr std::size_t kSmallPage = 4096;
  char* const bytes = static_cast<char*>(piece);
  const int pages = static_cast<int>(whole / kHugePage);
  team::shareChunks(team::threadCount(0, static_cast<long long>(whole / 4)), pages, [&](int c) {
    char* const page = bytes + static_cast<std::size_t>(c) * kHugePage;
    for (std::size_t b = 0; b < kHugePage; b += kSmallPage) page[b] = 0;
  });
}

}  // namespace

void* allocatePieces(std::size_t bytes) {
  void* p = nullptr;
  if (bytes >= kLargePiece) {
    const std::size_t whole = wholePages(bytes);
    p = keptPieces().take(whole);
    if (p != nullptr) return p;
    p = std::aligned_alloc(kHugePage, whole);
    if (p == nullptr) throw std::bad_alloc();
#if defined(__linux__)
    // Only a request: where the system keeps no huge pages the piece takes small ones.
    madvise(p, whole, MADV_HUGEPAGE);
#endif
    firstTouch(p, whole);
  } else {
    p = std::malloc(bytes == 0 ? 1 : bytes);
  }
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void releasePieces(void* p, std::size_t bytes) noexcept {
  if (p != nullptr && bytes >= kLargePiece && keptPieces().keep(p, wholePages(bytes))) return;
  std::free(p);
}

}  // namespace band::inline FLOOR_REAL_SPACE
