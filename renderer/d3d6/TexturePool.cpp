// The cache object, its texture pool and its slot caches.
#include <algorithm>

#include "MorvaneLog.h"
#include "TextureCacheD3D6.h"

// All three are zeroed at every NewFrame.
int32_t g_TextureRequests = 0;
int32_t g_TextureUploads = 0;
int32_t g_TextureForcedRequests = 0;

namespace {

struct SizeClass {
  int width, height, count;
};
// Sizes and texture counts of pools 0 to 2; each count is doubled when textures are
// double-buffered.
constexpr SizeClass kSizeClasses[3] = {{16, 16, 512}, {16, 32, 92}, {32, 32, 64}};
constexpr int kFixed64Count = 64;  // alpha and colour-with-alpha pools
// The first tile loop adds tiles in video or system memory until memoryUsed_ would pass this many
// bytes.
constexpr int32_t kFirstTileBudget = 0x1E0000;
// One 64 x 64 texture of 16-bit texels is 64 * 64 * 2 bytes, which is why MakeTilePool divides by
// shifting right by 13.
constexpr int32_t kTileBytes = 8192;

struct FatalCreation {
  HRESULT result;
  const char* text;
};
// Creation results that end the process at once; any other failure returns null or retries in
// system memory.
constexpr FatalCreation kFatalCreations[] = {
    {DDERR_INCOMPATIBLEPRIMARY, "1"}, {DDERR_INVALIDCAPS, "2"},       {DDERR_INVALIDOBJECT, "3"},
    {DDERR_INVALIDPARAMS, "4"},       {DDERR_INVALIDPIXELFORMAT, "5"}, {DDERR_NOALPHAHW, "6"},
    {DDERR_NOCOOPERATIVELEVELSET, "7"}, {DDERR_NODIRECTDRAWHW, "8"},   {DDERR_NOEMULATION, "9"},
    {DDERR_NOEXCLUSIVEMODE, "10"},    {DDERR_NOFLIPHW, "11"},          {DDERR_NOMIPMAPHW, "12"},
    {DDERR_NOOVERLAYHW, "13"},        {DDERR_NOZBUFFERHW, "14"},       {DDERR_OUTOFMEMORY, "15"},
    {DDERR_PRIMARYSURFACEALREADYEXISTS, "17"}, {DDERR_UNSUPPORTEDMODE, "18"},
};

}  // namespace

IDirectDrawSurface4* CreateTextureSurface(IDirectDraw4* dd, int width, int height, int mode, int* where,
                                          const DDPIXELFORMAT& format) {
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  // Every texture carries a source colour key from 0 to 0 and is bound to texture stage 0.
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | DDSD_CKSRCBLT | DDSD_TEXTURESTAGE;
  desc.dwWidth = static_cast<DWORD>(width);
  desc.dwHeight = static_cast<DWORD>(height);
  desc.ddpfPixelFormat = format;
  desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
  desc.ddckCKSrcBlt = DDCOLORKEY{0, 0};
  desc.dwTextureStage = 0;
  // Mode 0 asks for system memory; modes 1 and 2 ask for video memory allocated on load.
  desc.ddsCaps.dwCaps = mode == 0 ? DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY
                                  : DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY | DDSCAPS_ALLOCONLOAD;
  IDirectDrawSurface4* surface = nullptr;
  const HRESULT hr = dd->CreateSurface(&desc, &surface, nullptr);
  if (hr == DD_OK && surface) {
    *where = mode;
    return surface;
  }
  // A failing mode 1 retries as mode 0; a failing mode 0 or mode 2 returns null with *where set to
  // 0.
  for (const FatalCreation& f : kFatalCreations)
    if (hr == f.result) FatalMessage("%s", f.text);
  *where = 0;
  return mode == 1 ? CreateTextureSurface(dd, width, height, 0, where, format) : nullptr;
}

CTextureCacheWrapperD3D6::CTextureCacheWrapperD3D6(IDirectDraw4* directDraw, IDirect3DDevice3* device,
                                                   const TextureCacheSettings& settings)
    : directDraw_(directDraw), device_(device), settings_(settings) {
  // The formats must be known before the pool is built, because every texture surface is made in
  // them.
  formats_ = FindTextureFormats(device_, settings_.useAlphaBit != 0);
  BuildTexturePool();
  // Each pool's slot cache covers all of its textures, video and system alike.
  for (TexturePool& pool : pools_)
    pool.slots = std::make_unique<TextureSlotCache>(pool.video + pool.system, settings_.doubleBufferTextures != 0);
  // directLockingFails_ starts at the forceSystemUpload setting rather than at 0.
  directLockingFails_ = settings_.forceSystemUpload;
  LogMessage("CTCWD3D6 created, v.4, %s %s", "02:22:58", "Jan 25 2002");
}

