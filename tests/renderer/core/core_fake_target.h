/*
 * Fakes a CVideoMem render target over a vector of bytes. The first pixel sits on a 32-byte
 * boundary plus baseOffset, and each row is padded past its pixels. Lock and Unlock nest; only the
 * outermost pair publishes or withdraws the pixel pointer and pitch and bumps the locks and
 * unlocks counters. Tests read and write pixels through At and Fill, which ignore locking, and
 * check LockCount and PaddingUntouched afterwards.
 */
#pragma once
// A render target in plain memory for tests: rows wider than the picture (like
// real surfaces), a nested lock count, and a switch that makes every lock fail.
// The first pixel lies `baseOffset` bytes past a 32-byte boundary.
#include <cstdint>
#include <cstring>
#include <vector>

#include "MorvaneRender.h"

class MemoryTarget : public CVideoMem {
 public:
  MemoryTarget(int w, int h, int pitchExtraBytes = 16, size_t baseOffset = 0) {
    width_ = w;
    height_ = h;
    // Bytes per row: 320 wide with the default 16 extra gives 656.
    rowBytes_ = w * 2 + pitchExtraBytes;
    store_.assign(static_cast<size_t>(rowBytes_) * h + 32 + baseOffset, 0);
    const auto address = reinterpret_cast<uintptr_t>(store_.data());
    // Skips forward to the next 32-byte boundary. When address % 32 is 20 it moves 12 bytes, and
    // the outer % 32 makes an already aligned address move 0 rather than 32. The 32 spare bytes
    // allocated above cover the skip.
    base_ = store_.data() + ((32 - address % 32) % 32 + baseOffset);
  }
  MemoryTarget(const MemoryTarget&) = delete;
  MemoryTarget& operator=(const MemoryTarget&) = delete;
  // When set, Lock does nothing and BlockTransfer returns at once, so the pixel pointer stays
  // null.
  bool failLock = false;
  int locks = 0, unlocks = 0;

  void Lock() override {
    if (failLock) return;
    // Only the first of nested Locks publishes the pointer and pitch and counts.
    if (lockCount_++ == 0) {
      pixels_ = base_;
      pitch_ = rowBytes_;
      ++locks;
    }
  }
  void Unlock() override {
    // An unmatched Unlock is ignored, so the count never goes below zero.
    if (lockCount_ == 0) return;
    if (--lockCount_ == 0) {
      pixels_ = nullptr;
      pitch_ = 0;
      ++unlocks;
    }
  }
  uint16_t* PixelAddress(int x, int y) override {
    // The pitch is in bytes, so the row offset is applied before the cast to 16-bit pixels. There
    // is no bounds check, and the result is null while unlocked.
    return pixels_ ? reinterpret_cast<uint16_t*>(pixels_ + static_cast<ptrdiff_t>(y) * pitch_) + x : nullptr;
  }
  void* GetSurfacePointer() override { return pixels_; }
  void ReservedA() override {}
  void ReservedB() override {}
  int GetWidth() override { return width_; }
  int GetHeight() override { return height_; }
  int GetPitch() override { return pitch_; }
  void WriteRect(uint16_t* b, int x, int y, int w, int h) override { BlockTransfer(b, x, y, w, h, 1); }
  void ReadRect(uint16_t* b, int x, int y, int w, int h) override { BlockTransfer(b, x, y, w, h, 0); }
  void WriteRectConverted(uint16_t* b, int x, int y, int w, int h) override { BlockTransfer(b, x, y, w, h, 1); }
  // Pixel by pixel, only inside the target.
  void BlockTransfer(uint16_t* b, int x, int y, int w, int h, int toSurface) override {
    if (!b || failLock) return;
    // A negative size means the whole target. The buffer holds w pixels per row; off-target pixels
    // are skipped without changing that layout.
    if (w < 0) w = width_;
    if (h < 0) h = height_;
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) {
        const int tx = x + i, ty = y + j;
        if (tx < 0 || ty < 0 || tx >= width_ || ty >= height_) continue;
        uint16_t& p = At(tx, ty);
        if (toSurface)
          p = b[static_cast<size_t>(j) * w + i];
        else
          b[static_cast<size_t>(j) * w + i] = p;
      }
  }

  // Reads the store directly, whether locked or not.
  uint16_t& At(int x, int y) {
    return *reinterpret_cast<uint16_t*>(base_ + static_cast<size_t>(y) * rowBytes_ + 2 * static_cast<size_t>(x));
  }
  void Fill(uint16_t v) {
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) At(x, y) = v;
  }
  int LockCount() const { return lockCount_; }
  // The bytes past each row's pixels must never change.
  bool PaddingUntouched() const {
    for (int y = 0; y < height_; ++y)
      for (int i = width_ * 2; i < rowBytes_; ++i)
        if (base_[static_cast<size_t>(y) * rowBytes_ + i] != 0) return false;
    return true;
  }

 private:
  int rowBytes_;
  std::vector<uint8_t> store_;
  uint8_t* base_;
};
