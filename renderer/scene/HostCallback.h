#pragma once
// Depth of host callbacks in progress. A host callback may call back into the
// plug-in; whatever would tear down the objects the callback was called from
// (an apply of the configuration, a shutdown, an init) is refused while it
// is non-zero.
#include <cstdint>

inline int32_t g_HostCallbackDepth = 0;

inline bool InsideHostCallback() { return g_HostCallbackDepth != 0; }

// Marks a host callback for its duration.
class HostCallbackScope {
 public:
  HostCallbackScope() { ++g_HostCallbackDepth; }
  ~HostCallbackScope() { --g_HostCallbackDepth; }
  HostCallbackScope(const HostCallbackScope&) = delete;
  HostCallbackScope& operator=(const HostCallbackScope&) = delete;
};