CTextureCacheWrapperD3D6::~CTextureCacheWrapperD3D6() {
  // The slot caches are freed before the surfaces they refer to are released.
  for (TexturePool& pool : pools_)
    if (pool.slots) pool.slots->Free();
  FreeTexturePool();
}

void CTextureCacheWrapperD3D6::MakeUploadSurfaces() {
  // Pools 0 to 3 share the 16-bit format, each with an upload surface of its own size.
  // BuildTexturePool therefore sets the sizes of pools 0 to 2 before calling this, and pool 3
  // keeps its default 64 x 64.
  for (int i = 0; i < 4; ++i) {
    TexturePool& pool = pools_[i];
    int where = 0;
    pool.upload = CreateTextureSurface(directDraw_, pool.width, pool.height, 0, &where, formats_.format16);
    if (!pool.upload) FatalMessage("Cannot create a %d x %d RGB system-surface for uploading", pool.width, pool.height);
    LogMessage("Created a %d x %d RGB upload-only system-surface", pool.width, pool.height);
  }
  int where = 0;
  pools_[kPoolArgb].upload = CreateTextureSurface(directDraw_, 64, 64, 0, &where, formats_.formatArgb);
  if (!pools_[kPoolArgb].upload) FatalMessage("Cannot create an ARGB system-surface for uploading");
  LogMessage("Created an ARGB upload-only system-surface");
  pools_[kPoolAlpha].upload = CreateTextureSurface(directDraw_, 64, 64, 0, &where, formats_.formatAlpha);
  if (!pools_[kPoolAlpha].upload) FatalMessage("Cannot create an 8bit system-surface for uploading");
  LogMessage("Created an 8bit upload-only system-surface");
}

namespace {

// Adds one made texture to its pool, with its texture interface.
void AddTexture(TexturePool& pool, IDirectDrawSurface4* surface, int where) {
  void* texture = nullptr;
  // A surface without the texture interface is still added, with a null texture entry, so the two
  // vectors stay aligned by index.
  if (surface->QueryInterface(IID_IDirect3DTexture2, &texture) != DD_OK) texture = nullptr;
  pool.surfaces.push_back(surface);
  pool.textures.push_back(static_cast<IDirect3DTexture2*>(texture));
  (where ? pool.video : pool.system) += 1;
}

}  // namespace

void CTextureCacheWrapperD3D6::MakeFixedPool(int index, int count, const DDPIXELFORMAT& format, int bits) {
  TexturePool& pool = pools_[index];
  for (int i = 0; i < count; ++i) {
    int where = 0;
    IDirectDrawSurface4* surface = CreateTextureSurface(directDraw_, pool.width, pool.height, 1, &where, format);
    if (!surface) FatalMessage(index == kPoolArgb || index == kPoolAlpha ? "Not enough texture memory"
                                                                         : "Not enough texture memory.");
    AddTexture(pool, surface, where);
    // Bytes charged per texture are bits per texel times texels over 8; a 16-bit 16 x 16 texture
    // counts 512.
    memoryUsed_ += bits * pool.width * pool.height / 8;
  }
}

void CTextureCacheWrapperD3D6::MakeTilePool() {
  TexturePool& pool = pools_[kPoolTiles];
  int where = 0;
  // The first loop runs only when at least one tile fits under the budget. Example: with
  // memoryUsed_ at 1,900,000, (0x1E0000 - 1,900,000) >> 13 = 66,080 >> 13 = 8 tiles, each of which
  // may land in system memory.
  if (memoryUsed_ <= kFirstTileBudget - kTileBytes) {
    for (int n = (kFirstTileBudget - memoryUsed_) >> 13; n > 0; --n) {
      IDirectDrawSurface4* surface = CreateTextureSurface(directDraw_, 64, 64, 1, &where, formats_.format16);
      if (!surface) FatalMessage("Not enough texture memory.");
      AddTexture(pool, surface, where);
      memoryUsed_ += kTileBytes;
    }
  }
  // Video-memory-only tiles are then added until 16 MiB, or 32 MiB with double buffering, or until
  // a creation fails; this loop may add none.
  const int32_t limit = settings_.doubleBufferTextures ? 0x2000000 : 0x1000000;
  while (memoryUsed_ < limit) {
    IDirectDrawSurface4* surface = CreateTextureSurface(directDraw_, 64, 64, 2, &where, formats_.format16);
    if (!surface) break;
    AddTexture(pool, surface, where);
    memoryUsed_ += kTileBytes;
  }
}

