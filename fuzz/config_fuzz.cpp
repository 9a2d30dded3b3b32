// Arbitrary bytes as the renderer plug-in's configuration file: read by
// LoadConfiguration inside DllMorvaneInit, whose start-up applies what it
// read (device, display mode, window, gamma ramp, lighting settings). A
// plug-in that starts draws one frame and shuts down, which writes the record
// back unless Init was told not to. Everything must be released at the end.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Morvane.h"
#include "MorvaneConfig.h"
#include "plat/testing.h"

namespace {

// The working folder, where the configuration file and "debug.lst" live;
// removed with its files at the end of the run.
struct ConfigFolder {
  ConfigFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/morvane_fuzz_XXXXXX";
    if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) std::abort();
    folder = pattern;
  }
  ~ConfigFolder() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  std::string folder;
};

void DrawOneFrame() {
  DllMorvaneStartFrame(1);
  auto* renderer = reinterpret_cast<CWorldRendererBase*>(DllMorvaneGetInfo(kMorvaneInfoRenderer));
  auto* target = reinterpret_cast<CVideoMem*>(DllMorvaneGetInfo(kMorvaneInfoRenderTarget));
  if (renderer && target) {
    renderer->BeginFrame(0, 0);
    renderer->PrepareFrame();
    renderer->RenderFrame(target);
    renderer->FinishFrame(target);
  }
  DllMorvaneEndFrame();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ConfigFolder folder;
  std::FILE* f = std::fopen(kMorvaneConfigurationFile, "wb");
  if (!f) return 0;
  const bool written = std::fwrite(data, 1, size, f) == size;
  if (std::fclose(f) != 0 || !written) return 0;

  PlatReset();
  // Odd sizes (never a valid file) also try the windowed start that keeps
  // the file as it is.
  if (DllMorvaneInit(GetModuleHandleA(nullptr), &DefWindowProcA, static_cast<int32_t>(size & 1)) == 1) {
    DrawOneFrame();
  }
  DllMorvaneShutdown();
  if (PlatGetLiveObjects().Total() != 0 || PlatUseAfterReleaseCount() != 0) std::abort();
  return 0;
}
