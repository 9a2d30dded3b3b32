#pragma once
// The story benchmarks' host: every callback does nothing, and a story is
// compiled from text with no log open. Also callgrind's instrumentation
// switches, which do nothing where valgrind's header is missing.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include "RavEngine.h"
#include "Ravelo.h"
#include "scratch_folder.h"

namespace storybench {

inline std::uint32_t Handle(std::uint32_t k1, std::uint32_t, std::uint32_t, std::uint32_t) { return k1; }
inline bool Call(std::uint32_t, CRavArgumentDesc*) { return true; }
inline bool Query(std::uint32_t, CRavArgumentDesc*) { return true; }
inline void Error(const char*) {}

// Compiles `text` (no log) and starts the game.
inline bool Load(const std::string& text) {
  const ScratchFolder folder("ravelo_bench");
  const std::string file = (folder / "story.txt").string();
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return false;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  TRaveloInitFunction host{&Handle, &Call, &Query, &Error};
  Ravelo.RegisterTAVFunctions(&host);
  return Ravelo.Compile(file.c_str(), "r") && Ravelo.InitGame();
}

}  // namespace storybench
