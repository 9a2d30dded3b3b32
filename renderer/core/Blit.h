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

// ---------------------------------------------------------------------------
// The blending families the overlay list and the renderer object call.
// Convention C: clip rectangle (clipRight -1 = dstW, clipBottom -1 = dstH).
void BlitBlend50Clipped(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int is565, int x, int y,
                        int extraPitch, int flipV, int clipLeft, int clipTop, int clipRight, int clipBottom);
// Convention B: format-dispatching, whole target.
void BlitAlphaSprite(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int is565, int x, int y,
                     int extraPitch);
void BlitGlowSprite(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int is565, int x, int y,
                    int extraPitch);
void BlitCoverageTint(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int is565, int x, int y,
                      int extraPitch);
// Convention F.
void BlitAdditiveSprite(uint16_t* dst, const RunSprite* sprite, int dstW, int dstH, int x, int y,
                        int extraPitch, int mirror, int flipV, int is565);

// The tint colour of the glow and coverage-tint families.
void SetTintBytes(int is565, uint8_t r, uint8_t g, uint8_t b);
void SetTint(int is565, float r, float g, float b);
// The tint of the lit span blitters, and the table of those blitters for a
// lighting mode, pixel format and processor path.
void SetLightTint(float r, float g, float b);
void InstallLitBlitters(int dark, int is565, int mmx);
