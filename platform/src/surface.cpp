// DirectDraw surfaces (lock, blits, flip chain, loss and restore), gamma
// control, and the graphics interface's BitBlt over surface device contexts.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "blit.h"
#include "objects.h"
#include "plat/gdi.h"

namespace plat {
namespace {

// Implements DirectDraw-style surface objects over shared pixel buffers. Lock hands out a pointer
// into the buffer, and Blt and BltFast check flags, rectangles, loss and busy state before passing
// the work to BlitFill or BlitCopy. Flip rotates buffers through a primary surface's back-buffer
// chain. Surfaces are marked lost through LoseSurface or LoseVideoSurfaces and come back through
// Restore, which for a primary chain requires the display mode the chain was created in. GetDC
// registers a surface in a process-wide table under a numbered handle that FromDC decodes, so the
// free BitBlt function can copy between two surface DCs, converting the pixel format channel by
// channel. A gamma control, available only from a primary surface, reads and writes the ramp
// stored on the device.
constexpr uintptr_t kDcBase = 0xDC0000;

// Maps DC ids handed out by GetDC to their surfaces. The table is allocated once and never
// deleted, so it stays usable while static objects are torn down at exit.
std::unordered_map<uint32_t, SurfaceImpl*>& DcTable() {
  static auto* table = new std::unordered_map<uint32_t, SurfaceImpl*>;
  return *table;
}

// A rectangle with zero or negative width or height counts as empty.
bool Empty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

// True only when the rectangle is non-empty and lies wholly within 0..width by 0..height, with
// right and bottom exclusive.
bool Inside(const RECT& r, int width, int height) {
  return !Empty(r) && r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height;
}

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
  // Disjoint inputs collapse to the all-zero rectangle, so callers can test the result with Empty
  // alone.
  if (Empty(r)) r = {0, 0, 0, 0};
  return r;
}

// Channel `mask` of `value` widened (or narrowed) to 8 bits.
uint32_t Channel8(uint32_t value, uint32_t mask) {
  // A format with no bits for this channel reads as 0.
  if (!mask) return 0;
  const int shift = __builtin_ctz(mask);
  const int bits = __builtin_popcount(mask);
  const uint32_t c = (value & mask) >> shift;
  // Wider channels keep their top 8 bits. Narrower ones repeat their bits until 8 are filled. For
  // example, a 5-bit value 0x10 becomes 0x210 after two passes (10 bits) and is shifted right by 2
  // to give 0x84, while 0x1F gives 0xFF.
  if (bits >= 8) return c >> (bits - 8);
  uint32_t r = 0;
  int filled = 0;
  while (filled < 8) {
    r = (r << bits) | c;
    filled += bits;
  }
  return r >> (filled - 8);
}

// The inverse of Channel8: it takes the top bits of an 8-bit value, or left-aligns it for wider
// masks, and moves them into the mask's position. For example, 0x84 into the 5-bit mask 0x7C00
// gives 0x84 >> 3 = 0x10, placed at bit 10 as 0x4000.
uint32_t Pack8(uint32_t c8, uint32_t mask) {
  if (!mask) return 0;
  const int shift = __builtin_ctz(mask);
  const int bits = __builtin_popcount(mask);
  const uint32_t c = bits >= 8 ? c8 << (bits - 8) : c8 >> (8 - bits);
  return (c << shift) & mask;
}

}  // namespace

// ---------------------------------------------------------------------------

SurfaceImpl::SurfaceImpl(Setup setup)
    : ObjectBase(ObjectKind::Surface),
      device_(std::move(setup.device)),
      caps_(setup.caps),
      format_(setup.format),
      pixels_(std::move(setup.pixels)),
      createdMode_(device_->mode),
      videoMemory_(setup.videoMemory),
      primary_(setup.primary),
      root_(setup.root) {}

// Computed in 64 bits so that a large pitch times height cannot overflow. A surface whose pixels
// have been freed reports 0.
uint64_t SurfaceImpl::Bytes() const {
  return pixels_ ? static_cast<uint64_t>(pixels_->pitch) * static_cast<uint64_t>(pixels_->height) : 0;
}

std::string SurfaceImpl::Describe() const {
  char text[160];
  const char* kind = primary_ ? "primary" : root_ ? "back buffer" : "off-screen";
  std::snprintf(text, sizeof text, "surface %dx%d %dbpp %s %s refs=%u%s%s", pixels_ ? pixels_->width : 0,
                pixels_ ? pixels_->height : 0, pixels_ ? pixels_->bytesPerPixel * 8 : 0, kind,
                videoMemory_ ? "video" : "system", Refs(), locked_ ? " locked" : "", lost_ ? " lost" : "");
  return text;
}

