// The Direct3D texture cache on the stand-in: pool, statistics, requests,
// cursors, counters, staging after lock failures and the warn-once texts.
#include <unistd.h>

#include "MorvaneLog.h"
#include "TextureCacheD3D6.h"
#include "TextureUpload.h"
#include "d3d6_support.h"
#include "plat/message_box.h"

namespace {

// Builds cache settings with every other field at its default; these three switches are the only
// ones the tests vary.
TextureCacheSettings Settings(int doubleBuffer = 0, int forceSystemUpload = 0, int useAlphaBit = 0) {
  TextureCacheSettings s;
  s.doubleBufferTextures = doubleBuffer;
  s.forceSystemUpload = forceSystemUpload;
  s.useAlphaBit = useAlphaBit;
  return s;
}

// A pool's size is its video and system textures together, so a texture that fell back to system
// memory still counts.
int PoolTotal(const TexturePool& pool) { return pool.video + pool.system; }

// A default-constructed cursor starts a walk at the first cell of a sprite.
SpriteCellCursor Start() { return SpriteCellCursor{}; }

// One step of a sprite walk: the cell bounds the cursor reports and the u and v extents it holds
// for that texture.
struct Cell {
  int x0, y0, x1, y1;
  float u, v;
};

// Walks a sprite with a request until it answers null.
std::vector<Cell> Walk(CTextureCacheWrapperD3D6& cache, const RunSprite* sprite, int kind, bool fitted) {
  std::vector<Cell> cells;
  SpriteCellCursor c = Start();
  // The guard stops a walk after 100 requests, so a request that never answers null fails the
  // comparison instead of hanging.
  for (int guard = 0; guard < 100; ++guard) {
    IDirectDrawSurface4* t = fitted ? cache.RequestSpriteFitted(sprite, &c, kind, 0) : cache.RequestSprite(sprite, &c, kind, 0);
    if (!t) break;
    // The cursor is read after the request, because each request moves it to the cell it has just
    // served.
    cells.push_back({c.x0, c.y0, c.x1, c.y1, c.uMax, c.vMax});
  }
  return cells;
}

// Sizes are asserted first so the element loop never reads past either vector; the index is
// streamed with each mismatch.
void ExpectCells(const std::vector<Cell>& got, const std::vector<Cell>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].x0, want[i].x0) << i;
    EXPECT_EQ(got[i].y0, want[i].y0) << i;
    EXPECT_EQ(got[i].x1, want[i].x1) << i;
    EXPECT_EQ(got[i].y1, want[i].y1) << i;
    EXPECT_FLOAT_EQ(got[i].u, want[i].u) << i;
    EXPECT_FLOAT_EQ(got[i].v, want[i].v) << i;
  }
}

// The 0x0801 bits are ORed in, so no sprite texel is ever 0. This keeps sprite texels apart from
// the zero fill that ExpectCellImage expects outside the sprite.
uint16_t Pattern(int x, int y) { return uint16_t(((x * 7 + y * 13) & 0xFFFF) | 0x0801); }

// The texels of a texture of width w x h against a 16-bit sprite cell at
// (64 column, 64 row) uploaded unchanged; 0 outside the sprite.
void ExpectCellImage(IDirectDrawSurface4* texture, int w, int h, int spriteW, int spriteH, int column, int row) {
  const PlatImage image = SurfaceImage(texture);
  ASSERT_EQ(image.width, w);
  ASSERT_EQ(image.height, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Texture texel (x, y) maps to sprite pixel (64 column + x, 64 row + y); for example, texel
      // (3, 5) of column 1 is sprite pixel (67, 5).
      const int sx = 64 * column + x, sy = 64 * row + y;
      const uint32_t want = sx < spriteW && sy < spriteH ? Pattern(sx, sy) : 0;
      ASSERT_EQ(image.Pixel(x, y), want) << x << "," << y;
    }
}

}  // namespace

