#pragma once
// The log line of the plug-in's text log "debug.lst", declared here so that
// the drawing code below the frame can report what it refuses; the frame
// (log.cpp) defines it.

// Appends one line to "debug.lst" in the working directory. The file is
// created (truncated) by the first call of the process, starts with a banner
// line, is flushed after every line and stays open until the process ends.
// A message longer than 4095 characters is cut.
void LogMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
