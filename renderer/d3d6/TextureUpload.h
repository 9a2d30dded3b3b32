#pragma once
// Uploads of the core's images into 16-bit texture memory, one routine per
// source kind and texture format, and the shadow textures built from a
// sprite's coverage. The sprite routines follow the target-clipped blitter
// convention: (dst, sprite, dstW, dstH, x, y, extraPitch), rows dstW +
// extraPitch texels apart, the sprite's top-left at (x, y).
#include <cstdint>

#include "MorvaneRender.h"
#include "TextureFormats.h"

using UploadRoutine = void (*)(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int x, int y,
                               int extraPitch, const TextureFormatSet& formats);

// Sprite kinds of the requests.
enum SpriteKind : int {
  kSprite16 = 0,      // 16-bit pixels in the core's format
  kSpriteArgb = 1,    // red, green, blue, alpha bytes
  kSpriteGrey = 2,    // grey byte
  kSpriteAlpha = 3,   // alpha byte
  kShadowQuarter = 10,  // shadow, one texel per 4 x 4 pixels
  kShadowEighth = 11,   // shadow, one texel per 8 x 8 pixels
};

void UploadSpriteOpaque(uint16_t*, const RunSprite*, int, int, int, int, int, const TextureFormatSet&);
void UploadSprite1555(uint16_t*, const RunSprite*, int, int, int, int, int, const TextureFormatSet&);
void UploadSpriteGeneric(uint16_t*, const RunSprite*, int, int, int, int, int, const TextureFormatSet&);
void UploadSpriteARGB4444(uint16_t*, const RunSprite*, int, int, int, int, int, const TextureFormatSet&);
void UploadSpriteAlphaGeneric(uint16_t*, const RunSprite*, int, int, int, int, int, const TextureFormatSet&);
void UploadGreySprite565(uint16_t*, const RunSprite*, int, int, int, int, int, const TextureFormatSet&);
void UploadGreySprite555(uint16_t*, const RunSprite*, int, int, int, int, int, const TextureFormatSet&);
void UploadGreySpriteGeneric(uint16_t*, const RunSprite*, int, int, int, int, int, const TextureFormatSet&);
void UploadAlphaSprite(uint16_t*, const RunSprite*, int, int, int, int, int, const TextureFormatSet&);

// The routine for a sprite kind (0 to 3) and the format code of its pool;
// null for a kind without one.
UploadRoutine ChooseSpriteUpload(int kind, const TextureFormatSet& formats);

// Generic conversion of a 5-6-5 pixel into the 16-bit texture format; 0
// becomes 1, since 0 is the textures' transparent key.
uint16_t GenericTexel(uint16_t pixel, const TextureFormatSet& formats);

// A 64 x 64 tile (rows of 64 pixels) into a texture whose rows lie
// `pitchBytes` apart, in the 16-bit format's code.
void UploadTile(uint8_t* dst, int pitchBytes, const uint16_t* tile, const TextureFormatSet& formats);

// Sprite pixels covered by runs inside [x0, x1) x [y0, y1); a group counts
// all its members. Empty or inverted rectangles give 0.
int CountOpaquePixels(const void* spriteOrGroup, int x0, int y0, int x1, int y1);

// Shadow image size in texels of a sprite for kind 10 or 11.
int ShadowWidth(const RunSprite* sprite, int kind);
int ShadowHeight(const RunSprite* sprite, int kind);

// Writes the shadow texels of one cell (texels from (64 column, 64 row) of
// the shadow image, cellW x cellH of them) into a cleared texture. The
// outer ring of the whole shadow image stays as cleared (transparent).
void BuildShadowCell(uint16_t* dst, int pitchTexels, const RunSprite* sprite, int kind, int column, int row,
                     int cellW, int cellH, const TextureFormatSet& formats);