// Only a chain's root has a non-empty chain_, so back buffers report a backBufferCount of 0 and
// identify themselves through a non-null root_.
PlatSurfaceInfo SurfaceImpl::Info() const {
  PlatSurfaceInfo info;
  info.surface = const_cast<SurfaceImpl*>(this);
  info.device = device_->index;
  info.width = pixels_->width;
  info.height = pixels_->height;
  info.bitsPerPixel = pixels_->bytesPerPixel * 8;
  info.caps = caps_.dwCaps;
  info.primary = primary_;
  info.backBuffer = root_ != nullptr;
  info.backBufferCount = static_cast<int>(chain_.size());
  info.videoMemory = videoMemory_;
  info.locked = locked_;
  info.lost = lost_;
  info.hasSourceKey = hasSrcKey_;
  info.sourceKey = srcKey_;
  info.hasClipper = clipper_ != nullptr;
  info.clipperWindow = clipper_ ? clipper_->Window() : nullptr;
  info.refs = Refs();
  return info;
}

// Per-surface teardown shared by a root and its back buffers. The std::min keeps the device's
// video-memory counter from wrapping below zero, and primaries are never charged against it here.
void SurfaceImpl::DestroyMember() {
  if (clipper_) clipper_->Release();
  clipper_ = nullptr;
  if (dcOut_) DcTable().erase(dcId_);
  if (videoMemory_ && !primary_ && device_) device_->videoMemoryUsed -= std::min(device_->videoMemoryUsed, Bytes());
}

// Destroying a root also tears down and kills every back buffer in its chain, then clears the
// device's primary pointer if it points here.
void SurfaceImpl::OnDestroy() {
  DestroyMember();
  for (SurfaceImpl* back : chain_) {
    back->DestroyMember();
    back->Kill(false);
  }
  chain_.clear();
  if (device_ && device_->primary == this) device_->primary = nullptr;
}

void SurfaceImpl::Free() {
  if (dcOut_) DcTable().erase(dcId_);
  dcOut_ = false;
  // Only this surface's share of the buffer is dropped. A buffer still referenced elsewhere, such
  // as by the device screen, survives.
  pixels_.reset();
  device_.reset();
  chain_.clear();
  clipper_ = nullptr;
  root_ = nullptr;
}

HRESULT SurfaceImpl::QueryInterface(REFIID iid, void** object) {
  if (!Alive()) return Dead("IDirectDrawSurface::QueryInterface");
  if (!object) return E_POINTER;
  *object = nullptr;
  if (iid == IID_IDirectDrawSurface || iid == IID_IDirectDrawSurface4) {
    AddRefImpl();
    *object = static_cast<IDirectDrawSurface*>(this);
    return S_OK;
  }
  // The texture interface exists only for surfaces created with DDSCAPS_TEXTURE. It is created on
  // first request and reused afterwards, and each query adds a reference to the surface itself.
  if (iid == IID_IDirect3DTexture2) {
    HRESULT injected = 0;
    if (Injected(PlatFail::QueryTexture2, &injected)) return injected;
    if (!(caps_.dwCaps & DDSCAPS_TEXTURE)) return E_NOINTERFACE;
    if (!texture_) texture_ = std::make_unique<TextureImpl>(this);
    AddRefImpl();
    *object = static_cast<IDirect3DTexture2*>(texture_.get());
    return S_OK;
  }
  if (iid == IID_IDirectDrawGammaControl) {
    HRESULT injected = 0;
    if (Injected(PlatFail::QueryGammaControl, &injected)) return injected;
    // Each query creates a new gamma object that holds its own reference to this primary surface.
    // The query fails unless the device advertises DDCAPS2_PRIMARYGAMMA.
    if (!primary_ || !(device_->config.caps2 & DDCAPS2_PRIMARYGAMMA)) return E_NOINTERFACE;
    *object = static_cast<IDirectDrawGammaControl*>(Adopt(std::make_unique<GammaImpl>(this)));
    return S_OK;
  }
  return E_NOINTERFACE;
}

ULONG SurfaceImpl::AddRef() { return Alive() ? AddRefImpl() : DeadCount("IDirectDrawSurface::AddRef"); }

ULONG SurfaceImpl::Release() {
  if (!Alive()) return DeadCount("IDirectDrawSurface::Release");
  // A back buffer lives as long as its chain: its own references only count.
  if (root_) {
    // Release never takes a back buffer's count below 1 and never calls ReleaseImpl, so a back
    // buffer is destroyed only through its root's OnDestroy.
    if (refs_ > 1) --refs_;
    return refs_;
  }
  return ReleaseImpl();
}

