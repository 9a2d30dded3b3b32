#pragma once
// Window side of the stand-in: window classes, windows without a message
// loop, placement, minimising, client rectangles, the warning beep and the
// thread's last error. Message boxes are in "plat/message_box.h".
//
// Windows live on one virtual desktop whose size is the desktop mode of the
// display device 0 (see "plat/testing.h"). No message is ever sent: the window
// procedure given at registration is kept, and reported by the inspection
// side, but never called.
//
// Frame metrics are fixed, so that a test can compute every rectangle:
//  - a window "has a caption" when it is overlapped (neither WS_POPUP nor
//    WS_CHILD) or when its style holds all of WS_CAPTION;
//  - it "has a frame" when it has a caption or any of WS_BORDER, WS_DLGFRAME,
//    WS_THICKFRAME;
//  - a frame is kPlatFrameWidth pixels on each of the four sides; a caption
//    adds kPlatCaptionHeight at the top, a menu kPlatMenuHeight below it.
// Extended styles do not change the metrics. AdjustWindowRect uses the same
// rules, so a window sized to an adjusted rectangle has exactly the client
// area asked for.
//
// Minimised windows (CloseWindow, ShowWindow with SW_MINIMIZE) sit at
// (-32000, -32000) with a kPlatIconicWidth x kPlatIconicHeight window
// rectangle and an empty client rectangle; MoveWindow and SetWindowPos on a
// minimised window change the placement it gets back when restored
// (ShowWindow with SW_RESTORE or SW_SHOWNORMAL).
#include "plat/win_types.h"

constexpr int kPlatFrameWidth = 4;
constexpr int kPlatCaptionHeight = 20;
constexpr int kPlatMenuHeight = 20;
constexpr int kPlatIconicX = -32000;
constexpr int kPlatIconicY = -32000;
constexpr int kPlatIconicWidth = 160;
constexpr int kPlatIconicHeight = 24;

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Class styles.
enum : UINT {
  CS_VREDRAW = 0x0001,
  CS_HREDRAW = 0x0002,
  CS_DBLCLKS = 0x0008,
  CS_OWNDC = 0x0020,
  CS_CLASSDC = 0x0040,
  CS_PARENTDC = 0x0080,
  CS_NOCLOSE = 0x0200,
};

// Window styles.
enum : DWORD {
  WS_OVERLAPPED = 0x00000000,
  WS_POPUP = 0x80000000,
  WS_CHILD = 0x40000000,
  WS_MINIMIZE = 0x20000000,
  WS_VISIBLE = 0x10000000,
  WS_DISABLED = 0x08000000,
  WS_CLIPSIBLINGS = 0x04000000,
  WS_CLIPCHILDREN = 0x02000000,
  WS_MAXIMIZE = 0x01000000,
  WS_CAPTION = 0x00C00000,  // WS_BORDER | WS_DLGFRAME
  WS_BORDER = 0x00800000,
  WS_DLGFRAME = 0x00400000,
  WS_VSCROLL = 0x00200000,
  WS_HSCROLL = 0x00100000,
  WS_SYSMENU = 0x00080000,
  WS_THICKFRAME = 0x00040000,
  WS_MINIMIZEBOX = 0x00020000,
  WS_MAXIMIZEBOX = 0x00010000,
  WS_OVERLAPPEDWINDOW = 0x00CF0000,
  WS_POPUPWINDOW = 0x80880000,
};

// Extended window styles (kept and reported; they change no metric).
enum : DWORD {
  WS_EX_TOPMOST = 0x00000008,
  WS_EX_TOOLWINDOW = 0x00000080,
  WS_EX_WINDOWEDGE = 0x00000100,
  WS_EX_CLIENTEDGE = 0x00000200,
  WS_EX_APPWINDOW = 0x00040000,
};

// SetWindowPos flags.
enum : UINT {
  SWP_NOSIZE = 0x0001,
  SWP_NOMOVE = 0x0002,
  SWP_NOZORDER = 0x0004,
  SWP_NOREDRAW = 0x0008,
  SWP_NOACTIVATE = 0x0010,
  SWP_FRAMECHANGED = 0x0020,
  SWP_SHOWWINDOW = 0x0040,
  SWP_HIDEWINDOW = 0x0080,
};

// ShowWindow commands.
enum : int {
  SW_HIDE = 0,
  SW_SHOWNORMAL = 1,
  SW_SHOWMINIMIZED = 2,
  SW_SHOWMAXIMIZED = 3,
  SW_SHOWNOACTIVATE = 4,
  SW_SHOW = 5,
  SW_MINIMIZE = 6,
  SW_SHOWMINNOACTIVE = 7,
  SW_SHOWNA = 8,
  SW_RESTORE = 9,
};

