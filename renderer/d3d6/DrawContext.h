#pragma once
// What the Direct3D drawing needs to put an image on screen: the texture
// cache, the device, and whether fogged (lit) drawing is possible. Made by
// the video-data set-up and copied by value into every drawing layer; each
// copy belongs to its holder, none owns the objects it points at.
#include <cstdint>

#include "plat/d3d.h"

class CTextureCacheWrapper;

struct DrawContext {
  CTextureCacheWrapper* cache = nullptr;
  IDirect3DDevice3* device = nullptr;
  // The device's fog capability, 0 when the alpha bit is in use.
  int32_t DoFog = 0;
};
