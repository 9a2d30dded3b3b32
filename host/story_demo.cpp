// The story engine step: loads libRavelo.so, registers the host's callbacks,
// compiles the sample quest, starts a game, reports a few events and prints
// every call the story makes back into the host. The log goes to the output
// folder.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "host.h"
#include "ravelo_library.h"

namespace {

using namespace ravelo_symbols;

// The host's side of the sample world: handles are the first key of each
// declaration.
const std::map<std::uint32_t, const char*> kNames = {
    {1, "Talked"},   {2, "PickedUp"},  {3, "Died"},    {10, "Say"}, {11, "GiveGold"},
    {20, "Carries"}, {100, "Player"},  {101, "Smith"}, {200, "Hammer"},
};

const char* NameOf(std::uintptr_t handle) {
  auto it = kNames.find(static_cast<std::uint32_t>(handle));
  return it == kNames.end() ? "?" : it->second;
}

std::string ArgsText(const CRavArgumentDesc* args) {
  std::string s;
  for (const CRavArgumentDesc* e = args; e; e = e->next) {
    if (!s.empty()) s += ", ";
    if (e->type == 1)
      s += std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(e->value)));
    else if (e->type == 3)
      s += std::string("\"") + (e->value ? reinterpret_cast<const char*>(e->value) : "") + "\"";
    else
      s += NameOf(e->value);
  }
  return s;
}

bool g_hammerCarried = false;
bool g_questCompleted = false;

std::uint32_t GetHandle(std::uint32_t key1, std::uint32_t, std::uint32_t, std::uint32_t) { return key1; }

bool TavCall(std::uint32_t handle, CRavArgumentDesc* args) {
  std::printf("  host call  %s(%s)\n", NameOf(handle), ArgsText(args).c_str());
  if (IsQuestCompleteCall(handle, args)) g_questCompleted = true;
  return true;
}

bool TavQuery(std::uint32_t handle, CRavArgumentDesc* args) {
  // Carries(Who, What, [out] Count)
  if (handle == 20 && args && args->next && args->next->next) {
    args->next->next->type = 1;
    args->next->next->value = g_hammerCarried ? 1 : 0;
  }
  std::printf("  host query %s(%s)\n", NameOf(handle), ArgsText(args).c_str());
  return true;
}

void ErrorMessage(const char* text) { std::printf("  engine error: %s\n", text ? text : ""); }

bool Event(const RaveloLibrary& lib, std::uint32_t handle, CRavArgumentDesc* args) {
  std::printf("event %s(%s)\n", NameOf(handle), ArgsText(args).c_str());
  return lib.Call<bool>(kEvent, static_cast<unsigned>(handle), args);
}

bool Run(const HostContext& ctx) {
  const std::filesystem::path path = FindLibrary(ctx, "Ravelo");
  if (path.empty()) {
    std::printf("libRavelo.so not found below %s\n", ctx.bin.c_str());
    return false;
  }
  RaveloLibrary lib(path.string());
  if (!lib.Loaded()) {
    std::printf("cannot load %s\n", path.c_str());
    return false;
  }
  TRaveloInitFunction host{&GetHandle, &TavCall, &TavQuery, &ErrorMessage};
  lib.Call<void>(kRegister, &host);
  const std::string log = (ctx.out / "story.log").string();
  const std::string source = (ctx.data / "story" / "quest.txt").string();
  lib.Call<bool>(kOpenLog, log.c_str(), "w");
  if (!lib.Call<bool>(kCompile, source.c_str(), "r")) {
    std::printf("compile of %s failed (see %s)\n", source.c_str(), log.c_str());
    lib.Call<void>(kCloseLog);
    return false;
  }
  std::printf("compiled %s\nnew game\n", source.c_str());
  bool ok = lib.Call<bool>(kInitGame);

  // Objects travel as their host handles. The chains are the host's, built
  // with new; deleting the head frees the whole chain.
  std::unique_ptr<CRavArgumentDesc> talked(new CRavArgumentDesc(4, 100, new CRavArgumentDesc(4, 101, nullptr)));
  std::unique_ptr<CRavArgumentDesc> picked(new CRavArgumentDesc(4, 100, new CRavArgumentDesc(5, 200, nullptr)));
  ok = Event(lib, 1, talked.get()) && ok;  // the smith explains
  ok = Event(lib, 1, talked.get()) && ok;  // once only
  ok = Event(lib, 2, picked.get()) && ok;
  g_hammerCarried = true;
  ok = Event(lib, 1, talked.get()) && ok;  // the quest completes
  ok = Event(lib, 1, talked.get()) && ok;  // the goal's rules are done
  std::printf("quest goal completed: %s\n", g_questCompleted ? "yes" : "no");
  ok = ok && g_questCompleted;

  lib.Call<void>(kDeleteAll);
  lib.Call<void>(kCloseLog);
  std::printf("story log: %s\n", log.c_str());
  return ok;
}

HostStepRegistrar reg(20, "story", &Run);

}  // namespace
