#include "MorvaneDisplay.h"

#include <cmath>
#include <vector>

#include "MorvaneConfig.h"
#include "MorvaneLog.h"
#include "MorvaneState.h"

namespace {

constexpr char kWindowClass[] = "Tavorine";
constexpr char kWindowTitle[] = "Tavorine";
// The style a windowed window is created with: overlapped, with caption and border.
constexpr DWORD kWindowedStyle = WS_VISIBLE;

// Sizes a windowed window so that its client area is width x height.
void FitClientArea(HWND window, int width, int height) {
  RECT r{0, 0, width, height};
  AdjustWindowRect(&r, kWindowedStyle, FALSE);
  SetWindowPos(window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

BOOL EnumDDDeviceCallback(GUID* guid, const char* /*description*/, const char* driverName, void* /*context*/) {
  g_Frame.deviceNames.Add(driverName);
  DeviceGuidRecord record;
  if (guid) {
    record.hasGuid = true;
    record.guid = *guid;
  }
  g_Frame.devices.push_back(record);
  PublishDeviceModeLists();
  return TRUE;
}

HRESULT EnumModeCallback(DDSURFACEDESC2* mode, void* context) {
  constexpr DWORD kNeeded = DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
  constexpr DWORD kPalette = DDPF_PALETTEINDEXED1 | DDPF_PALETTEINDEXED2 | DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8;
  if (!mode || !context) return DDENUMRET_OK;
  const DDPIXELFORMAT& pf = mode->ddpfPixelFormat;
  if ((mode->dwFlags & kNeeded) == kNeeded && mode->dwWidth >= 640 && mode->dwHeight >= 400 &&
      mode->dwWidth <= 0x7FFF && mode->dwHeight <= 0x7FFF && !(pf.dwFlags & kPalette) && (pf.dwFlags & DDPF_RGB) &&
      pf.dwRGBBitCount == 16) {
    DisplayModeRecord record;
    record.width = static_cast<int32_t>(mode->dwWidth);
    record.height = static_cast<int32_t>(mode->dwHeight);
    record.format = pf;
    static_cast<std::vector<DisplayModeRecord>*>(context)->push_back(record);
  }
  return DDENUMRET_OK;
}

int CompareModes(const void* a, const void* b) {
  const auto* x = static_cast<const DisplayModeRecord*>(a);
  const auto* y = static_cast<const DisplayModeRecord*>(b);
  if (x->width != y->width) return x->width < y->width ? -1 : 1;
  if (x->height != y->height) return x->height < y->height ? -1 : 1;
  return 0;
}

int FindMode(int width, int height) {
  for (size_t i = 0; i < g_Frame.modes.size(); ++i)
    if (g_Frame.modes[i].width == width && g_Frame.modes[i].height == height) return static_cast<int>(i);
  return -1;
}

int MorvaneCreateWindow(int width, int height, int fullscreen, WNDPROC windowProc, HINSTANCE instance) {
  LogMessage("MorvaneCreateWindow %d x %d, Fullscreen = %d", width, height, fullscreen);
  // The window's own kind, not the settings in force: a switch that failed
  // after making its window leaves a window of the other kind.
  if (g_Frame.window && fullscreen == g_Frame.windowFullscreen) {
    MoveWindow(g_Frame.window, 0, 0, width, height, FALSE);
    // A window with a frame must grow by it, or the back buffer would not fit.
    if (!fullscreen) FitClientArea(g_Frame.window, width, height);
    return 1;
  }

  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = windowProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
  wc.hIconSm = LoadIconA(nullptr, IDI_APPLICATION);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = kWindowClass;
  RegisterClassExA(&wc);  // fails harmlessly when an earlier call registered it

  HWND window = fullscreen ? CreateWindowExA(WS_EX_TOPMOST, kWindowClass, kWindowTitle, WS_POPUP, 0, 0, width,
                                             height, nullptr, nullptr, instance, nullptr)
                           : CreateWindowExA(0, kWindowClass, kWindowTitle, kWindowedStyle, 0, 0, width, height,
                                             nullptr, nullptr, instance, nullptr);
  if (!window) {
    LogMessage("MorvaneCreateWindow : Errorcode = %d", static_cast<int>(GetLastError()));
    return 0;
  }
  // The plug-in has one window: the one it replaces goes away.
  HWND previous = g_Frame.window;
  g_Frame.window = window;
  g_Frame.windowFullscreen = fullscreen;
  if (previous) DestroyWindow(previous);

  if (!fullscreen) FitClientArea(window, width, height);
  return 1;
}

void BuildGammaRamp(float gamma, DDGAMMARAMP* ramp) {
  const float exponent = static_cast<float>(std::log((gamma - 1) * 0.2 + 0.5) / std::log(0.5));
  const float step = 1.0f / 255.0f;
  for (int i = 0; i < 256; ++i) {
    const float base = static_cast<float>(i) * step;
    const double value = std::pow(static_cast<double>(base), static_cast<double>(exponent)) * 65535.0;
    // Outside 0 .. 65535 (or not a number) the conversion would be undefined.
    WORD entry;
    if (!(value > 0.0))
      entry = 0;
    else if (value >= 65535.0)
      entry = 65535;
    else
      entry = static_cast<WORD>(value);
    ramp->red[i] = ramp->green[i] = ramp->blue[i] = entry;
  }
}

bool GammaInRange(float gamma) { return gamma > -1.5f && gamma < 3.5f; }  // false for NaN

int ApplyGamma(float gamma) {
  if (!GammaInRange(gamma)) {
    LogMessage("ApplyGamma : Gamma %f out of range, ramp unchanged", static_cast<double>(gamma));
    return 0;
  }
  IDirectDrawGammaControl* control = nullptr;
  if (!g_Frame.primary ||
      FAILED(g_Frame.primary->QueryInterface(IID_IDirectDrawGammaControl, reinterpret_cast<void**>(&control))) ||
      !control) {
    LogMessage("ApplyGamma : No IDirectDrawGammaControl Interface");
    return 0;
  }
  DDGAMMARAMP ramp;
  BuildGammaRamp(gamma, &ramp);
  const HRESULT hr = control->SetGammaRamp(0, &ramp);
  if (FAILED(hr)) LogMessage("SetGammaRamp call fails");
  control->Release();
  return SUCCEEDED(hr) ? 1 : 0;
}

void MorvaneApplyGammaSetting(float requested, bool newPrimary) {
  float& inForce = g_Frame.current.Gamma;
  const float noneApplied = UnsetConfiguration().Gamma;
  if (requested != inForce) {  // NaN differs from everything and is refused
    // Kept only when the ramp was set, so that a failed ramp is tried again.
    if (ApplyGamma(requested)) {
      inForce = requested;
      return;
    }
    if (!newPrimary) return;
    // The device refused a good value: the new primary has no ramp of ours.
    if (GammaInRange(requested)) {
      inForce = noneApplied;
      return;
    }
  } else if (!newPrimary) {
    return;
  }
  // The new primary starts from the device's ramp: the one in force goes on it.
  if (inForce != noneApplied && !ApplyGamma(inForce)) inForce = noneApplied;
}
