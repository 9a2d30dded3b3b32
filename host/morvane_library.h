#pragma once
// A renderer plug-in (libmorva3.so, libmorva4.so, libmorva1.so) loaded the
// way a game loads it: dlopen, then its fourteen exports found by name. The
// sample host and the renderer's host-level tests load plug-ins only
// through this.
#include <dlfcn.h>

#include <string>

#include "Morvane.h"

class MorvaneLibrary {
 public:
  explicit MorvaneLibrary(const std::string& path) : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_) {
      const char* why = dlerror();
      error_ = why ? why : "cannot load " + path;
      return;
    }
    Find(&EndFrame, "DllMorvaneEndFrame");
    Find(&GetDate, "DllMorvaneGetDate");
    Find(&GetIdentification, "DllMorvaneGetIdentification");
    Find(&GetInfo, "DllMorvaneGetInfo");
    Find(&GetMajorVersion, "DllMorvaneGetMajorVersion");
    Find(&GetMinorVersion, "DllMorvaneGetMinorVersion");
    Find(&GlowDrawLine, "DllMorvaneGlowDrawLine");
    Find(&GlowDrawQuad, "DllMorvaneGlowDrawQuad");
    Find(&GlowDrawRect, "DllMorvaneGlowDrawRect");
    Find(&GlowDrawSquare, "DllMorvaneGlowDrawSquare");
    Find(&Init, "DllMorvaneInit");
    Find(&InternalApplyConfiguration, "DllMorvaneInternalApplyConfiguration");
    Find(&Shutdown, "DllMorvaneShutdown");
    Find(&StartFrame, "DllMorvaneStartFrame");
  }
  ~MorvaneLibrary() {
    if (handle_) dlclose(handle_);
  }
  MorvaneLibrary(const MorvaneLibrary&) = delete;
  MorvaneLibrary& operator=(const MorvaneLibrary&) = delete;

  // True when the library loaded and every export was found.
  bool Loaded() const { return handle_ && error_.empty(); }
  // Why Loaded() is false: the loader's message or the first missing export.
  const std::string& Error() const { return error_; }

  // The objects DllMorvaneGetInfo hands out.
  CWorldRenderer* Renderer() const { return reinterpret_cast<CWorldRenderer*>(GetInfo(kMorvaneInfoRenderer)); }
  CVideoMem* Target() const { return reinterpret_cast<CVideoMem*>(GetInfo(kMorvaneInfoRenderTarget)); }
  HWND Window() const { return reinterpret_cast<HWND>(GetInfo(kMorvaneInfoWindow)); }
  const Configuration& Current() const {
    return *reinterpret_cast<const Configuration*>(GetInfo(kMorvaneInfoConfiguration));
  }
  const DeviceModeLists& Lists() const {
    return *reinterpret_cast<const DeviceModeLists*>(GetInfo(kMorvaneInfoDeviceModeLists));
  }

  PFN_DllMorvaneEndFrame EndFrame = nullptr;
  PFN_DllMorvaneGetDate GetDate = nullptr;
  PFN_DllMorvaneGetIdentification GetIdentification = nullptr;
  PFN_DllMorvaneGetInfo GetInfo = nullptr;
  PFN_DllMorvaneGetMajorVersion GetMajorVersion = nullptr;
  PFN_DllMorvaneGetMinorVersion GetMinorVersion = nullptr;
  PFN_DllMorvaneGlowDrawLine GlowDrawLine = nullptr;
  PFN_DllMorvaneGlowDrawQuad GlowDrawQuad = nullptr;
  PFN_DllMorvaneGlowDrawRect GlowDrawRect = nullptr;
  PFN_DllMorvaneGlowDrawSquare GlowDrawSquare = nullptr;
  PFN_DllMorvaneInit Init = nullptr;
  PFN_DllMorvaneInternalApplyConfiguration InternalApplyConfiguration = nullptr;
  PFN_DllMorvaneShutdown Shutdown = nullptr;
  PFN_DllMorvaneStartFrame StartFrame = nullptr;

 private:
  template <typename F>
  void Find(F* out, const char* name) {
    *out = reinterpret_cast<F>(dlsym(handle_, name));
    if (!*out && error_.empty()) error_ = std::string("missing export ") + name;
  }

  void* handle_;
  std::string error_;
};
