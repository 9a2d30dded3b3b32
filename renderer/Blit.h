#pragma once
// Sprite blitters of the renderer. Convention A (target-clipped): dst is the
// target's top-left pixel, the target is dstW x dstH pixels whose rows lie
// dstW + extraPitch pixels apart, and (x, y) places the sprite's top-left
// corner (either may be negative or beyond the target).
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
