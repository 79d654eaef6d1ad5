// The capacities of platemodes: every count and size a deck can give is checked against these
// once, when its record is read, before anything is sized or indexed by it.
#pragma once

namespace platemodes {

// Fixed by the model and its storage.
inline constexpr int kElementCapacity = 2400;       // NX·NY
inline constexpr int kNodeCapacity = 2501;          // (NX + 1)·(NY + 1)
inline constexpr int kVectorCapacity = 100;         // iteration vectors q
inline constexpr int kLayerCapacity = 3;            // layers of one section type
inline constexpr int kListNodeCapacity = 5;         // nodes of one boundary list record
inline constexpr int kPointNodeCapacity = 11;       // nodes of one point-mass or spring record
inline constexpr int kBandWidthCapacity = 700;      // 5·NY + 15
inline constexpr int kRowCapacity = (kBandWidthCapacity - 15) / 5;  // NY, by the band width

// Lists a deck may give beyond the arrays above.
inline constexpr int kSpacingGroupCapacity = 99;    // groups per direction (a two-digit field)
inline constexpr int kSectionTypeCapacity = 100;    // section types
inline constexpr int kTypeElementCapacity = kElementCapacity;  // elements listed under one type
inline constexpr int kBeamCapacity = 100;           // beams
inline constexpr int kBeamPartCapacity = 20;        // rectangular parts of one beam
inline constexpr int kPointRecordCapacity = 500;    // point-mass records, and point-spring records
inline constexpr int kRemovalCapacity = kElementCapacity;  // elements of the removal list
inline constexpr int kFixedNodeCapacity = kNodeCapacity;   // nodes of the fixed-node list

}  // namespace platemodes
