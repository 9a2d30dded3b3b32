// The three requests: find the texture of a tile or sprite cell, upload it
// when it isn't there yet, select it on stage 0.
#include <algorithm>

#include "MorvaneLog.h"
#include "SpriteCheck.h"
#include "TextureCacheD3D6.h"
#include "TextureUpload.h"

// Describes one cell to upload. A non-null `tile` means a 64 x 64 tile, and the sprite fields go
// unused; otherwise `sprite`, `kind` and the column and row pick the cell. Upload and Serve both
// branch on whether `tile` is null.
struct CTextureCacheWrapperD3D6::CellUpload {
  const uint16_t* tile = nullptr;  // a tile, or else a sprite cell:
  const RunSprite* sprite = nullptr;
  int kind = 0;
  int column = 0, row = 0;
  // Only RequestSpriteFitted fills these, and only BuildShadowCell reads them; Sprite() leaves
  // them 0.
  int cellW = 0, cellH = 0;  // shadow cells: texels of the cell
  bool* clearWarned = nullptr;  // the warn-once flag of the request's hardware clear
  const char* request = nullptr;  // the operation's name, for the log

  // Copies the cursor's column and row at call time, so the later AdvanceCursor does not change
  // the cell being served.
  static CellUpload Sprite(const RunSprite* sprite, int kind, const SpriteCellCursor* cursor, bool* warned,
                           const char* request) {
    CellUpload cell;
    cell.sprite = sprite;
    cell.kind = kind;
    cell.column = cursor->column;
    cell.row = cursor->row;
    cell.clearWarned = warned;
    cell.request = request;
    return cell;
  }
  // Bytes per source pixel handed to AcceptHostSprite: 2 for kSprite16, 4 for kSpriteArgb and 1
  // for every other kind.
  int PixelSize() const { return kind == kSprite16 ? 2 : kind == kSpriteArgb ? 4 : 1; }
};

namespace {

constexpr int kStillDrawingRetries = 10000;  // a surface busy for good must not hang the frame

// Lock is called without a wait flag, so a busy surface answers DDERR_WASSTILLDRAWING at once. The
// loop asks again up to kStillDrawingRetries times, resetting the descriptor on each try, and
// returns the last result.
HRESULT LockOnce(IDirectDrawSurface4* surface, DDSURFACEDESC2* desc) {
  HRESULT hr = DDERR_WASSTILLDRAWING;
  for (int i = 0; i < kStillDrawingRetries && hr == DDERR_WASSTILLDRAWING; ++i) {
    *desc = DDSURFACEDESC2{};
    desc->dwSize = sizeof(DDSURFACEDESC2);
    hr = surface->Lock(nullptr, desc, 0, nullptr);
  }
  return hr;
}

// A lost surface gets one Restore and one more round of locking. The Restore result is not
// checked, so a failed restore shows up as the second lock's error.
HRESULT LockTexture(IDirectDrawSurface4* surface, DDSURFACEDESC2* desc) {
  HRESULT hr = LockOnce(surface, desc);
  if (hr == DDERR_SURFACELOST) {
    surface->Restore();
    hr = LockOnce(surface, desc);
  }
  return hr;
}

// False when the surface is lost and can't be restored; a restored surface
// needs its image again.
bool RestoreIfLost(IDirectDrawSurface4* surface, int* needsUpload) {
  // IsLost answers DDERR_SURFACELOST only for a lost surface; any other answer counts as not lost.
  if (surface->IsLost() != DDERR_SURFACELOST) return true;
  if (surface->Restore() != DD_OK) return false;
  *needsUpload = 1;
  return true;
}

// Maps a Blt result to a readable name for the warning log by linear search; a code missing from
// the table gets the fallback text.
const char* BltErrorName(HRESULT hr) {
  struct Name {
    HRESULT hr;
    const char* text;
  };
  static const Name kNames[] = {
      {DDERR_GENERIC, "Generic"},           {DDERR_INVALIDCLIPLIST, "Invalid cliplist"},
      {DDERR_INVALIDOBJECT, "Invalid object"}, {DDERR_INVALIDPARAMS, "Invalid params"},
      {DDERR_INVALIDRECT, "Invalid rect"},   {DDERR_NOALPHAHW, "No Alphahw"},
      {DDERR_NOBLTHW, "No Blthw"},           {DDERR_NOCLIPLIST, "No Cliplist"},
      {DDERR_NODDROPSHW, "'noddropshw'"},    {DDERR_NOMIRRORHW, "'nomirrorhw'"},
      {DDERR_NORASTEROPHW, "'norasterophw'"}, {DDERR_NOROTATIONHW, "'norotationhw'"},
      {DDERR_NOSTRETCHHW, "'nostretchhw'"},  {DDERR_NOZBUFFERHW, "'nozbufferhw'"},
      {DDERR_SURFACEBUSY, "Surface Busy"},   {DDERR_SURFACELOST, "Surface Lost"},
      {DDERR_UNSUPPORTED, "Unsupported"},    {DDERR_WASSTILLDRAWING, "Was Still Drawing"},
  };
  for (const Name& n : kNames)
    if (n.hr == hr) return n.text;
  return "Unknown error (not good)";
}

// Clears the target by a hardware colour fill; false when the processor
// must clear it instead.
bool ClearByHardware(IDirectDrawSurface4* target, bool* warned) {
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  fx.dwFillColor = 0;
  // Fills the whole target with colour 0 and does not wait for it. Upload issues it before the
  // Lock on the same surface.
  const HRESULT hr = target->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_ASYNC, &fx);
  if (hr == DD_OK) return true;
  // Each request type passes its own flag, so each logs a failed fill once per run, whatever the
  // error code.
  if (!*warned) {
    *warned = true;
    LogMessage("\nWARNING : CTextureCacheWrapperD3D6::RequestSprite : hw Blt fails.");
    LogMessage("Error code : ");
    LogMessage("%s", BltErrorName(hr));
    LogMessage("(Note : this warning is only issued once)\n");
  }
  return false;
}

