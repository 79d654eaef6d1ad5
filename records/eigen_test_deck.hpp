// Test decks for platemodes: a builder that writes eigen-d.txt record by record with the
// deck's own layouts, running the program in a temporary directory, and reading the
// frequencies back from the report.  Kept with the test helpers of every component, since the
// platetrans physics tests hold their ringing plate against the frequency platemodes finds.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "records.hpp"
#include "test_support.hpp"

namespace platemodes::testdeck {

template <class... Values>
std::string rec(std::string_view layout, const Values&... values) {
  std::string s;
  for (const std::string& r : records::format(layout, values...)) s += r + "\n";
  if (!s.empty()) s.pop_back();
  return s;
}

// Boundary blocks of a simply supported plate: w held along all four edges, the in-plane
// displacement along each edge held (u along the edges parallel to X, v along those parallel
// to Y, both at the corners).
inline std::vector<std::string> simplySupported(int nx, int ny) {
  const int nn = (nx + 1) * (ny + 1);
  const int top = ny + 1;
  const int far = nx * (ny + 1) + 1;
  return {
      rec("(A5,4I5)", "EDGE ", 1, ny, top, 1),
      rec("(A5,4I5)", "EDGE ", far, ny, nn, 1),
      rec("(A5,4I5)", "EDGE ", 1, nx, far, 10),
      rec("(A5,4I5)", "HASIA", top, nx, nn, 10),
      rec("(A5,TR3,I2,6I5)", "HASIB", 4, 1, top, far, nn, 0, 11),
      rec("(A5,4I5)", "EDGE ", 1, ny, top, 100),
      rec("(A5,4I5)", "EDGE ", far, ny, nn, 100),
      rec("(A5,4I5)", "EDGE ", 1, nx, far, 100),
      rec("(A5,4I5)", "HASIA", top, nx, nn, 100),
      rec("(A5,TR3,I2,6I5)", "HASIB", 0, 0, 0, 0, 0, 0, 0),
  };
}

struct Deck {
  std::string title = "TEST SLAB";
  float modulus = 2.1e5f;  // kg/cm²
  float poisson = 0.2f;
  float density = 2.4f;      // t/m³
  float thickness = 150.0f;  // mm
  int q = 3;
  int sectionMode = 1;
  int spacingMode = 0;
  float xLength = 3000.0f;  // mm
  float yLength = 2000.0f;
  int nx = 6;
  int ny = 4;
  float tol = 0.0f;
  int freqList = 1;
  std::vector<std::string> spacing;               // records 4..7
  std::vector<std::string> removal = {"9999    0"};  // records 8..10
  std::vector<std::string> sections;              // records 11..14
  int beamCount = 0;
  std::vector<std::string> beams;                 // records 15, 16
  std::vector<std::string> boundaries;            // records 17..20; simply supported if empty
  int massCount = 0;
  std::vector<std::string> masses;                // records 21
  int springCount = 0;
  std::vector<std::string> springs;               // records 22

  std::string text() const {
    std::vector<std::string> lines = {title};
    lines.push_back(rec("(E10.3,3F10.3,6I5)", modulus, poisson, density, thickness, q, sectionMode,
                        spacingMode, beamCount, massCount, springCount));
    lines.push_back(rec("(2F10.3,2I5,F10.3,I5)", xLength, yLength, nx, ny, tol, freqList));
    for (const auto* part : {&spacing, &removal, &sections, &beams}) {
      lines.insert(lines.end(), part->begin(), part->end());
    }
    const std::vector<std::string> b = boundaries.empty() ? simplySupported(nx, ny) : boundaries;
    lines.insert(lines.end(), b.begin(), b.end());
    lines.insert(lines.end(), masses.begin(), masses.end());
    lines.insert(lines.end(), springs.begin(), springs.end());
    return testsupport::deck(lines);
  }
};

struct RunOutput {
  int status = -1;
  std::string console;
  std::vector<std::string> report;        // eigen-r.txt
  std::vector<std::string> failedReport;  // eigen-r.txt.failed, what a failed run wrote
};

// Runs platemodes on the deck, with the given arguments (as "--precision 64").
inline RunOutput run(const std::string& deckText, const std::string& arguments = "") {
  testsupport::TempDir dir;
  testsupport::writeFile(dir.file("eigen-d.txt"), deckText);
  const testsupport::RunResult r = testsupport::runIn(dir.path(), FLOOR_BIN_DIR "/platemodes", arguments);
  return {r.status, r.console, testsupport::readLines(dir.file("eigen-r.txt")),
          testsupport::readLines(dir.file("eigen-r.txt.failed"))};
}

inline RunOutput run(const Deck& deck, const std::string& arguments = "") { return run(deck.text(), arguments); }

// The frequencies of the frequency table (F8.2 fields from column 21, ten a line).
inline std::vector<double> frequencies(const RunOutput& r) {
  const std::string dashes = "0" + std::string(17, ' ') + std::string(102, '-');
  std::vector<double> f;
  for (std::size_t i = 0; i + 3 < r.report.size(); ++i) {
    if (r.report[i] != dashes || r.report[i + 1].find("-TH") == std::string::npos) continue;
    for (std::size_t k = i + 3; k < r.report.size() && r.report[k] != dashes; ++k) {
      const std::string& line = r.report[k];
      const std::size_t start = k == i + 3 ? 20 : 0;
      for (std::size_t c = start; c + 8 <= line.size() + 2 && c < line.size(); c += 10) {
        f.push_back(std::stod(line.substr(c, 8)));
      }
    }
  }
  return f;
}

}  // namespace platemodes::testdeck
