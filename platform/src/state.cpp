// Process-wide state of the stand-in, the display configuration and the test
// side: failure injection, counters, live objects and inspection.
#include <chrono>
#include <cstring>

#include "internal.h"

namespace plat {

// Holds the process-wide state behind the Plat* test calls and the helpers that other code uses on
// it. S() builds one State on first use, configured with the default device, and every function
// here reads or changes it. PlatReset kills the live objects, rebuilds the devices from their
// configs and clears failures, counters and records. Kill drops an object from the live set and
// keeps it as a shell, so later calls on it can be counted as use after release, and FreeOldShells
// deletes the older shells in batches. Pixel buffers carry a padded pitch, and the image getters
// copy them into tightly packed PlatImage rows.
Pixels::Pixels(int w, int h, int bpp)
    : width(w), height(h), bytesPerPixel(bpp), pitch(PitchFor(w, bpp)),
      bytes(static_cast<size_t>(pitch) * static_cast<size_t>(h), 0) {}

// Row bytes are rounded up to a multiple of 8, then 16 spare bytes are added; e.g. width 10 at 2
// bytes: 20 rounds to 24, giving a pitch of 40.
int PitchFor(int width, int bytesPerPixel) {
  const int row = width * bytesPerPixel;
  return ((row + 7) & ~7) + 16;
}

// Little-endian: the first byte is the lowest, so {0x34, 0x12} at 2 bytes reads as 0x1234.
uint32_t ReadPixel(const uint8_t* p, int bytesPerPixel) {
  uint32_t v = 0;
  for (int i = 0; i < bytesPerPixel; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

// The inverse of ReadPixel: low byte first, and only bytesPerPixel bytes are written.
void WritePixel(uint8_t* p, int bytesPerPixel, uint32_t value) {
  for (int i = 0; i < bytesPerPixel; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

DDPIXELFORMAT FormatOf(const PlatDisplayMode& mode) {
  DDPIXELFORMAT f{};
  f.dwSize = sizeof(DDPIXELFORMAT);
  f.dwFlags = mode.pixelFormatFlags;
  f.dwRGBBitCount = mode.bitsPerPixel;
  f.dwRBitMask = mode.redMask;
  f.dwGBitMask = mode.greenMask;
  f.dwBBitMask = mode.blueMask;
  f.dwRGBAlphaBitMask = mode.alphaMask;
  return f;
}

bool SameMode(const PlatDisplayMode& a, const PlatDisplayMode& b) {
  return a.width == b.width && a.height == b.height && a.bitsPerPixel == b.bitsPerPixel &&
         a.pixelFormatFlags == b.pixelFormatFlags && a.redMask == b.redMask &&
         a.greenMask == b.greenMask && a.blueMask == b.blueMask && a.alphaMask == b.alphaMask;
}

// The image pitch is the packed width x bytes, so each row copy drops the padding that PitchFor
// adds to the source rows.
PlatImage ImageOf(const Pixels& pixels, const DDPIXELFORMAT& format) {
  PlatImage image;
  image.width = pixels.width;
  image.height = pixels.height;
  image.bitsPerPixel = pixels.bytesPerPixel * 8;
  image.redMask = format.dwRBitMask;
  image.greenMask = format.dwGBitMask;
  image.blueMask = format.dwBBitMask;
  image.pitch = pixels.width * pixels.bytesPerPixel;
  image.pixels.resize(static_cast<size_t>(image.pitch) * static_cast<size_t>(image.height));
  for (int y = 0; y < pixels.height; ++y)
    std::memcpy(image.pixels.data() + static_cast<size_t>(y) * image.pitch, pixels.Row(y),
                static_cast<size_t>(image.pitch));
  return image;
}

namespace {

// Bits round up to whole bytes, so 15 bits gives 2 and 24 gives 3; the device starts in its
// desktop mode with a zeroed screen.
std::shared_ptr<Device> MakeDevice(int index, const PlatDeviceConfig& config) {
  auto device = std::make_shared<Device>();
  device->index = index;
  device->config = config;
  device->mode = config.desktop;
  device->screen = std::make_shared<Pixels>(static_cast<int>(config.desktop.width),
                                            static_cast<int>(config.desktop.height),
                                            static_cast<int>((config.desktop.bitsPerPixel + 7) / 8));
  return device;
}

// Device indices follow the order of the configs, and the previous device list is discarded.
void Configure(State& state, const std::vector<PlatDeviceConfig>& devices) {
  state.devices.clear();
  for (size_t i = 0; i < devices.size(); ++i)
    state.devices.push_back(MakeDevice(static_cast<int>(i), devices[i]));
}

}  // namespace

// Steady-clock seconds as a double; only differences between two readings mean anything.
double ClockSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

State& S() {
  // Never destroyed: plug-ins may release objects from their own static
  // destructors at exit, after this file's statics would be gone.
  static State* state = [] {
    auto* s = new State;
    Configure(*s, {PlatDefaultDevice()});
    return s;
  }();
  return *state;
}

// `skip` counts calls let through before the failures start, and `times` counts the failures; e.g.
// times 2, skip 1: call 1 passes, calls 2 and 3 fail with `result`, call 4 passes.
bool Injected(PlatFail op, HRESULT* result) {
  Failure& f = S().failures[static_cast<size_t>(op)];
  if (f.times <= 0) return false;
  if (f.skip > 0) {
    --f.skip;
    return false;
  }
  --f.times;
  *result = f.result;
  return true;
}

ObjectBase::ObjectBase(ObjectKind kind) : kind_(kind) {}

// Repeat calls do nothing once alive_ is false. The object itself stays allocated as a shell, so a
// call made through a stale pointer still lands on it and can be reported.
void ObjectBase::Kill(bool byReset) {
  if (!alive_) return;
  alive_ = false;
  killedByReset_ = byReset;
  refs_ = 0;
  S().live.erase(this);
  Free();
  S().shells.push_back(this);
}

// Nothing runs until the shells reach twice kKeptShells; then all but the newest kKeptShells are
// deleted through their owning entries in `objects`, so the scan of `objects` happens at most once
// every kKeptShells releases.
void FreeOldShells() {
  State& s = S();
  if (s.shells.size() < 2 * kKeptShells) return;
  std::unordered_set<ObjectBase*> freed(s.shells.begin(), s.shells.end() - kKeptShells);
  s.shells.erase(s.shells.begin(), s.shells.end() - kKeptShells);
  std::erase_if(s.objects, [&freed](const std::unique_ptr<ObjectBase>& o) { return freed.count(o.get()) != 0; });
}

// Calls on objects killed by a reset are not recorded; only objects whose own Release ended them
// count as use after release.
HRESULT ObjectBase::Dead(const char* call) const {
  if (!killedByReset_) S().useAfterRelease.push_back(call);
  return DDERR_INVALIDOBJECT;
}

ULONG ObjectBase::DeadCount(const char* call) const {
  Dead(call);
  return 0;
}

ULONG ObjectBase::AddRefImpl() { return ++refs_; }

// OnDestroy runs before Kill, while the object is still alive and in the live set.
ULONG ObjectBase::ReleaseImpl() {
  if (--refs_ > 0) return refs_;
  OnDestroy();
  Kill(false);
  return 0;
}

// A null GUID picks the first device without a GUID, or else the first device; a GUID that matches
// no device gives null.
std::shared_ptr<Device> FindDeviceByGuid(const GUID* guid) {
  auto& devices = S().devices;
  if (!guid) {
    for (auto& d : devices)
      if (!d->config.hasGuid) return d;
    return devices.empty() ? nullptr : devices.front();
  }
  for (auto& d : devices)
    if (d->config.hasGuid && d->config.guid == *guid) return d;
  return nullptr;
}

// The screen is replaced by a new zeroed buffer, so earlier contents are gone, and the device's
// video surfaces are lost.
void SetDeviceMode(Device& device, const PlatDisplayMode& mode) {
  device.mode = mode;
  device.screen = std::make_shared<Pixels>(static_cast<int>(mode.width), static_cast<int>(mode.height),
                                           static_cast<int>((mode.bitsPerPixel + 7) / 8));
  LoseVideoSurfaces(device);
}

// The screen is reallocated only when the current mode differs from the desktop mode.
void LeaveExclusive(Device& device) {
  device.exclusiveOwner = nullptr;
  if (!SameMode(device.mode, device.config.desktop)) SetDeviceMode(device, device.config.desktop);
}

}  // namespace plat

using namespace plat;

PlatDisplayMode PlatMode565(DWORD width, DWORD height) {
  PlatDisplayMode m;
  m.width = width;
  m.height = height;
  m.bitsPerPixel = 16;
  m.redMask = 0xF800;
  m.greenMask = 0x07E0;
  m.blueMask = 0x001F;
  return m;
}

// Same as 5-6-5 except for 5-5-5 red and green masks; blue stays 0x001F.
PlatDisplayMode PlatMode555(DWORD width, DWORD height) {
  PlatDisplayMode m = PlatMode565(width, height);
  m.redMask = 0x7C00;
  m.greenMask = 0x03E0;
  return m;
}

// 16 bits means 5-6-5, 8 bits means palette-indexed with no masks, and any other depth gets 8-8-8
// masks.
PlatDisplayMode PlatModeBits(DWORD width, DWORD height, DWORD bitsPerPixel) {
  if (bitsPerPixel == 16) return PlatMode565(width, height);
  PlatDisplayMode m;
  m.width = width;
  m.height = height;
  m.bitsPerPixel = bitsPerPixel;
  if (bitsPerPixel == 8) {
    m.pixelFormatFlags = DDPF_PALETTEINDEXED8 | DDPF_RGB;
  } else {
    m.redMask = 0xFF0000;
    m.greenMask = 0x00FF00;
    m.blueMask = 0x0000FF;
  }
  return m;
}

PlatDeviceConfig PlatDefaultDevice() {
  PlatDeviceConfig c;
  c.caps = DDCAPS_BLT | DDCAPS_BLTSTRETCH | DDCAPS_BLTCOLORFILL | DDCAPS_COLORKEY | DDCAPS_CANCLIP |
           DDCAPS_CANCLIPSTRETCHED | DDCAPS_CANBLTSYSMEM | DDCAPS_GDI | DDCAPS_3D;
  c.caps2 = DDCAPS2_PRIMARYGAMMA | DDCAPS2_CANRENDERWINDOWED | DDCAPS2_WIDESURFACES;
  c.colorKeyCaps = DDCKEYCAPS_SRCBLT;
  c.modes = {PlatMode565(640, 480), PlatMode565(800, 600), PlatMode565(1024, 768)};
  c.desktop = PlatMode565(1024, 768);
  c.d3dDevices = PlatDefaultD3DDevices();
  c.textureFormats = PlatDefaultTextureFormats();
  return c;
}

void PlatReset() { PlatReset({PlatDefaultDevice()}); }

// The live set is copied first because Kill erases from s.live while the loop walks it; objects
// killed here are marked as killed by reset.
void PlatReset(const std::vector<PlatDeviceConfig>& devices) {
  State& s = S();
  std::vector<ObjectBase*> live(s.live.begin(), s.live.end());
  for (ObjectBase* o : live) o->Kill(true);
  s.live.clear();
  Configure(s, devices);
  s.failures = {};
  s.counters = {};
  s.useAfterRelease.clear();
  s.drawCalls.clear();
  s.recordDraws = false;
  s.timeCalls = false;
  s.timings = {};
  s.unsupported.clear();
  s.mmxOff = false;
  s.avx512Off = false;
  ResetWindows();
  SetLastError(0);
}

// An op out of range is ignored; a new setting replaces any earlier one for the same op.
void PlatFailNext(PlatFail op, HRESULT result, int times, int skip) {
  if (op >= PlatFail::Count_) return;
  S().failures[static_cast<size_t>(op)] = {result, times, skip};
}

void PlatClearFailures() { S().failures = {}; }

// A negative device loses the surfaces of every device.
void PlatLoseSurfaces(int device) {
  for (auto& d : S().devices)
    if (device < 0 || d->index == device) LoseVideoSurfaces(*d);
}

void PlatLoseSurface(IDirectDrawSurface* surface) {
  if (surface) LoseSurface(surface);
}

bool PlatGetFrontBuffer(PlatImage* out, int device) {
  auto& devices = S().devices;
  if (!out || device < 0 || device >= static_cast<int>(devices.size())) return false;
  const Device& d = *devices[static_cast<size_t>(device)];
  *out = ImageOf(*d.screen, FormatOf(d.mode));
  return true;
}

// Always reads the first device's screen. The client rectangle is clipped against it pixel by
// pixel, so parts of the window off screen stay zero.
bool PlatGetWindowImage(HWND handle, PlatImage* out) {
  Window* w = FindWindow(handle);
  if (!w || !out || S().devices.empty()) return false;
  const Device& d = *S().devices.front();
  const RECT r = ClientRectOnScreen(*w);
  PlatImage image;
  image.width = r.right - r.left;
  image.height = r.bottom - r.top;
  const int bpp = d.screen->bytesPerPixel;
  const DDPIXELFORMAT f = FormatOf(d.mode);
  image.bitsPerPixel = bpp * 8;
  image.redMask = f.dwRBitMask;
  image.greenMask = f.dwGBitMask;
  image.blueMask = f.dwBBitMask;
  image.pitch = image.width * bpp;
  image.pixels.assign(static_cast<size_t>(image.pitch) * static_cast<size_t>(image.height), 0);
  for (int y = 0; y < image.height; ++y) {
    const int sy = r.top + y;
    if (sy < 0 || sy >= d.screen->height) continue;
    for (int x = 0; x < image.width; ++x) {
      const int sx = r.left + x;
      if (sx < 0 || sx >= d.screen->width) continue;
      std::memcpy(image.pixels.data() + static_cast<size_t>(y) * image.pitch + static_cast<size_t>(x) * bpp,
                  d.screen->Row(sy) + static_cast<size_t>(sx) * bpp, static_cast<size_t>(bpp));
    }
  }
  *out = std::move(image);
  return true;
}

bool PlatGetSurfaceImage(IDirectDrawSurface* surface, PlatImage* out) {
  return surface && out && SurfaceImage(surface, out);
}

PlatDisplayMode PlatCurrentMode(int device) {
  auto& devices = S().devices;
  if (device < 0 || device >= static_cast<int>(devices.size())) return {};
  return devices[static_cast<size_t>(device)]->mode;
}

bool PlatIsExclusive(int device) {
  auto& devices = S().devices;
  if (device < 0 || device >= static_cast<int>(devices.size())) return false;
  return devices[static_cast<size_t>(device)]->exclusiveOwner != nullptr;
}

int PlatDeviceCount() { return static_cast<int>(S().devices.size()); }

// Gives false until a ramp has been set on the device.
bool PlatGetGammaRamp(DDGAMMARAMP* out, int device) {
  auto& devices = S().devices;
  if (!out || device < 0 || device >= static_cast<int>(devices.size())) return false;
  const Device& d = *devices[static_cast<size_t>(device)];
  if (!d.rampSet) return false;
  *out = d.ramp;
  return true;
}

PlatCounters PlatGetCounters() { return S().counters; }
void PlatResetCounters() { S().counters = {}; }

PlatLiveObjects PlatGetLiveObjects() {
  PlatLiveObjects n;
  for (ObjectBase* o : S().live) {
    switch (o->Kind()) {
      case ObjectKind::DirectDraw: ++n.directDraws; break;
      case ObjectKind::Surface: ++n.surfaces; break;
      case ObjectKind::Clipper: ++n.clippers; break;
      case ObjectKind::GammaControl: ++n.gammaControls; break;
      case ObjectKind::Device3D: ++n.d3dDevices; break;
      case ObjectKind::Viewport: ++n.viewports; break;
    }
  }
  return n;
}

// `objects` also holds released shells, so only the objects still alive are listed.
std::string PlatDescribeLiveObjects() {
  std::string text;
  for (auto& o : S().objects)
    if (o->Alive()) text += o->Describe() + "\n";
  return text;
}

int PlatReleasedShellCount() { return static_cast<int>(S().shells.size()); }
int PlatUseAfterReleaseCount() { return static_cast<int>(S().useAfterRelease.size()); }
std::vector<std::string> PlatUseAfterReleaseCalls() { return S().useAfterRelease; }
