// Feeds arbitrary bytes to CRavelo::Load through a temporary story file. A
// file that loads must be a working network: events run through it, it is
// saved again and deleted.
#include <cstddef>
#include <cstdint>
#include <string>

#include "RavEngine.h"
#include "Ravelo.h"
#include "story_fuzz_support.h"

namespace {

// Handles are the first key, as a game would hand out its own numbers.
std::uint32_t Handle(std::uint32_t key1, std::uint32_t, std::uint32_t, std::uint32_t) { return key1; }
bool Call(std::uint32_t, CRavArgumentDesc*) { return true; }
bool Query(std::uint32_t, CRavArgumentDesc* args) {
  // An answer for every [out] position: the first argument's value.
  for (CRavArgumentDesc* a = args; a; a = a->next)
    if (a->type == 0) a->type = 1;
  return true;
}
void Quiet(const char*) {}

// One event per handle with n integer arguments.
void FireEvents() {
  for (std::uint32_t handle = 0; handle < 8; ++handle) {
    for (int n = 0; n <= 3; ++n) {
      CRavArgumentDesc* args = nullptr;  // built from its end; deleting the head frees it
      for (int i = n - 1; i >= 0; --i) args = new CRavArgumentDesc(1, static_cast<std::uint32_t>(i + handle), args);
      Ravelo.Event(handle, args);
      delete args;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Removed with its folder when the run ends.
  static StoryFuzzFiles files(TRaveloInitFunction{&Handle, &Call, &Query, &Quiet});
  const std::string story = files.Path("story.sav");
  if (!StoryFuzzFiles::Write(story, data, size)) return 0;

  StoryVersion[0] = '\0';
  Ravelo.OpenLogFile(files.log.c_str(), "w");
  std::string file = story;
  if (Ravelo.Load(file.data())) {
    FireEvents();
    std::string again = files.Path("again.sav");
    Ravelo.Save(again.data());
    Ravelo.InitGame();
    FireEvents();
  }
  Ravelo.CloseLogFile();
  Ravelo.DeleteAllData();
  return 0;
}
