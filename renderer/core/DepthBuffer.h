#pragma once
// The screen's depth map: one 16-bit value per pixel that a tile or entity
// covers, written only inside the frame's dirty rectangles. Values are ramps
// in screen space from a base value (type 0: 2 x (col - W / 2 - value),
// rising to the right; type 1: 2 x (H / 2 - row - value), falling down;
// type 2: value; type 3: nothing; bit 2 of the type is ignored), computed in
// wrapping 32-bit arithmetic and stored as their low 16 bits. Nothing in the
// renderer reads the map back; its owner does.
#include <cstdint>

#include "MorvaneRender.h"

struct DirtyRect {
  int32_t left, top, right, bottom;  // half-open; left -1 marks a free slot
};

// Rectangles clamped to the screen, merged where their bounding box is
// smaller than the two together, in slots reused before the array grows.
class DirtyRectList {
 public:
  DirtyRectList(int width, int height);
  ~DirtyRectList();
  DirtyRectList(const DirtyRectList&) = delete;
  DirtyRectList& operator=(const DirtyRectList&) = delete;

  void Add(int left, int top, int right, int bottom);
  void Clear();
  // Used slots in slot order; null at the end.
  const DirtyRect* First();
  const DirtyRect* Next();
  int SlotCount() const { return count_; }
  const DirtyRect* Slot(int i) const { return i >= 0 && i < count_ ? &slots_[i] : nullptr; }

 private:
  bool Grow();
  int32_t width_, height_;
  DirtyRect* slots_ = nullptr;
  int32_t count_ = 0;
  int32_t cursor_ = 0;
};

class CDepthBuffer {
 public:
  CDepthBuffer(int width, int height);
  ~CDepthBuffer();
  CDepthBuffer(const CDepthBuffer&) = delete;
  CDepthBuffer& operator=(const CDepthBuffer&) = delete;

  // Frees every dirty slot and clears the has-rectangles flag.
  void Reset();
  void AddDirtyRect(int left, int top, int right, int bottom);
  // A null buffer selects the internal one (extra pitch 0).
  void SetTarget(uint16_t* buffer, int extraPitch);
  // The depth of a 64 x 64 tile at (x, y), inside every dirty rectangle.
  void WriteTileDepth(int x, int y, int type, int value);
  // The depth of the pixels the sprite's runs cover; flags 32 mirrored,
  // 64 upside down.
  void BlitSprite(const RunSprite* sprite, int flags, int x, int y, int type, int value);

  uint16_t* Pixels() { return internal_; }
  uint16_t* Active() { return active_; }
  int ActiveExtraPitch() const { return activeExtraPitch_; }
  int HasRectangles() const { return hasRectangles_; }
  DirtyRectList* Dirty() { return dirty_; }

 private:
  int32_t width_, height_;
  DirtyRectList* dirty_;
  void* raw_;
  uint16_t* internal_ = nullptr;
  int32_t hasRectangles_ = 0;
  uint16_t* active_ = nullptr;
  int32_t activeExtraPitch_ = 0;
};

// Convention G: depth buffer, sprite, buffer width and height, position,
// type (0 to 3), base value, extra pitch and a half-open clip rectangle.
using SpriteDepthWriter = void (*)(uint16_t* depth, const RunSprite* sprite, int width, int height, int x, int y,
                                   int type, int value, int extraPitch, int clipLeft, int clipTop, int clipRight,
                                   int clipBottom);
void WriteSpriteDepth(uint16_t* depth, const RunSprite* sprite, int width, int height, int x, int y, int type,
                      int value, int extraPitch, int clipLeft, int clipTop, int clipRight, int clipBottom);
void WriteSpriteDepthMirrored(uint16_t* depth, const RunSprite* sprite, int width, int height, int x, int y,
                              int type, int value, int extraPitch, int clipLeft, int clipTop, int clipRight,
                              int clipBottom);
void WriteSpriteDepthFlipped(uint16_t* depth, const RunSprite* sprite, int width, int height, int x, int y, int type,
                             int value, int extraPitch, int clipLeft, int clipTop, int clipRight, int clipBottom);
void WriteSpriteDepthMirroredFlipped(uint16_t* depth, const RunSprite* sprite, int width, int height, int x, int y,
                                     int type, int value, int extraPitch, int clipLeft, int clipTop, int clipRight,
                                     int clipBottom);
