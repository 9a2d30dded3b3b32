/*
 * Holds the single 64-vertex scratch array that primitives are built in, the quad layout, the draw
 * call, and thin wrappers that set stage-0 and render states. Callers let ResetScratch or
 * ScratchQuad set z and rhw, fill positions, colours and coordinates with PutVertex or PutQuad,
 * then pass the vertices to DrawVertices. The state wrappers keep no state of their own, so each
 * pass sets what it needs.
 */
#include "D3D6Draw.h"

#include <algorithm>

#include "MorvaneLog.h"

namespace {

// There is one array for the whole plug-in: whatever one drawing leaves in it is what the next
// drawing sees unless it is overwritten.
TLVertex g_Scratch[kScratchVertices];

}  // namespace

TLVertex* ScratchVertices() { return g_Scratch; }

void ResetScratch() {
  for (TLVertex& v : g_Scratch) {
    v.z = 0.0f;
    v.rhw = 1.0f;
  }
}

TLVertex* ScratchQuad() {
  // Only the first four vertices are touched; the rest keep what earlier drawings left.
  for (int i = 0; i < 4; ++i) {
    g_Scratch[i].z = 0.0f;
    g_Scratch[i].rhw = 1.0f;
  }
  return g_Scratch;
}

void PutQuad(TLVertex* v, float left, float top, float right, float bottom, float uMax, float vMax,
             uint32_t diffuse) {
  // The order forms a fan around vertex 0: left 0, top 0, right 32, bottom 16 give corners (0,0),
  // (32,0), (32,16) and (0,16).
  PutVertex(v[0], left, top, diffuse, 0.0f, 0.0f);
  PutVertex(v[1], right, top, diffuse, uMax, 0.0f);
  PutVertex(v[2], right, bottom, diffuse, uMax, vMax);
  PutVertex(v[3], left, bottom, diffuse, 0.0f, vMax);
}

void DrawVertices(IDirect3DDevice3* device, D3DPRIMITIVETYPE type, TLVertex* vertices, int count, DWORD flags,
                  const char* failText) {
  // Fewer than three vertices make no triangle, and counts larger than the scratch array are
  // refused.
  if (!device || count < 3 || count > kScratchVertices) return;
  if (device->DrawPrimitive(type, kTLVertexFormat, vertices, static_cast<DWORD>(count), flags) != D3D_OK)
    LogMessage("%s", failText);
}

void SetBlending(IDirect3DDevice3* device, bool on) {
  device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, on ? 1 : 0);
}

void SetBlend(IDirect3DDevice3* device, DWORD source, DWORD destination) {
  device->SetRenderState(D3DRENDERSTATE_SRCBLEND, source);
  device->SetRenderState(D3DRENDERSTATE_DESTBLEND, destination);
  // The factors are set before blending is enabled.
  SetBlending(device, true);
}

void SetColourOp(IDirect3DDevice3* device, DWORD op, DWORD arg1, DWORD arg2) {
  device->SetTextureStageState(0, D3DTSS_COLOROP, op);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, arg1);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, arg2);
}

void SetAlphaOp(IDirect3DDevice3* device, DWORD op, DWORD arg1, DWORD arg2) {
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, op);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, arg1);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG2, arg2);
}

void SetVertexAlpha(IDirect3DDevice3* device, int useAlphaBit) {
  // Without the alpha bit, SELECTARG2 with the default second argument takes the diffuse alpha
  // alone.
  SetAlphaOp(device, useAlphaBit ? D3DTOP_MODULATE : D3DTOP_SELECTARG2);
}

void SetFilter(IDirect3DDevice3* device, bool linear) {
  device->SetTextureStageState(0, D3DTSS_MAGFILTER, linear ? D3DTFG_LINEAR : D3DTFG_POINT);
  device->SetTextureStageState(0, D3DTSS_MINFILTER, linear ? D3DTFN_LINEAR : D3DTFN_POINT);
}

void SetKeying(IDirect3DDevice3* device, int useAlphaBit, bool on, bool textureAlpha) {
  if (!useAlphaBit) {
    // Without the alpha bit the colour key does the keying, and stage 0's alpha is left unchanged.
    device->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, on ? 1 : 0);
    return;
  }
  device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, on ? 1 : 0);
  if (on && textureAlpha) SetAlphaOp(device, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
}

void SetAlphaTest(IDirect3DDevice3* device, int useAlphaBit, bool on) {
  // Without the alpha bit nothing changes.
  if (useAlphaBit) device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, on ? 1 : 0);
}