void SurfaceImpl::FillDesc(DDSURFACEDESC2* desc) const {
  // The caller's dwSize is kept and every other field is zeroed before the flags for the filled
  // members are set.
  const DWORD size = desc->dwSize;
  *desc = {};
  desc->dwSize = size;
  desc->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
  desc->ddsCaps = caps_;
  desc->dwWidth = static_cast<DWORD>(pixels_->width);
  desc->dwHeight = static_cast<DWORD>(pixels_->height);
  desc->lPitch = pixels_->pitch;
  desc->ddpfPixelFormat = format_;
  if (!chain_.empty()) {
    desc->dwFlags |= DDSD_BACKBUFFERCOUNT;
    desc->dwBackBufferCount = static_cast<DWORD>(chain_.size());
  }
  if (hasSrcKey_) {
    desc->dwFlags |= DDSD_CKSRCBLT;
    desc->ddckCKSrcBlt = srcKey_;
  }
  if (hasDestKey_) {
    desc->dwFlags |= DDSD_CKDESTBLT;
    desc->ddckCKDestBlt = destKey_;
  }
}

HRESULT SurfaceImpl::Lock(const RECT* rect, DDSURFACEDESC2* desc, DWORD, HANDLE) {
  if (!Alive()) return Dead("IDirectDrawSurface::Lock");
  if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2)) return DDERR_INVALIDPARAMS;
  HRESULT injected = 0;
  if (Injected(PlatFail::Lock, &injected)) {
    if (injected == DDERR_SURFACELOST) lost_ = true;
    return injected;
  }
  if (lost_) return DDERR_SURFACELOST;
  if (Busy()) return DDERR_SURFACEBUSY;
  // A null rect locks the whole surface. A partial rect must still lie inside the surface.
  const RECT r = rect ? *rect : RECT{0, 0, pixels_->width, pixels_->height};
  if (!Inside(r, pixels_->width, pixels_->height)) return DDERR_INVALIDRECT;
  FillDesc(desc);
  desc->dwFlags |= DDSD_LPSURFACE;
  // The pointer is to the rectangle's top-left pixel. For example, left 4 and top 2 at 2 bytes per
  // pixel give Row(2) + 8, while the reported lPitch stays the full row pitch.
  desc->lpSurface = pixels_->Row(r.top) + static_cast<size_t>(r.left) * pixels_->bytesPerPixel;
  locked_ = true;
  // lockedAt_ marks when the lock began so that Unlock can add the locked time to texture timings.
  // A value of -1 means no start time was recorded.
  if (TimedTexture()) lockedAt_ = ClockSeconds();
  ++S().counters.lock;
  return DD_OK;
}

HRESULT SurfaceImpl::Unlock(void*) {
  if (!Alive()) return Dead("IDirectDrawSurface::Unlock");
  HRESULT injected = 0;
  if (Injected(PlatFail::Unlock, &injected)) return injected;
  if (!locked_) return DDERR_NOTLOCKED;
  locked_ = false;
  if (lockedAt_ >= 0 && TimedTexture()) {
    S().timings.textureSeconds += ClockSeconds() - lockedAt_;
    ++S().timings.textureLocks;
  }
  lockedAt_ = -1;
  ++S().counters.unlock;
  return DD_OK;
}

