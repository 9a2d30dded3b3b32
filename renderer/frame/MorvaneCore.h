#pragma once
// What the plug-in frame uses of the renderer core: the render targets, the
// null texture cache, the renderer object, the lit-blitter table and the
// colour-depth pair.
#include "Blit.h"
#include "ColourDepth.h"
#include "TextureCache.h"
#include "VideoMem.h"
#include "WorldRenderer.h"
