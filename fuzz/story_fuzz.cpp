// Feeds arbitrary bytes to CRavelo::Compile through a temporary source file,
// with the log open in the same temporary folder.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "Ravelo.h"

namespace {

struct Paths {
  std::string source;
  std::string log;
};

const Paths& TempPaths() {
  static const Paths paths = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/fuzz_story_XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    return Paths{pattern + "/story.txt", pattern + "/story.log"};
  }();
  return paths;
}

void Quiet(const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Paths& paths = TempPaths();
  static bool registered = [] {
    TRaveloInitFunction host{};
    host.ErrorMessage = &Quiet;
    Ravelo.RegisterTAVFunctions(&host);
    return true;
  }();
  (void)registered;

  std::FILE* f = std::fopen(paths.source.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);

  Ravelo.OpenLogFile(paths.log.c_str(), "w");
  Ravelo.Compile(paths.source.c_str(), "r");
  Ravelo.CloseLogFile();
  Ravelo.DeleteAllData();
  return 0;
}