HRESULT SurfaceImpl::Blt(const RECT* target, IDirectDrawSurface* source, const RECT* sourceRect, DWORD flags,
                         const DDBLTFX* fx) {
  if (!Alive()) return Dead("IDirectDrawSurface::Blt");
  const ScopeTimer timer(TimedTexture() ? &S().timings.textureSeconds : nullptr);
  auto* src = static_cast<SurfaceImpl*>(source);
  if (src && !src->Alive()) return src->Dead("IDirectDrawSurface::Blt (source)");
  // Flags outside this set are rejected rather than ignored.
  constexpr DWORD kSupported =
      DDBLT_ASYNC | DDBLT_COLORFILL | DDBLT_KEYSRC | DDBLT_KEYSRCOVERRIDE | DDBLT_WAIT | DDBLT_DONOTWAIT;
  if (flags & ~kSupported) return DDERR_UNSUPPORTED;
  const bool fill = (flags & DDBLT_COLORFILL) != 0;
  const bool keySrc = (flags & DDBLT_KEYSRC) != 0;
  const bool keyOverride = (flags & DDBLT_KEYSRCOVERRIDE) != 0;
  const bool fxOk = fx && fx->dwSize == sizeof(DDBLTFX);
  // A color fill needs a valid DDBLTFX and must not name a source or a key. Any other blit must
  // have a source surface.
  if (fill ? (!fxOk || src || keySrc || keyOverride) : !src) return DDERR_INVALIDPARAMS;
  // The two source-key modes are mutually exclusive, and the override reads its key from fx, so fx
  // must be valid.
  if ((keySrc && keyOverride) || (keyOverride && !fxOk)) return DDERR_INVALIDPARAMS;
  HRESULT injected = 0;
  if (Injected(PlatFail::Blt, &injected)) return injected;
  if (lost_ || (src && src->lost_)) return DDERR_SURFACELOST;
  if (Busy() || (src && src->Busy())) return DDERR_SURFACEBUSY;
  // Source and destination must have the same pixel size; no format conversion happens here.
  if (src && src->pixels_->bytesPerPixel != pixels_->bytesPerPixel) return DDERR_UNSUPPORTED;
  DDCOLORKEY key{};
  if (keySrc) {
    if (!src->hasSrcKey_) return DDERR_NOCOLORKEY;
    key = src->srcKey_;
  } else if (keyOverride) {
    key = fx->ddckSrcColorkey;
  }

  const int w = pixels_->width, h = pixels_->height;
  const RECT d = target ? *target : RECT{0, 0, w, h};
  if (Empty(d)) return DDERR_INVALIDRECT;
  RECT s{};
  if (src) {
    s = sourceRect ? *sourceRect : RECT{0, 0, src->pixels_->width, src->pixels_->height};
    if (!Inside(s, src->pixels_->width, src->pixels_->height)) return DDERR_INVALIDRECT;
  }
  // With a clipper, the destination may extend past the surface and is cut to both the surface and
  // the window's client rectangle. Without one, it must fit entirely.
  RECT cut = {0, 0, w, h};
  if (clipper_) {
    const HWND handle = clipper_->Window();
    // A clipper that has no window is an error.
    if (!handle) return DDERR_NOCLIPLIST;
    const Window* window = FindWindow(handle);
    // A window handle that does not resolve gives an empty client rectangle, so the blit succeeds
    // without drawing anything.
    RECT client = window ? ClientRectOnScreen(*window) : RECT{0, 0, 0, 0};
    // Only the primary surface is in screen coordinates. Other surfaces use just the client size,
    // moved to the origin.
    if (!primary_) client = {0, 0, client.right - client.left, client.bottom - client.top};
    cut = Intersect(Intersect(d, cut), client);
  } else {
    if (!Inside(d, w, h)) return DDERR_INVALIDRECT;
    cut = d;
  }

  auto& counters = S().counters;
  // Counters are bumped before the empty-cut check, so a blit that is clipped away still counts.
  ++counters.blt;
  if (fill) {
    ++counters.bltColorFill;
  } else {
    if (keySrc || keyOverride) ++counters.bltKeySrc;
    // A blit counts as stretched when the destination and source rectangles differ in width or
    // height.
    if (d.right - d.left != s.right - s.left || d.bottom - d.top != s.bottom - s.top) ++counters.bltStretch;
  }
  if (Empty(cut)) return DD_OK;
  if (fill)
    BlitFill(*pixels_, cut, fx->dwFillColor);
  else
    BlitCopy(*pixels_, d, cut, *src->pixels_, s, (keySrc || keyOverride) ? &key : nullptr);
  return DD_OK;
}

