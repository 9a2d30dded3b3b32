// The Direct3D plug-in's overlay list drawing: every record as textured
// quads scaled about the screen centre, with drop shadows from the shadow
// textures, a framed box and a black silhouette; its hook is the sweep, a
// diagonal wipe of a sprite.
#include <algorithm>
#include <new>

#include "Blit.h"
#include "D3D6DevicePart.h"
#include "D3D6Draw.h"
#include "D3D6State.h"
#include "Morvane.h"
#include "MorvaneState.h"
#include "Overlay.h"

namespace {

constexpr DWORD kOverlayFlags = D3DDP_DONOTCLIP;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Sprite kinds of the texture requests.
enum : int { kKind16 = 0, kKindArgb = 1, kKindGrey = 2, kKindAlpha = 3, kKindShadow4 = 10, kKindShadow8 = 11 };

// Screen positions of a record scaled by s about the screen centre.
struct Scaling {
  float s, cx, cy;
  float X(float p) const { return cx + s * (p - cx) - 0.5f; }
  float Y(float p) const { return cy + s * (p - cy) - 0.5f; }
  // Whole pixels, for the framed box's quads.
  int32_t PixelX(int64_t p) const { return static_cast<int32_t>(cx + s * (static_cast<float>(p) - cx)); }
  int32_t PixelY(int64_t p) const { return static_cast<int32_t>(cy + s * (static_cast<float>(p) - cy)); }
};

// One quad per fitted cell of the sprite: cell extents times `unit` pixels,
// from (x, y).
void DrawCells(const DrawContext& context, const RunSprite* sprite, int kind, int force, float x, float y,
               float unit, const Scaling& scaling, uint32_t colour, const char* text) {
  if (!context.cache) return;
  TLVertex* v = ScratchVertices();
  SpriteCellCursor cursor{};
  while (context.cache->RequestSpriteFitted(sprite, &cursor, kind, force)) {
    PutQuad(v, scaling.X(x + unit * cursor.x0), scaling.Y(y + unit * cursor.y0), scaling.X(x + unit * cursor.x1),
            scaling.Y(y + unit * cursor.y1), cursor.uMax, cursor.vMax, colour);
    DrawVertices(context.device, D3DPT_TRIANGLEFAN, v, 4, kOverlayFlags, text);
  }
}

// A soft shadow along the right and bottom edges: five multiplied quads,
// grey on the sprite's side, white away from it.
void DrawFramedBox(const OverlayRecord& r, const Scaling& scaling) {
  constexpr uint16_t kGrey = 0x5AEB, kPaper = 0xFFFF;
  enum : int { kTL = 1, kTR = 2, kBR = 4, kBL = 8 };
  const int64_t x = r.x, y = r.y;
  const int64_t w = std::max<int64_t>(r.sprite->width, 8), h = std::max<int64_t>(r.sprite->height, 8);
  const struct {
    int64_t left, top, right, bottom;
    int grey;
  } quads[5] = {
      {x + w, y, x + w + 8, y + 8, kBL},
      {x + w, y + 8, x + w + 8, y + h, kTL | kBL},
      {x + w, y + h, x + w + 8, y + h + 8, kTL},
      {x + 8, y + h, x + w, y + h + 8, kTL | kTR},
      {x, y + h, x + 8, y + h + 8, kTR},
  };
  auto shade = [](int grey, int corner) { return (grey & corner) ? kGrey : kPaper; };
  for (const auto& q : quads) {
    const int32_t l = scaling.PixelX(q.left), t = scaling.PixelY(q.top);
    const int32_t rt = scaling.PixelX(q.right), b = scaling.PixelY(q.bottom);
    DllMorvaneGlowDrawQuad(l, t, shade(q.grey, kTL), rt, t, shade(q.grey, kTR), rt, b, shade(q.grey, kBR), l, b,
                           shade(q.grey, kBL), 1);
  }
}

// The sprite's shadow texture under it: 1 texel per 4 pixels moved 4 pixels
// right and down, or 1 per 8 in place.
void DrawDropShadow(const DrawContext& context, const OverlayRecord& r, int force, const Scaling& scaling) {
  IDirect3DDevice3* device = context.device;
  SetColourOp(device, D3DTOP_MODULATE);
  SetAlphaOp(device, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
  SetBlend(device, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
  const bool quarter = r.extra == 1;
  const float shift = quarter ? 4.0f : 0.0f;
  DrawCells(context, r.sprite, quarter ? kKindShadow4 : kKindShadow8, force, static_cast<float>(r.x) + shift,
            static_cast<float>(r.y) + shift, quarter ? 4.0f : 8.0f, scaling, 0, "COverlay::(16bpp)DrawPrimitive fails");
  device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
}

}  // namespace

// The diagonal wipe: the sprite at the screen's origin, opaque where
// x + y + shift is below ResX + ResY, fading out over the next 100 pixels.
class COverlaySweep : public COverlayHook {
 public:
  explicit COverlaySweep(const DevicePart* part) : part_(part) {}
  void Draw(intptr_t sprite, int progress, int spare) override;

 private:
  const DevicePart* part_;  // the overlay list's own copy
};

void COverlaySweep::Draw(intptr_t spriteWord, int progress, int) {
  const auto* sprite = reinterpret_cast<const RunSprite*>(spriteWord);
  if (!part_ || !part_->context.device || !part_->context.cache || !sprite) return;
  const DrawContext& context = part_->context;
  IDirect3DDevice3* device = context.device;
  const int alphaBit = g_D3D6.alphaBitInForce;
  SetKeying(device, alphaBit, false);
  SetColourOp(device, D3DTOP_MODULATE);
  // The fade is the vertex alpha: whatever alpha operation the last pass
  // left, the stage takes it from the diffuse colour (times the texel's).
  SetAlphaOp(device, D3DTOP_MODULATE);
  SetBlend(device, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  const double d = static_cast<double>(g_Frame.current.ResX) + g_Frame.current.ResY;
  const double shift = progress * ((d + 100.0) / 36.0);
  auto alphaAt = [&](const TLVertex& v) -> uint32_t {
    const double l = static_cast<double>(v.x) + v.y + shift;
    if (l < d) return 255;
    if (l > d + 100.0) return 0;
    return static_cast<uint32_t>(255 - static_cast<int>((l - d) * 2.55));
  };
  TLVertex* v = ScratchQuad();
  SpriteCellCursor cursor{};
  while (context.cache->RequestSpriteFitted(sprite, &cursor, kKind16, 0)) {
    PutQuad(v, cursor.x0 - 0.5f, cursor.y0 - 0.5f, cursor.x1 - 0.5f, cursor.y1 - 0.5f, cursor.uMax, cursor.vMax, 0);
    for (int i = 0; i < 4; ++i) v[i].diffuse = alphaAt(v[i]) << 24 | 0xFFFFFFu;
    DrawVertices(device, D3DPT_TRIANGLEFAN, v, 4, kOverlayFlags, "COverlaySweep::(RGB)DrawPrimitive fails");
  }
  SetKeying(device, alphaBit, true);
  SetBlending(device, false);
}

COverlayHook* MakeOverlayHook(DevicePart* device) { return new (std::nothrow) COverlaySweep(device); }

void COverlay::DrawAll(CVideoMem*) {
  Sort();
  const DevicePart* part = device_.Get();
  if (!part || !part->context.device) return;
  const DrawContext& context = part->context;
  IDirect3DDevice3* device = context.device;
  const int alphaBit = g_D3D6.alphaBitInForce;
  ResetScratch();
  SetKeying(device, alphaBit, true);
  for (int i = 0; i < count_; ++i) {
    const OverlayRecord& r = records_[i];
    if (!r.sprite) {
      const uint16_t c = static_cast<uint16_t>(r.extra & 0xFFFF);
      DllMorvaneGlowDrawQuad(r.x, r.y, c, r.x + r.mode, r.y, c, r.x + r.mode, r.y + r.colour, c, r.x,
                             r.y + r.colour, c, 1);
      continue;
    }
    const Scaling scaling{r.scale, static_cast<float>(g_ScreenCentreX), static_cast<float>(g_ScreenCentreY)};
    SetFilter(device, r.scale < 0.99f || r.scale > 1.01f);
    SetBlending(device, false);
    const int force = (r.mode & 0x40000) ? 1 : 0;
    const float x = static_cast<float>(r.x), y = static_cast<float>(r.y);
    if (r.mode & kOverlayBlend50) {
      SetKeying(device, alphaBit, true);
      SetColourOp(device, D3DTOP_MODULATE);
      SetVertexAlpha(device, alphaBit);  // the half is the vertices' alpha 127
      SetBlend(device, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
      DrawCells(context, r.sprite, kKind16, force, x, y, 1.0f, scaling, 0x7FFFFFFFu,
                "COverlay::(16bpp/50%)DrawPrimitive fails");
    } else if (r.mode & kOverlayAlpha) {
      SetColourOp(device, D3DTOP_SELECTARG1);
      SetAlphaOp(device, D3DTOP_SELECTARG1);
      SetBlend(device, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA);
      SetKeying(device, alphaBit, true);
      DrawCells(context, r.sprite, kKindArgb, force, x, y, 1.0f, scaling, kWhite,
                "COverlay::(32bpp)DrawPrimitive fails");
      SetAlphaOp(device, D3DTOP_SELECTARG2);
    } else if (r.mode & (kOverlayGlow | kOverlayCoverageTint)) {
      SetAlphaTest(device, alphaBit, false);
      SetTintBytes(rgb565_, static_cast<uint8_t>(r.colour >> 16), static_cast<uint8_t>(r.colour >> 8),
                   static_cast<uint8_t>(r.colour));
      SetColourOp(device, D3DTOP_MODULATE);
      const bool glow = (r.mode & kOverlayGlow) != 0;
      if (glow) {
        SetBlend(device, D3DBLEND_ONE, D3DBLEND_ONE);
      } else {
        SetAlphaOp(device, D3DTOP_SELECTARG1);
        SetBlend(device, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
      }
      DrawCells(context, r.sprite, glow ? kKindGrey : kKindAlpha, force, x, y, 1.0f, scaling,
                static_cast<uint32_t>(r.colour) & 0xFFFFFFu, "COverlay::(8bpp)DrawPrimitive fails");
    } else if (r.mode & 8) {
      SetBlend(device, D3DBLEND_ZERO, D3DBLEND_ZERO);
      SetKeying(device, alphaBit, false);
      TLVertex* v = ScratchVertices();
      PutQuad(v, scaling.X(x), scaling.Y(y), scaling.X(x + r.sprite->width), scaling.Y(y + r.sprite->height), 0.0f,
              0.0f, kWhite);
      DrawVertices(device, D3DPT_TRIANGLEFAN, v, 4, kOverlayFlags, "COverlay::(REALBLACK)DrawPrimitive fails");
    } else {
      if (r.extra == 3) DrawFramedBox(r, scaling);
      if (r.extra == 1 || r.extra == 2) DrawDropShadow(context, r, force, scaling);
      SetKeying(device, alphaBit, true);
      SetColourOp(device, D3DTOP_MODULATE);
      if (r.mode & kOverlayAdditive)
        SetBlend(device, D3DBLEND_ONE, D3DBLEND_ONE);
      else
        SetBlending(device, false);
      DrawCells(context, r.sprite, kKind16, force, x, y, 1.0f, scaling, kWhite,
                "COverlay::(16bpp)DrawPrimitive fails");
    }
  }
}