// With unlimited video memory every pool gets its full count, doubled for double buffering. The
// fixed pools come to 1536000 bytes and each 64 x 64 tile adds 8192. So 1536000 + 1861 x 8192 =
// 16781312, and 2 x 1536000 + 3721 x 8192 = 33554432.
TEST(D3D6TexturePool, UnlimitedVideoMemoryGivesTheFullTilePool) {
  for (int doubleBuffer : {0, 1}) {
    StandIn machine;
    // Log lines are counted from here, so only those written while this cache is constructed are
    // checked.
    const size_t before = D3D6LogLines().size();
    {
      CTextureCacheWrapperD3D6 cache(machine.dd, machine.device, Settings(doubleBuffer));
      const int twice = doubleBuffer ? 2 : 1;
      EXPECT_EQ(PoolTotal(cache.Pool(0)), 512 * twice);
      EXPECT_EQ(PoolTotal(cache.Pool(1)), 92 * twice);
      EXPECT_EQ(PoolTotal(cache.Pool(2)), 64 * twice);
      EXPECT_EQ(PoolTotal(cache.Pool(kPoolAlpha)), 64 * twice);
      EXPECT_EQ(PoolTotal(cache.Pool(kPoolArgb)), 64 * twice);
      EXPECT_EQ(PoolTotal(cache.Pool(kPoolTiles)), doubleBuffer ? 3721 : 1861);
      EXPECT_EQ(cache.MemoryUsed(), doubleBuffer ? 33554432 : 16781312);
      const std::vector<std::string> log = D3D6LogSince(before);
      EXPECT_EQ(CountLines(log, doubleBuffer ? "Total mem used : 33554432 bytes" : "Total mem used : 16781312 bytes"), 1);
      EXPECT_EQ(CountLines(log, doubleBuffer ? "64 x 64 texture stats : 3721 video, 0 system"
                                             : "64 x 64 texture stats : 1861 video, 0 system"),
                1);
      EXPECT_EQ(CountLines(log, "Created a 16 x 32 RGB upload-only system-surface"), 1);
      EXPECT_EQ(CountLines(log, "CTCWD3D6 created, v.4, 02:22:58 Jan 25 2002"), 1);
      EXPECT_EQ(CountLines(log, "Warning : could not create a single videomem texture surface; this is suspicious"), 0);
    }
    // The scope closes first so the cache's destructor has run; all its textures and upload
    // surfaces must be gone by then.
    EXPECT_EQ(PlatGetLiveObjects().surfaces, 1) << "only the render target is left\n" << PlatDescribeLiveObjects();
  }
}

TEST(D3D6TexturePool, LimitedVideoMemoryShortensOnlyTheTilePool) {
  // With 4 MiB of video memory the tile pool is cut to fit the budget, while the fixed pools keep
  // their counts. Memory used is therefore the fixed 1536000 bytes plus 8192 per tile.
  StandIn machine(MachineWith(4u << 20));
  CTextureCacheWrapperD3D6 cache(machine.dd, machine.device, Settings());
  EXPECT_EQ(PoolTotal(cache.Pool(0)), 512);
  EXPECT_EQ(PoolTotal(cache.Pool(2)), 64);
  EXPECT_EQ(PoolTotal(cache.Pool(kPoolAlpha)), 64);
  const int tiles = PoolTotal(cache.Pool(kPoolTiles));
  EXPECT_GE(tiles, 52);
  EXPECT_LT(tiles, 1861);
  EXPECT_EQ(cache.MemoryUsed(), 1536000 + 8192 * tiles);
}

TEST(D3D6TexturePool, AnEmptyTilePoolAnswersNull) {
  // Double buffering fills the fixed pools past the first tile budget, and
  // no video memory is left for the rest.
  StandIn machine(MachineWith(0));
  CTextureCacheWrapperD3D6 cache(machine.dd, machine.device, Settings(1));
  EXPECT_EQ(PoolTotal(cache.Pool(kPoolTiles)), 0);
  // 1024 is pool 0's 512 textures doubled, and all of them are in system memory.
  EXPECT_EQ(cache.Pool(0).system, 1024) << "without video memory the fixed pools live in system memory";
  std::vector<uint16_t> tile(64 * 64, 0x1234);
  // An empty tile pool answers null whether or not a tile is given.
  EXPECT_EQ(cache.RequestTile(tile.data(), 0), nullptr);
  EXPECT_EQ(cache.RequestTile(nullptr, 0), nullptr);
}

