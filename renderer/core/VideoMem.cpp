/*
 * Gives the renderer 16-bit pixel access to a DirectDraw surface. Lock maps the surface and counts
 * nested locks, PixelAddress turns coordinates into pointers while the surface is mapped, and
 * Unlock releases the surface when the count falls back to zero. Rectangle reads and writes go
 * through BlockTransfer, which locks, clips the rectangle with ClipTransfer, copies row by row
 * between a caller's buffer and the surface, then unlocks. The system-memory target creates and
 * releases its own surface, while the back-buffer target only wraps one, and both destructors drop
 * any locks still held.
 */
#include "VideoMem.h"

#include "Processor.h"

CSurfaceVideoMem::CSurfaceVideoMem(int width, int height, IDirectDrawSurface* surface) {
  surface_ = surface;
  width_ = width;
  height_ = height;
}

HRESULT CSurfaceVideoMem::LockOnce(DDSURFACEDESC2* desc) {
  HRESULT hr = DDERR_WASSTILLDRAWING;
  // A surface that stays busy for good must not hang the frame.
  for (int i = 0; i < kStillDrawingRetries && hr == DDERR_WASSTILLDRAWING; ++i) {
    *desc = DDSURFACEDESC2{};
    // Lock requires dwSize, and the descriptor is zeroed before each try so no try sees fields
    // left by an earlier one.
    desc->dwSize = sizeof(DDSURFACEDESC2);
    hr = surface_->Lock(nullptr, desc, DDLOCK_WAIT, nullptr);
  }
  return hr;
}

void CSurfaceVideoMem::Lock() {
  if (!surface_) return;
  // A nested lock only raises the count; the mapping from the first lock stays valid until the
  // matching last Unlock.
  if (lockCount_ > 0) {
    ++lockCount_;
    return;
  }
  DDSURFACEDESC2 desc;
  HRESULT hr = LockOnce(&desc);
  // A lost surface is restored and the lock tried once more; a second failure is not retried.
  if (hr == DDERR_SURFACELOST) {
    surface_->Restore();
    hr = LockOnce(&desc);
  }
  // These are cleared before the result is checked, so a failed lock leaves PixelAddress and
  // GetSurfacePointer returning null.
  pitch_ = 0;
  pixels_ = nullptr;
  if (hr != DD_OK) return;  // no pixels: the lock is not counted
  if (!desc.lpSurface) {
    surface_->Unlock(nullptr);
    return;
  }
  pitch_ = desc.lPitch;
  pixels_ = static_cast<uint8_t*>(desc.lpSurface);
  lockCount_ = 1;
}

void CSurfaceVideoMem::Unlock() {
  // An unbalanced Unlock is absorbed, and the count never goes below zero.
  if (lockCount_ <= 0) {
    lockCount_ = 0;
    return;
  }
  if (--lockCount_ == 0) {
    if (surface_) surface_->Unlock(pixels_);
    pixels_ = nullptr;
    pitch_ = 0;
  }
}

void CSurfaceVideoMem::UnlockAll() {
  while (lockCount_ > 0) Unlock();
}

uint16_t* CSurfaceVideoMem::PixelAddress(int x, int y) {
  if (!pixels_) return nullptr;
  // Each pixel is two bytes and each row is pitch bytes: x 5, y 2 with pitch 1280 gives byte
  // offset 2 x 1280 + 10 = 2570.
  return reinterpret_cast<uint16_t*>(pixels_ + static_cast<ptrdiff_t>(y) * pitch_ + 2 * static_cast<ptrdiff_t>(x));
}

void* CSurfaceVideoMem::GetSurfacePointer() { return pixels_; }
void CSurfaceVideoMem::ReservedA() {}
void CSurfaceVideoMem::ReservedB() {}
int CSurfaceVideoMem::GetWidth() { return width_; }
int CSurfaceVideoMem::GetHeight() { return height_; }
int CSurfaceVideoMem::GetPitch() { return pitch_; }