// DD_OK here means the lock succeeded but gave no pixel pointer, which Upload also treats as a
// failure.
void LogSpriteLockFailure(HRESULT hr) {
  LogMessage("Warning : SurfaceLock fails (CTextureCacheWrapper::RequestSprite)");
  switch (hr) {
    case DD_OK: LogMessage("Reason : Surface.lpSurface == NULL"); break;
    case DDERR_OUTOFMEMORY: LogMessage("Reason : hResult == DDERR_OUTOFMEMORY"); break;
    case DDERR_INVALIDPARAMS: LogMessage("Reason : hResult == DDERR_INVALIDPARAMS"); break;
    case DDERR_INVALIDOBJECT: LogMessage("Reason : hResult == DDERR_INVALIDOBJECT"); break;
    case DDERR_SURFACEBUSY: LogMessage("Reason : hResult == DDERR_SURFACEBUSY"); break;
    case DDERR_SURFACELOST: LogMessage("Reason : hResult == DDERR_SURFACELOST"); break;
    case DDERR_WASSTILLDRAWING: LogMessage("Reason : hResult == DDERR_WASSTILLDRAWING"); break;
    default: LogMessage("Reason : Unknown Errorcode (hResult = %d)", static_cast<int>(hr)); break;
  }
}

// ARGB sprites use their own pool, and alpha, shadow and any other kind share kPoolAlpha. Only
// 16-bit and grey sprites use the pool index the caller picked by size.
int PoolOfKind(int kind, int sizeClass) {
  if (kind == kSpriteArgb) return kPoolArgb;
  if (kind == kSprite16 || kind == kSpriteGrey) return sizeClass;
  return kPoolAlpha;
}

// Steps to the next 64-texel column and wraps to column 0 of the next row once that column starts
// at or past the image width. Example with width 100: column 0 becomes 1 since 64 < 100; the next
// step gives 128 >= 100, so column 0, row + 1.
void AdvanceCursor(SpriteCellCursor* cursor, int imageWidth) {
  if (64 * ++cursor->column >= imageWidth) {
    cursor->column = 0;
    ++cursor->row;
  }
}

