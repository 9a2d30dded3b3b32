// A host that draws for hours keeps its memory flat: each plug-in, loaded
// and driven as a game drives it (a game asks nothing of the stand-in's test
// side; here the display is only reset first), plays hundreds of frames of
// the lit frame scene, and once its caches are warm the process's heap no
// longer grows, in the plug-in or in the stand-in it draws through.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstddef>
#include <cstdint>

#include "MorvaneScene.h"
#include "display_host_support.h"
#include "plugin_rows_support.h"
#include "scratch_dir_support.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of bytes allocated and not freed (GCC ships
// no header that declares it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Bytes the process holds from its allocator: the sanitizer's own in the
// sanitizer build (it stands in for malloc, so glibc's figures see none of
// it), glibc's otherwise (its arenas and its mapped blocks).
int64_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 m = mallinfo2();
  return static_cast<int64_t>(m.uordblks + m.hblkhd);
#endif
}

// Frames played before the first measure (every cache filled, every pool
// grown), and in all.
constexpr int kWarmFrames = 50;
constexpr int kFrames = 300;
// What the heap may differ by between the two measures: some 64 bytes a
// frame, where keeping each draw call would cost the Direct3D plug-in
// hundreds of kilobytes a frame.
constexpr int64_t kSlack = 16 * 1024;

class HostMemory : public ::testing::TestWithParam<PluginRow> {};
INSTANTIATE_TEST_SUITE_P(Plugins, HostMemory, EveryPlugin(), RowName());

// The lit frame scene with its lights moving a pixel a frame, at the
// plug-in's own resolution: 40 entities, 8 lights, every cell placed.
TEST_P(HostMemory, HundredsOfLitFramesLeaveTheHeapAsTheFiftiethFoundIt) {
  ScratchDirectory scratch("memory_host");
  auto lib = LoadOnDisplay(GetParam(), true);
  ASSERT_NE(lib, nullptr);
  const scene::Player player{lib->Renderer(), lib->Target(), lib->StartFrame, lib->EndFrame};
  scene::Scene sc = scene::Parse(scene::FrameSceneText(GetParam().defaults.ResX, GetParam().defaults.ResY, 40, 8, 1));
  ASSERT_EQ(sc.error, "");
  int frame = 0;
  for (; frame < kWarmFrames; ++frame) ASSERT_EQ(scene::PlayFrame(sc, player, frame), 0) << frame;
  const int64_t warm = HeapInUse();
  for (; frame < kFrames; ++frame) ASSERT_EQ(scene::PlayFrame(sc, player, frame), 0) << frame;
  const int64_t grown = HeapInUse() - warm;
  EXPECT_LE(grown, kSlack) << "bytes kept by frames " << kWarmFrames << " to " << kFrames - 1;
  lib->Shutdown();
  EXPECT_EQ(PlatGetLiveObjects().Total(), 0) << PlatDescribeLiveObjects();
}

}  // namespace