HRESULT SurfaceImpl::BltFast(DWORD x, DWORD y, IDirectDrawSurface* source, const RECT* sourceRect, DWORD flags) {
  if (!Alive()) return Dead("IDirectDrawSurface::BltFast");
  auto* src = static_cast<SurfaceImpl*>(source);
  if (src && !src->Alive()) return src->Dead("IDirectDrawSurface::BltFast (source)");
  if (!src) return DDERR_INVALIDPARAMS;
  if (flags & DDBLTFAST_DESTCOLORKEY) return DDERR_UNSUPPORTED;
  if (flags & ~(DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT | DDBLTFAST_DONOTWAIT)) return DDERR_INVALIDPARAMS;
  HRESULT injected = 0;
  if (Injected(PlatFail::BltFast, &injected)) return injected;
  // BltFast cannot clip, so any attached clipper makes it fail.
  if (clipper_) return DDERR_BLTFASTCANTCLIP;
  if (lost_ || src->lost_) return DDERR_SURFACELOST;
  if (Busy() || src->Busy()) return DDERR_SURFACEBUSY;
  if (src->pixels_->bytesPerPixel != pixels_->bytesPerPixel) return DDERR_UNSUPPORTED;
  const RECT s = sourceRect ? *sourceRect : RECT{0, 0, src->pixels_->width, src->pixels_->height};
  if (!Inside(s, src->pixels_->width, src->pixels_->height)) return DDERR_INVALIDRECT;
  // Computed in 64 bits because x and y are unsigned DWORDs. A huge x therefore fails the bounds
  // check instead of wrapping.
  const int64_t right = int64_t{x} + (s.right - s.left), bottom = int64_t{y} + (s.bottom - s.top);
  if (right > pixels_->width || bottom > pixels_->height) return DDERR_INVALIDRECT;
  const bool keyed = (flags & DDBLTFAST_SRCCOLORKEY) != 0;
  if (keyed && !src->hasSrcKey_) return DDERR_NOCOLORKEY;
  // After the bounds check, every coordinate fits in a LONG. The destination needs no clipping, so
  // the same rectangle serves as both the full and the clipped one.
  const RECT d = {static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(right), static_cast<LONG>(bottom)};
  BlitCopy(*pixels_, d, d, *src->pixels_, s, keyed ? &src->srcKey_ : nullptr);
  // Unlike in Blt, these counters move only after a successful copy.
  ++S().counters.bltFast;
  if (keyed) ++S().counters.bltFastKeySrc;
  return DD_OK;
}

HRESULT SurfaceImpl::Flip(IDirectDrawSurface* target, DWORD) {
  if (!Alive()) return Dead("IDirectDrawSurface::Flip");
  HRESULT injected = 0;
  if (Injected(PlatFail::Flip, &injected)) return injected;
  // Only a primary with back buffers can flip. A given target must be the first back buffer.
  if (!primary_ || chain_.empty()) return DDERR_NOTFLIPPABLE;
  if (target && target != static_cast<IDirectDrawSurface*>(chain_.front())) return DDERR_INVALIDPARAMS;
  if (lost_) return DDERR_SURFACELOST;
  for (SurfaceImpl* back : chain_)
    if (back->lost_) return DDERR_SURFACELOST;
  if (Busy()) return DDERR_SURFACEBUSY;
  for (SurfaceImpl* back : chain_)
    if (back->Busy()) return DDERR_SURFACEBUSY;
  // Flipping also requires that the device has an exclusive owner.
  if (device_->exclusiveOwner == nullptr) return DDERR_NOEXCLUSIVEMODE;
  // The buffers move one step along the chain; the surfaces stay.
  std::shared_ptr<Pixels> shown = pixels_;
  pixels_ = chain_.front()->pixels_;
  for (size_t i = 0; i + 1 < chain_.size(); ++i) chain_[i]->pixels_ = chain_[i + 1]->pixels_;
  // For example, a primary P with back buffers B1 and B2 holding buffers p, b1 and b2 ends up with
  // P showing b1, B1 holding b2 and B2 holding p.
  chain_.back()->pixels_ = shown;
  // The device screen follows the buffer that is now shown.
  if (device_->primary == this) device_->screen = pixels_;
  ++S().counters.flip;
  return DD_OK;
}

HRESULT SurfaceImpl::GetAttachedSurface(const DDSCAPS2* caps, IDirectDrawSurface** surface) {
  if (!Alive()) return Dead("IDirectDrawSurface::GetAttachedSurface");
  if (!caps || !surface) return DDERR_INVALIDPARAMS;
  *surface = nullptr;
  HRESULT injected = 0;
  if (Injected(PlatFail::GetAttachedSurface, &injected)) return injected;
  // Attached to each surface of a chain is the next one; the last back
  // buffer's is the front.
  std::vector<SurfaceImpl*> candidates;
  if (root_) {
    auto& chain = root_->chain_;
    auto it = std::find(chain.begin(), chain.end(), this);
    // A back buffer's candidates are the back buffers after it, followed by the root. The root's
    // candidates are the whole chain.
    if (it != chain.end()) candidates.assign(it + 1, chain.end());
    candidates.push_back(root_);
  } else {
    candidates = chain_;
  }
  for (SurfaceImpl* c : candidates) {
    // A candidate matches when it has all the requested cap bits. The first match wins, so
    // requesting no caps returns the first candidate.
    if ((c->caps_.dwCaps & caps->dwCaps) == caps->dwCaps) {
      c->AddRefImpl();
      *surface = c;
      return DD_OK;
    }
  }
  return DDERR_NOTFOUND;
}

