/*
 * Implements the renderer object, which owns the scene's components: occluders, lights, ambient
 * field, shroud, overlay list, depth buffer, coverage bitmap, edge-code table, tile layer and
 * entity group. Each component is allocated with nothrow new and may be null, so the methods test
 * a component's pointer before using it. A frame runs as BeginFrame, then the host's PlaceTile,
 * DrawEntity and overlay requests, then PrepareFrame, RenderFrame and FinishFrame. The tile
 * overlay and entity requests go through records held as members, which are filled again on each
 * call before their address is queued with the entity group.
 */
#include "WorldRenderer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "AmbientField.h"
#include "Blit.h"
#include "ColourDepth.h"
#include "DepthBuffer.h"
#include "EntityGroup.h"
#include "LightManager.h"
#include "LightingRules.h"
#include "Morvane.h"
#include "OccluderList.h"
#include "Overlay.h"
#include "Processor.h"
#include "RunSprite.h"
#include "ShroudMap.h"
#include "SpriteCheck.h"
#include "TileUnit.h"

float g_WaveTable[512];

// Depends only on the index, so each renderer construction writes the same 512 values again.
void FillWaveTable() {
  for (int i = 0; i < 512; ++i)
    g_WaveTable[i] = static_cast<float>((std::sin(i * 0.3436117015625) * 63 + std::sin(i * 0.0490873859375) * 64) *
                                      0.0004921259824186563);
}

// ---------------------------------------------------------------------------
// Coverage bitmap.

CCoverageBitmap::CCoverageBitmap(int width, int height)
    : width_(width > 0 ? width : 0), height_(height > 0 ? height : 0) {
  // Rounds the width up to whole 32-bit words; a width of 100 gives 4 words per row.
  wordsPerRow_ = (width_ + 31) / 32;
  byteSize_ = height_ * wordsPerRow_ * 4;
  // masks_[i] keeps pixels i to 31 of a word, because pixel 0 is the top bit; masks_[3] is
  // 0x1FFFFFFF.
  for (int i = 0; i < 32; ++i) masks_[i] = 0xFFFFFFFFu >> i;
  // The 32 spare bytes leave room to round the start up to a 32-byte boundary, and calloc gives
  // the all-clear start. On failure rows_ stays null, so Set does nothing and AnyClear gives 0.
  allocation_ = std::calloc(static_cast<size_t>(byteSize_) + 32, 1);
  if (allocation_) {
    const uintptr_t a = (reinterpret_cast<uintptr_t>(allocation_) + 31) & ~uintptr_t{31};
    rows_ = reinterpret_cast<uint32_t*>(a);
  }
}

CCoverageBitmap::~CCoverageBitmap() { std::free(allocation_); }

void CCoverageBitmap::Set(int x, int y) {
  if (!rows_ || x < 0 || y < 0 || x >= width_ || y >= height_) return;
  // Pixel 37 of a row sets bit 26 of word 1.
  rows_[static_cast<size_t>(y) * wordsPerRow_ + x / 32] |= 1u << (31 - x % 32);
}

