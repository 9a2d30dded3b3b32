// The story-file step: plays the sample quest up to its completed goal,
// saves the game to a story file, loads it back into a fresh engine and
// carries on. The log goes to the output folder.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "host.h"
#include "ravelo_library.h"

namespace {

using namespace ravelo_symbols;

std::uint32_t GetHandle(std::uint32_t key1, std::uint32_t, std::uint32_t, std::uint32_t) { return key1; }

bool g_questCompleted = false;

bool TavCall(std::uint32_t handle, CRavArgumentDesc* args) {
  if (IsQuestCompleteCall(handle, args)) g_questCompleted = true;
  std::printf("  host call %u(", handle);
  for (const CRavArgumentDesc* e = args; e; e = e->next) {
    if (e != args) std::printf(", ");
    if (e->type == 3) std::printf("\"%s\"", e->value ? reinterpret_cast<const char*>(e->value) : "");
    else std::printf("%lu", static_cast<unsigned long>(e->value));
  }
  std::printf(")\n");
  return true;
}

// Carries(Who, What, [out] Count): the player carries the hammer.
bool TavQuery(std::uint32_t handle, CRavArgumentDesc* args) {
  if (handle == 20 && args && args->next && args->next->next) {
    args->next->next->type = 1;
    args->next->next->value = 1;
  }
  return true;
}

void ErrorMessage(const char* text) { std::printf("  engine error: %s\n", text ? text : ""); }

bool Run(const HostContext& ctx) {
  const std::filesystem::path path = FindLibrary(ctx, "Ravelo");
  if (path.empty()) {
    std::printf("libRavelo.so not found below %s\n", ctx.bin.c_str());
    return false;
  }
  RaveloLibrary lib(path.string());
  if (!lib.Loaded()) return false;
  TRaveloInitFunction host{&GetHandle, &TavCall, &TavQuery, &ErrorMessage};
  lib.Call<void>(kRegister, &host);
  const std::string log = (ctx.out / "story_file.log").string();
  const std::string source = (ctx.data / "story" / "quest.txt").string();
  std::string saved = (ctx.out / "quest.sav").string();
  lib.Call<bool>(kOpenLog, log.c_str(), "w");
  bool ok = lib.Call<bool>(kCompile, source.c_str(), "r") &&
            lib.Call<bool>(kInitGame);

  // The host's chains, built with new; deleting the head frees the whole chain.
  std::unique_ptr<CRavArgumentDesc> talked(new CRavArgumentDesc(4, 100, new CRavArgumentDesc(4, 101, nullptr)));
  std::unique_ptr<CRavArgumentDesc> picked(new CRavArgumentDesc(4, 100, new CRavArgumentDesc(5, 200, nullptr)));
  CRavArgumentDesc died(4, 101, nullptr);  // a single element may live on the stack
  std::printf("play until the quest's goal completes\n");
  ok = ok && lib.Call<bool>(kEvent, 2u, picked.get());
  ok = ok && lib.Call<bool>(kEvent, 1u, talked.get());
  std::printf("quest goal completed: %s\n", g_questCompleted ? "yes" : "no");
  ok = ok && g_questCompleted;

  std::printf("save %s\n", saved.c_str());
  ok = ok && lib.Call<bool>(kSave, saved.data());
  lib.Call<void>(kDeleteAll);
  std::printf("load it back\n");
  ok = ok && lib.Call<bool>(kLoad, saved.data());
  const char* version = nullptr;
  if (ok && lib.Call<bool>(kStoryVersion, &version))
    std::printf("loaded story \"%s\"\n", version);

  std::printf("carry on: the completed goal's rules stay quiet; the smith dies\n");
  ok = ok && lib.Call<bool>(kEvent, 1u, talked.get());
  ok = ok && lib.Call<bool>(kEvent, 3u, &died);
  ok = ok && lib.Call<bool>(kSave, saved.data());

  lib.Call<void>(kDeleteAll);
  lib.Call<void>(kCloseLog);
  std::printf("story log: %s\n", log.c_str());
  return ok;
}

HostStepRegistrar reg(21, "story file", &Run);

}  // namespace
