// Renderer demo: loads libmorva3.so, libmorva4.so, then libmorva1.so, as a game does,
// draws one frame of sprites, overlays, coloured rectangles, a frame tint and
// glow through the renderer object, presents it, and writes what the window
// shows as renderer_frame.png (morva3), renderer_frame_morva4.png and
// renderer_frame_morva1.png.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Morvane.h"
#include "host.h"
#include "morvane_library.h"
#include "plat/png.h"
#include "plat/testing.h"

namespace {

namespace fs = std::filesystem;

// A sprite as the host builds it: the run-length layout of MorvaneRender.h,
// with row fields holding offsets into the pixel data.
std::vector<uint32_t> EncodeSprite(const std::vector<uint16_t>& px, int w, int h) {
  std::vector<uint8_t> table, pixels;
  auto put16 = [](std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
  };
  for (int y = 0; y < h; ++y) {
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < w;) {
      if (!px[y * w + x]) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < w && px[y * w + x]) ++x;
      runs.push_back({start, x - start});
    }
    put16(table, static_cast<uint16_t>(runs.size()));
    const uint32_t offset = static_cast<uint32_t>(pixels.size());
    put16(table, static_cast<uint16_t>(offset));
    put16(table, static_cast<uint16_t>(offset >> 16));
    for (auto [x, n] : runs) {
      put16(table, static_cast<uint16_t>(x));
      put16(table, static_cast<uint16_t>(n));
      for (int i = 0; i < n; ++i) put16(pixels, px[y * w + x + i]);
    }
    put16(table, static_cast<uint16_t>(runs.size()));
  }
  const uint32_t pixelOffset = 12 + static_cast<uint32_t>(table.size());
  const uint32_t total = pixelOffset + static_cast<uint32_t>(pixels.size());
  std::vector<uint32_t> block((total + 3) / 4, 0);
  auto* b = reinterpret_cast<uint8_t*>(block.data());
  std::memcpy(b, &total, 4);
  std::memcpy(b + 4, &pixelOffset, 4);
  const int16_t w16 = static_cast<int16_t>(w), h16 = static_cast<int16_t>(h);
  std::memcpy(b + 8, &w16, 2);
  std::memcpy(b + 10, &h16, 2);
  std::memcpy(b + 12, table.data(), table.size());
  std::memcpy(b + pixelOffset, pixels.data(), pixels.size());
  return block;
}

// Reads the text sprites of host/data/render/sprites.txt.
bool LoadSprites(const fs::path& file, std::map<std::string, std::vector<uint32_t>>* out) {
  std::ifstream in(file);
  if (!in) return false;
  std::map<char, uint16_t> palette;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "palette") {
      std::string ch, hex;
      words >> ch >> hex;
      if (ch.size() == 1) palette[ch[0]] = static_cast<uint16_t>(std::stoul(hex, nullptr, 16));
    } else if (kind == "sprite") {
      std::string name;
      int w = 0, h = 0;
      words >> name >> w >> h;
      if (w <= 0 || h <= 0 || w > 1024 || h > 1024) return false;
      std::vector<uint16_t> px(static_cast<size_t>(w) * h, 0);
      for (int y = 0; y < h; ++y) {
        if (!std::getline(in, line) || static_cast<int>(line.size()) < w) return false;
        for (int x = 0; x < w; ++x)
          if (line[x] != '.') px[static_cast<size_t>(y) * w + x] = palette.count(line[x]) ? palette[line[x]] : 0xF81F;
      }
      (*out)[name] = EncodeSprite(px, w, h);
    }
  }
  return true;
}

const RunSprite* AsSprite(const std::vector<uint32_t>& block) { return reinterpret_cast<const RunSprite*>(block.data()); }

