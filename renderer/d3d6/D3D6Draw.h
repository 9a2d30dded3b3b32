#pragma once
// What the Direct3D plug-in's drawing units share: the one vertex layout, the
// one scratch array, the render-state set-ups the passes name and the vertex
// colours of light-grid corners. Whether texels are keyed by the alpha test
// or the colour key is the back end's alpha bit in force (g_D3D6).
#include <cstdint>

#include "DrawContext.h"
#include "LightSource.h"
#include "plat/d3d.h"

// A pre-transformed vertex: screen pixels, z 0, rhw 1, colour 0xAARRGGBB and
// texture coordinates.
struct TLVertex {
  float x, y, z, rhw;
  uint32_t diffuse;
  float u, v;
};
static_assert(sizeof(TLVertex) == 28, "the device reads vertices of 28 bytes");
inline constexpr DWORD kTLVertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The scratch array every primitive is built in; ResetScratch sets z 0 and
// rhw 1 in all of it (the writers below leave both alone).
inline constexpr int kScratchVertices = 64;
TLVertex* ScratchVertices();
void ResetScratch();
// The first four scratch vertices, at z 0 and rhw 1, for a drawing that
// does not reset the whole array.
TLVertex* ScratchQuad();

inline void PutVertex(TLVertex& v, float x, float y, uint32_t diffuse, float u, float w) {
  v.x = x;
  v.y = y;
  v.diffuse = diffuse;
  v.u = u;
  v.v = w;
}

// A fan of four: top-left, top-right, bottom-right, bottom-left, with u from
// 0 to uMax and v from 0 to vMax.
void PutQuad(TLVertex* v, float left, float top, float right, float bottom, float uMax, float vMax, uint32_t diffuse);

// Draws `count` scratch vertices; a failure logs `failText` and the caller
// goes on.
void DrawVertices(IDirect3DDevice3* device, D3DPRIMITIVETYPE type, TLVertex* vertices, int count, DWORD flags,
                  const char* failText);

// Render-state set-ups.
void SetBlending(IDirect3DDevice3* device, bool on);
void SetBlend(IDirect3DDevice3* device, DWORD source, DWORD destination);  // factors, blending on
void SetColourOp(IDirect3DDevice3* device, DWORD op, DWORD arg1 = D3DTA_TEXTURE, DWORD arg2 = D3DTA_DIFFUSE);
void SetAlphaOp(IDirect3DDevice3* device, DWORD op, DWORD arg1 = D3DTA_TEXTURE, DWORD arg2 = D3DTA_DIFFUSE);
// Stage 0's alpha for a pass whose translucency is its vertex alpha: the
// diffuse alpha, times the texel's where the alpha bit keys texels. Such a
// pass sets it itself, since the last pass may have left the texture's alpha
// (255 in a 5-6-5 texture) in force.
void SetVertexAlpha(IDirect3DDevice3* device, int useAlphaBit);
void SetFilter(IDirect3DDevice3* device, bool linear);  // magnification and minification
// Transparent texels: with the alpha bit by the alpha test (turned on with
// stage 0's alpha the texture's when `textureAlpha`), else by the colour key.
void SetKeying(IDirect3DDevice3* device, int useAlphaBit, bool on, bool textureAlpha = true);
// The alpha test alone, only with the alpha bit (the colour key stays).
void SetAlphaTest(IDirect3DDevice3* device, int useAlphaBit, bool on);

// Vertex colours of a light-grid corner (lanes 0 to 2 as in memory) with an
// alpha: light 4 x each lane (red from lane 2, blue from lane 0), fog
// 252 - 4 x lane 0 in every channel. Each channel is held to 0 .. 255.
// Inline: every strip vertex takes one.
inline uint32_t VertexChannel(int v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); }
inline uint32_t VertexArgb(int alpha, int red, int green, int blue) {
  return VertexChannel(alpha) << 24 | VertexChannel(red) << 16 | VertexChannel(green) << 8 | VertexChannel(blue);
}
inline uint32_t LightColour(const LightLevels& levels, int alpha) {
  return VertexArgb(alpha, 4 * levels.lane[2], 4 * levels.lane[1], 4 * levels.lane[0]);
}
inline uint32_t FogColour(const LightLevels& levels, int alpha) {
  const int fog = 252 - 4 * levels.lane[0];
  return VertexArgb(alpha, fog, fog, fog);
}