// Gives each cell of a sprite its own subkey: column 2, row 1 gives 2 + 64 + 4096 = 4162. Tiles
// use subkey 1.
int32_t CellSubkey(const SpriteCellCursor* cursor) { return cursor->column + cursor->row * 64 + 4096; }

// Warn-once flags for failed hardware clears, one for RequestSprite and one for
// RequestSpriteFitted.
bool g_SpriteClearWarned = false;
bool g_FittedClearWarned = false;

}  // namespace

// Binds the texture to stage 0 of the device. Every failure goes to FatalMessage, with its own
// text for the two known codes.
void CTextureCacheWrapperD3D6::SelectTexture(IDirect3DTexture2* texture) {
  const HRESULT hr = device_->SetTexture(0, texture);
  if (hr == DD_OK) return;
  if (hr == DDERR_INVALIDPARAMS) FatalMessage("SetTexture : invalid params");
  if (hr == DDERR_INVALIDOBJECT) FatalMessage("SetTexture : invalid object");
  FatalMessage("Unknown error");
}

// Writes one cell's texels into the pool's slot. Once direct locking has failed, it writes into
// the pool's shared upload surface and copies that into the texture with Blt; otherwise it locks
// the texture itself. Returns false only when the lock fails.
bool CTextureCacheWrapperD3D6::Upload(TexturePool& pool, int slot, const void* key, const CellUpload& cell) {
  ++g_TextureUploads;
  const bool staged = directLockingFails_ != 0;
  IDirectDrawSurface4* texture = pool.surfaces[slot];
  IDirectDrawSurface4* target = staged ? pool.upload : texture;
  // Only sprite cells are cleared; tiles write every texel. BuildShadowCell and the run walkers
  // leave uncovered texels untouched, so the clear must come first. The hardware fill runs before
  // the Lock below, and the processor clear runs only when that fill fails.
  const bool processorClear = !cell.tile && !ClearByHardware(target, cell.clearWarned);
  DDSURFACEDESC2 desc;
  const HRESULT hr = LockTexture(target, &desc);
  // A lock that succeeded with a null pointer is unlocked again before taking the failure path.
  if (hr != DD_OK || !desc.lpSurface) {
    if (hr == DD_OK) target->Unlock(nullptr);
    if (cell.tile) {
      // Setting directLockingFails_ sends every later upload through the staging surface. Dropping
      // this key's record makes the next request upload again instead of treating the slot as
      // filled.
      directLockingFails_ = 1;
      LogMessage("CTextureCacheWrapper::RequestTile : setting DirectLockingFails");
      pool.slots->Forget(key);
    } else {
      LogSpriteLockFailure(hr);
      Forget(key, 0);
      directLockingFails_ = 1;
      LogMessage("CTextureCacheWrapper::RequestSprite : setting DirectLockingFails");
    }
    return false;
  }
  auto* pixels = static_cast<uint8_t*>(desc.lpSurface);
  // Texels are 16 bits, so the byte pitch halves: a 256-byte pitch is 128 texels.
  const int pitchTexels = desc.lPitch / 2;
  if (cell.tile) {
    UploadTile(pixels, desc.lPitch, cell.tile, formats_);
  } else {
    // Zeroes pool.height rows of pool.width 16-bit texels, stepping by the locked pitch.
    if (processorClear)
      for (int j = 0; j < pool.height; ++j) std::fill_n(pixels + static_cast<ptrdiff_t>(j) * desc.lPitch, pool.width * 2, 0);
    auto* dst = reinterpret_cast<uint16_t*>(pixels);
    // Shadow kinds build their texels from pixel counts. Other kinds use the routine chosen for
    // the kind and the current formats, shifting the sprite by -64 per column and row so the
    // cell's top-left lands on texel (0, 0); column 1 puts sprite x 64 at texel 0. extraPitch is
    // the gap between the locked pitch and the pool width.
    if (cell.kind == kShadowQuarter || cell.kind == kShadowEighth)
      BuildShadowCell(dst, pitchTexels, cell.sprite, cell.kind, cell.column, cell.row, cell.cellW, cell.cellH, formats_);
    else
      ChooseSpriteUpload(cell.kind, formats_)(dst, cell.sprite, pool.width, pool.height, -64 * cell.column,
                                              -64 * cell.row, pitchTexels - pool.width, formats_);
  }
  target->Unlock(nullptr);
  // Staged uploads reach the texture only through this Blt. A failed Blt is logged, but the upload
  // still reports success.
  if (staged && texture->Blt(nullptr, target, nullptr, DDBLT_WAIT, nullptr) != DD_OK)
    LogMessage(cell.tile ? "RequestTile : Result->Blt fails" : "RequestSprite : Result->Blt fails");
  return true;
}

