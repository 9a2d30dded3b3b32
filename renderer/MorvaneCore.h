#pragma once
// What the plug-in frame uses of the renderer core: the render targets, the
// null texture cache, the renderer object, the lit-blitter table and the
// colour-depth pair.
#include "ColourDepth.h"
#include "TextureCache.h"
#include "WorldRenderer.h"
#include "Blit.h"
#include "VideoMem.h"
