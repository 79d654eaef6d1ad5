// Decks for the tests of platetrans, written record by record with the record component, so
// that every field stands in its columns exactly as a user's deck would hold it.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "records.hpp"

namespace decks {

// A deck under construction: each add() appends the records of one layout.
class Deck {
 public:
  template <class... Values>
  Deck& add(std::string_view layout, const Values&... values) {
    for (const std::string& r : records::format(layout, values...)) lines_.push_back(r);
    return *this;
  }
  Deck& raw(const std::string& line) {
    lines_.push_back(line);
    return *this;
  }
  std::string text() const {
    std::string s;
    for (const std::string& l : lines_) s += l + "\r\n";
    return s;
  }

 private:
  std::vector<std::string> lines_;
};

// A lower slab of nx by ny elements, simply supported: w held along every edge, the face held
// tangentially (u along the edges parallel to X, v along those parallel to Y, both at the
// corners).  Writes the four boundary lists of one slab.
inline void simplySupported(Deck& d, int nx, int ny) {
  const int ny1 = ny + 1, last = (nx + 1) * ny1, farEdge = nx * ny1 + 1;
  const std::string blank = "     ";
  d.add("(A5,4I5)", blank, 1, ny, ny1, 1);
  d.add("(A5,4I5)", blank, farEdge, ny, last, 1);
  d.add("(A5,4I5)", blank, 1, nx, farEdge, 10);
  d.add("(A5,4I5)", "HASIA", ny1, nx, last, 10);
  d.add("(A5,I5,6I5)", "HASIB", 4, 1, ny1, farEdge, last, 0, 11);
  d.add("(A5,4I5)", blank, 1, ny, ny1, 100);
  d.add("(A5,4I5)", blank, farEdge, ny, last, 100);
  d.add("(A5,4I5)", blank, 1, nx, farEdge, 100);
  d.add("(A5,4I5)", "HASIA", ny1, nx, last, 100);
  d.add("(A5,I5,6I5)", "HASIB", 0, 0, 0, 0, 0, 0, 0);
}

// Four boundary lists that hold nothing.
inline void free(Deck& d) {
  d.add("(A5,4I5)", "HASIA", 0, -1, 0, 0);
  d.add("(A5,I5,6I5)", "HASIB", 0, 0, 0, 0, 0, 0, 0);
  d.add("(A5,4I5)", "HASIA", 0, -1, 0, 0);
  d.add("(A5,I5,6I5)", "HASIB", 0, 0, 0, 0, 0, 0, 0);
}

inline std::array<int, 14> control() { return {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}; }

// Concrete of 2.1E5 kg/cm², ν 0.2, 2.4 t/m³, thickness in mm.
inline void concrete(Deck& d, float thicknessMm) { d.add("(E10.3,3F10.2)", 2.1e5f, 0.2f, 2.4f, thicknessMm); }

}  // namespace decks
