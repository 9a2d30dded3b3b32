#pragma once
// The overlay list: deferred draws on top of the scene (special blends and
// coloured rectangles), drawn back to front by depth at the end of the frame.
#include <cstdint>

#include "DevicePart.h"
#include "MorvaneRender.h"

// The drawing step that only a plug-in drawing with textured primitives fills
// in (the host's DrawSweep); here it does nothing. `a` is wide enough for a
// sprite's address.
class COverlayHook {
 public:
  virtual ~COverlayHook() = default;
  virtual void Draw(intptr_t, int, int) {}
};

// overlay_draw unit: the hook of a new list, given the list's own copy of
// the device part (which outlives the hook); null when none could be made.
COverlayHook* MakeOverlayHook(DevicePart* device);

// layer_rules (morva1: layer_device): how the plug-in's overlay drawing reads
// a record's mode. The blitting plug-ins compare the whole word (a mode with
// an extra bit is a plain copy); the Direct3D plug-in tests its bits one by
// one. The sprite check reads a host's sprite with the same eyes.
struct OverlayRules {
  int32_t modeByBits;  // 1: modes are tested bit by bit, 0: compared whole
};
extern const OverlayRules kOverlayRules;

class COverlay {
 public:
  COverlay(int rgb565, const DevicePart* device);
  virtual ~COverlay();
  COverlay(const COverlay&) = delete;
  COverlay& operator=(const COverlay&) = delete;

  virtual void Reset();
  // Copies the record to the end (growing the array by 32 records when full)
  // and returns the new count. A failed growth drops the record.
  virtual int Append(const OverlayRecord* record);
  // By depth, larger first; equal depths keep their order of appending.
  virtual void Sort();
  // overlay_draw unit: sorts, then draws every record into the target.
  virtual void DrawAll(CVideoMem* target);

  COverlayHook* Hook() { return hook_; }
  int Count() const { return count_; }
  int Capacity() const { return capacity_; }
  const OverlayRecord& Record(int i) const { return records_[i]; }

 private:
  COverlayHook* hook_;
  DevicePartCopy device_;
  int32_t rgb565_;
  OverlayRecord* records_ = nullptr;
  int32_t capacity_ = 0;
  int32_t count_ = 0;
};
