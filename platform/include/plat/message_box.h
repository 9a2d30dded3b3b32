#pragma once
// Message boxes that wait for no answer: each call is recorded and answered at
// once with the configured answer (by default the box's first button), and
// reported on standard error (caption, text and answer), as nothing is
// displayed. A full pipe there holds the report's write, as it does any
// program's; where the pipe has no reader, the report is lost and the caller
// goes on (no SIGPIPE reaches the process).
#include <cstdint>
#include <string>
#include <vector>
#include "plat/api.h"

using HWND = struct HWND__*;

enum : unsigned {
  MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5, MB_TYPEMASK = 0xF,
  MB_ICONHAND = 0x10, MB_ICONERROR = 0x10, MB_ICONSTOP = 0x10, MB_ICONQUESTION = 0x20,
  MB_ICONEXCLAMATION = 0x30, MB_ICONWARNING = 0x30, MB_ICONASTERISK = 0x40,
  MB_ICONINFORMATION = 0x40, MB_SYSTEMMODAL = 0x1000, MB_TASKMODAL = 0x2000,
  MB_SETFOREGROUND = 0x10000, MB_TOPMOST = 0x40000,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// `caption` may be null (the system's default caption, "Error").
PLAT_API int MessageBoxA(HWND owner, const char* text, const char* caption, unsigned type);
// Texts of 16-bit units, zero-terminated.
PLAT_API int MessageBoxW(HWND owner, const uint16_t* text, const uint16_t* caption, unsigned type);

// Test side.
struct PlatMessageBoxCall {
  HWND owner;
  std::string text;      // wide texts are kept as UTF-8
  bool hasCaption;
  std::string caption;
  unsigned type;
  int answer;
};
PLAT_API const std::vector<PlatMessageBoxCall>& PlatMessageBoxCalls();
PLAT_API void PlatClearMessageBoxCalls();
// 0 restores the default answer (the first button of the box's type).
PLAT_API void PlatSetMessageBoxAnswer(int answer);

// Each box's report, written whole in one call to standard error:
//   message box "<caption>" answered <answer>:
//     <text, each of its lines after two spaces>
// The answer is named (OK, Cancel, Abort, Retry, Ignore, Yes, No), or given as
// its number when a test set another. Route the reports to `sink` instead
// (nullptr restores standard error); boxes are recorded either way.
using PlatMessageBoxSink = void (*)(const char* report, void* context);
PLAT_API void PlatSetMessageBoxSink(PlatMessageBoxSink sink, void* context);
