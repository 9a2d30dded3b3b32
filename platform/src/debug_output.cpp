/*
 * Sends debug text to the registered sink with its context, or to standard error when none is set;
 * null text is ignored.
 */
#include "plat/debug_output.h"

#include "standard_error.h"

namespace {
PlatDebugSink g_sink = nullptr;
void* g_context = nullptr;
}  // namespace

void OutputDebugStringA(const char* text) {
  if (!text) return;
  if (g_sink) {
    g_sink(text, g_context);
    return;
  }
  rtio::WriteStandardError(text);
}

void PlatSetDebugOutputSink(PlatDebugSink sink, void* context) {
  g_sink = sink;
  g_context = context;
}
