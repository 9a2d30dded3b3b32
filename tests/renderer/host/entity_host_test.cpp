// The entity layer as a host sees it: entities and plain records presented in
// depth order with a depth callback between them, on a display that blits
// with a colour key and on one that cannot blit; and a callback that tries to
// shut the plug-in down, apply a new configuration or initialise it again in
// the middle of the drawing, which the plug-in refuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "Morvane.h"
#include "RunSprite.h"
#include "display_host_support.h"
#include "morvane_library.h"
#include "plat/testing.h"
#include "plugin_rows_support.h"
#include "run_sprite_support.h"
#include "scratch_dir_support.h"

namespace {

// w x h, transparent where (x + y) % 7 == 0.
std::vector<uint16_t> Image(int w, int h, int seed) {
  std::vector<uint16_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      px[static_cast<size_t>(y) * w + x] =
          (x + y) % 7 == 0 ? 0 : static_cast<uint16_t>(0x0841 * seed + x * 3 + y * 64);
  return px;
}

struct Meddling {
  MorvaneLibrary* lib;
  int applied = -1, initialised = -1, calls = 0;
};

// Paints a 20 x 20 square at (100, 100), then tries to tear the plug-in down.
void Meddle(CVideoMem* target, void* argument) {
  auto* m = static_cast<Meddling*>(argument);
  ++m->calls;
  target->Lock();
  if (auto* px = static_cast<uint16_t*>(target->GetSurfacePointer()))
    for (int y = 100; y < 120; ++y)
      for (int x = 100; x < 120; ++x) px[y * (target->GetPitch() / 2) + x] = 0x1F00;
  target->Unlock();
  Configuration other = m->lib->Current();
  other.ResX = 1024;  // a mode no row starts in
  other.ResY = 768;
  m->applied = m->lib->InternalApplyConfiguration(&other);
  m->lib->Shutdown();
  m->initialised = m->lib->Init(GetModuleHandleA(nullptr), &DefWindowProcA, 1);
}

// Lays an image out on the screen as the plug-in should present it.
void Place(std::vector<uint16_t>& want, int W, const std::vector<uint16_t>& img, int w, int h, int x, int y, bool mirror,
           bool flip) {
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const uint16_t v = img[static_cast<size_t>(j) * w + i];
      if (v) want[static_cast<size_t>(y + (flip ? h - 1 - j : j)) * W + x + (mirror ? w - 1 - i : i)] = v;
    }
}

// The presented frame against `want`; the first few differences are reported.
void ExpectShown(MorvaneLibrary& lib, const std::vector<uint16_t>& want, int W, int H) {
  PlatImage shown;
  ASSERT_TRUE(PlatGetWindowImage(lib.Window(), &shown));
  int bad = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (shown.Pixel(x, y) != want[static_cast<size_t>(y) * W + x] && bad++ < 5)
        ADD_FAILURE() << x << "," << y << ": " << shown.Pixel(x, y) << " want " << want[static_cast<size_t>(y) * W + x];
  EXPECT_EQ(bad, 0);
}

// c is a plain record (flipped), drawn as it is by the plug-ins that blit;
// the Direct3D one modulates plain records by its light colour. Without it
// the scene is the unlit opaque one (MMX on, level mode 0, no lights, no fog
// fed, shroud cleared, entities at opacity 255), which every plug-in
// presents alike; c is then an entity, not flipped (the Direct3D plug-in's
// strips of a flipped one start a row higher).
struct EntityCase {
  const char* name;
  bool canBlit;
  bool plainRecord;
};
void PrintTo(const EntityCase& c, std::ostream* os) { *os << c.name; }

class EntityHost : public ::testing::TestWithParam<std::tuple<PluginRow, EntityCase>> {};

INSTANTIATE_TEST_SUITE_P(Plugins, EntityHost,
                         EveryBlitterPluginWith(::testing::Values(EntityCase{"PlainRecordNoBlit", false, true},
                                                                  EntityCase{"PlainRecordBlit", true, true})),
                         RowName());
INSTANTIATE_TEST_SUITE_P(Unlit, EntityHost,
                         EveryPluginWith(::testing::Values(EntityCase{"NoBlit", false, false},
                                                           EntityCase{"Blit", true, false})),
                         RowName());

TEST_P(EntityHost, EntitiesArePresentedAndCallbacksCannotTearThePluginDown) {
  const EntityCase& k = std::get<1>(GetParam());
  // The screen of the plug-in's default mode.
  const int W = std::get<0>(GetParam()).defaults.ResX, H = std::get<0>(GetParam()).defaults.ResY;
  std::optional<ScratchDirectory> scratch;
  scratch.emplace("entity_host");
  auto lib = LoadOnDisplay(std::get<0>(GetParam()), k.canBlit);
  ASSERT_NE(lib, nullptr);
  CVideoMem* target = lib->Target();
  CWorldRenderer* renderer = lib->Renderer();
  ASSERT_NE(renderer, nullptr);
  renderer->ClearShroud();
  renderer->SetLightColour(0, 1.0f, 1.0f, 1.0f);  // outdoors unlit: sprites as they are

  const auto a = Image(50, 40, 1), b = Image(30, 60, 2), c = Image(45, 45, 3);
  SpritePtr sa(ConvertToRunSprite(a.data(), 50, 40)), sb(ConvertToRunSprite(b.data(), 30, 60)),
      sc(ConvertToRunSprite(c.data(), 45, 45));
  Meddling meddling{lib.get()};
  for (int frame = 0; frame < 2; ++frame) {
    lib->StartFrame(1 + frame);
    renderer->BeginFrame(0, 0);
    // a (depth 300) under c (280) under the callback (250) under b (200,
    // mirrored).
    renderer->DrawEntity(sa.get(), 90, 90, 300, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0);
    renderer->DrawEntity(sb.get(), 110, 80, 200, 0, 0x20, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0);
    if (k.plainRecord)
      renderer->QueueEntity(sc.get(), 70, 110, 280, 0x40, 0, 0, 255, 0, 0);
    else
      renderer->DrawEntity(sc.get(), 70, 110, 280, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0);
    renderer->AddDepthCallback(250, &Meddle, &meddling);
    renderer->PrepareFrame();
    renderer->RenderFrame(target);
    renderer->FinishFrame(target);
    ASSERT_EQ(lib->EndFrame(), 0);
  }
  EXPECT_EQ(meddling.calls, 2);
  EXPECT_EQ(meddling.applied, 0);
  EXPECT_EQ(meddling.initialised, 0);
  EXPECT_EQ(lib->Renderer(), renderer);
  EXPECT_EQ(lib->Current().ResX, W);
  const bool keyed = k.canBlit && std::get<0>(GetParam()).referenceDevice;
  EXPECT_EQ(renderer->CountEntities(10), keyed ? (k.plainRecord ? 2 : 3) : 0);

  std::vector<uint16_t> want(static_cast<size_t>(W) * H, 0);
  Place(want, W, a, 50, 40, 90, 90, false, false);
  Place(want, W, c, 45, 45, 70, 110, false, k.plainRecord);
  for (int y = 100; y < 120; ++y)
    for (int x = 100; x < 120; ++x) want[static_cast<size_t>(y) * W + x] = 0x1F00;
  Place(want, W, b, 30, 60, 110, 80, true, false);
  ExpectShown(*lib, want, W, H);
  lib->Shutdown();
  EXPECT_EQ(PlatGetLiveObjects().Total(), 0) << PlatDescribeLiveObjects();
}

}  // namespace
