// Window side: classes, windows without messages, placement, minimising,
// client rectangles with the fixed frame metrics of "plat/window.h", the
// beep and the last error.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "internal.h"

namespace plat {
namespace {

// Emulates a small windowing layer over the shared state S(). Window classes live in a list
// matched by name without regard to case, and windows live in a list indexed by a serial that is
// encoded into each handle. Every call that takes a handle resolves it through Live, which rejects
// unknown or destroyed windows and records why in a per-thread error that GetLastError reads. Each
// window keeps one placement rectangle, and after any change Update recomputes the window, client
// and restored rectangles the getters report. Class registration and window creation can be made
// to fail on demand through Injected.
thread_local DWORD t_lastError = 0;

// A handle is kWindowBase + serial * kWindowStep, so serial 2 gives 0x57000 + 32 = 0x57020; any
// value off this grid is not a window handle.
constexpr uintptr_t kWindowBase = 0x57000;
constexpr uintptr_t kWindowStep = 16;

// Stock handles: fixed, non-null and distinct.
HICON const kAppIcon = reinterpret_cast<HICON>(uintptr_t{0x1C0});
HCURSOR const kArrow = reinterpret_cast<HCURSOR>(uintptr_t{0x1C4});
HINSTANCE const kModule = reinterpret_cast<HINSTANCE>(uintptr_t{0x400000});

// Checking the length first makes "Main" and "Mains" unequal without reading past either string;
// bytes go to std::tolower as unsigned char.
bool SameName(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Only registered records match, and a null name finds nothing. Unregistered records stay in the
// list so Register can count re-registrations of a name.
WindowClass* FindClass(const char* name) {
  if (!name) return nullptr;
  for (auto& c : S().classes)
    if (c.registered && SameName(c.info.name, name)) return &c;
  return nullptr;
}

struct Insets {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Any frame adds kPlatFrameWidth on every side, and a caption or menu adds its height on top. A
// style with neither WS_POPUP nor WS_CHILD always gets caption and frame. A caption needs both
// bits of WS_CAPTION, while any one border bit gives a frame. For example, a popup with only
// WS_BORDER and no menu gets kPlatFrameWidth on each side and nothing more.
Insets FrameInsets(DWORD style, bool menu) {
  Insets in;
  const bool overlapped = (style & (WS_POPUP | WS_CHILD)) == 0;
  const bool caption = overlapped || (style & WS_CAPTION) == WS_CAPTION;
  const bool frame = caption || (style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME)) != 0;
  if (frame) in.left = in.top = in.right = in.bottom = kPlatFrameWidth;
  if (caption) in.top += kPlatCaptionHeight;
  if (menu) in.top += kPlatMenuHeight;
  return in;
}

Insets InsetsOf(const Window& w) {
  // A child window never gets menu height, even when a menu handle is stored.
  return FrameInsets(w.info.style, w.info.menu != nullptr && (w.info.style & WS_CHILD) == 0);
}

// Brings the reported rectangles in line with placement and state.
void Update(Window& w) {
  // A minimised window reports the fixed iconic rectangle and an empty client area at its corner,
  // but its placement is untouched, so restoring brings the old geometry back.
  if (w.info.minimised) {
    w.info.windowRect = {kPlatIconicX, kPlatIconicY, kPlatIconicX + kPlatIconicWidth,
                         kPlatIconicY + kPlatIconicHeight};
    w.info.clientRectScreen = {kPlatIconicX, kPlatIconicY, kPlatIconicX, kPlatIconicY};
  } else {
    w.info.windowRect = w.placement;
    const Insets in = InsetsOf(w);
    // For an overlapped window with a menu placed at (100, 100, 500, 400), with F, C and M the
    // frame, caption and menu constants, the client is (100 + F, 100 + F + C + M, 500 - F, 400 -
    // F).
    RECT c = {w.placement.left + in.left, w.placement.top + in.top, w.placement.right - in.right,
              w.placement.bottom - in.bottom};
    // When the placement is smaller than the insets, clamping leaves an empty client rectangle at
    // its top-left instead of an inverted one.
    c.right = std::max(c.right, c.left);
    c.bottom = std::max(c.bottom, c.top);
    w.info.clientRectScreen = c;
  }
  w.info.restoredRect = w.placement;
}

// On success the last error is left as it was.
Window* Live(HWND handle) {
  Window* w = FindWindow(handle);
  if (!w || w->info.destroyed) {
    t_lastError = ERROR_INVALID_WINDOW_HANDLE;
    return nullptr;
  }
  return w;
}

ATOM Register(const PlatWindowClassInfo& info) {
  HRESULT injected = 0;
  // An injected failure stores the injected HRESULT as the last error and returns atom 0 before
  // any other check.
  if (Injected(PlatFail::RegisterClass, &injected)) {
    t_lastError = static_cast<DWORD>(injected);
    return 0;
  }
  if (info.name.empty()) {
    t_lastError = ERROR_INVALID_PARAMETER;
    return 0;
  }
  if (FindClass(info.name.c_str())) {
    t_lastError = ERROR_CLASS_ALREADY_EXISTS;
    return 0;
  }
  auto& classes = S().classes;
  // An unregistered record of the same name is replaced and its count carried on: register "Main"
  // (1), unregister it, then register "main" and the count is 2.
  int registrations = 1;
  for (auto it = classes.begin(); it != classes.end(); ++it) {
    if (!it->registered && SameName(it->info.name, info.name.c_str())) {
      registrations = it->info.registrations + 1;
      classes.erase(it);
      break;
    }
  }
  WindowClass c;
  c.info = info;
  c.info.registrations = registrations;
  c.registered = true;
  classes.push_back(c);
  // The atom is 0xC000 plus the list size after the append, so the first class in an empty list
  // gets 0xC001.
  return static_cast<ATOM>(0xC000 + classes.size());
}

}  // namespace

Window* FindWindow(HWND handle) {
  const auto value = reinterpret_cast<uintptr_t>(handle);
  if (value < kWindowBase || (value - kWindowBase) % kWindowStep != 0) return nullptr;
  const size_t serial = (value - kWindowBase) / kWindowStep;
  auto& windows = S().windows;
  // Serials below firstWindowSerial belong to windows cleared by ResetWindows, so stale handles
  // resolve to null and never to a newer window. Destroyed windows are still found here.
  if (serial < S().firstWindowSerial) return nullptr;
  const size_t index = serial - S().firstWindowSerial;
  return index < windows.size() ? &windows[index] : nullptr;
}

RECT ClientRectOnScreen(const Window& w) {
  // Destroyed, minimised and hidden windows all report an empty rectangle at the origin.
  if (w.info.destroyed || w.info.minimised || !w.info.visible) return {0, 0, 0, 0};
  return w.info.clientRectScreen;
}

void ResetWindows() {
  // The next window gets a serial never handed out before: after clearing three windows from
  // serial 0, the next handle is 0x57030.
  S().firstWindowSerial += S().windows.size();
  S().windows.clear();
  S().classes.clear();
}

}  // namespace plat

using namespace plat;

namespace {
// The fields the two registration records share.
template <class Record>
PlatWindowClassInfo ClassInfo(const Record& wc) {
  // The menu name is copied only when it is non-null, and hasMenuName records whether one was
  // given.
  PlatWindowClassInfo info;
  info.name = wc.lpszClassName;
  info.style = wc.style;
  info.windowProc = wc.lpfnWndProc;
  info.classExtra = wc.cbClsExtra;
  info.windowExtra = wc.cbWndExtra;
  info.instance = wc.hInstance;
  info.icon = wc.hIcon;
  info.cursor = wc.hCursor;
  info.background = wc.hbrBackground;
  info.hasMenuName = wc.lpszMenuName != nullptr;
  if (wc.lpszMenuName) info.menuName = wc.lpszMenuName;
  return info;
}
}  // namespace

ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (!wc || !wc->lpszClassName) {
    t_lastError = ERROR_INVALID_PARAMETER;
    return 0;
  }
  return Register(ClassInfo(*wc));
}

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
  // cbSize must equal sizeof(WNDCLASSEXA) exactly.
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXA) || !wc->lpszClassName) {
    t_lastError = ERROR_INVALID_PARAMETER;
    return 0;
  }
  PlatWindowClassInfo info = ClassInfo(*wc);
  info.smallIcon = wc->hIconSm;
  return Register(info);
}