void CTextureCacheWrapperD3D6::BuildTexturePool() {
  for (int i = 0; i < 3; ++i) {
    pools_[i].width = kSizeClasses[i].width;
    pools_[i].height = kSizeClasses[i].height;
  }
  MakeUploadSurfaces();
  int where = 0;
  // A 256 x 256 video-only surface probes for video texture memory; it is held while the pools are
  // built and released only at the end.
  IDirectDrawSurface4* probe = CreateTextureSurface(directDraw_, 256, 256, 2, &where, formats_.format16);
  if (!probe) LogMessage("Warning : could not create a single videomem texture surface; this is suspicious");
  LogMessage("\nTexture statistics :");
  const int twice = settings_.doubleBufferTextures ? 2 : 1;
  for (int i = 0; i < 3; ++i) {
    MakeFixedPool(i, kSizeClasses[i].count * twice, formats_.format16, formats_.bits16);
    LogMessage("%d x %d texture stats : %d video, %d system", pools_[i].width, pools_[i].height, pools_[i].video,
               pools_[i].system);
  }
  MakeFixedPool(kPoolAlpha, kFixed64Count * twice, formats_.formatAlpha, formats_.bitsAlpha);
  LogMessage("64 x 64 8bpp texture stats : %d video, %d system", pools_[kPoolAlpha].video, pools_[kPoolAlpha].system);
  MakeFixedPool(kPoolArgb, kFixed64Count * twice, formats_.formatArgb, formats_.bitsArgb);
  LogMessage("64 x 64 32bpp texture stats : %d video, %d system", pools_[kPoolArgb].video, pools_[kPoolArgb].system);
  // Made last because its tile count depends on the bytes all the fixed pools have used.
  MakeTilePool();
  LogMessage("%d x %d texture stats : %d video, %d system", 64, 64, pools_[kPoolTiles].video,
             pools_[kPoolTiles].system);
  LogMessage("Total mem used : %d bytes", memoryUsed_);
  if (probe) probe->Release();
}

void CTextureCacheWrapperD3D6::FreeTexturePool() {
  for (TexturePool& pool : pools_) {
    for (IDirect3DTexture2* texture : pool.textures)
      if (texture) texture->Release();
    // Every stored surface is non-null, because a failed creation either ended the process or
    // stopped the loop before AddTexture.
    for (IDirectDrawSurface4* surface : pool.surfaces) surface->Release();
    pool.textures.clear();
    pool.surfaces.clear();
    if (pool.upload) pool.upload->Release();
    pool.upload = nullptr;
  }
}

void CTextureCacheWrapperD3D6::ResetAll() {
  // Relies on every pool having a slot cache, which the constructor provides.
  for (TexturePool& pool : pools_) pool.slots->Clear();
}

void CTextureCacheWrapperD3D6::Forget(const void* key, int32_t) {
  // The second key is ignored; the key is dropped from all six pools.
  for (TexturePool& pool : pools_) pool.slots->Forget(key);
}

void CTextureCacheWrapperD3D6::NewFrame() {
  g_TextureRequests = g_TextureUploads = g_TextureForcedRequests = 0;
  // Besides zeroing the counters, every slot cache is told that a frame has ended.
  for (TexturePool& pool : pools_) pool.slots->EndOfFrame();
}

// Nothing happens at frame end; the per-frame work is done in NewFrame.
void CTextureCacheWrapperD3D6::EndFrame() {}

void CTextureCacheWrapperD3D6::PrintStats() {
  LogMessage("CTextureCacheWrapperD3D6::PrintStats : ");
  LogMessage("  Memory used = %d", memoryUsed_);
  // The four 16-bit pools, including the tile pool.
  for (int i = 0; i < 4; ++i)
    LogMessage("  Num %dx%d surfaces : video = %d,   system = %d", pools_[i].width, pools_[i].height,
               pools_[i].video, pools_[i].system);
  LogMessage("  32bpp surfaces : video = %d,   system = %d", pools_[kPoolArgb].video, pools_[kPoolArgb].system);
  LogMessage("  8bpp surfaces : video = %d,   system = %d", pools_[kPoolAlpha].video, pools_[kPoolAlpha].system);
}
