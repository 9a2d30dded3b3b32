// The glow exports of the Direct3D plug-in: untextured, per-vertex coloured
// triangle fans on the device in force. Each leaves no texture on stage 0
// and the stage's colour the vertex colour, whatever the last pass left.
#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "ColourDepth.h"
#include "D3D6Draw.h"
#include "D3D6State.h"
#include "Morvane.h"

namespace {

constexpr DWORD kGlowFlags = D3DDP_WAIT | D3DDP_DONOTCLIP;
constexpr uint32_t kBlack = 0;

// A 16-bit colour of the display's format as a vertex colour (alpha 0), each
// channel's bits at the top of its byte.
uint32_t GlowColour(uint16_t c) {
  uint32_t red, green, blue;
  if (g_ColourDepth.is565) {
    red = c >> 11;
    green = (c >> 5) & 63u;
  } else {
    red = (c >> 10) & 31u;
    green = ((c >> 5) & 31u) * 2;
  }
  blue = c & 31u;
  return red << 19 | green << 10 | blue << 3;
}

// Keying off, no texture, the vertex colour drawn.
IDirect3DDevice3* BeginUntextured() {
  IDirect3DDevice3* device = g_D3D6.device;
  if (!device) return nullptr;
  SetKeying(device, g_D3D6.alphaBitInForce, false);
  device->SetTexture(0, nullptr);
  SetColourOp(device, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  return device;
}

void EndUntextured(IDirect3DDevice3* device) { SetKeying(device, g_D3D6.alphaBitInForce, true); }

void DrawFan(IDirect3DDevice3* device, TLVertex* v, const char* text) {
  DrawVertices(device, D3DPT_TRIANGLEFAN, v, 4, kGlowFlags, text);
}

void Put(TLVertex& v, float x, float y, uint32_t colour) { PutVertex(v, x, y, colour, 0.0f, 0.0f); }

}  // namespace

void DllMorvaneGlowDrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colour, int32_t width0,
                            int32_t width1, CVideoMem*) {
  IDirect3DDevice3* device = BeginUntextured();
  if (!device) return;
  SetBlend(device, D3DBLEND_ONE, D3DBLEND_ONE);
  const float h0 = static_cast<float>(width0) * 0.5f, h1 = static_cast<float>(width1) * 0.5f;
  const uint32_t c = GlowColour(colour);
  // The band's two halves: its outer edges black, the line itself the colour.
  const bool flat = std::llabs(int64_t{y1} - y0) < std::llabs(int64_t{x1} - x0);
  const float fx0 = static_cast<float>(x0), fy0 = static_cast<float>(y0);
  const float fx1 = static_cast<float>(x1), fy1 = static_cast<float>(y1);
  TLVertex* v = ScratchQuad();
  for (float side : {-1.0f, 1.0f}) {
    const float d0 = side * h0, d1 = side * h1;
    Put(v[0], flat ? fx0 : fx0 + d0, flat ? fy0 + d0 : fy0, kBlack);
    Put(v[1], fx0, fy0, c);
    Put(v[2], fx1, fy1, c);
    Put(v[3], flat ? fx1 : fx1 + d1, flat ? fy1 + d1 : fy1, kBlack);
    DrawFan(device, v, "GlowDrawLine::DrawPrimitive fails");
  }
  EndUntextured(device);
}

void DllMorvaneGlowDrawSquare(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colour, float angle,
                              float scale) {
  IDirect3DDevice3* device = BeginUntextured();
  if (!device) return;
  SetBlend(device, D3DBLEND_ONE, D3DBLEND_ONE);
  const double cx = (int64_t{x0} + x1) / 2, cy = (int64_t{y0} + y1) / 2;
  const double radians = angle * 3.14159265358979323846 / 180.0;
  const double cosA = std::cos(radians), sinA = std::sin(radians);
  // The centre plus the rotated offset (dx, dy).
  auto at = [&](TLVertex& v, double dx, double dy, uint32_t c) {
    Put(v, static_cast<float>(cx + dx * cosA + dy * sinA), static_cast<float>(cy + dy * cosA - dx * sinA), c);
  };
  const uint32_t c = GlowColour(colour);
  const int32_t corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  TLVertex* v = ScratchQuad();
  for (const auto& corner : corners) {
    const double dx = corner[0] - cx, dy = corner[1] - cy;
    at(v[0], dx, dy, kBlack);
    at(v[1], 0.0, dy * scale, kBlack);  // the middle of the corner's horizontal edge
    at(v[2], 0.0, 0.0, c);
    at(v[3], dx * scale, 0.0, kBlack);  // the middle of its vertical edge
    DrawFan(device, v, "GlowDrawSquare::DrawPrimitive fails");
  }
  EndUntextured(device);
}

void DllMorvaneGlowDrawQuad(int32_t x0, int32_t y0, uint16_t c0, int32_t x1, int32_t y1, uint16_t c1, int32_t x2,
                            int32_t y2, uint16_t c2, int32_t x3, int32_t y3, uint16_t c3, int32_t mode) {
  IDirect3DDevice3* device = BeginUntextured();
  if (!device) return;
  switch (mode) {
    case 0: SetBlending(device, false); break;
    case 1: SetBlend(device, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR); break;  // multiply
    case 2: SetBlend(device, D3DBLEND_ONE, D3DBLEND_ONE); break;        // add
    default: break;                                                     // as the last drawing left it
  }
  TLVertex* v = ScratchQuad();
  const int32_t xs[4] = {x0, x1, x2, x3}, ys[4] = {y0, y1, y2, y3};
  const uint16_t cs[4] = {c0, c1, c2, c3};
  for (int i = 0; i < 4; ++i) Put(v[i], static_cast<float>(xs[i]), static_cast<float>(ys[i]), GlowColour(cs[i]));
  DrawFan(device, v, "GlowDrawLine::DrawPrimitive fails");
  EndUntextured(device);
}
