#pragma once
// The plug-in's text log "debug.lst" and its one fatal message.

// Appends one line to "debug.lst" in the working directory. The file is
// created (truncated) by the first call of the process, starts with a banner
// line, is flushed after every line and stays open until the process ends.
// A message longer than 4095 characters is cut.
void LogMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Beeps, shows the message in a box with an OK button and ends the process.
// A message longer than 1027 characters is cut.
[[noreturn]] void FatalMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Exit status of a process ended by FatalMessage.
inline constexpr int kFatalExitStatus = 1;
