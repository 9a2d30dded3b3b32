#pragma once
// INTERIM: minimal stand-ins for what the frame needs of the renderer core
// and does not find there yet (the two DirectDraw render targets and the
// lit-blitter table), so that the plug-in links and runs. Replaced by the
// core's own; BlockTransfer and the table do nothing here.
#include <cstdint>

#include "MorvaneDisplay.h"
#include "MorvaneRender.h"

class CSystemVideoMem : public CVideoMem {
 public:
  CSystemVideoMem(int width, int height, IDirectDraw* directDraw);
  ~CSystemVideoMem() override;
  void Lock() override;
  void Unlock() override;
  uint16_t* PixelAddress(int x, int y) override;
  void* GetSurfacePointer() override { return pixels_; }
  void ReservedA() override {}
  void ReservedB() override {}
  int GetWidth() override { return width_; }
  int GetHeight() override { return height_; }
  int GetPitch() override { return pitch_; }
  void WriteRect(uint16_t* buffer, int x, int y, int w, int h) override { BlockTransfer(buffer, x, y, w, h, 1); }
  void ReadRect(uint16_t* buffer, int x, int y, int w, int h) override { BlockTransfer(buffer, x, y, w, h, 0); }
  void WriteRectConverted(uint16_t* buffer, int x, int y, int w, int h) override {
    BlockTransfer(buffer, x, y, w, h, 1);
  }
  void BlockTransfer(uint16_t* buffer, int x, int y, int w, int h, int toSurface) override;
  IDirectDrawSurface* Surface() const { return surface_; }

 protected:
  CSystemVideoMem() = default;
  bool owned_ = true;
};

class CBackBufferVideoMem : public CSystemVideoMem {
 public:
  CBackBufferVideoMem(int width, int height, IDirectDrawSurface* back);
};

// The render target's own DirectDraw surface (null when it has none).
IDirectDrawSurface* VideoMemSurface(CVideoMem* target);

void InstallLitBlitters(int dark, int is565, int mmx);
