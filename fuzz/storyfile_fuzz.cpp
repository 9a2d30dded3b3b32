// Feeds arbitrary bytes to CRavelo::Load through a temporary story file. A
// file that loads must be a working network: events run through it, it is
// saved again and deleted.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "RavEngine.h"
#include "Ravelo.h"

namespace {

struct Paths {
  std::string story;
  std::string again;
  std::string log;
};

const Paths& TempPaths() {
  static const Paths paths = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/fuzz_storyfile_XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    return Paths{pattern + "/story.sav", pattern + "/again.sav", pattern + "/story.log"};
  }();
  return paths;
}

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
  const Paths& paths = TempPaths();
  static bool registered = [] {
    TRaveloInitFunction host{&Handle, &Call, &Query, &Quiet};
    Ravelo.RegisterTAVFunctions(&host);
    return true;
  }();
  (void)registered;

  std::FILE* f = std::fopen(paths.story.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);

  StoryVersion[0] = '\0';
  Ravelo.OpenLogFile(paths.log.c_str(), "w");
  std::string file = paths.story;
  if (Ravelo.Load(file.data())) {
    FireEvents();
    std::string again = paths.again;
    Ravelo.Save(again.data());
    Ravelo.InitGame();
    FireEvents();
  }
  Ravelo.CloseLogFile();
  Ravelo.DeleteAllData();
  return 0;
}
