#pragma once
// Sprite blitters of the renderer. Convention A (target-clipped): dst is the
// target's top-left pixel, the target is dstW x dstH pixels whose rows lie
// dstW + extraPitch pixels apart, and (x, y) places the sprite's top-left
// corner (either may be negative or beyond the target).
//
// Where they live: every family walks the sprite with WalkSpriteRows
// (SpriteWalk.h) and applies a per-pixel rule to each clipped run; the rules
// of the blends work on single pixels and 32-bit pairs alike (BlitPixel.h).
// BlitOpaque.cpp holds the copies, BlitBlend.cpp the translucent and cell
// families, BlitColour.cpp alpha, glow, coverage tint, additive and the tint
// colour; DepthBuffer.cpp the depth writers, LitSpans.cpp the lit spans.
// Clip rectangles are cut to the target (and the cell) inside each function,
// so no caller can make a blitter write outside the target.
#include <cstdint>

#include "MorvaneRender.h"

void BlitOpaque(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int x, int y, int extraPitch);
void BlitOpaqueMirrored(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int x, int y,
                        int extraPitch);
void BlitOpaqueFlipped(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int x, int y,
                       int extraPitch);
void BlitOpaqueMirroredFlipped(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int x, int y,
                               int extraPitch);
// Writes 0 over every pixel the runs cover (the sprite's silhouette); takes
// the MMX form when the MMX flag is set.
void ClearSpriteRuns(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int x, int y, int extraPitch);
void ClearSpriteRunsMMX(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int x, int y,
                        int extraPitch);

// The opaque member for entity flags 32 (mirrored) and 64 (upside down).
using OpaqueBlitter = void (*)(uint16_t*, const RunSprite*, int, int, int, int, int);
OpaqueBlitter ChooseOpaqueBlitter(int flags);

// ---------------------------------------------------------------------------
// Translucent families. Convention B (format-dispatching, whole target):
// 50 %, leaving equal pixels (normal, flipped) or pairs with equal halved
// terms (mirrored) alone.
void BlitBlend50(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int is565, int x, int y,
                 int extraPitch);
void BlitBlend50Mirrored(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int is565, int x, int y,
                         int extraPitch);
void BlitBlend50Flipped(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int is565, int x, int y,
                        int extraPitch);
void BlitBlend50MirroredFlipped(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int is565, int x, int y,
                                int extraPitch);

// Convention C: a clip rectangle (clipRight -1 = dstW, clipBottom -1 = dstH,
// cut to the target), flipV draws upside down. 50, 25 and 75 % of the sprite.
using TranslucentBlitter = void (*)(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int is565, int x,
                                    int y, int extraPitch, int flipV, int clipLeft, int clipTop, int clipRight,
                                    int clipBottom);
void BlitBlend50Clipped(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int is565, int x, int y,
                        int extraPitch, int flipV, int clipLeft, int clipTop, int clipRight, int clipBottom);
void BlitBlend50ClippedMirrored(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int is565, int x, int y,
                                int extraPitch, int flipV, int clipLeft, int clipTop, int clipRight, int clipBottom);
void BlitBlend25Clipped(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int is565, int x, int y,
                        int extraPitch, int flipV, int clipLeft, int clipTop, int clipRight, int clipBottom);
void BlitBlend25ClippedMirrored(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int is565, int x, int y,
                                int extraPitch, int flipV, int clipLeft, int clipTop, int clipRight, int clipBottom);
void BlitBlend75Clipped(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int is565, int x, int y,
                        int extraPitch, int flipV, int clipLeft, int clipTop, int clipRight, int clipBottom);
void BlitBlend75ClippedMirrored(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int is565, int x, int y,
                                int extraPitch, int flipV, int clipLeft, int clipTop, int clipRight, int clipBottom);
