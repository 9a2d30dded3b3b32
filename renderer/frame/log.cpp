#include "MorvaneLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "MorvaneFile.h"
#include "plat/message_box.h"
#include "plat/window.h"

namespace {

constexpr char kLogFileName[] = "debug.lst";
constexpr char kLogBanner[] =
    "-------------- Morvane Log New Run entry ----------------------------------\n";
constexpr size_t kLogLineSize = 4096;
constexpr size_t kFatalTextSize = 1028;

// Opened by the first message and never closed: every line up to the last one
// is on disk even when the process dies.
std::FILE* g_log = nullptr;

}  // namespace

void LogMessage(const char* format, ...) {
  if (!g_log) {
    g_log = MorvaneOpenLogFile(kLogFileName);
    if (!g_log) FatalMessage("Can't open debug file");
    std::fputs(kLogBanner, g_log);
  }
  char line[kLogLineSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::fprintf(g_log, "%s\n", line);
  std::fflush(g_log);
}

void FatalMessage(const char* format, ...) {
  MessageBeep(0xFFFFFFFFu);
  char text[kFatalTextSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  MessageBoxA(nullptr, text, nullptr, MB_OK);
  // A fatal fault is a failure: the process must not end as if all went well.
  std::exit(kFatalExitStatus);
}
