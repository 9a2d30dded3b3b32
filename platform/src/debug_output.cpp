#include "plat/debug_output.h"

#include <cstdio>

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
  std::fputs(text, stderr);
}

void PlatSetDebugOutputSink(PlatDebugSink sink, void* context) {
  g_sink = sink;
  g_context = context;
}