// The format members of the 25 and 75 % dispatchers (the same arguments
// without is565).
using TranslucentMember = void (*)(uint16_t*, const RunSprite*, int, int, int, int, int, int, int, int, int, int);
void BlitBlend25Clipped565(uint16_t*, const RunSprite*, int, int, int, int, int, int, int, int, int, int);
void BlitBlend25Clipped555(uint16_t*, const RunSprite*, int, int, int, int, int, int, int, int, int, int);
void BlitBlend25ClippedMirrored565(uint16_t*, const RunSprite*, int, int, int, int, int, int, int, int, int, int);
void BlitBlend25ClippedMirrored555(uint16_t*, const RunSprite*, int, int, int, int, int, int, int, int, int, int);
void BlitBlend75Clipped565(uint16_t*, const RunSprite*, int, int, int, int, int, int, int, int, int, int);
void BlitBlend75Clipped555(uint16_t*, const RunSprite*, int, int, int, int, int, int, int, int, int, int);
void BlitBlend75ClippedMirrored565(uint16_t*, const RunSprite*, int, int, int, int, int, int, int, int, int, int);
void BlitBlend75ClippedMirrored555(uint16_t*, const RunSprite*, int, int, int, int, int, int, int, int, int, int);

// The member for an entity's opacity (0 to 255) and mirroring; null below 32.
TranslucentBlitter ChooseTranslucentBlitter(int opacity, int mirror);

// ---------------------------------------------------------------------------
// Cell families. Convention D: the other colour of the blend is the pixel of
// the 64 x 64 background `cell` (row stride 64) under the target pixel; its
// pixel (i, j) lies under target pixel (cellX + i, cellY + j). The clip
// rectangle is cut to the target and the cell's square. `squash` draws the
// sprite at half height, sheared. Convention E inserts `level` after squash.
using CellBlender = void (*)(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, const uint16_t* cell,
                             int cellX, int cellY, int is565, int squash, int x, int y, int extraPitch, int clipLeft,
                             int clipTop, int clipRight, int clipBottom);
using CellBlendMember = void (*)(uint16_t*, const RunSprite*, int, int, const uint16_t*, int, int, int, int, int, int,
                                 int, int, int, int);
using CellShadower = void (*)(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, const uint16_t* cell,
                              int cellX, int cellY, int is565, int squash, int level, int x, int y, int extraPitch,
                              int clipLeft, int clipTop, int clipRight, int clipBottom);
#define RT_CELL_BLENDER(name)                                                                                    \
  void name(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, const uint16_t* cell, int cellX, int cellY, \
            int is565, int squash, int x, int y, int extraPitch, int clipLeft, int clipTop, int clipRight,          \
            int clipBottom)
#define RT_CELL_MEMBER(name) \
  void name(uint16_t*, const RunSprite*, int, int, const uint16_t*, int, int, int, int, int, int, int, int, int, int)
#define RT_CELL_SHADOWER(name)                                                                                   \
  void name(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, const uint16_t* cell, int cellX, int cellY, \
            int is565, int squash, int level, int x, int y, int extraPitch, int clipLeft, int clipTop,              \
            int clipRight, int clipBottom)
// 50 % of sprite and background.
RT_CELL_BLENDER(BlitCellBlend50);
RT_CELL_BLENDER(BlitCellBlend50Mirrored);
RT_CELL_BLENDER(BlitCellBlend50Flipped);
RT_CELL_BLENDER(BlitCellBlend50MirroredFlipped);
// 75 % sprite, 25 % background; dispatchers over format members.
RT_CELL_BLENDER(BlitCellBlend75);
RT_CELL_BLENDER(BlitCellBlend75Mirrored);
RT_CELL_BLENDER(BlitCellBlend75Flipped);
RT_CELL_BLENDER(BlitCellBlend75MirroredFlipped);
RT_CELL_MEMBER(BlitCellBlend75_565);
RT_CELL_MEMBER(BlitCellBlend75_555);
RT_CELL_MEMBER(BlitCellBlend75Mirrored565);
RT_CELL_MEMBER(BlitCellBlend75Mirrored555);
RT_CELL_MEMBER(BlitCellBlend75Flipped565);
RT_CELL_MEMBER(BlitCellBlend75Flipped555);
RT_CELL_MEMBER(BlitCellBlend75MirroredFlipped565);
RT_CELL_MEMBER(BlitCellBlend75MirroredFlipped555);
// The background at a quarter (level 0), half (level 1) or none (other) of
// its brightness under every covered pixel; MMX path by the MMX flag.
RT_CELL_SHADOWER(BlitCellShadow);
RT_CELL_SHADOWER(BlitCellShadowMirrored);
RT_CELL_SHADOWER(BlitCellShadowFlipped);
RT_CELL_SHADOWER(BlitCellShadowMirroredFlipped);
#undef RT_CELL_BLENDER
#undef RT_CELL_MEMBER
#undef RT_CELL_SHADOWER