// The instance is ignored, so classes match by name alone.
BOOL UnregisterClassA(const char* className, HINSTANCE) {
  WindowClass* c = FindClass(className);
  if (!c) {
    t_lastError = ERROR_CLASS_DOES_NOT_EXIST;
    return FALSE;
  }
  // The record is kept so that a later Register of this name can raise its registration count.
  c->registered = false;
  return TRUE;
}

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void*) {
  HRESULT injected = 0;
  if (Injected(PlatFail::CreateWindow, &injected)) {
    t_lastError = static_cast<DWORD>(injected);
    return nullptr;
  }
  WindowClass* c = FindClass(className);
  if (!c) {
    t_lastError = ERROR_CANNOT_FIND_WND_CLASS;
    return nullptr;
  }
  // When the parent is not live, Live has already set the last error.
  if (parent && !Live(parent)) return nullptr;
  auto& windows = S().windows;
  Window w;
  // The handle comes from the serial the window will have once appended, so it is computed before
  // push_back.
  w.info.handle = reinterpret_cast<HWND>(kWindowBase + (S().firstWindowSerial + windows.size()) * kWindowStep);
  w.info.className = c->info.name;
  w.info.title = title ? title : "";
  // WS_MINIMIZE and WS_VISIBLE are moved out of the style into the flags that ShowWindow and
  // CloseWindow change.
  w.info.style = style & ~(WS_MINIMIZE | WS_VISIBLE);
  w.info.exStyle = exStyle;
  w.info.visible = (style & WS_VISIBLE) != 0;
  w.info.minimised = (style & WS_MINIMIZE) != 0;
  w.info.parent = parent;
  w.info.menu = menu;
  w.info.instance = instance;
  w.info.windowProc = c->info.windowProc;
  // A negative width or height becomes 0, so the placement is never inverted.
  w.placement = {x, y, x + std::max(width, 0), y + std::max(height, 0)};
  Update(w);
  windows.push_back(w);
  return w.info.handle;
}

