#pragma once
// The host's sprites at the doors where they reach the renderer (the
// renderer object's operations, the texture cache's uploads): each gets the
// structural check of RunSprite.h at the pixel size its drawing reads, and a
// damaged one goes no further. Everything behind those doors, the blitters'
// inner loops above all, walks sprites unchecked.
#include <cstddef>

#include "Overlay.h"
#include "RunSprite.h"

// FindSpriteFault (RunSprite.h) for a sprite or a group the host hands in,
// which is bounded by nothing but its own total size: a group's children are
// checked likewise, down to 16 levels (a deeper or cyclic group is damaged).
const char* FindHostSpriteFault(const void* spriteOrGroup, int elementSize);

// The pixel size the drawing of an entity with these flags, or of an overlay
// of this mode (read as the plug-in's overlay drawing reads it), reads its
// sprite with.
int EntityPixelSize(int flags);
int OverlayPixelSize(int mode, const OverlayRules& rules = kOverlayRules);

// True for one sound sprite, which `where` may then hand on. A damaged
// sprite, or a group where one sprite is drawn, is refused, and "debug.lst"
// says so once per sprite (not every frame it comes back):
// "<where> : damaged sprite refused (<fault>)". Null is refused silently.
// A sprite that passed is remembered by its address, its header and a hash
// of its row table, so one handed in every frame is walked only once; one
// whose header or row table changed since is checked again.
bool AcceptHostSprite(const RunSprite* sprite, int elementSize, const char* where);
