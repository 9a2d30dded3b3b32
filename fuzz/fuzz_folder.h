#pragma once
// A fuzz target's temporary folder, below $TMPDIR (or /tmp), removed with
// everything in it when the run ends. A target whose code under test works
// in the working directory enters it.
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

struct FuzzFolder {
  FuzzFolder(const char* name, bool enter) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + name + "_XXXXXX";
    if (!mkdtemp(pattern.data()) || (enter && chdir(pattern.c_str()) != 0)) std::abort();
    path = pattern;
  }
  ~FuzzFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  FuzzFolder(const FuzzFolder&) = delete;
  FuzzFolder& operator=(const FuzzFolder&) = delete;

  std::string path;
};
