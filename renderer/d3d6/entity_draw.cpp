// The Direct3D plug-in's entity layer drawing. Every sprite is drawn from its
// source image as textured triangle strips, one strip per 32-pixel column of
// each 64 x 64 texture cell, whose vertices carry the light of the item's
// grid at its 32-pixel corners. Passes, in order: the entities' reflections
// on flagged cells, the tile layer again over them, cover tiles, the main
// pass (shadows, callbacks, each item by its kind), the 50 % pass, the depth
// writers and the shroud.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "Blit.h"
#include "D3D6DevicePart.h"
#include "D3D6Draw.h"
#include "D3D6State.h"
#include "EntityCacheEntry.h"
#include "EntityGroup.h"
#include "LightManager.h"
#include "MorvaneState.h"
#include "ObjectLightGrid.h"
#include "TileCell.h"
#include "TileUnit.h"
#include "WorldRenderer.h"

namespace {

constexpr DWORD kFlags = D3DDP_DONOTCLIP;
enum : int { kKind16 = 0, kKindArgb = 1, kKindGrey = 2, kKindAlpha = 3 };

// How a strip's vertices are coloured.
enum class Colours { kLight, kFog, kWhite, kBlack, kTint };

// One item drawn as cell strips.
struct Strip {
  const RunSprite* sprite;
  int kind, force;
  int64_t x, top;  // the sprite's rectangle on screen (top as the pass places it)
  bool mirrored, flipped;
  int rowStep = 32;         // 16 for flat shadows
  float shearPerRow = 0.0f;  // x offset of a row above the row below it
  const CObjectLightGrid* grid = nullptr;
  Colours colours = Colours::kLight;
  uint32_t tint = 0;
  int alpha = 255;
  bool wave = false;         // water: u shifted by the wave table
  bool wavePerColumn = false;  // fog-lit items: one index per column
  int64_t waveOrigin = 0;      // the view origin's x + y: the ripple moves with the water
  const char* text = "";
};

uint32_t ColourAt(const Strip& s, int column, int row) {
  switch (s.colours) {
    case Colours::kWhite: return 0xFFFFFFFFu;
    case Colours::kBlack: return static_cast<uint32_t>(std::clamp(s.alpha, 0, 255)) << 24;
    case Colours::kTint: return s.tint;
    default: break;
  }
  if (!s.grid || !s.grid->cells || s.grid->columns <= 0 || s.grid->rows <= 0)
    return s.colours == Colours::kFog ? FogColour(LightLevels{{63, 63, 63, 0}}, s.alpha)
                                      : LightColour(LightLevels{{63, 63, 63, 0}}, s.alpha);
  // Corners past the grid (images larger than it) repeat its last ones.
  column = std::clamp(column, 0, s.grid->columns - 1);
  row = std::clamp(row, 0, s.grid->rows - 1);
  const LightLevels& l = s.grid->cells[row * s.grid->columns + column];
  return s.colours == Colours::kFog ? FogColour(l, s.alpha) : LightColour(l, s.alpha);
}

// The item's cells, each column one triangle strip: for every row the
// column's left vertex, then its right one. A flat shadow (row step 16)
// covers the lower half of the sprite's rectangle, its rows sheared so that
// each lies shearPerRow to the right of the row below it, flipped or not.
// Over water a column's u moves by the wave table at
// int(origin x + origin y + its left x + its top y) + time / 2 (mod 128),
// advancing by the row step at every row unless one index serves the column.
void DrawStrips(IDirect3DDevice3* device, CTextureCacheWrapper* cache, const Strip& s) {
  if (!cache || !s.sprite) return;
  TLVertex* v = ScratchVertices();
  const int columnStep = s.mirrored ? -32 : 32;
  const int rowStep = s.flipped ? -s.rowStep : s.rowStep;
  // The rectangle's height on screen: the sprite's, or its lower half.
  const int64_t extent = (int64_t{s.sprite->height} * s.rowStep + 31) / 32;
  SpriteCellCursor cursor{};
  while (cache->RequestSprite(s.sprite, &cursor, s.kind, s.force)) {
    const double X = s.mirrored ? s.x + s.sprite->width - 32.0 * cursor.x0 : s.x + 32.0 * cursor.x0;
    const double Y = s.flipped ? double(s.top + extent - 1) - double(s.rowStep) * cursor.y0
                               : double(s.top) + double(s.rowStep) * cursor.y0;
    const int rows = cursor.y1 - cursor.y0;
    for (int c = 0; c < cursor.x1 - cursor.x0; ++c) {
      const double stripLeft = X - 0.5 + c * columnStep, stripTop = Y - 0.5;
      const int64_t waveStart = static_cast<int64_t>(double(s.waveOrigin) + stripLeft + stripTop) + g_FrameTime / 2;
      for (int j = 0; j <= rows; ++j) {
        // Rows counted up from the rectangle's lower edge, whose shear is 0.
        // Unflipped, that edge is the sprite's bottom, which lies inside the
        // last row of texture cells when the height is not a multiple of 32.
        const int k = cursor.y0 + j;
        const double fromBottom = s.flipped ? k : s.sprite->height / 32.0 - k;
        const double left = stripLeft + s.shearPerRow * fromBottom, y = stripTop + j * rowStep;
        float shift = 0.0f;
        if (s.wave) shift = g_WaveTable[(waveStart + (s.wavePerColumn ? 0 : int64_t{j} * rowStep)) & 127];
        const float u0 = c * cursor.uMax + shift, u1 = (c + 1) * cursor.uMax + shift, vv = j * cursor.vMax;
        PutVertex(v[2 * j], static_cast<float>(left), static_cast<float>(y), ColourAt(s, cursor.x0 + c, cursor.y0 + j),
                  u0, vv);
        PutVertex(v[2 * j + 1], static_cast<float>(left + columnStep), static_cast<float>(y),
                  ColourAt(s, cursor.x0 + c + 1, cursor.y0 + j), u1, vv);
      }
      DrawVertices(device, D3DPT_TRIANGLESTRIP, v, 2 * (rows + 1), kFlags, s.text);
    }
  }
}

}  // namespace

