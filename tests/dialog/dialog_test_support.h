#pragma once
// Shared by the engine tests: an engine loaded from files written by the test,
// and a recorder for the host's event callback.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DialogSystem/DialogEngine.h"
#include "dialog_files.h"
#include "plat/debug_output.h"

namespace dialogtest {

using tav::CDialogEngine;

// Event callbacks seen, in order. A test that needs more sets `hook`.
struct CallbackLog {
  std::vector<std::pair<int, bool>> calls;
  void (*hook)(int, bool) = nullptr;
};
inline CallbackLog& Callbacks() {
  static CallbackLog log;
  return log;
}
inline void RecordEvent(int event, bool value) {
  Callbacks().calls.emplace_back(event, value);
  if (Callbacks().hook) Callbacks().hook(event, value);
}

inline std::unique_ptr<CDialogEngine> LoadEngine(const TempDir& dir) {
  Callbacks() = CallbackLog{};
  auto engine = std::make_unique<CDialogEngine>();
  engine->LoadDialogSystem(dir.path().string(), &RecordEvent);
  return engine;
}

inline std::unique_ptr<CDialogEngine> LoadEngine(const TempDir& dir, const std::vector<DialogRecord>& dialogs,
                                                 const std::vector<std::u16string>& texts = {}) {
  dir.WriteDialogs(dialogs, texts);
  return LoadEngine(dir);
}

// Captures the debugger output while it lives.
class DebugCapture {
 public:
  DebugCapture() {
    PlatSetDebugOutputSink([](const char* t, void* c) { static_cast<DebugCapture*>(c)->text += t; }, this);
  }
  ~DebugCapture() { PlatSetDebugOutputSink(nullptr, nullptr); }
  DebugCapture(const DebugCapture&) = delete;
  DebugCapture& operator=(const DebugCapture&) = delete;
  std::string text;
};

}  // namespace dialogtest
