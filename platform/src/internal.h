#pragma once
// Inner state of the stand-in, shared by its source files. One process-wide
// State; every caller runs on one thread, so nothing is locked.
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "plat/ddraw.h"
#include "plat/testing.h"
#include "plat/window.h"

namespace plat {

// Pixel memory of a surface or a screen. Rows are padded (see PitchFor) so
// that code which ignores the pitch shows up in tests.
struct Pixels {
  int width = 0;
  int height = 0;
  int bytesPerPixel = 2;
  int pitch = 0;
  std::vector<uint8_t> bytes;

  Pixels(int w, int h, int bpp);
  uint8_t* Row(int y) { return bytes.data() + static_cast<size_t>(y) * pitch; }
  const uint8_t* Row(int y) const { return bytes.data() + static_cast<size_t>(y) * pitch; }
};

int PitchFor(int width, int bytesPerPixel);
uint32_t ReadPixel(const uint8_t* p, int bytesPerPixel);
void WritePixel(uint8_t* p, int bytesPerPixel, uint32_t value);

DDPIXELFORMAT FormatOf(const PlatDisplayMode& mode);
bool SameMode(const PlatDisplayMode& a, const PlatDisplayMode& b);

class DirectDrawImpl;
class SurfaceImpl;

// One configured display device and what it shows.
struct Device {
  int index = 0;
  PlatDeviceConfig config;
  PlatDisplayMode mode;            // in force
  std::shared_ptr<Pixels> screen;  // the visible buffer
  DirectDrawImpl* exclusiveOwner = nullptr;
  SurfaceImpl* primary = nullptr;  // the live primary surface, if any
  DDGAMMARAMP ramp{};
  bool rampSet = false;
  uint64_t videoMemoryUsed = 0;
};

enum class ObjectKind { DirectDraw, Surface, Clipper, GammaControl, Device3D, Viewport };

// Life of every reference-counted object. A destroyed object keeps its shell,
// which answers every call with DDERR_INVALIDOBJECT, so a use after release
// is an error report, not a crash. Only the shells of the most recently
// destroyed objects are kept (kKeptShells): a host or a fuzz run that makes
// and releases objects for hours stays bounded.
class ObjectBase {
 public:
  explicit ObjectBase(ObjectKind kind);
  virtual ~ObjectBase() = default;
  ObjectKind Kind() const { return kind_; }
  bool Alive() const { return alive_; }
  ULONG Refs() const { return refs_; }
  virtual std::string Describe() const = 0;
  // Ends the object's life: frees what it holds and leaves the shell.
  void Kill(bool byReset);
  // For the other faces of an object (IDirect3D3 of a DirectDraw object,
  // IDirect3DTexture2 of a surface), which share its count and its death.
  HRESULT DeadCall(const char* call) const { return Dead(call); }
  ULONG DeadCallCount(const char* call) const { return DeadCount(call); }
  ULONG AddRefShared() { return AddRefImpl(); }
  ULONG ReleaseShared() { return ReleaseImpl(); }

 protected:
  // Records a call on a destroyed object (unless PlatReset destroyed it).
  HRESULT Dead(const char* call) const;
  ULONG DeadCount(const char* call) const;
  ULONG AddRefImpl();
  // Drops one reference; at zero calls OnDestroy and kills the object.
  ULONG ReleaseImpl();
  virtual void OnDestroy() = 0;
  // Frees what the object holds (pixels, device) once it is dead.
  virtual void Free() {}
  ULONG refs_ = 1;

 private:
  ObjectKind kind_;
  bool alive_ = true;
  bool killedByReset_ = false;
};

struct Failure {
  HRESULT result = 0;
  int times = 0;
  int skip = 0;
  bool hasGuid = false;  // only calls for this GUID count (CreateDevice)
  GUID guid{};
};

struct WindowClass {
  PlatWindowClassInfo info;
  bool registered = false;
};

struct Window {
  PlatWindowInfo info;
  RECT placement{};  // the window rectangle when not minimised
};

struct State {
  std::vector<std::shared_ptr<Device>> devices;
  std::vector<std::unique_ptr<ObjectBase>> objects;  // live objects and the shells kept
  std::unordered_set<ObjectBase*> live;
  std::deque<ObjectBase*> shells;  // destroyed objects still kept, oldest first
  std::array<Failure, static_cast<size_t>(PlatFail::Count_)> failures{};
  PlatCounters counters;
  std::vector<std::string> useAfterRelease;
  std::vector<WindowClass> classes;
  std::vector<Window> windows;
  size_t firstWindowSerial = 0;  // serial of windows[0]: handles stay unique across resets
  bool mmxOff = false;
  bool avx512Off = false;
  uint32_t nextDcId = 1;
  std::vector<PlatDrawCall> drawCalls;
  bool recordDraws = false;  // a test asks for the record; a host never does
  bool timeCalls = false;
  PlatTimings timings;
  std::vector<std::string> unsupported;
};

State& S();

// Shells of destroyed objects kept at least (the most recent ones); past
// twice as many, the oldest are freed down to this number when the next
// object is made. Only then: no call of a dead object is running, and a
// plug-in that touches what a release or a reset just destroyed (however
// many objects) still meets their shells.
constexpr size_t kKeptShells = 1024;
void FreeOldShells();

// Seconds on a steady clock (PlatTimeCalls).
double ClockSeconds();

// Adds the time of its scope to *into, unless into is null.
class ScopeTimer {
 public:
  explicit ScopeTimer(double* into) : into_(into), start_(into ? ClockSeconds() : 0) {}
  ~ScopeTimer() {
    if (into_) *into_ += ClockSeconds() - start_;
  }
  ScopeTimer(const ScopeTimer&) = delete;
  ScopeTimer& operator=(const ScopeTimer&) = delete;

 private:
  double* into_;
  double start_;
};

// True when an injected failure hits this call of `op` (its result in *result).
bool Injected(PlatFail op, HRESULT* result);
// The same for a call about `guid`, for failures limited to one GUID.
bool InjectedFor(PlatFail op, const GUID& guid, HRESULT* result);
// Names a call outside what the stand-in models (PlatUnsupported).
void NoteUnsupported(std::string what);

// Adopts a new object into the registry and the live set.
template <typename T>
T* Adopt(std::unique_ptr<T> object) {
  FreeOldShells();
  T* raw = object.get();
  S().live.insert(raw);
  S().objects.push_back(std::move(object));
  return raw;
}

// Changes a device's mode: a new screen, and its video-memory surfaces lost.
void SetDeviceMode(Device& device, const PlatDisplayMode& mode);
void LeaveExclusive(Device& device);
std::shared_ptr<Device> FindDeviceByGuid(const GUID* guid);

// Window side used by DirectDraw (clippers, exclusive mode).
Window* FindWindow(HWND handle);
RECT ClientRectOnScreen(const Window& window);  // empty when nothing is shown
void ResetWindows();

// Surfaces, used by the inspection side.
bool SurfaceImage(IDirectDrawSurface* surface, PlatImage* out);
void LoseSurface(IDirectDrawSurface* surface);
void LoseVideoSurfaces(Device& device);
PlatImage ImageOf(const Pixels& pixels, const DDPIXELFORMAT& format);

}  // namespace plat
