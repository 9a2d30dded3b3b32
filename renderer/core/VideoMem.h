#pragma once
// The render targets over DirectDraw surfaces: a system-memory surface of
// its own (windowed modes), or the back buffer of a flip chain (full screen).
#include <cstddef>

#include "MorvaneRender.h"
#include "plat/ddraw.h"

// What both targets share: nested locking of the surface, pixel addresses and
// rectangle transfers.
class CSurfaceVideoMem : public CVideoMem {
 public:
  void Lock() override;
  void Unlock() override;
  uint16_t* PixelAddress(int x, int y) override;
  void* GetSurfacePointer() override;
  void ReservedA() override;
  void ReservedB() override;
  int GetWidth() override;
  int GetHeight() override;
  int GetPitch() override;
  void WriteRect(uint16_t* buffer, int x, int y, int w, int h) override;
  void ReadRect(uint16_t* buffer, int x, int y, int w, int h) override;
  void WriteRectConverted(uint16_t* buffer, int x, int y, int w, int h) override;
  void BlockTransfer(uint16_t* buffer, int x, int y, int w, int h, int toSurface) override;

  IDirectDrawSurface* Surface() const { return surface_; }
  int LockCount() const { return lockCount_; }

  // How often a lock is tried again while the surface is still drawing.
  static constexpr int kStillDrawingRetries = 10000;

 protected:
  CSurfaceVideoMem(int width, int height, IDirectDrawSurface* surface);
  void UnlockAll();  // for the destructors

  // A transfer rectangle resolved against the target: w or h < 0 become the
  // target's size, then the rectangle is clipped; `skip` is the buffer index
  // of its first visible pixel, `rowLength` the buffer's row length. False
  // when nothing is visible.
  struct TransferRect {
    int x, y, w, h;
    ptrdiff_t skip, rowLength;
  };
  bool ClipTransfer(int x, int y, int w, int h, TransferRect* out) const;

 private:
  HRESULT LockOnce(DDSURFACEDESC2* desc);
};

// Owns an off-screen system-memory surface in the display's format. When the
// surface can't be created the target has none and never locks.
class CSystemVideoMem : public CSurfaceVideoMem {
 public:
  CSystemVideoMem(int width, int height, IDirectDraw* directDraw);
  ~CSystemVideoMem() override;
  CSystemVideoMem(const CSystemVideoMem&) = delete;
  CSystemVideoMem& operator=(const CSystemVideoMem&) = delete;
};

// Wraps the flip chain's back buffer, which it does not own.
class CBackBufferVideoMem : public CSurfaceVideoMem {
 public:
  CBackBufferVideoMem(int width, int height, IDirectDrawSurface* backBuffer);
  ~CBackBufferVideoMem() override;
  CBackBufferVideoMem(const CBackBufferVideoMem&) = delete;
  CBackBufferVideoMem& operator=(const CBackBufferVideoMem&) = delete;
};
