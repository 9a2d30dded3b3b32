#pragma once
// The texture cache of plug-ins that draw with the processor: every operation
// does nothing and every request answers null, so the host can drive the
// cache interface the same way whichever plug-in is loaded.
#include "MorvaneRender.h"

class CNullTextureCache : public CTextureCacheWrapper {
 public:
  ~CNullTextureCache() override = default;
  void ResetAll() override {}
  void Forget(const void*, int32_t) override {}
  void NewFrame() override {}
  void EndFrame() override {}
  IDirectDrawSurface4* RequestTile(const uint16_t*, int) override { return nullptr; }
  IDirectDrawSurface4* RequestSprite(const RunSprite*, SpriteCellCursor*, int, int) override { return nullptr; }
  IDirectDrawSurface4* RequestSpriteFitted(const RunSprite*, SpriteCellCursor*, int, int) override {
    return nullptr;
  }
  void PrintStats() override {}
};