// GetSystemMetrics indices.
enum : int {
  SM_CXSCREEN = 0,   // desktop width
  SM_CYSCREEN = 1,   // desktop height
  SM_CYCAPTION = 4,  // kPlatCaptionHeight
  SM_CYMENU = 15,    // kPlatMenuHeight
  SM_CXFRAME = 32,   // kPlatFrameWidth
  SM_CYFRAME = 33,   // kPlatFrameWidth
};

// Last-error values set by the window functions.
enum : DWORD {
  ERROR_SUCCESS = 0,
  ERROR_NOT_ENOUGH_MEMORY = 8,
  ERROR_INVALID_PARAMETER = 87,
  ERROR_INVALID_WINDOW_HANDLE = 1400,
  ERROR_CANNOT_FIND_WND_CLASS = 1407,
  ERROR_CLASS_ALREADY_EXISTS = 1410,
  ERROR_CLASS_DOES_NOT_EXIST = 1411,
};

// MessageBeep types (all are counted alike).
enum : UINT { MB_SIMPLEBEEP = 0xFFFFFFFF };

// Resource names of the system's stock icon and cursor.
const char* const IDI_APPLICATION = reinterpret_cast<const char*>(uintptr_t{32512});
const char* const IDC_ARROW = reinterpret_cast<const char*>(uintptr_t{32512});

// SetWindowPos insertion places.
const HWND HWND_TOP = nullptr;
const HWND HWND_TOPMOST = reinterpret_cast<HWND>(intptr_t{-1});
const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(intptr_t{-2});

struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  const char* lpszMenuName;
  const char* lpszClassName;
};

struct WNDCLASSEXA {
  UINT cbSize;  // must be sizeof(WNDCLASSEXA)
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  const char* lpszMenuName;
  const char* lpszClassName;
  HICON hIconSm;
};

// Classes are keyed by name (case-insensitive, as the system does). A second
// registration of a name answers 0 with ERROR_CLASS_ALREADY_EXISTS.
PLAT_API ATOM RegisterClassA(const WNDCLASSA* windowClass);
PLAT_API ATOM RegisterClassExA(const WNDCLASSEXA* windowClass);
PLAT_API BOOL UnregisterClassA(const char* className, HINSTANCE instance);

// Creates a window of a registered class; `width` and `height` are those of
// the whole window (frame included). The parent, menu and creation parameter
// are kept; no message is sent. Fails with a null handle and the last error
// ERROR_CANNOT_FIND_WND_CLASS for an unknown class (or the injected error,
// see PlatFail::CreateWindow).
PLAT_API HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style,
                              int x, int y, int width, int height, HWND parent, HMENU menu,
                              HINSTANCE instance, void* param);
PLAT_API BOOL DestroyWindow(HWND window);
PLAT_API BOOL IsWindow(HWND window);
PLAT_API LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

PLAT_API BOOL ShowWindow(HWND window, int command);  // answers whether it was visible before
PLAT_API BOOL UpdateWindow(HWND window);
PLAT_API BOOL CloseWindow(HWND window);  // minimises; does not destroy
PLAT_API BOOL IsIconic(HWND window);
PLAT_API BOOL IsWindowVisible(HWND window);
PLAT_API BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
PLAT_API BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height,
                           UINT flags);

PLAT_API BOOL GetWindowRect(HWND window, RECT* rect);  // screen coordinates
PLAT_API BOOL GetClientRect(HWND window, RECT* rect);  // (0, 0, client width, client height)
PLAT_API BOOL ClientToScreen(HWND window, POINT* point);
PLAT_API BOOL ScreenToClient(HWND window, POINT* point);
PLAT_API BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);
PLAT_API BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
PLAT_API int GetSystemMetrics(int index);

// Stock icon and cursor handles (fixed, non-null values); any other name answers null.
PLAT_API HICON LoadIconA(HINSTANCE instance, const char* name);
PLAT_API HCURSOR LoadCursorA(HINSTANCE instance, const char* name);
// A fixed, non-null instance handle for any module name (a host passes it to Init).
PLAT_API HINSTANCE GetModuleHandleA(const char* moduleName);

// Counted (PlatCounters::beeps, PlatCounters::lastBeepType); always TRUE.
PLAT_API BOOL MessageBeep(UINT type);

// Last error of the calling thread.
PLAT_API DWORD GetLastError();
PLAT_API void SetLastError(DWORD error);
