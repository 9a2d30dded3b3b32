#pragma once
// The frame's occluders, described anew every frame: blocker boxes stop the
// light of point and segment lights inside one area (walls); opening boxes are
// the only way by which such a light reaches a point of another area (doors).
// A box is six 32-bit values: min x, y, z, max x, y, z, both bounds inclusive.
#include <cstdint>

class COccluderList {
 public:
  struct Box {
    int32_t v[6];
  };

  COccluderList() = default;
  ~COccluderList();
  COccluderList(const COccluderList&) = delete;
  COccluderList& operator=(const COccluderList&) = delete;

  // Append a copy; the arrays grow by 4 boxes and never shrink. A box that
  // finds no memory is dropped.
  void AddBlocker(const int32_t* box);
  void AddOpening(const int32_t* box);
  void Clear() { blockerCount = openingCount = 0; }  // keeps the arrays

  Box* blockers = nullptr;
  int32_t blockerCount = 0;
  int32_t blockerCapacity = 0;
  Box* openings = nullptr;
  int32_t openingCount = 0;
  int32_t openingCapacity = 0;
};