BOOL DestroyWindow(HWND handle) {
  Window* w = Live(handle);
  if (!w) return FALSE;
  // The window keeps its slot and handle, so the handle is never reused; every Live lookup now
  // fails on it.
  w->info.destroyed = true;
  w->info.visible = false;
  return TRUE;
}

BOOL IsWindow(HWND handle) {
  Window* w = FindWindow(handle);
  return w && !w->info.destroyed ? TRUE : FALSE;
}

LRESULT DefWindowProcA(HWND, UINT, WPARAM, LPARAM) { return 0; }

BOOL ShowWindow(HWND handle, int command) {
  Window* w = Live(handle);
  if (!w) return FALSE;
  // The result is the previous visibility, not success: showing a hidden window returns FALSE.
  const BOOL wasVisible = w->info.visible ? TRUE : FALSE;
  switch (command) {
    case SW_HIDE: w->info.visible = false; break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    // SW_SHOWMAXIMIZED is treated like SW_RESTORE and leaves the placement unchanged.
    case SW_SHOWMAXIMIZED:
      w->info.visible = true;
      w->info.minimised = false;
      break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
      w->info.visible = true;
      w->info.minimised = true;
      break;
    default: w->info.visible = true; break;  // SW_SHOW, SW_SHOWNA, SW_SHOWNOACTIVATE
  }
  Update(*w);
  return wasVisible;
}

BOOL UpdateWindow(HWND handle) { return Live(handle) ? TRUE : FALSE; }

BOOL CloseWindow(HWND handle) {
  Window* w = Live(handle);
  if (!w) return FALSE;
  w->info.minimised = true;
  Update(*w);
  return TRUE;
}

// Unlike IsWindow, these go through Live and so set the last error for a bad handle.
BOOL IsIconic(HWND handle) {
  Window* w = Live(handle);
  return w && w->info.minimised ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND handle) {
  Window* w = Live(handle);
  return w && w->info.visible ? TRUE : FALSE;
}

BOOL MoveWindow(HWND handle, int x, int y, int width, int height, BOOL) {
  Window* w = Live(handle);
  if (!w) return FALSE;
  w->placement = {x, y, x + std::max(width, 0), y + std::max(height, 0)};
  Update(*w);
  return TRUE;
}