int CCoverageBitmap::AnyClear(int x0, int y0, int x1, int y1) const {
  if (x1 > width_) x1 = width_;
  if (y1 > height_) y1 = height_;
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  // The rectangle is clipped before it is tested, so one lying wholly outside the bitmap, or a
  // failed allocation, reports 0.
  if (x1 <= x0 || y1 <= y0 || !rows_) return 0;
  const int firstWord = x0 / 32, lastWord = (x1 - 1) / 32;
  for (int y = y0; y < y1; ++y) {
    const uint32_t* row = rows_ + static_cast<size_t>(y) * wordsPerRow_;
    for (int w = firstWord; w <= lastWord; ++w) {
      uint32_t want = 0xFFFFFFFFu;
      // The first word ignores the pixels to the left of x0.
      if (w == firstWord) want &= masks_[x0 % 32];
      // The last word keeps pixels 0 to (x1 - 1) mod 32. For x1 = 40 that is masks_[8] inverted,
      // pixels 0 to 7. A remainder of 31 keeps the whole word, which avoids an index of 32.
      if (w == lastWord) want &= ~(((x1 - 1) % 32 == 31) ? 0u : masks_[(x1 - 1) % 32 + 1]);
      // Returns at the first wanted bit found clear, without scanning the rest of the rectangle.
      if ((row[w] & want) != want) return 1;
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Construction.

CMorvaneWorldRenderer::CMorvaneWorldRenderer(int width, int height, int rgb565, const DevicePart* device)
    : width_(width), height_(height), rgb565_(rgb565) {
  // The order matters because later components take earlier ones: the lights take the occluders,
  // and the tiles and entities take the lights, ambient field and shroud. The entities also take
  // the tile layer, which is then pointed back at them.
  occluders_ = new (std::nothrow) COccluderList;
  lights_ = new (std::nothrow) CLightManager(occluders_, rgb565);
  ambient_ = new (std::nothrow) CAmbientField(width, height);
  shroud_ = new (std::nothrow) CShroudMap(width, height);
  overlay_ = new (std::nothrow) COverlay(rgb565, device);
  depth_ = new (std::nothrow) CDepthBuffer(width, height);
  // Caches the depth buffer's pixel pointer; it stays null if the buffer could not be made.
  if (depth_) depthPixels_ = depth_->Pixels();
  coverage_ = new (std::nothrow) CCoverageBitmap(width, height);
  edgeCodes_ = new (std::nothrow) EdgeCodeTable;
  // The lighting detail is set before the tile layer and entity group are built on the light
  // manager.
  if (lights_ && kLightingRules.greyWithoutMmx && !g_MMXFlag) lights_->detail = 2;
  tiles_ = new (std::nothrow) CTileUnit(width, height, lights_, ambient_, shroud_, device);
  entities_ = new (std::nothrow) CEntityGroup(width, height, lights_, tiles_, ambient_, shroud_, 0, device);
  if (tiles_) {
    tiles_->SetEntityGroup(entities_);
    tiles_->SetDepthBuffer(depth_);
  }
  if (entities_) entities_->SetDepthBuffer(depth_);

  // The tile overlay key starts with -2 and the entity key with -3. PlaceTile and DrawEntity later
  // fill in only the other key words, or write -2 again.
  tileOverlayKey_[0] = -2;
  tileOverlayRecord_.key = tileOverlayKey_;
  tileOverlayRecord_.depth = 100000;
  entityKey_[0] = -3;
  entityRecord_.key = entityKey_;
  // The light manager's own sampling is left untouched here; only SetSampling forwards it.
  sampling_ = 4;
  SetTint(rgb565, 1.0f, 1.0f, 1.0f);
  FillWaveTable();
  scale_ = 1.0f;
}

// Deleting a component that failed to allocate is a null delete and does nothing.
CMorvaneWorldRenderer::~CMorvaneWorldRenderer() {
  delete occluders_;
  delete lights_;
  delete ambient_;
  delete shroud_;
  delete overlay_;
  delete depth_;
  delete coverage_;
  delete tiles_;
  delete entities_;
  delete edgeCodes_;
}

// ---------------------------------------------------------------------------
// Sizes and reserved slots.

int CMorvaneWorldRenderer::GetWidth() { return width_; }
// Both reserved slots always return 0.
int CMorvaneWorldRenderer::ReservedA() { return 0; }
int CMorvaneWorldRenderer::ReservedB() { return 0; }
int CMorvaneWorldRenderer::GetScreenWidth() { return width_; }
int CMorvaneWorldRenderer::GetScreenHeight() { return height_; }

// ---------------------------------------------------------------------------
// Frame.

void CMorvaneWorldRenderer::BeginFrame(int x, int y) {
  // Scrolls the tile layer first, so the cursor word handed to the shroud map comes from the
  // scrolled tile layer.
  if (tiles_) tiles_->Scroll(x, y);
  if (shroud_) shroud_->BeginFrame(x, y, tiles_ ? tiles_->cursorWord : 0);
  if (ambient_) ambient_->BeginFrame(x, y);
  if (entities_) entities_->SetOrigin(x, y);
  // Lights are released only when the manager is enabled and has capacity.
  if (lights_ && lights_->enabled && lights_->capacity) lights_->ReleaseAll();
  // Resets the per-frame tile counter so that the frame's first PlaceTile returns -2.
  tileOverlayCounter_ = -1;
  if (overlay_) overlay_->Reset();
  if (depth_) depth_->Reset();
  if (occluders_) occluders_->Clear();
  frameTint_ = 0;
}

bool CMorvaneWorldRenderer::Rejected(const RunSprite* sprite, int x, int y, bool squashed, bool reflected,
                              int reflectionOffset) const {
  if (!sprite) return true;  // nothing to draw
  const int64_t w = sprite->width, h = sprite->height;
  if (x >= width_ || y >= height_) return true;
  // A squashed sprite reaches h / 4 further right. For w = 10, h = 40 and x = -15, x + w is -5 and
  // would be rejected, but the squash adds 10, which keeps it.
  if (squashed ? x + w + h / 4 < 1 : x + w < 1) return true;
  // With reflections on, the vertical reach becomes 2 x (h + offset). For h = 20, offset 5 and y =
  // -45 this gives 5, which keeps the sprite. The 64-bit sums cannot overflow.
  if (reflected && tiles_ && tiles_->reflectionWord) return y + 2 * (h + static_cast<int64_t>(reflectionOffset)) < 1;
  return y + h < 1;
}

int CMorvaneWorldRenderer::PlaceTile(const uint16_t* tile, const RunSprite* tileSprite, const RunSprite* overlay, int mode,
                              int modeValue, int flags, int reference, int overlayModeValue) {
  // Each call returns the counter decremented once more (-2, -3, ...), even without a tile layer.
  // An overlayModeValue of -9999 hands the tile layer modeValue instead.
  if (!tiles_) return --tileOverlayCounter_;
  // A damaged sprite is left out; the tile itself is still placed.
  if (tileSprite && !AcceptHostSprite(tileSprite, 2, "CWorldRenderer::PlaceTile")) tileSprite = nullptr;
  // Read before the tile layer's PlaceTile, which fills the cell at this position.
  const int cx = tiles_->CursorX(), cy = tiles_->CursorY();
  // The overlay is queued only when the shroud map exists and does not cover the 64 x 64 cell, the
  // entity group exists and the sprite passes the check. Otherwise the tile alone is placed.
  if (overlay && shroud_ && shroud_->IsRectCovered(cx, cy, cx + 64, cy + 64) == 0 && entities_ &&
      AcceptHostSprite(overlay, EntityPixelSize(0x2008), "CWorldRenderer::PlaceTile")) {
    EntityRecord& r = tileOverlayRecord_;
    r.sprite = const_cast<RunSprite*>(overlay);  // the entity layer only reads it
    r.x = cx;
    r.y = cy;
    r.flags = kEntityCoverTile | kEntityShadow;
    r.opacity = 255;
    r.depth = 100000;
    // The key takes the counter before its decrement, so the first tile of a frame is keyed -1 and
    // the call returns -2.
    const int32_t key[4] = {-2, tileOverlayCounter_, 0, 0};
    std::memcpy(tileOverlayKey_, key, sizeof key);
    r.key = tileOverlayKey_;
    // The tile overlay gets an all-zero light block.
    tileOverlayLights_ = EntityLightBlock{};
    entities_->QueueForDraw(&r, &tileOverlayLights_);
  }
  // The tile layer takes the reference word before the flags.
  tiles_->PlaceTile(tile, tileSprite, mode, modeValue, reference, flags,
                    overlayModeValue == -9999 ? modeValue : overlayModeValue);
  return --tileOverlayCounter_;
}

void CMorvaneWorldRenderer::AppendOverlay(const RunSprite* sprite, int x, int y, int depth, int mode, int colour,
                                   int extra) {
  if (!overlay_) return;
  // The current scale_ from SetScale goes into every overlay record.
  overlayRecord_ = OverlayRecord{sprite, x, y, depth, mode, colour, extra, scale_};
  overlay_->Append(&overlayRecord_);
}

void CMorvaneWorldRenderer::DrawEntity(const RunSprite* sprite, int x, int y, int depth, int mode, int flags, int,
                                int a8, int a9, int id, int reference, int p0, int p1, int p2, int p3, int p4,
                                int p5, int, int addFlag, int opacity, int colour) {
  // The reflection offset is a8 unless a8 is zero, in which case it is a9; a9 is also kept as the
  // base offset.
  const int reflectionOffset = a8 ? a8 : a9;
  if (Rejected(sprite, x, y, flags & kEntitySquashed, true, reflectionOffset)) return;
  // An overlay-flagged request never reaches the entity group. It is moved to the overlay list
  // without its overlay bit, with the relight bit added when addFlag is set.
  if (flags & kEntityOverlay) {
    const int overlayMode = (flags & ~kEntityOverlay) | (addFlag ? kEntityRelight : 0);
    if (AcceptHostSprite(sprite, OverlayPixelSize(overlayMode), "CWorldRenderer::DrawEntity"))
      AppendOverlay(sprite, x, y, depth, overlayMode, colour, 0);
    return;
  }
  // A zero opacity, zero id or missing entity group drops the request silently.
  if (!opacity || !id || !entities_) return;
  if (!AcceptHostSprite(sprite, EntityPixelSize(flags), "CWorldRenderer::DrawEntity")) return;
  EntityRecord& r = entityRecord_;
  r.sprite = const_cast<RunSprite*>(sprite);  // the entity layer only reads it
  r.x = x;
  r.y = y;
  r.depth = depth;
  r.flags = flags | (addFlag ? kEntityRelight : 0);
  r.mode = mode;
  // Mode 0 takes p3, mode 1 takes p4, mode 2 takes p2, and any other mode takes 0.
  r.modeValue = mode == 0 ? p3 : mode == 1 ? p4 : mode == 2 ? p2 : 0;
  r.reference = reference;
  r.baseOffset = a9;
  r.reflectionOffset = reflectionOffset;
  // The main-pass flag overrides the host's opacity with 128.
  r.opacity = (flags & kEntityMainPass) ? 128 : opacity;
  r.colour = colour;
  // Only word 1 of the entity key changes per call; word 0 keeps the -3 from construction.
  entityKey_[1] = id;
  r.key = entityKey_;
  entityLights_ = EntityLightBlock{{p0, p1, p2, p3, p4, p5}};
  entities_->QueueForDraw(&r, &entityLights_);
}

void CMorvaneWorldRenderer::DrawEntityRecord(EntityRecord* record, const int32_t* light, int addFlag) {
  if (!record) return;
  const int flags = record->flags;
  // Overlay records are tested without the reflected reach, because they never draw a reflection.
  if (Rejected(record->sprite, record->x, record->y, flags & kEntitySquashed, !(flags & kEntityOverlay),
               record->reflectionOffset))
    return;
  if (flags & kEntityOverlay) {
    const int overlayMode = (flags & ~kEntityOverlay) | (addFlag ? kEntityRelight : 0);
    if (AcceptHostSprite(record->sprite, OverlayPixelSize(overlayMode), "CWorldRenderer::DrawEntityRecord"))
      AppendOverlay(record->sprite, record->x, record->y, record->depth, overlayMode, record->colour, 0);
    return;
  }
  if (!record->opacity) return;
  // Checked before the record is touched: a refused one stays as it came.
  if (!AcceptHostSprite(record->sprite, EntityPixelSize(flags), "CWorldRenderer::DrawEntityRecord")) return;
  // Both changes are made in the host's record; the flag is ORed so that a
  // record the host hands in again keeps its flags.
  if (flags & kEntityMainPass) record->opacity = 128;
  if (addFlag) record->flags |= kEntityRelight;
  EntityLightBlock lights{};
  // A null light pointer leaves all six light values zero.
  if (light) std::memcpy(lights.value, light, sizeof lights.value);
  if (entities_) entities_->QueueForDraw(record, &lights);
}

void CMorvaneWorldRenderer::DrawOverlaySprite(const RunSprite* sprite, int x, int y, int depth, int mode, int colour,
                                       int addFlag, int extra) {
  // Overlay sprites are tested without the squash or reflection reach.
  if (Rejected(sprite, x, y, false, false, 0)) return;
  const int overlayMode = mode | (addFlag ? kEntityRelight : 0);
  if (!AcceptHostSprite(sprite, OverlayPixelSize(overlayMode), "CWorldRenderer::DrawOverlaySprite")) return;
  AppendOverlay(sprite, x, y, depth, overlayMode, colour, extra);
}

void CMorvaneWorldRenderer::PrepareFrame() {
  if (tiles_) tiles_->Prepare();
  if (entities_) entities_->FramePass();
}

void CMorvaneWorldRenderer::SetFrameTint(float r, float g, float b) {
  tintR_ = r;
  tintG_ = g;
  tintB_ = b;
  frameTint_ = 1;
}

void CMorvaneWorldRenderer::QueueEntity(const RunSprite* sprite, int x, int y, int depth, int flags, int reflectionOffset,
                                 int mode, int opacity, int colour, int testShroud) {
  // Unlike DrawEntity, the record is built on the stack and the squash flag is not considered when
  // testing the screen bounds.
  if (Rejected(sprite, x, y, false, true, reflectionOffset)) return;
  if (!entities_ || !AcceptHostSprite(sprite, EntityPixelSize(flags), "CWorldRenderer::QueueEntity")) return;
  EntityRecord r{};
  r.sprite = const_cast<RunSprite*>(sprite);  // the entity layer only reads it
  r.x = x;
  r.y = y;
  r.depth = depth;
  r.flags = flags;
  r.reflectionOffset = reflectionOffset;
  r.mode = mode;
  r.opacity = opacity;
  r.colour = colour;
  entities_->Queue(&r, testShroud);
}

void CMorvaneWorldRenderer::DrawColouredRect(int x, int y, int depth, int w, int h, float r, float g, float b) {
  // Rejects a rectangle lying wholly off the screen; the 64-bit sums keep x + w from overflowing.
  if (x >= width_ || y >= height_ || static_cast<int64_t>(x) + w <= 0 || static_cast<int64_t>(y) + h <= 0) return;
  // A cut at the left or top shrinks the rectangle by what was cut.
  if (x < 0) {
    // x = -10 with w = 30 becomes x = 0 with w = 20.
    w += x;
    x = 0;
  }
  if (y < 0) {
    h += y;
    y = 0;
  }
  // For a width of 640, x = 630 with w = 20 becomes w = 10.
  if (static_cast<int64_t>(x) + w >= width_) w = width_ - x;
  if (static_cast<int64_t>(y) + h >= height_) h = height_ - y;
  // Goes in as a null-sprite overlay. The width and height travel in the mode and colour slots,
  // and the packed colour in the extra slot.
  AppendOverlay(nullptr, x, y, depth, w, h, PackColour(g_ColourDepth.is565, r, g, b));
}

void CMorvaneWorldRenderer::RenderFrame(CVideoMem* target) {
  // Tiles go first, so entities drawn afterwards land on top of them.
  if (tiles_) tiles_->Draw(target);
  if (entities_) entities_->Draw(target);
}

void CMorvaneWorldRenderer::FinishFrame(CVideoMem* target) {
  // The tint goes through the plug-in's own quad, which a plug-in drawing
  // with textured primitives replaces.
  if (frameTint_) {
    // The tint is one colour on all four corners of a full-screen quad. It is drawn before the
    // overlays, so overlays sit above the tint.
    const uint16_t c = PackColour(rgb565_, tintR_, tintG_, tintB_);
    DllMorvaneGlowDrawQuad(0, 0, c, width_, 0, c, width_, height_, c, 0, height_, c, 2);
  }
  if (overlay_) overlay_->DrawAll(target);
}

// ---------------------------------------------------------------------------
// Forwarders.

void CMorvaneWorldRenderer::FeedAmbientCell(float value) {
  if (ambient_) ambient_->Feed(value);
}
void CMorvaneWorldRenderer::AddLight0(LightRecord* record) {
  if (lights_) lights_->AddLight0(record);
}
void CMorvaneWorldRenderer::AddLight1(LightRecord* record) {
  if (lights_) lights_->AddLight1(record);
}
void CMorvaneWorldRenderer::AddLight2(LightRecord* record) {
  if (lights_) lights_->AddLight2(record);
}
void CMorvaneWorldRenderer::AddLight3(LightRecord* record) {
  if (lights_) lights_->AddLight3(record);
}
void CMorvaneWorldRenderer::AddLight4(LightRecord* record) {
  if (lights_) lights_->AddLight4(record);
}
void CMorvaneWorldRenderer::AddLight5(LightRecord* record) {
  if (lights_) lights_->AddLight5(record);
}
void CMorvaneWorldRenderer::AddDirtyRect(int x0, int y0, int x1, int y1) {
  if (depth_) depth_->AddDirtyRect(x0, y0, x1, y1);
}
void CMorvaneWorldRenderer::AddOccluder(const int32_t* box) {
  if (occluders_) occluders_->AddBlocker(box);
}
void CMorvaneWorldRenderer::AddOccluder2(const int32_t* box) {
  if (occluders_) occluders_->AddOpening(box);
}
void CMorvaneWorldRenderer::AddDepthCallback(int key, DepthCallback function, void* argument) {
  if (entities_) entities_->AddCallback(function, key, argument);
}
void CMorvaneWorldRenderer::SetLightDetail(int detail) {
  if (lights_) lights_->detail = detail;
}
void CMorvaneWorldRenderer::SetTileCellWord(int value) {
  if (tiles_) tiles_->SetCellWord(value);
}

// Marks both layers, so entities and tiles re-light at their next use.
void CMorvaneWorldRenderer::MarkLightingStale() {
  if (entities_) entities_->MarkLightingStale();
  if (tiles_) tiles_->MarkLightingStale();
}

void CMorvaneWorldRenderer::SetDark(int dark) {
  if (lights_) lights_->SetMode(dark);
  // Any change of dark mode marks lighting stale, even without a light manager.
  MarkLightingStale();
}
void CMorvaneWorldRenderer::SetLightColour(int mode, float r, float g, float b) {
  if (lights_) {
    lights_->SetLevelMode(mode);
    lights_->SetColour(r, g, b);
  }
  // The colour is applied after the level mode. Lighting is marked stale even when there is no
  // light manager.
  MarkLightingStale();
}
void CMorvaneWorldRenderer::SetEntityCacheMode(int mode) {
  if (entities_) entities_->SetCacheMode(mode);
}
void CMorvaneWorldRenderer::SetTileCacheMode(int mode, int value) {
  if (tiles_) tiles_->SetCacheMode(mode, value);
}
void CMorvaneWorldRenderer::SetEntitySwitch(EntitySwitch which, int value) {
  if (entities_) entities_->SetSwitch(which, value);
}
void CMorvaneWorldRenderer::SetEntitySwitch5(int value) { SetEntitySwitch(EntitySwitch::Reflections, value); }
void CMorvaneWorldRenderer::SetEntitySwitch0(int value) { SetEntitySwitch(EntitySwitch::Shadows, value); }
void CMorvaneWorldRenderer::SetEntitySwitch1(int value) { SetEntitySwitch(EntitySwitch::ForcedBlackShadows, value); }
void CMorvaneWorldRenderer::SetEntitySwitch7(int value) { SetEntitySwitch(EntitySwitch::ShadowOpacityScale, value); }
void CMorvaneWorldRenderer::SetEntitySwitch3(int value) { SetEntitySwitch(EntitySwitch::CoverTiles, value); }
void CMorvaneWorldRenderer::SetEntitySwitch4(int value) { SetEntitySwitch(EntitySwitch::MainPass, value); }
void CMorvaneWorldRenderer::SetEntitySwitch2(int value) { SetEntitySwitch(EntitySwitch::HalfPass, value); }
void CMorvaneWorldRenderer::SetAmbientWord(int value) {
  if (ambient_) ambient_->hostWord = value;
}
void CMorvaneWorldRenderer::SetAmbientScale(int value, int divisor) {
  if (ambient_) ambient_->SetScale(value, divisor);
}
void CMorvaneWorldRenderer::SetShroud(int enable) {
  if (shroud_) shroud_->shroudEnabled = enable;
}
void CMorvaneWorldRenderer::SetDebugOutline(int enable) {
  if (entities_) entities_->SetOutline(enable);
}
int CMorvaneWorldRenderer::SetStoredWordA(int value) { return wordA_ = value; }
void CMorvaneWorldRenderer::SetDepthOrigin(uint16_t* pixels, int pitchBytes) {
  // The second argument is the row gap in pixels. For 1600 pitch bytes and a width of 640 it is
  // 800 - 640 = 160; null pixels give 0.
  if (depth_) depth_->SetTarget(pixels, pixels ? pitchBytes / 2 - width_ : 0);
}
int CMorvaneWorldRenderer::SetStoredWordB(int value) { return wordB_ = value; }
void CMorvaneWorldRenderer::SetSampling(int sampling) {
  // Stored even without a light manager, so GetSampling still reports it.
  sampling_ = sampling;
  if (lights_) lights_->sampling = sampling;
}
int CMorvaneWorldRenderer::GetSampling() { return sampling_; }
void CMorvaneWorldRenderer::SetTracing(int tracing) {
  if (!lights_) return;
  // A tracing of 0 turns off both blockers and openings; any other value turns both on.
  lights_->noBlockers = tracing == 0;
  lights_->noOpenings = tracing == 0;
}
void CMorvaneWorldRenderer::SetAmbientInterval(int interval) {
  if (ambient_) ambient_->SetInterval(interval);
}
void CMorvaneWorldRenderer::SetLightTint(float r, float g, float b) { ::SetLightTint(r, g, b); }
void CMorvaneWorldRenderer::RevealShroud(int mapX, int mapY, int a, int b, int size) {
  if (shroud_) shroud_->Reveal(mapX, mapY, a, b, size);
}
int CMorvaneWorldRenderer::ClearShroud() { return shroud_ ? shroud_->Clear() : 0; }
uint8_t* CMorvaneWorldRenderer::GetShroudCells() { return shroud_ ? shroud_->Cells() : nullptr; }
int CMorvaneWorldRenderer::ReadShroudArea(int mapX, int mapY, int size, uint8_t* buffer) {
  return shroud_ ? shroud_->ReadArea(mapX, mapY, size, buffer) : 0;
}
void CMorvaneWorldRenderer::WriteShroudArea(const uint8_t* buffer, int mapX, int mapY, int size) {
  if (shroud_) shroud_->WriteArea(buffer, mapX, mapY, size);
}
void CMorvaneWorldRenderer::ApplyShroudArea(const int8_t* buffer, int mapX, int mapY, int size) {
  if (shroud_) shroud_->ApplyArea(buffer, mapX, mapY, size);
}
int CMorvaneWorldRenderer::QueryShroudRect(int x0, int y0, int x1, int y1) {
  return shroud_ ? shroud_->AnyShroud(x0, y0, x1, y1) : 0;
}
int CMorvaneWorldRenderer::IsAreaCovered(int x, int y) {
  if (!coverage_) return 0;
  // The 64-bit ends keep x + 64 from overflowing before it is clipped to the screen. The result is
  // AnyClear's: 1 when some pixel of the 64 x 64 area has its coverage bit clear.
  const int64_t x1 = static_cast<int64_t>(x) + 64, y1 = static_cast<int64_t>(y) + 64;
  return coverage_->AnyClear(x, y, static_cast<int>(x1 > width_ ? width_ : x1),
                             static_cast<int>(y1 > height_ ? height_ : y1));
}
int CMorvaneWorldRenderer::GetEntityMemory() { return entities_ ? entities_->GetMemory() : 0; }
int CMorvaneWorldRenderer::CountTileCells(int state) { return tiles_ ? tiles_->CountCells(state) : 0; }
int CMorvaneWorldRenderer::CountEntities(int state) { return entities_ ? entities_->CountEntries(state) : 0; }

// ---------------------------------------------------------------------------
// Edge sprites.

RunSprite* CMorvaneWorldRenderer::BuildEdgeSprite(const RunSprite* sprite) {
  if (!edgeCodes_ || !AcceptHostSprite(sprite, 2, "CWorldRenderer::BuildEdgeSprite")) return nullptr;
  const int w = sprite->width, h = sprite->height;
  // The output is w + h pixels wide, so that sum is bounded to 32767.
  if (w < 0 || h < 0 || static_cast<int64_t>(w) + h > 32767) return nullptr;
  // A one-pixel empty border lets every neighbour lookup below read zero outside the sprite
  // instead of leaving the canvas.
  const int cw = w + 2, ch = h + 2;
  std::unique_ptr<uint16_t[]> canvas(new (std::nothrow) uint16_t[static_cast<size_t>(cw) * ch]());
  const int ow = w + h;
  std::unique_ptr<uint16_t[]> image(new (std::nothrow) uint16_t[static_cast<size_t>(ow) * h + 1]());
  if (!canvas || !image) return nullptr;
  // The sprite is blitted at (1, 1) inside its border.
  BlitOpaque(canvas.get(), sprite, cw, ch, 1, 1, 0);
  auto at = [&](int x, int y) { return canvas[static_cast<size_t>(y) * cw + x] != 0; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int cx = x + 1, cy = y + 1;
      // The code has one bit per neighbour, clockwise from the upper left (128) through up, upper
      // right, right, lower right, down and lower left to left (1).
      const int code = (at(cx - 1, cy - 1) ? 128 : 0) | (at(cx, cy - 1) ? 64 : 0) | (at(cx + 1, cy - 1) ? 32 : 0) |
                       (at(cx + 1, cy) ? 16 : 0) | (at(cx + 1, cy + 1) ? 8 : 0) | (at(cx, cy + 1) ? 4 : 0) |
                       (at(cx - 1, cy + 1) ? 2 : 0) | (at(cx - 1, cy) ? 1 : 0);
      // A code is kept only when its table pair has a non-zero value.
      const bool keep = edgeCodes_->pairs[code][0] != 0.0f || edgeCodes_->pairs[code][1] != 0.0f;
      // Shears the image: row y moves right by h - 1 - y. With h = 4, row 0 moves by 3 and row 3
      // by 0, which is why the output is w + h wide.
      image[static_cast<size_t>(y) * ow + (x + h - 1 - y)] = static_cast<uint16_t>(keep ? code : 0);
    }
  // Both scratch buffers are freed when the function returns.
  return ConvertToRunSprite(image.get(), ow, h);
}

void CMorvaneWorldRenderer::AddEdgeEntry(int a, int b, int c, float f) {
  if (!edgeCodes_) return;
  auto& list = edgeCodes_->entries;
  // Grows the list's capacity in steps of 8 entries.
  if (list.size() == list.capacity()) list.reserve(list.capacity() + 8);
  list.push_back({a, b, c, f});
}

// Ignores all its arguments.
void CMorvaneWorldRenderer::Nop(int, int, int, int, int) {}

void CMorvaneWorldRenderer::DrawSweep(intptr_t a, int b, int c) {
  // Forwards only when an overlay list exists and has a hook.
  if (overlay_ && overlay_->Hook()) overlay_->Hook()->Draw(a, b, c);
}

// Affects only overlay records appended after this call.
void CMorvaneWorldRenderer::SetScale(float scale) { scale_ = scale; }