TEST(D3D6TexturePool, PrintStatsListsEveryPool) {
  StandIn machine;
  CTextureCacheWrapperD3D6 cache(machine.dd, machine.device, Settings());
  const size_t before = D3D6LogLines().size();
  // The exact lines are compared, spacing included: the 16x16 through 64x64 pools come first, then
  // the 32bpp and 8bpp ones.
  cache.PrintStats();
  const std::vector<std::string> want = {
      "CTextureCacheWrapperD3D6::PrintStats : ",
      "  Memory used = 16781312",
      "  Num 16x16 surfaces : video = 512,   system = 0",
      "  Num 16x32 surfaces : video = 92,   system = 0",
      "  Num 32x32 surfaces : video = 64,   system = 0",
      "  Num 64x64 surfaces : video = 1861,   system = 0",
      "  32bpp surfaces : video = 64,   system = 0",
      "  8bpp surfaces : video = 64,   system = 0",
  };
  EXPECT_EQ(D3D6LogSince(before), want);
}

namespace {

// Runs at exit in the death-test child and prints the last message box text to stderr, where
// EXPECT_EXIT matches it. The brackets mark where the text starts and ends.
void ReportBox() {
  const auto& boxes = PlatMessageBoxCalls();
  if (!boxes.empty()) std::fprintf(stderr, "box=[%s]\n", boxes.back().text.c_str());
}

// Fails texture creation from the first texture of class 0 on (after the six
// upload surfaces and the video-memory probe).
void BuildFailing(HRESULT result, int times) {
  // Registered before the cache is built, so it still runs when the fatal path ends the process
  // through exit.
  std::atexit(ReportBox);
  StandIn machine;
  PlatFailNext(PlatFail::CreateSurface, result, times, 7);
  CTextureCacheWrapperD3D6 cache(machine.dd, machine.device, Settings());
}

}  // namespace

TEST(D3D6TexturePoolDeathTest, CreationFailuresEndTheProcessWithTheirText) {
  // The threadsafe style re-runs the test binary for each death test, so the failure injected in
  // the child leaves this process untouched.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The brackets are escaped because the third argument is a regular expression matched against
  // stderr.
  EXPECT_EXIT(BuildFailing(DDERR_INVALIDCAPS, 1), ::testing::ExitedWithCode(kFatalExitStatus), "box=\\[2\\]");
  EXPECT_EXIT(BuildFailing(DDERR_OUTOFMEMORY, 1), ::testing::ExitedWithCode(kFatalExitStatus), "box=\\[15\\]");
  // Out of video memory falls back to system memory; when that fails too the
  // fixed pool can't be made.
  EXPECT_EXIT(BuildFailing(DDERR_OUTOFVIDEOMEMORY, 2), ::testing::ExitedWithCode(kFatalExitStatus),
              "box=\\[Not enough texture memory.\\]");
}

TEST(D3D6TexturePool, OutOfVideoMemoryOnceFallsBackToSystemMemory) {
  StandIn machine;
  // A single out-of-video-memory failure, from the seventh surface on, moves that one texture to
  // system memory; the other 511 of pool 0 stay in video memory.
  PlatFailNext(PlatFail::CreateSurface, DDERR_OUTOFVIDEOMEMORY, 1, 7);
  CTextureCacheWrapperD3D6 cache(machine.dd, machine.device, Settings());
  EXPECT_EQ(cache.Pool(0).system, 1);
  EXPECT_EQ(cache.Pool(0).video, 511);
}

