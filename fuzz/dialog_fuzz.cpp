// Fuzzes loading "dialogs.tav", "dialogtxt.dat" and a state file, then runs a
// few conversation steps over whatever loaded and saves the state.
//
// Input: u32 length of the trees file, u32 length of the text file (both
// little-endian, cut to what is there), the two files, then the state file.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DialogSystem/DialogEngine.h"
#include "plat/debug_output.h"
#include "scratch_folder.h"

namespace {

std::unique_ptr<ScratchFolder> g_folder;  // removed when the run ends
std::string g_dir;
tav::CDialogEngine* g_engine = nullptr;

void WriteFile(const std::string& name, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen((g_dir + "/" + name).c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// The host may call back into the engine from its callback.
void OnEvent(int event, bool value) {
  if (!g_engine) return;
  g_engine->GetAnswerText();
  if (event % 3 == 0) g_engine->EventChanged(event + 1, !value);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every input saves a state file: a TMPDIR on a memory file system keeps
  // that off the disk.
  g_folder = std::make_unique<ScratchFolder>("fuzz_dialog");
  g_dir = g_folder->Path().string();
  // Damaged inputs are reported on the debugger output; keep the log quiet.
  PlatSetDebugOutputSink([](const char*, void*) {}, nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  size_t treeSize = Le32(data), textSize = Le32(data + 4);
  data += 8;
  size -= 8;
  treeSize = std::min(treeSize, size);
  textSize = std::min(textSize, size - treeSize);
  WriteFile("dialogs.tav", data, treeSize);
  WriteFile("dialogtxt.dat", data + treeSize, textSize);
  WriteFile("state.sav", data + treeSize + textSize, size - treeSize - textSize);

  tav::CDialogEngine engine;
  g_engine = &engine;
  engine.LoadDialogSystem(g_dir, &OnEvent);
  engine.Load(g_dir + "/state.sav");

  std::vector<int32_t> dialogIds;
  for (const auto& [id, dialog] : engine.Dialogs()) {
    if (dialogIds.size() == 4) break;
    dialogIds.push_back(id);
  }
  for (int32_t id : dialogIds) {
    if (!engine.StartDialog(id)) continue;
    for (int step = 0; step < 6; ++step) {
      engine.GetAnswerText();
      engine.GetAnswerSoundName();
      const int n = engine.GetNumQuestions();
      for (int i = 0; i < n && i < 4; ++i) {
        engine.GetQuestion(i);
        engine.GetQuestionNodeID(i);
      }
      if (n == 0) break;
      engine.SelectQuestion(step % n);
    }
  }
  engine.Save(g_dir + "/out.sav");
  g_engine = nullptr;
  return 0;
}
