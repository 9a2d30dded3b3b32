#pragma once
// The frame's occluders: boxes that block light and openings that let it
// through, each six 32-bit values, described anew every frame.
#include <cstdint>
#include <vector>

class COccluderList {
 public:
  COccluderList() = default;
  void AddBlocker(const int32_t* box);
  void AddOpening(const int32_t* box);
  void Clear();  // empties both arrays

  struct Box {
    int32_t v[6];
  };
  const std::vector<Box>& Blockers() const { return blockers_; }
  const std::vector<Box>& Openings() const { return openings_; }

 private:
  std::vector<Box> blockers_;
  std::vector<Box> openings_;
};
