#pragma once
// What the layer tests start from: the processor path without MMX and the
// lights in normal mode at level mode 0 (outdoors unlit: images as they are),
// with the MMX flag given back afterwards; and a fresh stand-in display with
// one DirectDraw object for the hardware paths.
#include <cstdint>
#include <vector>

#include "LightManager.h"
#include "MorvaneRender.h"
#include "Processor.h"
#include "plat/ddraw.h"
#include "plat/testing.h"

class PlainProcessorLighting {
 public:
  explicit PlainProcessorLighting(CLightManager& lights) : saved_(g_MMXFlag) {
    g_MMXFlag = 0;
    lights.SetMode(0);
    lights.SetLevelMode(0);
  }
  ~PlainProcessorLighting() { g_MMXFlag = saved_; }
  PlainProcessorLighting(const PlainProcessorLighting&) = delete;
  PlainProcessorLighting& operator=(const PlainProcessorLighting&) = delete;

 private:
  int saved_;
};

class StandInDirectDraw {
 public:
  StandInDirectDraw() {
    PlatReset();
    if (DirectDrawCreate(nullptr, &dd, nullptr) == DD_OK && dd) dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
  }
  ~StandInDirectDraw() {
    if (dd) dd->Release();
  }
  StandInDirectDraw(const StandInDirectDraw&) = delete;
  StandInDirectDraw& operator=(const StandInDirectDraw&) = delete;
  IDirectDraw* dd = nullptr;
};

// What a target shows: w x h pixels, row after row.
inline std::vector<uint16_t> ReadFrame(CVideoMem& target, int w, int h) {
  std::vector<uint16_t> shown(static_cast<size_t>(w) * h);
  target.ReadRect(shown.data(), 0, 0, w, h);
  return shown;
}
