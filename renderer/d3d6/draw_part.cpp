// The layers' device part: a copy of the drawing context, which the renderer
// object copies once more into each layer; the caller frees this one.
#include <new>

#include "D3D6DevicePart.h"
#include "D3D6State.h"

DevicePart* MakeDrawPart(const DrawContext& context) { return new (std::nothrow) DevicePart{context}; }