// Unfitted walks step through cells of fixed u and v. Fitted walks cut the sprite into 64 x 64
// pieces, put each in the smallest texture that holds it, and report extent over texture size.
TEST(D3D6TextureRequest, SpriteCursorsWalkCellByCell) {
  StandIn machine;
  CTextureCacheWrapperD3D6 cache(machine.dd, machine.device, Settings());
  auto sprite = [](int w, int h) { return BuildSprite(w, h, 2, [](int x, int y) { return uint32_t(Pattern(x, y)); }); };
  TestSprite s100x40 = sprite(100, 40), s130x70 = sprite(130, 70), s20 = sprite(20, 20), s10x30 = sprite(10, 30);
  ExpectCells(Walk(cache, s100x40.get(), 0, false), {{0, 0, 2, 2, 0.5f, 0.5f}, {2, 0, 4, 2, 0.5f, 0.5f}});
  ExpectCells(Walk(cache, s130x70.get(), 0, false), {{0, 0, 2, 2, 0.5f, 0.5f},
                                                     {2, 0, 4, 2, 0.5f, 0.5f},
                                                     {4, 0, 5, 2, 0.5f, 0.5f},
                                                     {0, 2, 2, 3, 0.5f, 0.5f},
                                                     {2, 2, 4, 3, 0.5f, 0.5f},
                                                     {4, 2, 5, 3, 0.999f, 0.999f}});
  // 20 x 20 fits a 32 x 32 texture, so u and v are both 20 / 32 = 0.625.
  ExpectCells(Walk(cache, s20.get(), 0, true), {{0, 0, 20, 20, 0.625f, 0.625f}});
  // 10 x 30 fits the 16 x 32 texture: u = 10 / 16 = 0.625 and v = 30 / 32 = 0.9375.
  ExpectCells(Walk(cache, s10x30.get(), 0, true), {{0, 0, 10, 30, 0.625f, 0.9375f}});
  // The last piece, 2 x 6 pixels, drops to a 16 x 16 texture, hence 2 / 16 and 6 / 16; the other
  // edge pieces keep a 64 x 64 texture.
  ExpectCells(Walk(cache, s130x70.get(), 0, true), {{0, 0, 64, 64, 1.0f, 1.0f},
                                                    {64, 0, 128, 64, 1.0f, 1.0f},
                                                    {128, 0, 130, 64, 2 / 64.0f, 1.0f},
                                                    {0, 64, 64, 70, 1.0f, 6 / 64.0f},
                                                    {64, 64, 128, 70, 1.0f, 6 / 64.0f},
                                                    {128, 64, 130, 70, 2 / 16.0f, 6 / 16.0f}});
  // Alpha sprites always take a 64 x 64 texture, and report its extents.
  ExpectCells(Walk(cache, s20.get(), 3, false), {{0, 0, 1, 1, 0.5f, 0.5f}});
  // Shadows walk their own texels: 64 x 64 pixels give 18 x 18.
  TestSprite square = sprite(64, 64);
  ExpectCells(Walk(cache, square.get(), kShadowQuarter, true), {{0, 0, 18, 18, 18 / 64.0f, 18 / 64.0f}});
  SpriteCellCursor c = Start();
  EXPECT_EQ(cache.RequestSprite(square.get(), &c, kShadowQuarter, 0), nullptr) << "shadows are fitted only";
  EXPECT_EQ(cache.RequestSpriteFitted(square.get(), &c, 9, 0), nullptr);
}

