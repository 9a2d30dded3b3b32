// Demo step "conversation": loads libTavDialogSystem.so as a game does, runs a
// short conversation with an innkeeper and saves the dialog state.
//
// The library's only interface is the class CTavDialogSystem, whose members
// are C++ symbols. The sample host links against none of the deliverables, so
// it looks each member up by its decorated (Itanium ABI) name with dlsym and
// calls it as a plain function taking the object as its first argument, which
// is how that ABI passes `this` to a non-virtual member. The object itself is
// a byte of storage of the size the public header asserts.
//
// The two dialog files are written at run time into <out>/dialog from the
// table below, so no opaque binary is kept with the sources.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TavDialogSystem.h"
#include "host.h"

namespace {

// ---------------------------------------------------------------- sample files

struct SampleNode {
  int32_t id;
  const char16_t* text;
  bool start;
  const char* sound;
  std::vector<int32_t> requireTrue, requireFalse, setTrue, setFalse;
  int32_t order;
  std::vector<std::pair<int32_t, int32_t>> actions;  // (type, target node)
};

// Action types: 2 offers a question, 3 offers an answer, 6 withdraws a question.
enum : int32_t { kOffer = 2, kAnswer = 3, kWithdraw = 6 };
constexpr int32_t kInnDialog = 1;
constexpr int32_t kEventAskedRoom = 100, kEventHasKey = 101, kEventOwesCoin = 102;

const std::vector<SampleNode>& InnNodes() {
  static const std::vector<SampleNode> nodes = {
      {1, u"Welcome to the Drowsy Gull, traveller.", true, "inn_welcome", {}, {}, {}, {}, 0,
       {{kOffer, 10}, {kOffer, 11}, {kOffer, 12}}},
      {10, u"Have you a room for the night?", false, "", {}, {kEventAskedRoom}, {kEventAskedRoom}, {}, 1,
       {{kAnswer, 20}}},
      {11, u"What news from the road?", false, "", {}, {}, {}, {}, 2, {{kAnswer, 21}}},
      {12, u"Farewell.", false, "", {}, {}, {}, {}, 9, {{kAnswer, 22}}},
      {20, u"Two silver, and the key is yours.", false, "inn_room", {}, {}, {kEventHasKey, kEventOwesCoin}, {}, 0,
       {{kWithdraw, 10}, {kOffer, 13}, {kOffer, 12}}},
      {13, u"Here is your silver.", false, "", {kEventOwesCoin}, {}, {}, {kEventOwesCoin}, 1, {{kAnswer, 23}}},
      {21, u"Wolves on the north road, they say.", false, "inn_news", {}, {}, {}, {}, 0, {{kOffer, 12}}},
      {22, u"Safe travels.", false, "inn_bye", {}, {}, {}, {}, 0, {}},
      {23, u"Sleep well. Breakfast is at dawn.", false, "inn_thanks", {}, {}, {}, {}, 0, {{kOffer, 12}}},
  };
  return nodes;
}

void Put32(std::string& out, int32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>(static_cast<uint32_t>(value) >> shift);
}

void PutList(std::string& out, const std::vector<int32_t>& values) {
  Put32(out, static_cast<int32_t>(values.size()));
  for (int32_t v : values) Put32(out, v);
}

// "dialogs.tav" and "dialogtxt.dat": node i uses text i.
bool WriteSampleFiles(const std::filesystem::path& dir) {
  const auto& nodes = InnNodes();
  std::string tree, table, data;
  Put32(tree, 0);  // header
  Put32(tree, 0);  // reserved
  Put32(tree, 0);  // reserved
  Put32(tree, 1);  // one dialog
  Put32(tree, kInnDialog);
  Put32(tree, static_cast<int32_t>(nodes.size()));
  for (size_t i = 0; i < nodes.size(); ++i) {
    const SampleNode& n = nodes[i];
    Put32(tree, n.id);
    Put32(tree, static_cast<int32_t>(i));
    Put32(tree, n.start ? 1 : 0);
    Put32(tree, static_cast<int32_t>(std::char_traits<char>::length(n.sound)));
    tree += n.sound;
    Put32(tree, 0);
    Put32(tree, 0);
    PutList(tree, n.requireTrue);
    PutList(tree, n.requireFalse);
    PutList(tree, n.setTrue);
    PutList(tree, n.setFalse);
    Put32(tree, 0);   // clears questions
    Put32(tree, 0);   // once
    Put32(tree, 10);  // priority
    Put32(tree, n.order);
    Put32(tree, 1);   // enabled
    Put32(tree, static_cast<int32_t>(n.actions.size()));
    for (auto [type, target] : n.actions) {
      Put32(tree, type);
      Put32(tree, target);
    }

    // Texts are stored as 16-bit units, each raised by one.
    const std::u16string text = n.text;
    Put32(table, static_cast<int32_t>(data.size()));
    Put32(table, static_cast<int32_t>(text.size() * 2));
    for (char16_t c : text) {
      const uint16_t stored = static_cast<uint16_t>(c + 1);
      data += static_cast<char>(stored & 0xFF);
      data += static_cast<char>(stored >> 8);
    }
  }
  std::string texts;
  Put32(texts, 0);  // header
  Put32(texts, 1);  // UTF-16
  Put32(texts, static_cast<int32_t>(nodes.size()));
  texts += table + data;

  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::ofstream(dir / "dialogs.tav", std::ios::binary) << tree;
  std::ofstream(dir / "dialogtxt.dat", std::ios::binary) << texts;
  return std::filesystem::file_size(dir / "dialogs.tav", ec) == tree.size() &&
         std::filesystem::file_size(dir / "dialogtxt.dat", ec) == texts.size();
}

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---------------------------------------------------------------- the library

struct DialogApi {
  void (*construct)(CTavDialogSystem*);
  void (*destroy)(CTavDialogSystem*);
  void (*loadDialogSystem)(CTavDialogSystem*, char*, void (*)(int, bool));
  bool (*startDialog)(CTavDialogSystem*, int);
  uint16_t* (*getAnswerText)(CTavDialogSystem*);
  char* (*getAnswerSoundName)(CTavDialogSystem*);
  int (*getNumQuestions)(CTavDialogSystem*);
  uint16_t* (*getQuestion)(CTavDialogSystem*, int);
  void (*selectQuestion)(CTavDialogSystem*, int);
  bool (*save)(CTavDialogSystem*, char*);
  bool (*load)(CTavDialogSystem*, char*);
};

template <class F>
bool Resolve(void* lib, const char* name, F& fn) {
  fn = reinterpret_cast<F>(dlsym(lib, name));
  if (!fn) std::printf("missing export %s\n", name);
  return fn != nullptr;
}

bool ResolveApi(void* lib, DialogApi& api) {
  bool ok = true;
  ok &= Resolve(lib, "_ZN16CTavDialogSystemC1Ev", api.construct);
  ok &= Resolve(lib, "_ZN16CTavDialogSystemD1Ev", api.destroy);
  ok &= Resolve(lib, "_ZN16CTavDialogSystem16LoadDialogSystemEPcPFvibE", api.loadDialogSystem);
  ok &= Resolve(lib, "_ZN16CTavDialogSystem11StartDialogEi", api.startDialog);
  ok &= Resolve(lib, "_ZN16CTavDialogSystem13GetAnswerTextEv", api.getAnswerText);
  ok &= Resolve(lib, "_ZN16CTavDialogSystem18GetAnswerSoundNameEv", api.getAnswerSoundName);
  ok &= Resolve(lib, "_ZN16CTavDialogSystem15GetNumQuestionsEv", api.getNumQuestions);
  ok &= Resolve(lib, "_ZN16CTavDialogSystem11GetQuestionEi", api.getQuestion);
  ok &= Resolve(lib, "_ZN16CTavDialogSystem14SelectQuestionEi", api.selectQuestion);
  ok &= Resolve(lib, "_ZN16CTavDialogSystem4SaveEPc", api.save);
  ok &= Resolve(lib, "_ZN16CTavDialogSystem4LoadEPc", api.load);
  return ok;
}

std::string Utf8(const uint16_t* text) {
  std::string out;
  for (; text && *text; ++text) {
    const uint32_t c = *text;  // the sample has no surrogate pairs
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

void OnEvent(int event, bool value) { std::printf("    (event %d set %s)\n", event, value ? "true" : "false"); }

// The player asks for a room, pays, and leaves: the first question each time.
bool Converse(const DialogApi& api, CTavDialogSystem* dialogs) {
  if (!api.startDialog(dialogs, kInnDialog)) {
    std::printf("dialog %d did not start\n", kInnDialog);
    return false;
  }
  for (int step = 0; step < 10; ++step) {
    const uint16_t* answer = api.getAnswerText(dialogs);
    if (!answer) break;
    const char* sound = api.getAnswerSoundName(dialogs);
    std::printf("  Innkeeper: %s%s%s%s\n", Utf8(answer).c_str(), *sound ? "  [sound " : "", sound,
                *sound ? "]" : "");
    const int count = api.getNumQuestions(dialogs);
    if (count == 0) break;
    for (int i = 0; i < count; ++i) std::printf("    %d) %s\n", i + 1, Utf8(api.getQuestion(dialogs, i)).c_str());
    std::printf("  Player: %s\n", Utf8(api.getQuestion(dialogs, 0)).c_str());
    api.selectQuestion(dialogs, 0);
  }
  std::printf("  (conversation over)\n");
  return true;
}

bool Run(const HostContext& ctx) {
  const std::filesystem::path lib = FindLibrary(ctx, "TavDialogSystem");
  if (lib.empty()) {
    std::printf("libTavDialogSystem.so not found below %s\n", ctx.bin.c_str());
    return false;
  }
  void* handle = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::printf("dlopen: %s\n", dlerror());
    return false;
  }
  DialogApi api{};
  const std::filesystem::path dir = ctx.out / "dialog";
  bool ok = ResolveApi(handle, api) && WriteSampleFiles(dir);
  if (ok) {
    alignas(CTavDialogSystem) unsigned char storage[sizeof(CTavDialogSystem)];
    auto* dialogs = reinterpret_cast<CTavDialogSystem*>(storage);
    api.construct(dialogs);
    std::string dirText = dir.string();
    api.loadDialogSystem(dialogs, dirText.data(), &OnEvent);
    ok = Converse(api, dialogs);

    std::string state = (dir / "inn.sav").string();
    std::string again = (dir / "inn_again.sav").string();
    const bool saved = api.save(dialogs, state.data());
    // Loaded back, the state saves to the same bytes.
    const bool loaded = saved && api.load(dialogs, state.data()) && api.save(dialogs, again.data()) &&
                        ReadBytes(state) == ReadBytes(again);
    std::printf("state saved to %s (%s), loaded back (%s)\n", state.c_str(), saved ? "ok" : "failed",
                loaded ? "ok" : "failed");
    ok = ok && saved && loaded;
    api.destroy(dialogs);
  }
  dlclose(handle);
  return ok;
}

HostStepRegistrar reg(30, "conversation", &Run);

}  // namespace