void CSurfaceVideoMem::WriteRect(uint16_t* buffer, int x, int y, int w, int h) {
  BlockTransfer(buffer, x, y, w, h, 1);
}
void CSurfaceVideoMem::ReadRect(uint16_t* buffer, int x, int y, int w, int h) {
  BlockTransfer(buffer, x, y, w, h, 0);
}
void CSurfaceVideoMem::WriteRectConverted(uint16_t* buffer, int x, int y, int w, int h) {
  BlockTransfer(buffer, x, y, w, h, 1);
}

bool CSurfaceVideoMem::ClipTransfer(int x, int y, int w, int h, TransferRect* out) const {
  // A negative size means the whole target in that direction.
  if (w < 0) w = width_;
  if (h < 0) h = height_;
  const ptrdiff_t rowLength = w;  // of the buffer, before clipping
  int64_t cw = w, ch = h;
  ptrdiff_t skip = 0;
  // Example: x -3, y -2 and w 10 on a 100-wide target give cw 7 and skip 3, then skip 3 + 2 x 10 =
  // 23, the buffer index of the first visible pixel.
  if (x < 0) {
    cw += x;
    skip -= x;
    x = 0;
  }
  if (y < 0) {
    ch += y;
    skip -= static_cast<ptrdiff_t>(y) * rowLength;
    y = 0;
  }
  if (cw > static_cast<int64_t>(width_) - x) cw = static_cast<int64_t>(width_) - x;
  if (ch > static_cast<int64_t>(height_) - y) ch = static_cast<int64_t>(height_) - y;
  if (cw <= 0 || ch <= 0) return false;
  *out = TransferRect{x, y, static_cast<int>(cw), static_cast<int>(ch), skip, rowLength};
  return true;
}

void CSurfaceVideoMem::BlockTransfer(uint16_t* buffer, int x, int y, int w, int h, int toSurface) {
  if (!buffer) return;
  Lock();
  // A failed Lock leaves pixels_ null and counts nothing, so returning here without Unlock keeps
  // the count balanced.
  if (!pixels_) return;
  TransferRect r;
  if (ClipTransfer(x, y, w, h, &r)) {
    uint16_t* row = buffer + r.skip;
    const size_t bytes = static_cast<size_t>(r.w) * 2;
    for (int j = 0; j < r.h; ++j, row += r.rowLength) {
      uint16_t* target = PixelAddress(r.x, r.y + j);
      if (toSurface)
        CopyRow(target, row, bytes);
      else
        CopyRow(row, target, bytes);
    }
  }
  Unlock();
}

namespace {

IDirectDrawSurface* CreateSystemSurface(IDirectDraw* dd, int width, int height) {
  if (!dd || width <= 0 || height <= 0) return nullptr;
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
  desc.dwWidth = static_cast<DWORD>(width);
  desc.dwHeight = static_cast<DWORD>(height);
  desc.ddsCaps.dwCaps = DDSCAPS_SYSTEMMEMORY;
  IDirectDrawSurface* surface = nullptr;
  if (dd->CreateSurface(&desc, &surface, nullptr) != DD_OK) return nullptr;
  return surface;
}

}  // namespace

CSystemVideoMem::CSystemVideoMem(int width, int height, IDirectDraw* directDraw)
    : CSurfaceVideoMem(width, height, CreateSystemSurface(directDraw, width, height)) {}

CSystemVideoMem::~CSystemVideoMem() {
  // Locks are dropped before the surface they refer to is released.
  UnlockAll();
  if (surface_) surface_->Release();
}

CBackBufferVideoMem::CBackBufferVideoMem(int width, int height, IDirectDrawSurface* backBuffer)
    : CSurfaceVideoMem(width, height, backBuffer) {}

// Only the locks are dropped, because the back buffer belongs to the flip chain.
CBackBufferVideoMem::~CBackBufferVideoMem() { UnlockAll(); }