TEST(D3D6TextureRequest, UploadsOncePerFrameUnlessForcedAndSelectsTheTexture) {
  StandIn machine;
  CTextureCacheWrapperD3D6 cache(machine.dd, machine.device, Settings());
  TestSprite s = BuildSprite(100, 40, 2, [](int x, int y) { return uint32_t(Pattern(x, y)); });
  // NewFrame clears the process-wide counters, so the counts below start at zero.
  cache.NewFrame();
  SpriteCellCursor c = Start();
  IDirectDrawSurface4* first = cache.RequestSprite(s.get(), &c, 0, 0);
  ASSERT_NE(first, nullptr);
  // The request also selects its texture on the device, so a caller can draw straight after it.
  EXPECT_EQ(PlatLiveD3DDevices()[0].texture, first);
  ExpectCellImage(first, 64, 64, 100, 40, 0, 0);
  // The same cursor moves on to the next cell, column 1, which needs a second texture and a second
  // upload.
  IDirectDrawSurface4* second = cache.RequestSprite(s.get(), &c, 0, 0);
  ExpectCellImage(second, 64, 64, 100, 40, 1, 0);
  c = Start();
  // A fresh cursor finds cell 0 still cached: the same texture comes back with no upload, giving 3
  // requests for 2 uploads.
  EXPECT_EQ(cache.RequestSprite(s.get(), &c, 0, 0), first);
  EXPECT_EQ(g_TextureRequests, 3);
  EXPECT_EQ(g_TextureUploads, 2);
  EXPECT_EQ(g_TextureForcedRequests, 0);
  c = Start();
  // A last argument of 1 uploads a cached cell again and counts the request as forced.
  cache.RequestSprite(s.get(), &c, 0, 1);
  EXPECT_EQ(g_TextureUploads, 3);
  EXPECT_EQ(g_TextureForcedRequests, 1);
  cache.NewFrame();
  EXPECT_EQ(g_TextureRequests, 0);
  EXPECT_EQ(g_TextureUploads, 0);
  c = Start();
  cache.RequestSprite(s.get(), &c, 0, 0);
  // Cached textures survive NewFrame; only the counters are reset.
  EXPECT_EQ(g_TextureUploads, 0) << "a hit in the next frame";
  // Forget drops the sprite's cache entry, so the next request uploads it again.
  cache.Forget(s.get(), 0);
  c = Start();
  cache.RequestSprite(s.get(), &c, 0, 0);
  EXPECT_EQ(g_TextureUploads, 1) << "forgotten";
}

// With double buffering, the tile is uploaded once in each of the first two frames, and the
// following frames are hits: 1, 1, 0, 0.
TEST(D3D6TextureRequest, DoubleBufferedFramesUploadTwice) {
  StandIn machine;
  CTextureCacheWrapperD3D6 cache(machine.dd, machine.device, Settings(1));
  std::vector<uint16_t> tile(64 * 64, 0x4321);
  std::vector<int> uploads;
  for (int frame = 0; frame < 4; ++frame) {
    cache.NewFrame();
    ASSERT_NE(cache.RequestTile(tile.data(), 0), nullptr);
    uploads.push_back(g_TextureUploads);
  }
  EXPECT_EQ(uploads, (std::vector<int>{1, 1, 0, 0}));
}

TEST(D3D6TextureRequest, TileTextureHoldsTheTile) {
  for (int force : {0, 1}) {
    StandIn machine;
    CTextureCacheWrapperD3D6 cache(machine.dd, machine.device, Settings(0, force));
    std::vector<uint16_t> tile(64 * 64);
    // Each texel takes its own value from its index, so a shifted or mirrored copy shows as a
    // mismatch.
    for (int i = 0; i < 64 * 64; ++i) tile[i] = uint16_t(i * 31 + 7);
    PlatResetCounters();
    IDirectDrawSurface4* t = cache.RequestTile(tile.data(), 0);
    ASSERT_NE(t, nullptr);
    // Direct uploads write through a lock with no Blt. Forced system uploads stage the tile and
    // copy it across with exactly one Blt.
    EXPECT_EQ(PlatGetCounters().blt, static_cast<uint64_t>(force)) << "staged uploads go through one Blt";
    const PlatImage image = SurfaceImage(t);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) ASSERT_EQ(image.Pixel(x, y), tile[y * 64 + x]) << x << "," << y;
  }
}

