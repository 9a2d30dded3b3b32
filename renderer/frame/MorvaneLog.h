#pragma once
// The plug-in's text log "debug.lst" and its one fatal message.

#include "RendererLog.h"  // LogMessage

// Beeps, shows the message in a box with an OK button and ends the process.
// A message longer than 1027 characters is cut.
[[noreturn]] void FatalMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Exit status of a process ended by FatalMessage.
inline constexpr int kFatalExitStatus = 1;