HRESULT SurfaceImpl::GetCaps(DDSCAPS2* caps) {
  if (!Alive()) return Dead("IDirectDrawSurface::GetCaps");
  if (!caps) return DDERR_INVALIDPARAMS;
  *caps = caps_;
  return DD_OK;
}

HRESULT SurfaceImpl::GetClipper(IDirectDrawClipper** clipper) {
  if (!Alive()) return Dead("IDirectDrawSurface::GetClipper");
  if (!clipper) return DDERR_INVALIDPARAMS;
  *clipper = clipper_;
  if (!clipper_) return DDERR_NOCLIPPERATTACHED;
  clipper_->AddRef();
  return DD_OK;
}

HRESULT SurfaceImpl::GetColorKey(DWORD flags, DDCOLORKEY* key) {
  if (!Alive()) return Dead("IDirectDrawSurface::GetColorKey");
  if (!key) return DDERR_INVALIDPARAMS;
  // Flags must equal exactly one key type; combined or extra bits are rejected.
  if (flags == DDCKEY_SRCBLT) {
    if (!hasSrcKey_) return DDERR_NOCOLORKEY;
    *key = srcKey_;
    return DD_OK;
  }
  if (flags == DDCKEY_DESTBLT) {
    if (!hasDestKey_) return DDERR_NOCOLORKEY;
    *key = destKey_;
    return DD_OK;
  }
  return DDERR_INVALIDPARAMS;
}

HRESULT SurfaceImpl::GetDC(HDC* dc) {
  if (!Alive()) return Dead("IDirectDrawSurface::GetDC");
  if (!dc) return DDERR_INVALIDPARAMS;
  *dc = nullptr;
  HRESULT injected = 0;
  if (Injected(PlatFail::GetDC, &injected)) return injected;
  if (lost_) return DDERR_SURFACELOST;
  // A surface hands out at most one DC at a time, and never while locked.
  if (dcOut_) return DDERR_DCALREADYCREATED;
  if (locked_) return DDERR_SURFACEBUSY;
  // A DC is offered only for RGB formats with at least 2 bytes per pixel, which are the formats
  // BitBlt converts through the channel masks.
  if (pixels_->bytesPerPixel < 2 || !(format_.dwFlags & DDPF_RGB)) return DDERR_CANTCREATEDC;
  dcId_ = S().nextDcId++;
  dcOut_ = true;
  DcTable()[dcId_] = this;
  *dc = reinterpret_cast<HDC>(kDcBase + static_cast<uintptr_t>(dcId_) * 16);
  return DD_OK;
}

HRESULT SurfaceImpl::ReleaseDC(HDC dc) {
  if (!Alive()) return Dead("IDirectDrawSurface::ReleaseDC");
  // Only the handle currently out for this surface can be released.
  if (!dcOut_ || FromDC(dc) != this) return DDERR_INVALIDPARAMS;
  DcTable().erase(dcId_);
  dcOut_ = false;
  return DD_OK;
}

SurfaceImpl* SurfaceImpl::FromDC(HDC dc) {
  const auto value = reinterpret_cast<uintptr_t>(dc);
  // Values at or below kDcBase, or off the 16-step grid, are rejected. Ids that are not
  // registered, or whose surface is no longer alive, also yield null.
  if (value <= kDcBase || (value - kDcBase) % 16 != 0) return nullptr;
  const auto it = DcTable().find(static_cast<uint32_t>((value - kDcBase) / 16));
  if (it == DcTable().end() || !it->second->Alive()) return nullptr;
  return it->second;
}

HRESULT SurfaceImpl::GetPixelFormat(DDPIXELFORMAT* format) {
  if (!Alive()) return Dead("IDirectDrawSurface::GetPixelFormat");
  if (!format || format->dwSize != sizeof(DDPIXELFORMAT)) return DDERR_INVALIDPARAMS;
  *format = format_;
  return DD_OK;
}

HRESULT SurfaceImpl::GetSurfaceDesc(DDSURFACEDESC2* desc) {
  if (!Alive()) return Dead("IDirectDrawSurface::GetSurfaceDesc");
  if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2)) return DDERR_INVALIDPARAMS;
  FillDesc(desc);
  return DD_OK;
}

HRESULT SurfaceImpl::IsLost() {
  if (!Alive()) return Dead("IDirectDrawSurface::IsLost");
  return lost_ ? DDERR_SURFACELOST : DD_OK;
}

