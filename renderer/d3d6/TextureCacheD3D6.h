#pragma once
// The texture cache of the Direct3D plug-in. The core keeps tiles and
// sprites in system memory; the drawing code asks this cache for a texture
// holding one tile or one 64 x 64 cell of a sprite. The cache owns a fixed
// pool of textures made once per video-data set-up (four size classes of
// 16-bit textures, the last of them the tile pool, plus one pool each for
// alpha and for colour-with-alpha images), remembers per pool which image
// each texture holds (TextureSlotCache), uploads only what is missing and
// selects the texture on stage 0 of the device.
#include <cstdint>
#include <memory>
#include <vector>

#include "MorvaneRender.h"
#include "TextureFormats.h"
#include "TextureSlotCache.h"
#include "plat/d3d.h"

// The settings in force that shape the cache.
struct TextureCacheSettings {
  int32_t useAlphaBit = 0;
  int32_t doubleBufferTextures = 0;
  int32_t forceSystemUpload = 0;
};

// Per-frame counters handed to the host (requests, uploads, forced requests).
extern int32_t g_TextureRequests;
extern int32_t g_TextureUploads;
extern int32_t g_TextureForcedRequests;

// Pool indices: the four size classes (3 is the tile pool), then the
// colour-with-alpha and the alpha pools.
enum TexturePoolIndex : int { kPoolTiles = 3, kPoolArgb = 4, kPoolAlpha = 5, kPoolCount = 6 };

struct TexturePool {
  int width = 64, height = 64;
  std::vector<IDirectDrawSurface4*> surfaces;
  std::vector<IDirect3DTexture2*> textures;
  int video = 0, system = 0;
  std::unique_ptr<TextureSlotCache> slots;
  IDirectDrawSurface4* upload = nullptr;  // system memory, for staged uploads
  int Count() const { return static_cast<int>(surfaces.size()); }
};

// Creates one texture surface: mode 0 system memory, 1 video memory falling
// back to system memory, 2 video memory only. `where` tells which it got
// (0 system). Null when none could be made; the listed hard failures end
// the process.
IDirectDrawSurface4* CreateTextureSurface(IDirectDraw4* dd, int width, int height, int mode, int* where,
                                          const DDPIXELFORMAT& format);

class CTextureCacheWrapperD3D6 : public CTextureCacheWrapper {
 public:
  CTextureCacheWrapperD3D6(IDirectDraw4* directDraw, IDirect3DDevice3* device, const TextureCacheSettings& settings);
  ~CTextureCacheWrapperD3D6() override;
  CTextureCacheWrapperD3D6(const CTextureCacheWrapperD3D6&) = delete;
  CTextureCacheWrapperD3D6& operator=(const CTextureCacheWrapperD3D6&) = delete;

  void ResetAll() override;
  void Forget(const void* key, int32_t second) override;
  void NewFrame() override;
  void EndFrame() override;
  IDirectDrawSurface4* RequestTile(const uint16_t* pixels, int force) override;
  IDirectDrawSurface4* RequestSprite(const RunSprite* sprite, SpriteCellCursor* cursor, int kind,
                                     int force) override;
  IDirectDrawSurface4* RequestSpriteFitted(const RunSprite* sprite, SpriteCellCursor* cursor, int kind,
                                           int force) override;
  void PrintStats() override;

  const TextureFormatSet& Formats() const { return formats_; }
  const TexturePool& Pool(int index) const { return pools_[index]; }
  int32_t MemoryUsed() const { return memoryUsed_; }
  int32_t DirectLockingFails() const { return directLockingFails_; }
  // The alpha bit as drawing may use it: only a 1-5-5-5 texture format has
  // the bit, and alpha testing without it would keep every colour-keyed
  // texel (black boxes around sprites).
  int32_t AlphaBitInForce() const { return settings_.useAlphaBit && formats_.code16 == kTex1555; }

 private:
  struct CellUpload;
  void BuildTexturePool();
  void FreeTexturePool();
  void MakeUploadSurfaces();
  void MakeFixedPool(int index, int count, const DDPIXELFORMAT& format, int bits);
  void MakeTilePool();
  IDirectDrawSurface4* Serve(int pool, const void* key, int32_t subkey, int force, const CellUpload& cell);
  bool Upload(TexturePool& pool, int slot, const void* key, const CellUpload& cell);
  void SelectTexture(IDirect3DTexture2* texture);

  IDirectDraw4* directDraw_;
  IDirect3DDevice3* device_;
  TextureCacheSettings settings_;
  TexturePool pools_[kPoolCount];
  int32_t memoryUsed_ = 0;
  TextureFormatSet formats_;
  int32_t directLockingFails_ = 0;
};
