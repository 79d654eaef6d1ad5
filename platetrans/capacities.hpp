// The capacities of platetrans: the sizes of the model's tables.  A deck beyond one of them
// is rejected when it is read, before any table is sized or indexed by the offending value.
#pragma once

namespace platetrans {

inline constexpr int kLowerElementCapacity = 2400;     // X-division × Y-division
inline constexpr int kLowerNodeCapacity = 2501;        // (X-division + 1) × (Y-division + 1)
inline constexpr int kCombinedNodeCapacity = 5002;     // nodes of both slabs together
inline constexpr int kDegreeCapacity = 25010;          // five per combined node
inline constexpr int kBandWidthCapacity = 700;         // columns of the global band matrices
inline constexpr int kWidthGroupCapacityX = 60;        // width groups along X
inline constexpr int kWidthGroupCapacityY = 40;        // width groups along Y
inline constexpr int kLayerCapacity = 3;               // layers of a section type
inline constexpr int kSectionTypeCapacity = 100;       // section types
inline constexpr int kBeamCapacity = 200;              // beam records
inline constexpr int kBeamSegmentCapacity = 61;        // segments of one beam
inline constexpr int kListEntryCapacity = 2501;        // point-spring list, connection list,
                                                       // point masses, springs, dashpots
inline constexpr int kForceGroupCapacity = 100;        // groups of each kind of force
inline constexpr int kForceGroupItemCapacity = 30;     // points, nodes or segments of a group
inline constexpr int kForceValueCapacity = 2048;       // tabulated values of one group
inline constexpr int kOutputPointCapacity = 5;         // output points of wave0.txt
inline constexpr int kRegionNodeCapacity = 2501;       // nodes of one work-file record
inline constexpr int kBoundaryListNodeCapacity = 5;    // nodes of one boundary node-list record
inline constexpr int kPointRecordNodeCapacity = 10;    // nodes of a mass, spring or dashpot record

}  // namespace platetrans
