// The data deck respn-d.txt of platetrans, read record by record in its fixed order.  Units
// are converted as the records are read (mm to m, ms to s, kg/cm² to kg/m², t/m³ to mass
// density, weight to mass).  Every count and number that sizes or indexes a table is checked
// against its capacity or range when it is read, before it is used.
#pragma once

#include "real.hpp"

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "forces.hpp"
#include "model.hpp"
#include "records.hpp"
#include "report.hpp"

namespace platetrans::inline FLOOR_REAL_SPACE {

// Record 14: the integration and the output points.
struct TimeControl {
  int line = 0;  // the deck line of the record
  real theta = 0.0_r;
  real pitchMs = 0.0_r;  // as read, for the report
  real pitch = 0.0_r;    // s
  int steps = 0;         // N
  int firstStep = 0;     // first step of the statistics
  int pointCount = 0;    // P as read
  std::array<int, 5> pointFields{};
  std::vector<int> points;  // the output-point nodes that wave0.txt writes
};

struct Study {
  Title title;
  TwoSlabModel model;
  TimeControl time;
  ForceSet forces;
};

class DeckReader {
 public:
  DeckReader(records::InputFile& deck, records::OutputFile& report, Study& study)
      : deck_(deck), report_(report), s_(study), m_(study.model) {}

  void readTitleAndControl();  // records 1, 2
  void readLowerSlab();        // records 3 to 8; forms the lower grid
  void readUpperSlab();        // records 9 to 11; combined numbering and output region
  void readSections();         // default sections, record 12
  void readBeams();            // records 13
  void readTimeControl();      // record 14
  void readForces();           // records 15 to 19
  void readBoundaries();       // records 20, 21, echoed; restraint sets and equation lists
  void readPointRecords();     // records 22 to 24
  // After the whole deck: warnings of forces, output points and a region on restrained w, and
  // of a plate not held against rigid motion in w (records::warn).
  void warnOfMistakes();

  // A force's node as the deck named it, for the warnings once the supports are known and for
  // the check listing.
  struct ForceUse {
    int line = 0;
    std::string group;  // "sine group 2"
    int node = 0;
    ForceTarget target;
  };
  const std::vector<ForceUse>& forceUses() const { return forceUses_; }

 private:
  // Diagnostics naming the deck line of value number `value` of the last read.
  [[noreturn]] void reject(std::size_t value, std::string_view field, long long got, std::string_view limit);
  [[noreturn]] void rejectReal(std::size_t value, std::string_view field, real got, std::string_view limit);
  void checkCount(std::size_t value, std::string_view field, int got, int capacity);
  void checkNode(std::size_t value, std::string_view field, int node);
  void checkUpperNode(std::size_t value, std::string_view field, int node);
  void checkPositive(std::size_t value, std::string_view field, real got);
  void checkInGrid(std::size_t value, std::string_view field, const Rectangle& r);

  void readWidthGroups(std::string_view field, int capacity, int divisions, std::vector<int>& counts,
                       std::vector<real>& widths);
  ForceTarget forceTarget(std::size_t value, int kind, int node);
  void readForceNodes(int kind, int count, std::vector<ForceTarget>& targets);
  void readValueList(int count, std::vector<real>& values);
  void readBoundarySide(bool upper);

  void noteForce(std::size_t value, const std::string& group, int node, const ForceTarget& target);
  void warnOfRestrainedTargets();
  void warnOfRigidMotion();

  std::vector<ForceUse> forceUses_;
  std::vector<int> forceNodes_;  // the nodes of the last force-node list read
  int pointLine_ = 0;
  int regionLine_ = 0;
  records::InputFile& deck_;
  records::OutputFile& report_;
  Study& s_;
  TwoSlabModel& m_;
};

// The blocks of respn-d.txt in the order they are read.
enum class DeckBlock { control, lowerSlab, upperSlab, sections, beams, timeControl, forces, boundaries, points };

// Reads the whole deck through `reader`, block by block in the deck's order, and then warns of
// its mistakes (DeckReader::warnOfMistakes).  afterBlock, when given, hears each block as soon
// as it is read: the run opens wave0.txt and accwork0 after the control records and echoes the
// input list after the time control; the check run lists what it understood of each block.
void readStudy(DeckReader& reader, const std::function<void(DeckBlock)>& afterBlock = {});

}  // namespace platetrans::inline FLOOR_REAL_SPACE