// Finds or assigns the slot for (key, subkey) in pool `index`. It uploads when the slot is new,
// forced or restored, then selects the texture. It returns null and drops the key's records when a
// needed surface stays lost or a sprite fails AcceptHostSprite.
IDirectDrawSurface4* CTextureCacheWrapperD3D6::Serve(int index, const void* key, int32_t subkey, int force,
                                                     const CellUpload& cell) {
  TexturePool& pool = pools_[index];
  int needsUpload = 0;
  const int slot = pool.slots->Lookup(key, subkey, &needsUpload);
  if (slot < 0) return nullptr;  // a pool without textures draws nothing
  if (force) {
    needsUpload = 1;
    ++g_TextureForcedRequests;
  }
  IDirectDrawSurface4* texture = pool.surfaces[slot];
  // The upload surface matters only while uploads are staged, so it is checked only then.
  // Restoring either surface also marks the slot for upload.
  if (!RestoreIfLost(texture, &needsUpload) || (directLockingFails_ && !RestoreIfLost(pool.upload, &needsUpload))) {
    if (cell.tile)
      pool.slots->Forget(key);
    else
      Forget(key, 0);
    return nullptr;
  }
  // An upload is where a sprite's bytes are read: a damaged one is refused
  // before any texel is written, and its cells stay unknown.
  if (needsUpload && cell.sprite && !AcceptHostSprite(cell.sprite, cell.PixelSize(), cell.request)) {
    Forget(key, 0);
    return nullptr;
  }
  // Upload's result is ignored: after a failed lock, the texture is still selected and returned
  // with whatever it held before.
  if (needsUpload) Upload(pool, slot, key, cell);
  SelectTexture(pool.textures[slot]);
  return texture;
}

// A tile is keyed by its pixel pointer with the fixed subkey 1 and always goes to kPoolTiles. A
// null pointer returns null without counting a request.
IDirectDrawSurface4* CTextureCacheWrapperD3D6::RequestTile(const uint16_t* pixels, int force) {
  if (!pixels) return nullptr;
  ++g_TextureRequests;
  CellUpload cell;
  cell.tile = pixels;
  return Serve(kPoolTiles, pixels, 1, force, cell);
}

IDirectDrawSurface4* CTextureCacheWrapperD3D6::RequestSprite(const RunSprite* sprite, SpriteCellCursor* cursor,
                                                             int kind, int force) {
  // Kinds outside kSprite16..kSpriteAlpha and rows past the image return before the request is
  // counted, leaving the cursor unchanged.
  if (!sprite || !cursor || kind < kSprite16 || kind > kSpriteAlpha) return nullptr;
  if (64 * cursor->row >= sprite->height) return nullptr;
  // Cell size in sprite pixels, at most 64. Except for ARGB, a smaller cell is raised to 32: width
  // 90 at column 1 gives 26, raised to 32.
  int cellW = std::min(sprite->width - 64 * cursor->column, 64);
  int cellH = std::min(sprite->height - 64 * cursor->row, 64);
  if (kind != kSpriteArgb) {
    cellW = std::max(cellW, 32);
    cellH = std::max(cellH, 32);
  }
  // Alpha sprites always take a 64 x 64 texture: their extents are those of it.
  const bool small = cellW == 32 && cellH == 32 && kind != kSpriteArgb && kind != kSpriteAlpha;
  // Extents count 32-pixel steps. A cell starts at twice its column and spans one step when its
  // size is 32, two otherwise. Width 100 at column 1 gives cellW 36, so x0 2 and x1 4.
  cursor->x0 = 2 * cursor->column;
  cursor->y0 = 2 * cursor->row;
  cursor->x1 = cursor->x0 + (small || cellW == 32 ? 1 : 2);
  cursor->y1 = cursor->y0 + (small || cellH == 32 ? 1 : 2);
  // Small cells fill a 32 x 32 texture and take nearly its whole coordinate range; every other
  // cell uses 0.5.
  cursor->uMax = cursor->vMax = small ? 0.999f : 0.5f;
  ++g_TextureRequests;
  const CellUpload cell = CellUpload::Sprite(sprite, kind, cursor, &g_SpriteClearWarned,
                                               "CTextureCacheWrapper::RequestSprite");
  // Small cells ask for size class 2 and all others for kPoolTiles; PoolOfKind then moves ARGB and
  // alpha kinds to their own pools.
  IDirectDrawSurface4* texture = Serve(PoolOfKind(kind, small ? 2 : kPoolTiles), sprite, CellSubkey(cursor), force, cell);
  // The cursor moves on whether or not a texture came back.
  AdvanceCursor(cursor, sprite->width);
  return texture;
}

