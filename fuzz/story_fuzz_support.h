#pragma once
// The temporary story source and log of a story fuzz target, with the host's
// callbacks registered once for the whole run.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "RavEngine.h"

struct StoryFuzzFiles {
  explicit StoryFuzzFiles(const TRaveloInitFunction& host) {
    char dir[] = "/tmp/ravelo_fuzz_XXXXXX";
    if (mkdtemp(dir)) folder = dir;
    source = folder + "/story.txt";
    log = folder + "/log.txt";
    TRaveloInitFunction f = host;
    Ravelo.RegisterTAVFunctions(&f);
  }
  ~StoryFuzzFiles() {
    std::remove(source.c_str());
    std::remove(log.c_str());
    rmdir(folder.c_str());
  }
  StoryFuzzFiles(const StoryFuzzFiles&) = delete;
  StoryFuzzFiles& operator=(const StoryFuzzFiles&) = delete;

  std::string folder, source, log;
};
