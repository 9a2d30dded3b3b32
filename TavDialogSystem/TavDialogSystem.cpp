// The exported class: a data-less front that forwards to the process's engine.
#include "TavDialogSystem.h"

#include <string>

#include "DialogSystem/DialogEngine.h"

using tav::CDialogEngine;

namespace {

CDialogEngine* g_engine = nullptr;

// Deletes an engine now, or, when one of its operations is still running
// (the host replaced it from inside its callback), when that operation ends.
void Retire(CDialogEngine* engine) {
  if (!engine) return;
  if (engine->InUse()) {
    engine->Retire();
  } else {
    delete engine;
  }
}

class EngineUse {
 public:
  explicit EngineUse(CDialogEngine* engine) : engine_(engine) { engine_->BeginUse(); }
  ~EngineUse() {
    if (engine_->EndUse()) delete engine_;
  }
  EngineUse(const EngineUse&) = delete;
  EngineUse& operator=(const EngineUse&) = delete;

 private:
  CDialogEngine* engine_;
};

// Runs `op` on the engine, or gives `empty` when there is none. No exception
// leaves the library: a failure gives the empty result too.
template <class R, class Op>
R Forward(R empty, Op op) noexcept {
  CDialogEngine* engine = g_engine;
  if (!engine) return empty;
  try {
    EngineUse use(engine);
    return op(*engine);
  } catch (...) {
    return empty;
  }
}

template <class Op>
void ForwardVoid(Op op) noexcept {
  Forward(0, [&](CDialogEngine& engine) {
    op(engine);
    return 0;
  });
}

}  // namespace

// A new instance starts without an engine. The engine it replaces could never
// be reached again, so it is freed rather than leaked.
CTavDialogSystem::CTavDialogSystem() {
  Retire(g_engine);
  g_engine = nullptr;
}

CTavDialogSystem::~CTavDialogSystem() {
  Retire(g_engine);
  g_engine = nullptr;
}

CTavDialogSystem& CTavDialogSystem::operator=(const CTavDialogSystem&) { return *this; }

void CTavDialogSystem::EventChanged(int event, bool value) {
  ForwardVoid([&](CDialogEngine& e) { e.EventChanged(event, value); });
}

int CTavDialogSystem::GetAnswerNodeID() {
  return Forward(-1, [](CDialogEngine& e) { return static_cast<int>(e.GetAnswerNodeID()); });
}

char* CTavDialogSystem::GetAnswerSoundName() {
  return Forward(static_cast<char*>(nullptr), [](CDialogEngine& e) { return e.GetAnswerSoundName(); });
}

uint16_t* CTavDialogSystem::GetAnswerText() {
  return Forward(static_cast<uint16_t*>(nullptr), [](CDialogEngine& e) { return e.GetAnswerText(); });
}

int CTavDialogSystem::GetNumQuestions() {
  return Forward(0, [](CDialogEngine& e) { return e.GetNumQuestions(); });
}

uint16_t* CTavDialogSystem::GetQuestion(int i) {
  return Forward(static_cast<uint16_t*>(nullptr), [i](CDialogEngine& e) { return e.GetQuestion(i); });
}

int CTavDialogSystem::GetQuestionNodeID(int i) {
  return Forward(-1, [i](CDialogEngine& e) { return static_cast<int>(e.GetQuestionNodeID(i)); });
}

bool CTavDialogSystem::Load(char* path) {
  if (!path) return false;
  return Forward(false, [path](CDialogEngine& e) { return e.Load(path); });
}

void CTavDialogSystem::LoadDialogSystem(char* directory, EventCallback callback) {
  try {
    auto* fresh = new CDialogEngine();
    Retire(g_engine);
    g_engine = fresh;
    EngineUse use(fresh);
    // Without a directory the engine starts empty rather than read from "/".
    fresh->LoadDialogSystem(directory, callback);
  } catch (...) {
  }
}

void CTavDialogSystem::ResetDialogState() {
  ForwardVoid([](CDialogEngine& e) { e.ResetDialogState(); });
}

bool CTavDialogSystem::Save(char* path) {
  if (!path) return false;
  return Forward(false, [path](CDialogEngine& e) { return e.Save(path); });
}

void CTavDialogSystem::SelectQuestion(int i) {
  ForwardVoid([i](CDialogEngine& e) { e.SelectQuestion(i); });
}

bool CTavDialogSystem::StartDialog(int dialogId) {
  return Forward(false, [dialogId](CDialogEngine& e) { return e.StartDialog(dialogId); });
}
