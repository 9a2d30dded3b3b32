// Feeds arbitrary bytes to CRavelo::Compile through a temporary file, with a
// log open so that every diagnostic path runs, then starts a game and fires
// an event at the result.
#include <cstdint>
#include <cstdio>
#include <string>

#include "RavEngine.h"
#include "story_fuzz_support.h"

namespace {
std::uint32_t Handle(std::uint32_t k1, std::uint32_t k2, std::uint32_t, std::uint32_t) { return k1 * 31 + k2 + 1; }
bool Call(std::uint32_t, CRavArgumentDesc*) { return true; }
bool Query(std::uint32_t, CRavArgumentDesc*) { return false; }
void Error(const char*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static StoryFuzzFiles files(TRaveloInitFunction{&Handle, &Call, &Query, &Error});
  std::FILE* f = std::fopen(files.source.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  Ravelo.OpenLogFile(files.log.c_str(), "w");
  if (Ravelo.Compile(files.source.c_str(), "r")) {
    Ravelo.InitGame();
    CRavArgumentDesc* second = new CRavArgumentDesc(3, reinterpret_cast<std::uintptr_t>(RavStrDup("text")), nullptr);
    CRavArgumentDesc first(1, 7, second);  // its destructor frees the second element and its string
    for (unsigned h = 1; h < 40; ++h) Ravelo.Event(h, &first);
  }
  Ravelo.DeleteAllData();
  Ravelo.CloseLogFile();
  return 0;
}
