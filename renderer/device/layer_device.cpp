// The reference device part (LayerDevicePart.h), copied into each layer, tile
// cell and cache entry; a cell's copy keeps the cell's own surface.
#include <new>

#include "DevicePart.h"
#include "LayerDevicePart.h"
#include "Blit.h"
#include "EntityCacheEntry.h"
#include "EntityGroup.h"
#include "Processor.h"
#include "TileCell.h"

// A copy starts with no surface, so a cell or entry makes its own with MakeCellSurface or
// MakeEntrySurface; a null source or a failed allocation gives null.
DevicePart* CopyDevicePart(const DevicePart* from) {
  if (!from) return nullptr;
  DevicePart* part = new (std::nothrow) DevicePart(*from);
  if (part) part->caps.surface = nullptr;  // surfaces are never shared
  return part;
}

// Releases the part's own surface before deleting the part; null is accepted.
void FreeDevicePart(DevicePart* part) {
  if (part && part->caps.surface) part->caps.surface->Release();
  delete part;
}

// Makes a kSize-square system-memory surface for a tile cell and stores it in the part; returns
// kCellSurface, or 0 without blits, without a DirectDraw object, or when the create fails.
int MakeCellSurface(DevicePart* part) {
  HardwareCaps& caps = part->caps;
  if (!caps.canBlit || !caps.directDraw) return 0;
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
  desc.dwWidth = CTileCell::kSize;
  desc.dwHeight = CTileCell::kSize;
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  IDirectDrawSurface* surface = nullptr;
  if (caps.directDraw->CreateSurface(&desc, &surface, nullptr) != DD_OK || !surface) return 0;
  caps.surface = surface;
  return CTileCell::kCellSurface;
}

namespace {

// How often a lock is tried again while the surface is still drawing.
constexpr int kStillDrawingRetries = 10000;

// A lock with DDLOCK_WAIT can still answer DDERR_WASSTILLDRAWING, so it is tried up to 10000
// times, with the descriptor reset each time; any other result ends the loop.
HRESULT LockWaiting(IDirectDrawSurface* surface, DDSURFACEDESC2* desc) {
  HRESULT hr = DDERR_WASSTILLDRAWING;
  for (int i = 0; i < kStillDrawingRetries && hr == DDERR_WASSTILLDRAWING; ++i) {
    *desc = DDSURFACEDESC2{};
    desc->dwSize = sizeof *desc;
    hr = surface->Lock(nullptr, desc, DDLOCK_WAIT, nullptr);
  }
  return hr;
}

// Locks the surface (again after a restore when it was lost), hands its
// pixels and pitch to `fill`, and unlocks it; a failed lock skips it.
template <class F>
void WithLockedSurface(IDirectDrawSurface* surface, F&& fill) {
  if (!surface) return;
  DDSURFACEDESC2 desc;
  HRESULT hr = LockWaiting(surface, &desc);
  if (hr == DDERR_SURFACELOST) {
    surface->Restore();
    hr = LockWaiting(surface, &desc);
  }
  if (hr != DD_OK) return;
  // A lock that succeeds without a pixel pointer is still unlocked, but fill is skipped.
  if (desc.lpSurface) fill(static_cast<uint8_t*>(desc.lpSurface), static_cast<int>(desc.lPitch));
  surface->Unlock(nullptr);
}

}  // namespace

void RefillCellSurface(DevicePart* part, const uint16_t* pixels) {
  WithLockedSurface(part ? part->caps.surface : nullptr, [&](uint8_t* row, int pitch) {
    // The destination advances by the surface pitch and the source by kSize pixels, so any padding
    // in the surface is left as it was.
    for (int y = 0; y < CTileCell::kSize; ++y, row += pitch)
      CopyRow(row, pixels + static_cast<size_t>(y) * CTileCell::kSize, CTileCell::kSize * sizeof(uint16_t));
  });
}

// Like the cell surface, but sized to the entry and given a source colour key equal to the
// display's, so keyed blits skip pixels of that value; it also needs the colour-key ability.
int MakeEntrySurface(DevicePart* part, int width, int height) {
  HardwareCaps& caps = part->caps;
  if (!caps.canBlit || !caps.canColourKey || !caps.directDraw) return 0;
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_CKSRCBLT;
  desc.dwWidth = static_cast<DWORD>(width);
  desc.dwHeight = static_cast<DWORD>(height);
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  desc.ddckCKSrcBlt.dwColorSpaceLowValue = part->colourKey;
  desc.ddckCKSrcBlt.dwColorSpaceHighValue = part->colourKey;
  IDirectDrawSurface* surface = nullptr;
  if (caps.directDraw->CreateSurface(&desc, &surface, nullptr) != DD_OK || !surface) return 0;
  caps.surface = surface;
  return CEntityCacheEntry::kEntrySurface;
}

void RefillEntrySurface(DevicePart* part, const RunSprite* lit, int flags) {
  IDirectDrawSurface* surface = part ? part->caps.surface : nullptr;
  if (!surface || !lit) return;
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  fx.dwFillColor = part->colourKey;
  // Fills the whole surface with the key first, so pixels the blitter leaves untouched stay
  // transparent.
  surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_ASYNC, &fx);
  DDSURFACEDESC2 size{};
  size.dwSize = sizeof size;
  if (surface->GetSurfaceDesc(&size) != DD_OK) return;
  const int w = static_cast<int>(size.dwWidth), h = static_cast<int>(size.dwHeight);
  WithLockedSurface(surface, [&](uint8_t* pixels, int pitch) {
    // The blitter gets the row padding in pixels, pitch / 2 - w; a pitch of 128 with a width of 60
    // gives 4.
    ChooseOpaqueBlitter(flags)(reinterpret_cast<uint16_t*>(pixels), lit, w, h, 0, 0, pitch / 2 - w);
  });
}
