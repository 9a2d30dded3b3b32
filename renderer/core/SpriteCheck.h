#pragma once
// The structural check of sprites that come from outside the renderer. The
// host's sprites are checked once where they reach the renderer (the
// renderer object's operations, the texture cache's uploads); everything
// behind those doors, the blitters' inner loops above all, walks them
// unchecked.
#include <cstddef>

#include "MorvaneRender.h"

// Null when `size` bytes at `data` form a sprite every walker can read
// safely, else a short text naming the first fault: header, row table and
// every run's pixels lie inside the sprite's total size, which lies inside
// `size`; the run count is repeated unchanged; runs ascend, don't overlap and
// stay inside the width; every row's pixels are aligned to their size (the
// table keeps the pixel data 4-byte aligned). `elementSize` is the pixel size
// (1, 2, or 4 for alpha sprites).
const char* FindSpriteFault(const void* data, size_t size, int elementSize);

// FindSpriteFault finds nothing.
bool CheckRunSprite(const void* data, size_t size, int elementSize);

// The same for a sprite or a group the host hands in, which is bounded by
// nothing but its own total size: a group's children are checked likewise,
// down to 16 levels (a deeper or cyclic group is damaged).
const char* FindHostSpriteFault(const void* spriteOrGroup, int elementSize);

// The pixel size the drawing of an entity with these flags, or of an overlay
// of this mode, reads its sprite with.
int EntityPixelSize(int flags);
int OverlayPixelSize(int mode);

// True for one sound sprite, which `where` may then hand on. A damaged
// sprite, or a group where one sprite is drawn, is refused, and "debug.lst"
// says so once per sprite (not every frame it comes back):
// "<where> : damaged sprite refused (<fault>)". Null is refused silently.
// A sprite that passed is remembered by its address, its header and a hash
// of its row table, so one handed in every frame is walked only once; one
// whose header or row table changed since is checked again.
bool AcceptHostSprite(const RunSprite* sprite, int elementSize, const char* where);
