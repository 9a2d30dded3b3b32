/*
 * Wraps the device's back buffer as the core's 16-bit video memory. The constructor inspects the
 * back buffer's pixel format. With a 5-6-5 or 5-5-5 layout it keeps direct_ set and lets the base
 * class lock the back buffer itself. Any other layout clears direct_ and creates a 5-6-5
 * system-memory conversion surface. Transfers then either go straight to the base class or are
 * staged through that surface with GDI BitBlt, which converts between the two device contexts'
 * formats. WriteRectConverted swaps between the 5-6-5 and 5-5-5 bit layouts when the core's layout
 * differs from the target's.
 */
#include "D3D6VideoMem.h"

#include "MorvaneLog.h"
#include "plat/gdi.h"

namespace {

// Accepts exactly 16 bits, with blue in the low five bits and either 5-6-5 or 5-5-5 red and green
// masks; anything else takes the conversion path.
bool IsDirect16(const DDPIXELFORMAT& f) {
  if (f.dwRGBBitCount != 16 || f.dwBBitMask != 0x001F) return false;
  return (f.dwRBitMask == 0xF800 && f.dwGBitMask == 0x07E0) || (f.dwRBitMask == 0x7C00 && f.dwGBitMask == 0x03E0);
}

IDirectDrawSurface4* CreateConversionSurface(IDirectDraw4* dd, int width, int height) {
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  desc.dwWidth = static_cast<DWORD>(width);
  desc.dwHeight = static_cast<DWORD>(height);
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
  desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
  desc.ddpfPixelFormat.dwRGBBitCount = 16;
  desc.ddpfPixelFormat.dwRBitMask = 0xF800;
  desc.ddpfPixelFormat.dwGBitMask = 0x07E0;
  desc.ddpfPixelFormat.dwBBitMask = 0x001F;
  IDirectDrawSurface4* surface = nullptr;
  // A missing DirectDraw object, a non-positive size or a failed creation all go to FatalMessage,
  // so the constructor never stores a null conversion surface from here.
  if (!dd || width <= 0 || height <= 0 || dd->CreateSurface(&desc, &surface, nullptr) != DD_OK || !surface)
    FatalMessage("CD3D6VideoMem: Cannot create a 5/6/5 offscreen conversion surface");
  return surface;
}

}  // namespace

CD3D6VideoMem::CD3D6VideoMem(int width, int height, IDirectDraw4* directDraw, IDirectDrawSurface4* backBuffer,
                             int core565)
    : CSurfaceVideoMem(width, height, backBuffer),
      core565_(core565 ? 1 : 0),
      directDraw_(directDraw),
      renderSurface_(backBuffer) {
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  if (backBuffer && backBuffer->GetSurfaceDesc(&desc) == DD_OK && IsDirect16(desc.ddpfPixelFormat)) {
    LogMessage("Rendertarget is RGB565/555, using direct locking for BlockTransfer");
    // target565_ records which of the two direct layouts this is; a 5-5-5 target, with red mask
    // 0x7C00, gets 0.
    target565_ = desc.ddpfPixelFormat.dwRBitMask == 0xF800;
    return;
  }
  LogMessage("Unknown Rendertarget pixelformat, using BitBlt");
  conversion_ = CreateConversionSurface(directDraw_, width, height);
  direct_ = 0;
  // The conversion surface is always 5-6-5, so the layout the core's pixels meet on this path is
  // 5-6-5.
  target565_ = 1;
}

CD3D6VideoMem::~CD3D6VideoMem() {
  // Any lock still held through the base class is dropped before the conversion surface is
  // released.
  UnlockAll();
  if (conversion_) conversion_->Release();
}

void CD3D6VideoMem::BlockTransfer(uint16_t* buffer, int x, int y, int w, int h, int toSurface) {
  if (!buffer) return;
  if (direct_)
    CSurfaceVideoMem::BlockTransfer(buffer, x, y, w, h, toSurface);
  else
    TransferThroughConversion(buffer, x, y, w, h, toSurface);
}