// The state and helpers of one Draw.
class EntityFrame {
 public:
  EntityFrame(const DrawContext& context, const CEntityGroup& layer)
      : context_(context), device_(context.device), alphaBit_(g_D3D6.alphaBitInForce), layer_(layer) {}

  IDirect3DDevice3* Device() const { return device_; }
  int AlphaBit() const { return alphaBit_; }
  const DrawContext& Context() const { return context_; }

  // Stage set-ups.
  void Lit() const {
    SetColourOp(device_, D3DTOP_MODULATE);
    SetVertexAlpha(device_, alphaBit_);
  }
  void Fogged() const { SetColourOp(device_, context_.DoFog ? D3DTOP_ADDSMOOTH : D3DTOP_SELECTARG1); }
  void Keying() const { SetKeying(device_, alphaBit_, true); }

  static bool FogLit(const EntityDrawItem& item) { return item.entry && item.entry->ambientOnly; }
  const CObjectLightGrid* GridOf(const EntityDrawItem& item) const {
    return item.entry ? item.entry->Grid() : layer_.NeutralGrid();
  }
  // A strip of the item's own sprite at its place.
  Strip StripOf(const EntityDrawItem& item, int kind) const {
    const EntityRecord& r = item.record;
    Strip s{};
    s.sprite = r.sprite;  // the source sprite, also for a cache entry
    s.kind = kind;
    s.force = item.entry ? item.entry->renderFlag : r.mode;
    s.x = r.x;
    s.top = r.y;
    s.mirrored = (r.flags & kEntityMirrored) != 0;
    s.flipped = (r.flags & kEntityFlipped) != 0;
    s.grid = GridOf(item);
    s.alpha = r.opacity;
    return s;
  }
  // The lit or fogged drawing of an item at `alpha` (main and 50 % passes).
  void DrawShaded(const EntityDrawItem& item, int alpha) const {
    Strip s = StripOf(item, kKind16);
    s.alpha = alpha;
    if (FogLit(item) && context_.DoFog) {
      SetColourOp(device_, D3DTOP_ADDSMOOTH);
      SetVertexAlpha(device_, alphaBit_);  // the alpha is the item's opacity
      s.colours = Colours::kFog;
      s.text = "CEntityGroup::(RGB, DoFog)DrawPrimitive fails";
    } else {
      Lit();
      if (FogLit(item)) s.grid = layer_.NeutralGrid();
      s.text = "CEntityGroup::(RGB)DrawPrimitive fails";
    }
    DrawStrips(device_, context_.cache, s);
  }

