// The reference device part (LayerDevicePart.h), copied into each layer, tile
// cell and cache entry; a cell's copy keeps the cell's own surface.
#include <new>

#include "DevicePart.h"
#include "LayerDevicePart.h"
#include "Processor.h"
#include "TileCell.h"

DevicePart* CopyDevicePart(const DevicePart* from) {
  if (!from) return nullptr;
  DevicePart* part = new (std::nothrow) DevicePart(*from);
  if (part) part->caps.surface = nullptr;  // surfaces are never shared
  return part;
}

void FreeDevicePart(DevicePart* part) {
  if (part && part->caps.surface) part->caps.surface->Release();
  delete part;
}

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

HRESULT LockWaiting(IDirectDrawSurface* surface, DDSURFACEDESC2* desc) {
  HRESULT hr = DDERR_WASSTILLDRAWING;
  for (int i = 0; i < kStillDrawingRetries && hr == DDERR_WASSTILLDRAWING; ++i) {
    *desc = DDSURFACEDESC2{};
    desc->dwSize = sizeof *desc;
    hr = surface->Lock(nullptr, desc, DDLOCK_WAIT, nullptr);
  }
  return hr;
}

// Copies rows x width pixels into the part's surface; a failed lock skips it.
void RefillSurface(DevicePart* part, const uint16_t* pixels, int width, int rows) {
  IDirectDrawSurface* surface = part ? part->caps.surface : nullptr;
  if (!surface) return;
  DDSURFACEDESC2 desc;
  HRESULT hr = LockWaiting(surface, &desc);
  if (hr == DDERR_SURFACELOST) {
    surface->Restore();
    hr = LockWaiting(surface, &desc);
  }
  if (hr != DD_OK) return;
  if (desc.lpSurface) {
    auto* row = static_cast<uint8_t*>(desc.lpSurface);
    for (int y = 0; y < rows; ++y, row += desc.lPitch)
      CopyRow(row, pixels + static_cast<size_t>(y) * width, static_cast<size_t>(width) * sizeof(uint16_t));
  }
  surface->Unlock(nullptr);
}

}  // namespace

void RefillCellSurface(DevicePart* part, const uint16_t* pixels) {
  RefillSurface(part, pixels, CTileCell::kSize, CTileCell::kSize);
}