// One frame through the plug-in lib<name>.so, written as `pngName`.
bool RunPlugin(const HostContext& ctx, std::map<std::string, std::vector<uint32_t>>& sprites, const char* name,
               const char* pngName) {
  const fs::path library = FindLibrary(ctx, name);
  if (library.empty()) {
    std::printf("cannot find lib%s.so\n", name);
    return false;
  }
  const MorvaneLibrary lib(library.string());
  if (!lib.Loaded()) {
    std::printf("cannot load lib%s.so: %s\n", name, lib.Error().c_str());
    return false;
  }

  // The plug-in writes its log into the working folder, one per plug-in.
  const fs::path work = ctx.out / "render" / name;
  fs::create_directories(work);
  const fs::path home = fs::current_path();
  fs::current_path(work);

  bool ok = false;
  if (lib.Init(GetModuleHandleA(nullptr), &DefWindowProcA, 1) == 1) {
    CWorldRenderer* renderer = lib.Renderer();
    CVideoMem* target = lib.Target();
    const HWND window = lib.Window();
    const int W = target->GetWidth(), H = target->GetHeight();
    std::printf("%s: %d x %d, %s\n", lib.GetIdentification(), W, H, lib.GetInfo(kMorvaneInfoRGB565) ? "RGB565" : "RGB555");

    // A background the host paints itself: a vertical gradient of dark blue.
    std::vector<uint16_t> sky(static_cast<size_t>(W) * H);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) sky[static_cast<size_t>(y) * W + x] = static_cast<uint16_t>((y * 12 / H) << 5 | (4 + y * 20 / H));
    target->WriteRect(sky.data(), 0, 0, W, H);

    // The shroud covers the whole map until the host reveals it.
    renderer->ClearShroud();
    lib.StartFrame(1);
    renderer->BeginFrame(0, 0);
    const RunSprite* gem = AsSprite(sprites["gem"]);
    const RunSprite* tree = AsSprite(sprites["tree"]);
    const RunSprite* banner = AsSprite(sprites["banner"]);
    // A row of trees, then gems that overlap at three depths: larger first.
    for (int i = 0; i < 12; ++i) renderer->DrawOverlaySprite(tree, 20 + i * 50, 380 + (i % 3) * 10, 100, 0, 0, 0, 0);
    renderer->DrawOverlaySprite(gem, 300, 200, 5, 0, 0, 0, 0);
    renderer->DrawOverlaySprite(gem, 292, 192, 50, 0, 0, 0, 0);
    renderer->DrawOverlaySprite(gem, 296, 196, 20, 0, 0, 0, 0);
    // An entity request routed to the overlays (flag 0x200), and a silhouette.
    renderer->DrawEntity(banner, 300, 60, 1, 0, 0x200, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0);
    renderer->DrawOverlaySprite(tree, 560, 200, 30, 10, 0, 0, 0);
    // A shaded box and a faint blue frame tint.
    renderer->DrawColouredRect(-20, 300, 200, 180, 120, 0.5f, 0.5f, 0.9f);
    renderer->SetFrameTint(0.0f, 0.0f, 0.1f);
    renderer->PrepareFrame();
    renderer->RenderFrame(target);
    renderer->FinishFrame(target);
    // Glow on top.
    lib.GlowDrawLine(40, 40, 600, 120, 0x4208, 0, 8, target);
    lib.GlowDrawRect(420, 260, 600, 340, 0x0841, 4, target);
    const int32_t presented = lib.EndFrame();

    PlatImage shown;
    if (presented == 0 && PlatGetWindowImage(window, &shown)) {
      const fs::path png = ctx.out / pngName;
      std::string error;
      if (PlatWritePng(png.string(), shown, &error)) {
        // The gem of depth 5 lies on top of the ones of depths 20 and 50.
        const uint32_t onTop = shown.Pixel(306, 206);
        std::printf("presented %d x %d; gem of depth 5 on top: %s; wrote %s\n", shown.width, shown.height,
                    onTop == 0xF800u ? "yes" : "no", png.c_str());
        ok = shown.width == W && shown.height == H && onTop == 0xF800u;
      } else {
        std::printf("cannot write %s: %s\n", png.c_str(), error.c_str());
      }
    } else {
      std::printf("presentation failed (%d)\n", presented);
    }
    lib.Shutdown();
  } else {
    std::printf("DllMorvaneInit failed (see %s)\n", (work / "debug.lst").c_str());
  }
  fs::current_path(home);
  return ok;
}

bool Run(const HostContext& ctx) {
  std::map<std::string, std::vector<uint32_t>> sprites;
  if (!LoadSprites(ctx.data / "render" / "sprites.txt", &sprites) || !sprites.count("gem") ||
      !sprites.count("tree") || !sprites.count("banner")) {
    std::printf("cannot read the demo sprites\n");
    return false;
  }
  const bool hardware = RunPlugin(ctx, sprites, "morva3", "renderer_frame.png");
  const bool software = RunPlugin(ctx, sprites, "morva4", "renderer_frame_morva4.png");
  const bool direct3d = RunPlugin(ctx, sprites, "morva1", "renderer_frame_morva1.png");
  return hardware && software && direct3d;
}

HostStepRegistrar reg(40, "renderer", &Run);

}  // namespace
