#pragma once
// The Direct3D plug-in's device part (DevicePart.h): a copy of the drawing
// context. The layers, every tile cell and cache entry and the overlay list
// each hold their own; none owns the cache or the device it names.
#include "DrawContext.h"

struct DevicePart {
  DrawContext context;
};
