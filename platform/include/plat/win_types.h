#pragma once
// Basic types of the window system and DirectDraw as the plug-ins use them:
// fixed-width integers, handles, rectangles, GUIDs and result codes.
//
// Every header of plat/ compiles as C++11 too (the host headers include this
// one, window.h and ddraw.h; a host reads its frames back through testing.h):
// a game host may be older code than ours.
#include <cstdint>

#include "plat/api.h"

// Calling-convention words of the 32-bit system; one convention here, so they
// say nothing, but a window procedure written the usual way compiles:
//   LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);
#define CALLBACK
#define WINAPI
#define APIENTRY

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using UINT = unsigned int;
using BOOL = int;
using ATOM = uint16_t;
using HRESULT = int32_t;
using LPVOID = void*;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

enum : BOOL { FALSE = 0, TRUE = 1 };

// Opaque handles. Each is a distinct pointer type so that mixing them up is a
// compile error; the values mean something only to the stand-in.
using HWND = struct HWND__*;
using HINSTANCE = struct HINSTANCE__*;
using HMENU = struct HMENU__*;
using HICON = struct HICON__*;
using HCURSOR = struct HCURSOR__*;
using HBRUSH = struct HBRUSH__*;
using HMONITOR = struct HMONITOR__*;
using HDC = struct HDC__*;
using HANDLE = void*;

struct RECT {
  LONG left;
  LONG top;
  LONG right;   // exclusive
  LONG bottom;  // exclusive
};

struct POINT {
  LONG x;
  LONG y;
};

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
using IID = GUID;
using REFIID = const GUID&;
using REFGUID = const GUID&;

// One expression, so that a host's C++11 compiler takes it as constexpr.
constexpr bool operator==(const GUID& a, const GUID& b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 && a.Data4[0] == b.Data4[0] &&
         a.Data4[1] == b.Data4[1] && a.Data4[2] == b.Data4[2] && a.Data4[3] == b.Data4[3] &&
         a.Data4[4] == b.Data4[4] && a.Data4[5] == b.Data4[5] && a.Data4[6] == b.Data4[6] &&
         a.Data4[7] == b.Data4[7];
}

// Result codes: 0 and positive values succeed, negative values (top bit set) fail.
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// Writes a 32-bit code with its top bit set as the (negative) HRESULT it is.
constexpr HRESULT MakeResult(uint32_t code) { return static_cast<HRESULT>(code); }

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MakeResult(0x80004001u);
constexpr HRESULT E_NOINTERFACE = MakeResult(0x80004002u);
constexpr HRESULT E_POINTER = MakeResult(0x80004003u);
constexpr HRESULT E_FAIL = MakeResult(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = MakeResult(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = MakeResult(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = MakeResult(0x80040110u);
constexpr HRESULT CO_E_NOTINITIALIZED = MakeResult(0x800401F0u);

// The reference-counted base of every DirectDraw interface.
// Release of the last reference destroys the object. Every later call on it
// (Release included) is recorded as a use after release and answered with
// DDERR_INVALIDOBJECT (AddRef and Release answer 0).
class IUnknown {
 public:
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  IUnknown() = default;
  IUnknown(const IUnknown&) = delete;
  IUnknown& operator=(const IUnknown&) = delete;
  ~IUnknown() = default;  // objects are destroyed by Release only
};