HRESULT SurfaceImpl::Restore() {
  if (!Alive()) return Dead("IDirectDrawSurface::Restore");
  HRESULT injected = 0;
  if (Injected(PlatFail::Restore, &injected)) return injected;
  // Restoring any member of a primary chain restores the whole chain through its root.
  SurfaceImpl* root = Root();
  if (root->primary_) {
    // The chain comes back as a whole, on the screen of the mode in force.
    bool anyLost = root->lost_;
    for (SurfaceImpl* back : root->chain_) anyLost = anyLost || back->lost_;
    if (anyLost) {
      // A lost chain can come back only in the display mode it was created in.
      if (!SameMode(root->createdMode_, device_->mode)) return DDERR_WRONGMODE;
      // If this chain is the device's primary, it is rebound to the device's current screen
      // buffer.
      if (device_->primary == root && root->pixels_ != device_->screen) root->pixels_ = device_->screen;
      root->lost_ = false;
      for (SurfaceImpl* back : root->chain_) back->lost_ = false;
      ++S().counters.restore;
    }
    // When nothing in the chain is lost, this is a no-op that still succeeds.
    return DD_OK;
  }
  // A surface outside a primary chain only clears its flag, with no mode check.
  if (lost_) {
    lost_ = false;
    ++S().counters.restore;
  }
  return DD_OK;
}

HRESULT SurfaceImpl::SetClipper(IDirectDrawClipper* clipper) {
  if (!Alive()) return Dead("IDirectDrawSurface::SetClipper");
  auto* next = static_cast<ClipperImpl*>(clipper);
  if (next && !next->Alive()) return next->DeadArgument("IDirectDrawSurface::SetClipper (clipper)");
  HRESULT injected = 0;
  if (Injected(PlatFail::SetClipper, &injected)) return injected;
  // Setting the same clipper again changes nothing. Otherwise the new clipper is referenced before
  // the old one is released.
  if (next == clipper_) return DD_OK;
  if (next) next->AddRef();
  if (clipper_) clipper_->Release();
  clipper_ = next;
  return DD_OK;
}

HRESULT SurfaceImpl::SetColorKey(DWORD flags, const DDCOLORKEY* key) {
  if (!Alive()) return Dead("IDirectDrawSurface::SetColorKey");
  if (flags & (DDCKEY_SRCOVERLAY | DDCKEY_DESTOVERLAY)) return DDERR_UNSUPPORTED;
  // Exactly one of the source or destination blit keys must be chosen.
  const DWORD which = flags & (DDCKEY_SRCBLT | DDCKEY_DESTBLT);
  if (which != DDCKEY_SRCBLT && which != DDCKEY_DESTBLT) return DDERR_INVALIDPARAMS;
  bool& has = which == DDCKEY_SRCBLT ? hasSrcKey_ : hasDestKey_;
  DDCOLORKEY& stored = which == DDCKEY_SRCBLT ? srcKey_ : destKey_;
  // A null key removes the stored key.
  if (!key) {
    has = false;
    stored = {};
    return DD_OK;
  }
  stored = *key;
  // Without DDCKEY_COLORSPACE, the key is a single color, with the high value equal to the low
  // value.
  if (!(flags & DDCKEY_COLORSPACE)) stored.dwColorSpaceHighValue = stored.dwColorSpaceLowValue;
  has = true;
  return DD_OK;
}

// ---------------------------------------------------------------------------

GammaImpl::GammaImpl(SurfaceImpl* surface)
    : ObjectBase(ObjectKind::GammaControl), surface_(surface), device_(surface->DevicePtr()) {
  // The gamma control keeps its surface referenced until OnDestroy releases it.
  surface_->AddRef();
}

std::string GammaImpl::Describe() const {
  char text[80];
  std::snprintf(text, sizeof text, "gamma control refs=%u", Refs());
  return text;
}

void GammaImpl::OnDestroy() { surface_->Release(); }

HRESULT GammaImpl::QueryInterface(REFIID iid, void** object) {
  if (!Alive()) return Dead("IDirectDrawGammaControl::QueryInterface");
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!(iid == IID_IDirectDrawGammaControl)) return E_NOINTERFACE;
  AddRefImpl();
  *object = static_cast<IDirectDrawGammaControl*>(this);
  return S_OK;
}

ULONG GammaImpl::AddRef() { return Alive() ? AddRefImpl() : DeadCount("IDirectDrawGammaControl::AddRef"); }
ULONG GammaImpl::Release() { return Alive() ? ReleaseImpl() : DeadCount("IDirectDrawGammaControl::Release"); }