BOOL SetWindowPos(HWND handle, HWND, int x, int y, int width, int height, UINT flags) {
  Window* w = Live(handle);
  if (!w) return FALSE;
  RECT& p = w->placement;
  if (!(flags & SWP_NOMOVE)) {
    // A move keeps the current size, and a resize then keeps the possibly new left and top.
    const LONG wd = p.right - p.left, ht = p.bottom - p.top;
    p = {x, y, x + wd, y + ht};
  }
  if (!(flags & SWP_NOSIZE)) {
    p.right = p.left + std::max(width, 0);
    p.bottom = p.top + std::max(height, 0);
  }
  // With both flags set, hide wins because it is applied last.
  if (flags & SWP_SHOWWINDOW) w->info.visible = true;
  if (flags & SWP_HIDEWINDOW) w->info.visible = false;
  Update(*w);
  return TRUE;
}

BOOL GetWindowRect(HWND handle, RECT* rect) {
  Window* w = Live(handle);
  if (!w || !rect) return FALSE;
  *rect = w->info.windowRect;
  return TRUE;
}

BOOL GetClientRect(HWND handle, RECT* rect) {
  Window* w = Live(handle);
  if (!w || !rect) return FALSE;
  // The size comes from the client rectangle on screen, so a minimised window reports 0 x 0.
  const RECT& c = w->info.clientRectScreen;
  *rect = {0, 0, c.right - c.left, c.bottom - c.top};
  return TRUE;
}

BOOL ClientToScreen(HWND handle, POINT* point) {
  Window* w = Live(handle);
  if (!w || !point) return FALSE;
  // A minimised window uses the iconic corner as its client origin.
  point->x += w->info.clientRectScreen.left;
  point->y += w->info.clientRectScreen.top;
  return TRUE;
}

BOOL ScreenToClient(HWND handle, POINT* point) {
  Window* w = Live(handle);
  if (!w || !point) return FALSE;
  point->x -= w->info.clientRectScreen.left;
  point->y -= w->info.clientRectScreen.top;
  return TRUE;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD) {
  if (!rect) {
    t_lastError = ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  // The menu flag is taken as given, even for WS_CHILD styles, and the extended style is ignored.
  const auto in = plat::FrameInsets(style, menu != FALSE);
  rect->left -= in.left;
  rect->top -= in.top;
  rect->right += in.right;
  rect->bottom += in.bottom;
  return TRUE;
}

int GetSystemMetrics(int index) {
  switch (index) {
    // The screen size comes from the first device's mode, or 0 when there is no device; unlisted
    // indices return 0.
    case SM_CXSCREEN: return S().devices.empty() ? 0 : static_cast<int>(S().devices.front()->mode.width);
    case SM_CYSCREEN: return S().devices.empty() ? 0 : static_cast<int>(S().devices.front()->mode.height);
    case SM_CYCAPTION: return kPlatCaptionHeight;
    case SM_CYMENU: return kPlatMenuHeight;
    case SM_CXFRAME:
    case SM_CYFRAME: return kPlatFrameWidth;
    default: return 0;
  }
}

HICON LoadIconA(HINSTANCE instance, const char* name) {
  // The name pointer is compared with IDI_APPLICATION, not its text; any instance or other name
  // gives null.
  return !instance && name == IDI_APPLICATION ? kAppIcon : nullptr;
}

HCURSOR LoadCursorA(HINSTANCE instance, const char* name) {
  return !instance && name == IDC_ARROW ? kArrow : nullptr;
}

HINSTANCE GetModuleHandleA(const char*) { return kModule; }

BOOL MessageBeep(UINT type) {
  // The beep is only counted and its type stored for inspection.
  ++S().counters.beeps;
  S().counters.lastBeepType = type;
  return TRUE;
}

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }

std::vector<PlatWindowInfo> PlatWindows() {
  std::vector<PlatWindowInfo> out;
  // Destroyed windows are included, in creation order since the last reset.
  for (const auto& w : S().windows) out.push_back(w.info);
  return out;
}

bool PlatGetWindowInfo(HWND handle, PlatWindowInfo* out) {
  // Uses FindWindow, not Live, so destroyed windows are reported too and no error is set.
  Window* w = FindWindow(handle);
  if (!w || !out) return false;
  *out = w->info;
  return true;
}

std::vector<PlatWindowClassInfo> PlatWindowClasses() {
  std::vector<PlatWindowClassInfo> out;
  for (const auto& c : S().classes)
    if (c.registered) out.push_back(c.info);
  return out;
}

HICON PlatApplicationIcon() { return kAppIcon; }
HCURSOR PlatArrowCursor() { return kArrow; }