namespace {

// The smallest size class that holds a w x h cell.
int FittedClass(int w, int h) {
  // Classes 0 to 2 are 16 x 16, 16 x 32 and 32 x 32 (width by height); anything larger takes
  // kPoolTiles. Example: 20 x 10 fails classes 0 and 1 on width and gets class 2, while 10 x 30
  // gets class 1.
  static const int kSizes[4][2] = {{16, 16}, {16, 32}, {32, 32}, {64, 64}};
  for (int i = 0; i < 3; ++i)
    if (w <= kSizes[i][0] && h <= kSizes[i][1]) return i;
  return kPoolTiles;
}

}  // namespace

// Works like RequestSprite, but the texture is the smallest class that holds the cell and extents
// are in texels. It also accepts shadow kinds, whose image is the reduced shadow size.
IDirectDrawSurface4* CTextureCacheWrapperD3D6::RequestSpriteFitted(const RunSprite* sprite,
                                                                   SpriteCellCursor* cursor, int kind, int force) {
  const bool shadow = kind == kShadowQuarter || kind == kShadowEighth;
  if (!sprite || !cursor || (!shadow && (kind < kSprite16 || kind > kSpriteAlpha))) return nullptr;
  const int imageW = shadow ? ShadowWidth(sprite, kind) : sprite->width;
  const int imageH = shadow ? ShadowHeight(sprite, kind) : sprite->height;
  if (64 * cursor->row >= imageH) return nullptr;
  const int cellW = std::min(imageW - 64 * cursor->column, 64);
  const int cellH = std::min(imageH - 64 * cursor->row, 64);
  // PoolOfKind sends shadow kinds to kPoolAlpha.
  const int index = PoolOfKind(kind, FittedClass(cellW, cellH));
  const TexturePool& pool = pools_[index];
  cursor->x0 = 64 * cursor->column;
  cursor->y0 = 64 * cursor->row;
  cursor->x1 = cursor->x0 + cellW;
  cursor->y1 = cursor->y0 + cellH;
  // The part of the texture the cell covers: a 20-texel-wide cell in a 32-wide texture gives uMax
  // 0.625.
  cursor->uMax = static_cast<float>(cellW) / static_cast<float>(pool.width);
  cursor->vMax = static_cast<float>(cellH) / static_cast<float>(pool.height);
  ++g_TextureRequests;
  CellUpload cell = CellUpload::Sprite(sprite, kind, cursor, &g_FittedClearWarned,
                                         "CTextureCacheWrapper::RequestSpriteFitted");
  // Only shadow cells read these; Sprite() does not set them.
  cell.cellW = cellW;
  cell.cellH = cellH;
  IDirectDrawSurface4* texture = Serve(index, sprite, CellSubkey(cursor), force, cell);
  // Advances across the image actually served, which for shadow kinds is the shadow width.
  AdvanceCursor(cursor, imageW);
  return texture;
}