HRESULT GammaImpl::GetGammaRamp(DWORD, DDGAMMARAMP* ramp) {
  if (!Alive()) return Dead("IDirectDrawGammaControl::GetGammaRamp");
  if (!ramp) return DDERR_INVALIDPARAMS;
  // Until a ramp has been set, an identity ramp is reported. i * 257 spreads 0..255 over 0..65535,
  // with 255 * 257 = 65535.
  if (device_->rampSet) {
    *ramp = device_->ramp;
  } else {
    for (int i = 0; i < 256; ++i)
      ramp->red[i] = ramp->green[i] = ramp->blue[i] = static_cast<WORD>(i * 257);
  }
  return DD_OK;
}

HRESULT GammaImpl::SetGammaRamp(DWORD flags, const DDGAMMARAMP* ramp) {
  if (!Alive()) return Dead("IDirectDrawGammaControl::SetGammaRamp");
  if (!ramp || (flags & ~DDSGR_CALIBRATE)) return DDERR_INVALIDPARAMS;
  HRESULT injected = 0;
  if (Injected(PlatFail::SetGammaRamp, &injected)) return injected;
  // The ramp is stored on the device, not on the surface, so every gamma control on that device
  // shares it.
  device_->ramp = *ramp;
  device_->rampSet = true;
  ++S().counters.setGammaRamp;
  return DD_OK;
}

// ---------------------------------------------------------------------------

bool SurfaceImage(IDirectDrawSurface* surface, PlatImage* out) {
  auto* s = static_cast<SurfaceImpl*>(surface);
  // A surface that is no longer alive yields no image and leaves out untouched.
  if (!s->Alive()) return false;
  *out = ImageOf(s->Memory(), s->Format());
  return true;
}

void LoseSurface(IDirectDrawSurface* surface) {
  auto* s = static_cast<SurfaceImpl*>(surface);
  if (s->Alive()) s->MarkLost();
}

void LoseVideoSurfaces(Device& device) {
  for (ObjectBase* o : S().live) {
    if (o->Kind() != ObjectKind::Surface) continue;
    auto* s = static_cast<SurfaceImpl*>(o);
    // Only surfaces in video memory that belong to the given device are marked lost.
    if (s->VideoMemory() && &s->Dev() == &device) s->MarkLost();
  }
}

}  // namespace plat

using namespace plat;

BOOL BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
  SurfaceImpl* d = SurfaceImpl::FromDC(target);
  SurfaceImpl* s = SurfaceImpl::FromDC(source);
  // Both handles must resolve to live surface DCs, and only SRCCOPY is supported.
  if (!d || !s || rop != SRCCOPY) return FALSE;
  Pixels& dp = d->Memory();
  const Pixels& sp = s->Memory();
  // Cut the rectangle to both surfaces.
  if (x < 0) { width += x; sx -= x; x = 0; }
  if (y < 0) { height += y; sy -= y; y = 0; }
  if (sx < 0) { width += sx; x -= sx; sx = 0; }
  if (sy < 0) { height += sy; y -= sy; sy = 0; }
  width = std::min({width, dp.width - x, sp.width - sx});
  height = std::min({height, dp.height - y, sp.height - sy});
  const DDPIXELFORMAT& df = d->Format();
  const DDPIXELFORMAT& sf = s->Format();
  for (int row = 0; row < height; ++row) {
    const uint8_t* in = sp.Row(sy + row) + static_cast<size_t>(sx) * sp.bytesPerPixel;
    uint8_t* out = dp.Row(y + row) + static_cast<size_t>(x) * dp.bytesPerPixel;
    for (int col = 0; col < width; ++col) {
      const uint32_t v = ReadPixel(in + static_cast<size_t>(col) * sp.bytesPerPixel, sp.bytesPerPixel);
      // Each pixel passes through 8-bit red, green and blue values, which converts between the two
      // formats' masks. Bits outside those three masks are not carried over.
      const uint32_t converted = Pack8(Channel8(v, sf.dwRBitMask), df.dwRBitMask) |
                                 Pack8(Channel8(v, sf.dwGBitMask), df.dwGBitMask) |
                                 Pack8(Channel8(v, sf.dwBBitMask), df.dwBBitMask);
      WritePixel(out + static_cast<size_t>(col) * dp.bytesPerPixel, dp.bytesPerPixel, converted);
    }
  }
  return TRUE;
}

std::vector<PlatSurfaceInfo> PlatLiveSurfaces() {
  std::vector<PlatSurfaceInfo> out;
  // Lists every live surface, primary and back buffers included, that is still in the object
  // registry.
  for (auto& o : S().objects)
    if (o->Alive() && o->Kind() == ObjectKind::Surface) out.push_back(static_cast<SurfaceImpl*>(o.get())->Info());
  return out;
}