TEST(D3D6TextureRequest, ALockFailureSwitchesToStagedUploadsForGood) {
  StandIn machine;
  CTextureCacheWrapperD3D6 cache(machine.dd, machine.device, Settings());
  TestSprite s = BuildSprite(50, 50, 2, [](int x, int y) { return uint32_t(Pattern(x, y)); });
  cache.NewFrame();  // the counters are process-wide
  const size_t before = D3D6LogLines().size();
  // The next Lock fails with DDERR_SURFACEBUSY. The request still answers the texture selected
  // earlier, with stale contents, and switches to staged uploads.
  PlatFailNext(PlatFail::Lock, DDERR_SURFACEBUSY);
  SpriteCellCursor c = Start();
  IDirectDrawSurface4* stale = cache.RequestSprite(s.get(), &c, 0, 0);
  EXPECT_NE(stale, nullptr) << "the stale texture is still selected";
  // After this single failure, later uploads go through the upload surface, as the Blt count below
  // shows.
  EXPECT_EQ(cache.DirectLockingFails(), 1);
  const std::vector<std::string> want = {"Warning : SurfaceLock fails (CTextureCacheWrapper::RequestSprite)",
                                         "Reason : hResult == DDERR_SURFACEBUSY",
                                         "CTextureCacheWrapper::RequestSprite : setting DirectLockingFails"};
  EXPECT_EQ(D3D6LogSince(before), want);
  PlatResetCounters();
  c = Start();
  IDirectDrawSurface4* staged = cache.RequestSprite(s.get(), &c, 0, 0);
  EXPECT_EQ(g_TextureUploads, 2) << "the key was forgotten";
  EXPECT_EQ(PlatGetCounters().blt, 2u) << "clear of the upload surface, then its Blt into the texture";
  ExpectCellImage(staged, 64, 64, 50, 50, 0, 0);

  std::vector<uint16_t> tile(64 * 64, 0x0F0F);
  const size_t beforeTile = D3D6LogLines().size();
  // A tile request afterwards succeeds and logs nothing, so the lock failure is reported only
  // once.
  EXPECT_NE(cache.RequestTile(tile.data(), 0), nullptr);
  EXPECT_EQ(D3D6LogSince(beforeTile).size(), 0u);
}

TEST(D3D6TextureRequest, ATileLockFailureIsLogged) {
  StandIn machine;
  CTextureCacheWrapperD3D6 cache(machine.dd, machine.device, Settings());
  std::vector<uint16_t> tile(64 * 64, 0x0F0F);
  const size_t before = D3D6LogLines().size();
  PlatFailNext(PlatFail::Lock, DDERR_OUTOFMEMORY);
  EXPECT_NE(cache.RequestTile(tile.data(), 0), nullptr);
  // A tile lock failure logs only the switch to staged uploads, without the warning and reason
  // lines that RequestSprite writes.
  EXPECT_EQ(D3D6LogSince(before), std::vector<std::string>{"CTextureCacheWrapper::RequestTile : setting DirectLockingFails"});
  EXPECT_EQ(cache.DirectLockingFails(), 1);
  // The next request is staged and yields a texture that holds the tile.
  IDirectDrawSurface4* t = cache.RequestTile(tile.data(), 0);
  EXPECT_EQ(SurfaceImage(t).Pixel(63, 63), 0x0F0Fu);
}

TEST(D3D6TextureRequest, AFailedHardwareClearWarnsOncePerRequestKind) {
  StandIn machine;
  CTextureCacheWrapperD3D6 cache(machine.dd, machine.device, Settings());
  // Dirty a 64 x 64 texture first, so that a missing clear would show.
  TestSprite full = BuildSprite(64, 64, 2, [](int, int) { return 0xFFFFu; });
  TestSprite s = BuildSprite(40, 40, 2, [](int x, int y) { return uint32_t(Pattern(x, y)); });
  SpriteCellCursor c = Start();
  // Fills a texture with 0xFFFF, then Forget frees its entry, so the 40 x 40 sprite below receives
  // that same dirty texture.
  IDirectDrawSurface4* dirty = cache.RequestSprite(full.get(), &c, 0, 0);
  cache.Forget(full.get(), 0);
  const size_t before = D3D6LogLines().size();
  // Four Blt calls in a row fail with DDERR_NOBLTHW.
  PlatFailNext(PlatFail::Blt, DDERR_NOBLTHW, 4);
  c = Start();
  IDirectDrawSurface4* t = cache.RequestSprite(s.get(), &c, 0, 0);
  EXPECT_EQ(t, dirty);
  // Although the hardware clear failed, texels outside the 40 x 40 sprite read 0, so the texture
  // was still cleared.
  ExpectCellImage(t, 64, 64, 40, 40, 0, 0);
  c = Start();
  cache.RequestSprite(s.get(), &c, 0, 1);
  c = Start();
  cache.RequestSpriteFitted(s.get(), &c, 0, 1);
  c = Start();
  cache.RequestSpriteFitted(s.get(), &c, 0, 1);
  const std::vector<std::string> log = D3D6LogSince(before);
  // Four failing requests give two warnings, one for the plain requests and one for the fitted
  // ones, since each kind warns only on its first failure.
  EXPECT_EQ(CountLines(log, "WARNING : CTextureCacheWrapperD3D6::RequestSprite : hw Blt fails."), 2);
  EXPECT_EQ(CountLines(log, "No Blthw"), 2);
  EXPECT_EQ(CountLines(log, "Error code : "), 2);
  EXPECT_EQ(CountLines(log, "(Note : this warning is only issued once)"), 2);
}