// Reading brings the rectangle into the conversion surface first; writing
// sends it on afterwards. The inner transfer locks the conversion surface
// with a lock state of its own, so an outer lock of the render surface is
// left as it was.
void CD3D6VideoMem::TransferThroughConversion(uint16_t* buffer, int x, int y, int w, int h, int toSurface) {
  // A read first copies the render target into the conversion surface; if either device context
  // cannot be had, the transfer is abandoned and buffer keeps its old contents.
  if (!toSurface && !CopyBetweenContexts(x, y, w, h, true)) return;
  // The base class's lock fields describe the render surface. They are saved and cleared so that
  // the inner transfer starts unlocked, and they are restored below exactly as they were.
  const int32_t outerPitch = pitch_, outerCount = lockCount_;
  uint8_t* const outerPixels = pixels_;
  pitch_ = 0;
  pixels_ = nullptr;
  lockCount_ = 0;
  surface_ = conversion_;
  // direct_ is set only for the span of the inner transfer and cleared right after, so the next
  // call comes back through this path.
  direct_ = 1;
  CSurfaceVideoMem::BlockTransfer(buffer, x, y, w, h, toSurface);
  // The conversion surface must be unlocked before GetDC is called on it in CopyBetweenContexts.
  UnlockAll();
  direct_ = 0;
  surface_ = renderSurface_;
  pitch_ = outerPitch;
  pixels_ = outerPixels;
  lockCount_ = outerCount;
  if (toSurface) CopyBetweenContexts(x, y, w, h, false);
}

bool CD3D6VideoMem::CopyBetweenContexts(int x, int y, int w, int h, bool toConversion) {
  HDC conversionDC = nullptr, renderDC = nullptr;
  if (conversion_->GetDC(&conversionDC) != DD_OK) {
    LogMessage("Warning : ConversionSurface->GetDC fails, aborting transfer");
    return false;
  }
  if (!renderSurface_ || renderSurface_->GetDC(&renderDC) != DD_OK) {
    LogMessage("Warning : RenderSurface->GetDC fails, aborting transfer");
    conversion_->ReleaseDC(conversionDC);
    return false;
  }
  // A negative width or height stands for the whole target's width_ or height_.
  if (w < 0) w = width_;
  if (h < 0) h = height_;
  if (toConversion)
    BitBlt(conversionDC, x, y, w, h, renderDC, x, y, SRCCOPY);
  else
    BitBlt(renderDC, x, y, w, h, conversionDC, x, y, SRCCOPY);
  renderSurface_->ReleaseDC(renderDC);
  conversion_->ReleaseDC(conversionDC);
  return true;
}

// The buffer holds pixels in the core's format; where the addressed surface
// has the other 16-bit layout they are converted in place first (the caller
// keeps the converted pixels).
void CD3D6VideoMem::WriteRectConverted(uint16_t* buffer, int x, int y, int w, int h) {
  TransferRect r;
  // Conversion happens only when the two layouts differ and ClipTransfer leaves a rectangle; the
  // pixels are rewritten inside the caller's buffer.
  if (buffer && core565_ != target565_ && ClipTransfer(x, y, w, h, &r)) {
    uint16_t* row = buffer + r.skip;
    for (int j = 0; j < r.h; ++j, row += r.rowLength) {
      for (int i = 0; i < r.w; ++i) {
        const uint16_t p = row[i];
        // 5-6-5 to 5-5-5 drops green's lowest bit, so 0xFFFF becomes 0x7FFF. 5-5-5 to 5-6-5 moves
        // red and green up one bit and leaves green's new low bit 0, so 0x7FFF becomes 0xFFDF.
        row[i] = core565_ ? static_cast<uint16_t>(((p >> 1) & 0x7FE0) | (p & 0x1F))
                         : static_cast<uint16_t>(((p >> 5) << 6) | (p & 0x1F));
      }
    }
  }
  // WriteRect receives the caller's original x, y, w and h; any clipping there is its own.
  WriteRect(buffer, x, y, w, h);
}
