// INTERIM: see frame_standin.h.
#include "frame_standin.h"

#include <cstring>

#include "Morvane.h"

// Asks DirectDraw for a width x height surface in system memory; with no DirectDraw object or a
// failed call, surface_ stays null and Lock, PixelAddress and the destructor then do nothing.
CSystemVideoMem::CSystemVideoMem(int width, int height, IDirectDraw* directDraw) {
  width_ = width;
  height_ = height;
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
  desc.dwWidth = static_cast<DWORD>(width);
  desc.dwHeight = static_cast<DWORD>(height);
  desc.ddsCaps.dwCaps = DDSCAPS_SYSTEMMEMORY;
  if (!directDraw || FAILED(directDraw->CreateSurface(&desc, &surface_, nullptr))) surface_ = nullptr;
}

// Wraps a back buffer given by the caller; clearing owned_ keeps the destructor from releasing it.
CBackBufferVideoMem::CBackBufferVideoMem(int width, int height, IDirectDrawSurface* back) {
  width_ = width;
  height_ = height;
  surface_ = back;
  owned_ = false;
}

// An outstanding lock is undone once, whatever its nesting count, before the owned reference is
// dropped.
CSystemVideoMem::~CSystemVideoMem() {
  if (surface_ && lockCount_ > 0) surface_->Unlock(nullptr);
  if (surface_ && owned_) surface_->Release();
}

// Locks nest: only the first call locks the surface and records pitch and pixel pointer, later
// calls only count; a failed lock leaves the count at zero and pixels_ null.
void CSystemVideoMem::Lock() {
  if (!surface_) return;
  if (lockCount_ > 0) {
    ++lockCount_;
    return;
  }
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  if (FAILED(surface_->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr))) return;
  pitch_ = desc.lPitch;
  pixels_ = static_cast<uint8_t*>(desc.lpSurface);
  ++lockCount_;
}

// The surface is unlocked and the pointer cleared only when the count returns to zero; unmatched
// calls are ignored.
void CSystemVideoMem::Unlock() {
  if (lockCount_ == 0) return;
  if (--lockCount_ == 0 && surface_) {
    surface_->Unlock(pixels_);
    pixels_ = nullptr;
    pitch_ = 0;
  }
}

// Pixels are two bytes wide: (3, 2) with pitch 1280 lies at byte 2 x 1280 + 6 = 2566. Null while
// unlocked.
uint16_t* CSystemVideoMem::PixelAddress(int x, int y) {
  if (!pixels_) return nullptr;
  return reinterpret_cast<uint16_t*>(pixels_ + static_cast<intptr_t>(y) * pitch_ + 2 * static_cast<intptr_t>(x));
}

void CSystemVideoMem::BlockTransfer(uint16_t*, int, int, int, int, int) {}

// Targets that are not a CSystemVideoMem or derived from it give null.
IDirectDrawSurface* VideoMemSurface(CVideoMem* target) {
  auto* v = dynamic_cast<CSystemVideoMem*>(target);
  return v ? v->Surface() : nullptr;
}

void InstallLitBlitters(int, int, int) {}