TEST(D3D6TextureRequest, EveryKindUploadsInTheDefaultFormats) {
  StandIn machine;
  CTextureCacheWrapperD3D6 cache(machine.dd, machine.device, Settings());
  TestSprite grey = BuildSprite(8, 8, 1, [](int, int) { return 200u; });
  TestSprite rgba = BuildSprite(8, 8, 4, [](int, int) { return 0xFF563412u; });
  TestSprite alpha = BuildSprite(8, 8, 1, [](int, int) { return 0xFFu; });
  SpriteCellCursor c = Start();
  // Grey 200 in 5-6-5: 200 >> 3 = 25 for red and blue and 200 >> 2 = 50 for green, so 25 << 11 |
  // 50 << 5 | 25 = 0xCE59.
  EXPECT_EQ(SurfaceImage(cache.RequestSpriteFitted(grey.get(), &c, 2, 0)).Pixel(3, 3), 0xCE59u);
  c = Start();
  // In 4-4-4-4 each byte keeps its top nibble: alpha 0xFF gives F, and the low byte 0x12 lands in
  // red, 0x34 in green and 0x56 in blue, giving 0xF135.
  EXPECT_EQ(SurfaceImage(cache.RequestSpriteFitted(rgba.get(), &c, 1, 0)).Pixel(3, 3), 0xF135u);
  c = Start();
  const PlatImage a = SurfaceImage(cache.RequestSpriteFitted(alpha.get(), &c, 3, 0));
  EXPECT_EQ(a.Pixel(3, 3), 0xFFFFu);
  // Texel (8, 3) lies just past the 8-pixel-wide sprite and reads 0.
  EXPECT_EQ(a.Pixel(8, 3), 0u);
}

TEST(D3D6TexturePool, TheAlphaBitIsInForceOnlyWithA1555Format) {
  {
    StandIn machine;
    // The default machine offers a 1-5-5-5 format, so asking for the alpha bit puts it in force,
    // and not asking leaves it off.
    EXPECT_EQ(CTextureCacheWrapperD3D6(machine.dd, machine.device, Settings(0, 0, 1)).AlphaBitInForce(), 1);
    EXPECT_EQ(CTextureCacheWrapperD3D6(machine.dd, machine.device, Settings(0, 0, 0)).AlphaBitInForce(), 0);
  }
  // This machine offers only 5-5-5 and 4-4-4-4, so the search falls back to 5-5-5 and the alpha
  // bit stays off although it was asked for.
  StandIn only555(MachineWith(1u << 30, {PlatTextureFormat(16, 0x7C00, 0x03E0, 0x001F, 0),
                                         PlatTextureFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000)}));
  CTextureCacheWrapperD3D6 cache(only555.dd, only555.device, Settings(0, 0, 1));
  EXPECT_EQ(cache.Formats().code16, kTex555);
  EXPECT_EQ(cache.AlphaBitInForce(), 0);
}
