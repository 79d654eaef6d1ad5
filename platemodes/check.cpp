// platemodes --check: reads eigen-d.txt through the run's read sequence (readSlabDeck) and lists
// what it understood of each block, in the deck's units and in SI side by side; opens no report.
#include <array>
#include <string>
#include <vector>

#include "accuracy.hpp"
#include "constants.hpp"
#include "deckcheck.hpp"
#include "model.hpp"
#include "platemodes.hpp"

namespace platemodes::inline FLOOR_REAL_SPACE {

namespace {

using records::shown;
using records::sideBySide;
using records::understood;
using records::understoodHeading;

// The helper takes metres, so a value held in millimetres is divided by 1000 first. Callers
// holding metres, such as listGrid, multiply by 1000 to come through here.
std::string mm(real millimetres) { return records::lengthMm(millimetres / 1000.0_r); }
using records::densityTm3;
using records::modulusKgCm2;

// Runs once readPlateRecords has finished, so modulus and density are already in the units of the
// computation, while the thickness is still in mm.
void listPlate(const SlabModel& m) {
  understoodHeading("eigen-d.txt, as platemodes reads it");
  understood("title " + records::quotedTitle(m.title));
  understoodHeading("plate");
  understood("Young's modulus " + modulusKgCm2(m.modulus) + ", Poisson's ratio " + shown(m.poisson));
  understood("density " + densityTm3(m.density) + ", thickness " + mm(m.thicknessMm));
  // This is the tolerance the run uses: a deck value below 1e-20 has already been replaced and
  // shows as 0.001.
  understood("iteration vectors q " + std::to_string(m.vectors) + ", tolerance " + shown(m.tol) +
             (m.freqListFlag != 0 ? ", frequency list printed" : ", no frequency list"));
  // Only the value 1 is special in either mode. Any other number is listed as it stands and takes
  // the other branch, just as readSections and readSpacing treat it.
  understood("switches: section mode " + std::to_string(m.sectionMode) +
             (m.sectionMode == 1 ? " (one section)" : " (section types follow)") + ", spacing mode " +
             std::to_string(m.spacingMode) + (m.spacingMode == 1 ? " (groups)" : " (uniform)") + ", beams " +
             std::to_string(m.beamCount) + ", point-mass records " + std::to_string(m.massRecords) +
             ", point-spring records " + std::to_string(m.springRecords));
}

// Needs the grid built by readSpacing; before that only nx and ny are set. Coordinates and element
// sides are in metres.
void listGrid(const SlabModel& m) {
  const platecore::PlateGrid& g = m.grid;
  understoodHeading("grid");
  understood("X-division " + std::to_string(g.nx) + ", Y-division " + std::to_string(g.ny) + ": " +
             std::to_string(g.elements()) + " elements, " + std::to_string(g.nodes()) + " nodes, band width " +
             std::to_string(m.bandWidth));
  // The last node lies at the far corner, so its coordinates give the plate's full size. With
  // spacing groups this is the size the groups produce, not the lengths in the deck.
  understood("plate " + sideBySide(g.x[static_cast<std::size_t>(g.nodes() - 1)] * 1000.0_r, "mm",
                                    g.x[static_cast<std::size_t>(g.nodes() - 1)], "m") +
             " along X by " +
             sideBySide(g.y[static_cast<std::size_t>(g.nodes() - 1)] * 1000.0_r, "mm",
                        g.y[static_cast<std::size_t>(g.nodes() - 1)], "m") +
             " along Y");
  std::vector<std::string> columns, rows;
  // Elements are numbered along Y first, ny to a column, so column i starts at index (i - 1) * ny:
  // with ny = 4, column 3 starts at index 8. The row heights below are read from the first column
  // alone.
  for (int i = 1; i <= g.nx; ++i) columns.push_back("width " + mm(g.dx[static_cast<std::size_t>((i - 1) * g.ny)] * 1000.0_r));
  for (int j = 1; j <= g.ny; ++j) rows.push_back("height " + mm(g.dy[static_cast<std::size_t>(j - 1)] * 1000.0_r));
  records::understoodRuns("element columns", columns);
  records::understoodRuns("element rows", rows);
}

void listRemoval(const SlabModel& m) {
  // A removal count of 9999 leaves removalGiven false, and then the block is not listed.
  if (!m.removalGiven) return;
  understoodHeading("removal");
  std::string removed;
  // removed holds one flag per element, so the numbers come out ascending and an element named
  // twice in the deck shows once. The fixed nodes below keep the deck's order and its repeats.
  for (std::size_t e = 0; e < m.removed.size(); ++e)
    if (m.removed[e] != 0) removed += " " + std::to_string(e + 1);
  understood("elements removed:" + (removed.empty() ? std::string(" none") : removed));
  std::string fixed;
  for (const int n : m.fixedNodes) fixed += " " + std::to_string(n);
  understood("nodes fixed (all five degrees):" + (fixed.empty() ? std::string(" none") : fixed));
}

void listSections(const SlabModel& m) {
  // In mode 1 every element has the one plate section that listPlate has already shown.
  if (m.sectionMode != 1) records::understoodSections(m.sections);
}

void listBeams(const SlabModel& m) {
  records::understoodBeams(m.beams, [](const Beam&) { return std::string(); });
}

// The codes are final here: the fixed nodes of the removal block are in, and the boundary records
// have been written over them.
void listSupports(const SlabModel& m) {
  understoodHeading("supports per node");
  std::vector<std::string> text;
  for (int n = 1; n <= m.nodes(); ++n) {
    const int inPlane = m.inPlaneCode[static_cast<std::size_t>(n - 1)];
    const int bending = m.bendingCode[static_cast<std::size_t>(n - 1)];
    const std::string held = records::heldDegrees(platecore::restraintFlags(inPlane, bending));
    // A node with nothing held gets an empty text instead of its two codes.
    text.push_back(held.empty() ? std::string()
                                : "codes " + std::to_string(inPlane) + " " + std::to_string(bending) + ": " + held);
  }
  records::understoodRuns("nodes", text);
}

void listPoints(const SlabModel& m) {
  if (!m.masses.empty()) understoodHeading("point masses");
  for (const PointEntry& e : m.masses) {
    // readPointRecords divided the weight by gravity, so multiplying restores the deck's figure. A
    // weight in kgf and its mass in kg are the same number, hence one value for both.
    const real weight = e.value * physics::kGravity<real>;
    understood("node " + std::to_string(e.node) + ": weight " + records::forceKgf(weight) + " (mass " + shown(weight) +
               " kg)");
  }
  if (!m.springs.empty()) understoodHeading("point springs");
  for (const PointEntry& e : m.springs) {
    understood("node " + std::to_string(e.node) + ": stiffness " +
               sideBySide(e.value, "kgf/m", e.value * records::kNewtonPerKgfIn<real>, "N/m") + " on w");
  }
}

}  // namespace

// Each block is listed as soon as it is read, so when a later record is rejected the blocks before
// it have already been listed. The callback sees the model only as far as it is filled at that
// point.
void checkEigenDeck() {
  records::InputFile deck(2, "eigen-d.txt");
  SlabModel model;
  readSlabDeck(deck, model, [&model](DeckBlock block) {
    switch (block) {
      case DeckBlock::plate: listPlate(model); break;
      case DeckBlock::spacing: listGrid(model); break;
      case DeckBlock::removal: listRemoval(model); break;
      case DeckBlock::sections: listSections(model); break;
      case DeckBlock::beams: listBeams(model); break;
      case DeckBlock::boundaries: listSupports(model); break;
      case DeckBlock::points: listPoints(model); break;
    }
  });
  // The free degrees depend on the final support codes, so they are counted only after the whole
  // deck has been read.
  const std::vector<int> free = freeDegrees(model);
  understoodHeading("equations");
  understood(std::to_string(free.size()) + " free degrees of " + std::to_string(model.degrees()));
  checkEquations(deck, model, free);
  warnFineGrid(deck, model);
}

}  // namespace platemodes::inline FLOOR_REAL_SPACE
