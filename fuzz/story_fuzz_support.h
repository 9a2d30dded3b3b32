#pragma once
// The temporary folder of a story fuzz target (source, log, story files),
// removed with everything in it at the end of the run, with the host's
// callbacks registered once for the whole run.
#include <cstdio>
#include <string>

#include "RavEngine.h"
#include "scratch_folder.h"

struct StoryFuzzFiles {
  explicit StoryFuzzFiles(const TRaveloInitFunction& host) : folder(dir.Path().string()) {
    source = Path("story.txt");
    log = Path("log.txt");
    TRaveloInitFunction f = host;
    Ravelo.RegisterTAVFunctions(&f);
  }
  StoryFuzzFiles(const StoryFuzzFiles&) = delete;
  StoryFuzzFiles& operator=(const StoryFuzzFiles&) = delete;

  std::string Path(const char* name) const { return folder + "/" + name; }

  // Writes the bytes to the file; false when it cannot.
  static bool Write(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
  }

  ScratchFolder dir{"ravelo_fuzz"};
  std::string folder, source, log;
};
