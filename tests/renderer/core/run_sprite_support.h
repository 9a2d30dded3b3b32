#pragma once
// Run sprites a test owns: ConvertToRunSprite hands back one malloc'd block,
// freed with the pointer.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "RunSprite.h"

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using SpritePtr = std::unique_ptr<RunSprite, FreeDeleter>;

// A w x h sprite of one colour (all transparent when the colour is 0).
inline SpritePtr SolidSprite(int w, int h, uint16_t colour) {
  const std::vector<uint16_t> pixels(static_cast<size_t>(w) * h, colour);
  return SpritePtr(ConvertToRunSprite(pixels.data(), w, h));
}