 private:
  const DrawContext& context_;
  IDirect3DDevice3* device_;
  int alphaBit_;
  const CEntityGroup& layer_;
};

namespace {

// A 64-bit screen coordinate held to the 32-bit range.
int Held(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

bool Reflectable(const EntityDrawItem& item) {
  return !(item.record.flags & kEntityNotReflected);
}

// The reflection of one item, drawn upside down below it where it falls on
// a flagged cell; water cells ripple it.
void DrawReflection(const EntityFrame& f, const CEntityGroup& layer, CTileUnit& tiles, const EntityDrawItem& item) {
  if (!Reflectable(item)) return;
  Strip s = f.StripOf(item, kKind16);
  if (!s.sprite) return;
  s.top = int64_t{item.record.y} + s.sprite->height + 2 * int64_t{item.record.reflectionOffset};
  if (s.top >= layer.Height()) return;
  const int cell =
      tiles.FindFlaggedCell(Held(s.x), Held(s.top), Held(s.x + s.sprite->width), Held(s.top + s.sprite->height));
  if (!cell) return;
  s.flipped = !s.flipped;
  s.wave = (cell & kTileWater) != 0;
  const bool fog = EntityFrame::FogLit(item);
  s.wavePerColumn = fog;
  s.waveOrigin = int64_t{layer.OriginX()} + layer.OriginY();
  if (fog) {
    f.Fogged();
    SetVertexAlpha(f.Device(), f.AlphaBit());  // the alpha is the item's opacity
    s.colours = Colours::kFog;
    s.text = "CEntityGroup::(Reflections, DoFog)DrawPrimitive fails";
  } else {
    f.Lit();
    s.text = "CEntityGroup::(Reflections, !DoFog)DrawPrimitive fails";
  }
  DrawStrips(f.Device(), f.Context().cache, s);
}

void DrawReflectionPass(const EntityFrame& f, const CEntityGroup& layer, CTileUnit& tiles,
                    const std::vector<EntityDrawItem>& items) {
  SetBlend(f.Device(), D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  for (const EntityDrawItem& item : items) DrawReflection(f, layer, tiles, item);
}

// The cover tile's 64 x 64 cell as one fan over its 3 x 3 points.
void DrawCoverTile(const EntityFrame& f, const EntityDrawItem& item) {
  static const int kPoints[10][2] = {{1, 1}, {0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}, {0, 0}};
  Strip s = f.StripOf(item, kKind16);
  const bool fog = EntityFrame::FogLit(item);
  // Keying after the stage: with the alpha bit the fan's alpha is 0, and the
  // lit stage would pass that on; the keying's texture alpha lets the tile's
  // texels through the alpha test.
  if (fog) f.Fogged(); else f.Lit();
  f.Keying();
  SetBlending(f.Device(), false);
  SpriteCellCursor cursor{};
  if (!f.Context().cache || !s.sprite || !f.Context().cache->RequestSprite(s.sprite, &cursor, kKind16, s.force)) return;
  const double X = s.mirrored ? double(s.x) + s.sprite->width : double(s.x);
  const double Y = s.flipped ? double(s.top) + s.sprite->height - 1 : double(s.top);
  const int cs = s.mirrored ? -32 : 32, rs = s.flipped ? -32 : 32;
  s.colours = fog ? Colours::kFog : Colours::kLight;
  s.alpha = 0;
  TLVertex* v = ScratchVertices();
  for (int i = 0; i < 10; ++i) {
    const int c = kPoints[i][0], r = kPoints[i][1];
    PutVertex(v[i], static_cast<float>(X - 0.5 + c * cs), static_cast<float>(Y - 0.5 + r * rs), ColourAt(s, c, r),
              0.5f * c, 0.5f * r);
  }
  DrawVertices(f.Device(), D3DPT_TRIANGLEFAN, v, 10, kFlags,
               fog ? "CEntityGroup::(Covertile, Fog)DrawPrimitive fails" : "CEntityGroup::(Covertile, RGB)DrawPrimitive fails");
}

void DrawCoverTilePass(const EntityFrame& f, const std::vector<EntityDrawItem>& items) {
  for (const EntityDrawItem& item : items)
    if (item.entry && (item.record.flags & kEntityCoverTile) && !(item.record.flags & kEntityShadow) &&
        item.record.opacity == 255)
      DrawCoverTile(f, item);
}

// What the main pass's shadows share: the scale of an outdoor shadow's
// alpha and whether the light manager is dark.
struct ShadowLook {
  float scale;
  int dark;
};

bool CastsMainShadow(const EntityDrawItem& item) {
  const int flags = item.record.flags;
  return item.entry && !(flags & kEntityNoTexturedShadow) && (flags & (kEntityShadowRecord | kEntityShadow));
}

// An item's shadow in the main pass: a shadow record through its own
// texture, any other caster as its silhouette in black; squashed ones flat
// and sheared.
void DrawShadow(const EntityFrame& f, const CEntityGroup& layer, const ShadowLook& look, const EntityDrawItem& item) {
  const EntityRecord& r = item.record;
  IDirect3DDevice3* device = f.Device();
  int alpha = layer.Switch(EntitySwitch::ForcedBlackShadows) ? r.opacity
              : look.dark                                    ? r.opacity * 3 / 4
                                                             : r.opacity / 2;
  if (r.reference == 0) alpha = static_cast<int>(static_cast<float>(alpha) * look.scale);
  Strip s = f.StripOf(item, kKind16);
  s.x += r.baseOffset / 4;
  s.top += r.baseOffset / 2;
  s.alpha = alpha;
  const bool record = (r.flags & kEntityShadowRecord) != 0;
  if (record ? (r.flags & (kEntityNewEntry | kEntitySquashed)) : (r.flags & kEntitySquashed)) {
    s.rowStep = 16;
    s.top += s.sprite ? s.sprite->height / 2 : 0;
    s.shearPerRow = 8.0f;
  }
  SetBlend(device, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  if (record) {
    SetColourOp(device, D3DTOP_SELECTARG2);
    SetAlphaOp(device, D3DTOP_MODULATE);
    s.colours = Colours::kFog;
    s.text = "CEntityGroup::(Shadow, ForcedBlack)DrawPrimitive fails";
  } else {
    f.Lit();
    s.colours = Colours::kBlack;
    s.text = "CEntityGroup::(Shadow, Normal)DrawPrimitive fails";
  }
  DrawStrips(device, f.Context().cache, s);
}

// The main pass's blending for an item: opaque, translucent or additive.
void BlendFor(const EntityFrame& f, const EntityRecord& r) {
  if (r.opacity == 255 && !(r.flags & kEntityAdditive))
    SetBlending(f.Device(), false);
  else
    SetBlend(f.Device(), D3DBLEND_SRCALPHA, (r.flags & kEntityAdditive) ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
}

// A premultiplied-alpha sprite, unlit.
void DrawArgb(const EntityFrame& f, const EntityDrawItem& item) {
  IDirect3DDevice3* device = f.Device();
  SetAlphaTest(device, f.AlphaBit(), false);
  SetColourOp(device, D3DTOP_SELECTARG1);
  SetAlphaOp(device, D3DTOP_SELECTARG1);
  SetBlend(device, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA);
  Strip s = f.StripOf(item, kKindArgb);
  s.colours = Colours::kWhite;
  s.text = "CEntityGroup::(32bpp)DrawPrimitive fails";
  DrawStrips(device, f.Context().cache, s);
  f.Lit();
  SetAlphaTest(device, f.AlphaBit(), true);
}

// A glow (added) or coverage-tint (blended) sprite in the record's colour,
// as fitted quads.
void DrawTinted(const EntityFrame& f, const EntityRecord& r) {
  IDirect3DDevice3* device = f.Device();
  SetAlphaTest(device, f.AlphaBit(), false);
  const bool glow = (r.flags & kEntityGlow) != 0;
  SetTintBytes(g_Frame.rgb565, static_cast<uint8_t>(r.colour >> 16), static_cast<uint8_t>(r.colour >> 8),
               static_cast<uint8_t>(r.colour));
  f.Lit();
  if (glow) {
    SetBlend(device, D3DBLEND_ONE, D3DBLEND_ONE);
  } else {
    SetAlphaOp(device, D3DTOP_SELECTARG1);
    SetBlend(device, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  }
  const RunSprite* sprite = r.sprite;
  SpriteCellCursor cursor{};
  TLVertex* v = ScratchVertices();
  const uint32_t tint = static_cast<uint32_t>(r.colour) & 0xFFFFFFu;
  while (f.Context().cache && sprite &&
         f.Context().cache->RequestSpriteFitted(sprite, &cursor, glow ? kKindGrey : kKindAlpha, 0)) {
    PutQuad(v, r.x + cursor.x0 - 0.5f, r.y + cursor.y0 - 0.5f, r.x + cursor.x1 - 0.5f, r.y + cursor.y1 - 0.5f,
            cursor.uMax, cursor.vMax, tint);
    DrawVertices(device, D3DPT_TRIANGLEFAN, v, 4, kFlags, "COverlay::(8bpp)DrawPrimitive fails");
  }
  SetAlphaTest(device, f.AlphaBit(), true);
}

// One item of the main pass, by its kind.
void DrawMainPassItem(const EntityFrame& f, const EntityDrawItem& item) {
  const EntityRecord& r = item.record;
  BlendFor(f, r);
  if (r.flags & kEntityAlpha) {
    DrawArgb(f, item);
  } else if (r.flags & (kEntityGlow | kEntityCoverageTint)) {
    DrawTinted(f, r);
  } else if (!(((r.flags & kEntityCoverTile) && !(r.flags & kEntityMainPass)) ||
               (r.flags & (kEntityShadowRecord | kEntityShadowPassOnly)))) {
    f.DrawShaded(item, r.opacity);
  }
}

void DrawHalfPass(const EntityFrame& f, const std::vector<EntityDrawItem>& items) {
  SetBlend(f.Device(), D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  for (const EntityDrawItem& item : items)
    if (item.entry && (item.record.flags & kEntityBlend50Pass)) f.DrawShaded(item, item.record.opacity / 2);
}

}  // namespace

void CEntityGroup::Draw(CVideoMem* target) {
  CTileUnit* tiles = Tiles();
  const DevicePart* part = Device();
  if (EntryCount() == 0) {
    // No entity is drawn, but the ground's second pass and the shroud are.
    if (tiles) tiles->DrawReflections();
    BeginDraw(target);
    if (tiles) tiles->DrawShroud();
    return;
  }
  if (!BeginDraw(target)) return;
  if (!part || !part->context.device) {
    FireRemaining(target);
    EndDraw();
    return;
  }
  const EntityFrame f(part->context, *this);
  ResetScratch();
  f.Keying();
  if (Switch(EntitySwitch::Reflections) && tiles && tiles->Flagged().count > 0)
    DrawReflectionPass(f, *this, *tiles, Items());
  if (tiles) tiles->DrawReflections();
  // The ground's second pass turns keying off; the entities need it back,
  // or every transparent texel of theirs would be drawn black.
  f.Keying();
  if (Switch(EntitySwitch::CoverTiles)) DrawCoverTilePass(f, Items());
  if (Switch(EntitySwitch::MainPass)) {
    const ShadowLook look{ShadowOpacityScale(), Lights() ? Lights()->dark : 0};
    for (const EntityDrawItem& item : Items()) {
      if (Switch(EntitySwitch::Shadows) && CastsMainShadow(item)) DrawShadow(f, *this, look, item);
      FireCallbacks(target, item.record.depth);
      DrawMainPassItem(f, item);
    }
  }
  FireRemaining(target);
  if (Switch(EntitySwitch::HalfPass)) DrawHalfPass(f, Items());
  SetBlending(f.Device(), false);
  DepthPass();
  if (tiles) tiles->DrawShroud();
  EndDraw();
}

// No entry has a surface of its own.
int CEntityGroup::CountEntries(int state) { return state == 0 ? EntryCount() : 0; }