// ---------------------------------------------------------------------------
// Premultiplied alpha (4-byte R, G, B, A pixels), glow (tint added by an
// intensity byte), coverage tint (tint blended in by a coverage byte).
// Convention B dispatchers choose by the MMX flag, then by the format, and
// call the convention A members.
using SpriteBlitter = void (*)(uint16_t*, const RunSprite*, int, int, int, int, int);
void BlitAlphaSprite(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int is565, int x, int y,
                     int extraPitch);
void BlitGlowSprite(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int is565, int x, int y,
                    int extraPitch);
void BlitCoverageTint(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int is565, int x, int y,
                      int extraPitch);
#define RT_SPRITE_MEMBER(name) \
  void name(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int x, int y, int extraPitch)
RT_SPRITE_MEMBER(BlitAlphaSprite565);
RT_SPRITE_MEMBER(BlitAlphaSprite555);
RT_SPRITE_MEMBER(BlitAlphaSprite565MMX);
RT_SPRITE_MEMBER(BlitAlphaSprite555MMX);
RT_SPRITE_MEMBER(BlitGlowSprite565);
RT_SPRITE_MEMBER(BlitGlowSprite555);
RT_SPRITE_MEMBER(BlitGlowSprite565MMX);
RT_SPRITE_MEMBER(BlitGlowSprite555MMX);
RT_SPRITE_MEMBER(BlitCoverageTint565);
RT_SPRITE_MEMBER(BlitCoverageTint555);
RT_SPRITE_MEMBER(BlitCoverageTint565MMX);
RT_SPRITE_MEMBER(BlitCoverageTint555MMX);
#undef RT_SPRITE_MEMBER

// Convention F: the sprite added per channel with saturation.
void BlitAdditiveSprite(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int x, int y,
                        int extraPitch, int mirror, int flipV, int is565);
using AdditiveMember = void (*)(uint16_t*, const RunSprite*, int, int, int, int, int, int);
void BlitAdditiveSprite565(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int x, int y, int extraPitch,
                           int flipV);
void BlitAdditiveSprite565Mirrored(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int x, int y,
                                   int extraPitch, int flipV);
void BlitAdditiveSprite555(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int x, int y, int extraPitch,
                           int flipV);
void BlitAdditiveSprite555Mirrored(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int x, int y,
                                   int extraPitch, int flipV);

// The tint colour of the glow and coverage-tint families (white at start).
void SetTintBytes(int is565, uint8_t r, uint8_t g, uint8_t b);
void SetTint(int is565, float r, float g, float b);
struct TintState {
  uint8_t r, g, b;                // the bytes last set
  uint32_t red, green, blue;      // channel values in the format last set
  uint16_t pixel;                 // the colour packed in that format
  uint32_t word;                  // (r << 16) + (g << 8) + b
};
const TintState& CurrentTint();

// The tint of the lit span blitters, and the table of those blitters for a
// lighting mode, pixel format and processor path (LitSpans.h).
void SetLightTint(float r, float g, float b);
void InstallLitBlitters(int dark, int is565, int mmx);
