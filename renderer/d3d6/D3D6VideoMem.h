#pragma once
// The render target of the Direct3D plug-in: the device's back buffer. A
// 16-bit 5-6-5 or 5-5-5 back buffer is locked and addressed directly; any
// other is reached through a system-memory 5-6-5 conversion surface and the
// graphics interface's BitBlt, which converts between the two formats.
#include "VideoMem.h"

//
// `core565` is the plug-in's RGB565 flag, the layout in which the core
// composes: it is fixed by the texture cache made in the same video-data
// set-up, so it cannot change during the target's life.
class CD3D6VideoMem : public CSurfaceVideoMem {
 public:
  CD3D6VideoMem(int width, int height, IDirectDraw4* directDraw, IDirectDrawSurface4* backBuffer, int core565);
  ~CD3D6VideoMem() override;
  CD3D6VideoMem(const CD3D6VideoMem&) = delete;
  CD3D6VideoMem& operator=(const CD3D6VideoMem&) = delete;

  void WriteRectConverted(uint16_t* buffer, int x, int y, int w, int h) override;
  void BlockTransfer(uint16_t* buffer, int x, int y, int w, int h, int toSurface) override;

  int Target565() const { return target565_; }
  int Direct() const { return direct_; }
  IDirectDrawSurface4* ConversionSurface() const { return conversion_; }

 private:
  void TransferThroughConversion(uint16_t* buffer, int x, int y, int w, int h, int toSurface);
  bool CopyBetweenContexts(int x, int y, int w, int h, bool toConversion);

  int32_t core565_;
  int32_t target565_ = 1;
  IDirectDraw4* directDraw_;
  IDirectDrawSurface4* renderSurface_;
  int32_t direct_ = 1;
  IDirectDrawSurface4* conversion_ = nullptr;
};
