#pragma once
// The renderer object, the plug-ins' one implementation of the host's
// CWorldRenderer: owns the scene's components and forwards the host's
// drawing operations to them.
#include <cstdint>
#include <vector>

#include "MorvaneRender.h"

class COccluderList;
class CLightManager;
class CTileUnit;
class CAmbientField;
class CEntityGroup;
class CShroudMap;
class COverlay;
class CDepthBuffer;
enum class EntitySwitch : int;
struct DevicePart;

// One bit per screen pixel; pixel x of a row is bit 31 - (x mod 32) of word
// x / 32. Cleared at construction.
class CCoverageBitmap {
 public:
  CCoverageBitmap(int width, int height);
  ~CCoverageBitmap();
  CCoverageBitmap(const CCoverageBitmap&) = delete;
  CCoverageBitmap& operator=(const CCoverageBitmap&) = delete;
  void Set(int x, int y);
  // 1 as soon as one pixel of [x0, x1) x [y0, y1) (clipped to the bitmap) has
  // its bit clear, else 0; an empty rectangle gives 0.
  int AnyClear(int x0, int y0, int x1, int y1) const;

 private:
  int32_t width_, height_;
  void* allocation_ = nullptr;
  uint32_t* rows_ = nullptr;  // 32-byte aligned
  int32_t wordsPerRow_ = 0;
  int32_t byteSize_ = 0;
  uint32_t masks_[32];
};

// 256 float pairs indexed by an 8-bit neighbour code, then a growing list of
// entries.
struct EdgeCodeTable {
  float pairs[256][2] = {};
  struct Entry {
    int32_t a, b, c;
    float f;
  };
  std::vector<Entry> entries;
};

// The process-wide wave table, filled by every construction of the renderer.
extern float g_WaveTable[512];
// Entry i = (sin(0.3436117015625 i) x 63 + sin(0.0490873859375 i) x 64) x
// 0.0004921259824186563.
void FillWaveTable();

class CMorvaneWorldRenderer : public CWorldRenderer {
 public:
  // `device` is the plug-in's device part (DevicePart.h), or null; each
  // component keeps its own copy.
  CMorvaneWorldRenderer(int width, int height, int rgb565, const DevicePart* device);
  ~CMorvaneWorldRenderer() override;
  CMorvaneWorldRenderer(const CMorvaneWorldRenderer&) = delete;
  CMorvaneWorldRenderer& operator=(const CMorvaneWorldRenderer&) = delete;

  int GetWidth() override;
  int ReservedA() override;
  int ReservedB() override;
  int GetScreenWidth() override;
  int GetScreenHeight() override;
  void BeginFrame(int x, int y) override;
  int PlaceTile(const uint16_t* tile, const RunSprite* tileSprite, const RunSprite* overlay, int mode,
                int modeValue, int flags, int reference, int overlayModeValue) override;
  void DrawEntity(const RunSprite* sprite, int x, int y, int depth, int mode, int flags, int a7, int a8, int a9,
                  int id, int reference, int p0, int p1, int p2, int p3, int p4, int p5, int a18, int addFlag,
                  int opacity, int colour) override;
  void DrawEntityRecord(EntityRecord* record, const int32_t* light, int addFlag) override;
  void DrawOverlaySprite(const RunSprite* sprite, int x, int y, int depth, int mode, int colour, int addFlag,
                         int extra) override;
  void PrepareFrame() override;
  void SetFrameTint(float r, float g, float b) override;
  void QueueEntity(const RunSprite* sprite, int x, int y, int depth, int flags, int reflectionOffset, int mode,
                   int opacity, int colour, int testShroud) override;
  void DrawColouredRect(int x, int y, int depth, int w, int h, float r, float g, float b) override;
  void RenderFrame(CVideoMem* target) override;
  void FinishFrame(CVideoMem* target) override;
  void FeedAmbientCell(float value) override;
  void AddLight0(LightRecord* record) override;
  void AddLight1(LightRecord* record) override;
  void AddLight2(LightRecord* record) override;
  void AddLight3(LightRecord* record) override;
  void AddLight4(LightRecord* record) override;
  void AddLight5(LightRecord* record) override;
  void AddDirtyRect(int x0, int y0, int x1, int y1) override;
  void AddOccluder(const int32_t* box) override;
  void AddOccluder2(const int32_t* box) override;
  void AddDepthCallback(int key, DepthCallback function, void* argument) override;
  void SetLightDetail(int detail) override;
  void SetTileCellWord(int value) override;
  void SetDark(int dark) override;
  void SetLightColour(int mode, float r, float g, float b) override;
  void SetEntityCacheMode(int mode) override;
  void SetTileCacheMode(int mode, int value) override;
  void SetEntitySwitch5(int value) override;
  void SetEntitySwitch0(int value) override;
  void SetEntitySwitch1(int value) override;
  void SetEntitySwitch7(int value) override;
  void SetEntitySwitch3(int value) override;
  void SetEntitySwitch4(int value) override;
  void SetEntitySwitch2(int value) override;
  void SetAmbientWord(int value) override;
  void SetAmbientScale(int value, int divisor) override;
  void SetShroud(int enable) override;
  void SetDebugOutline(int enable) override;
  int SetStoredWordA(int value) override;
  void SetDepthOrigin(uint16_t* pixels, int pitchBytes) override;
  int SetStoredWordB(int value) override;
  void SetSampling(int sampling) override;
  int GetSampling() override;
  void SetTracing(int tracing) override;
  void SetAmbientInterval(int interval) override;
  void SetLightTint(float r, float g, float b) override;
  void RevealShroud(int mapX, int mapY, int a, int b, int size) override;
  int ClearShroud() override;
  uint8_t* GetShroudCells() override;
  int ReadShroudArea(int mapX, int mapY, int size, uint8_t* buffer) override;
  void WriteShroudArea(const uint8_t* buffer, int mapX, int mapY, int size) override;
  void ApplyShroudArea(const int8_t* buffer, int mapX, int mapY, int size) override;
  int QueryShroudRect(int x0, int y0, int x1, int y1) override;
  int IsAreaCovered(int x, int y) override;
  int GetEntityMemory() override;
  int CountTileCells(int state) override;
  int CountEntities(int state) override;
  RunSprite* BuildEdgeSprite(const RunSprite* sprite) override;
  void AddEdgeEntry(int a, int b, int c, float f) override;
  void Nop(int a, int b, int c, int d, int e) override;
  void DrawSweep(intptr_t a, int b, int c) override;
  void SetScale(float scale) override;

  // The components, for the plug-in's own code and for tests.
  COverlay* Overlay() { return overlay_; }
  CTileUnit* Tiles() { return tiles_; }
  CEntityGroup* Entities() { return entities_; }
  CLightManager* Lights() { return lights_; }
  CAmbientField* Ambient() { return ambient_; }
  CShroudMap* Shroud() { return shroud_; }
  CCoverageBitmap* Coverage() { return coverage_; }
  EdgeCodeTable* EdgeCodes() { return edgeCodes_; }

 private:
  // True when the request lies wholly outside the screen.
  bool Rejected(const RunSprite* sprite, int x, int y, bool squashed, bool reflected, int reflectionOffset) const;
  void MarkLightingStale();
  void SetEntitySwitch(EntitySwitch which, int value);
  void AppendOverlay(const RunSprite* sprite, int x, int y, int depth, int mode, int colour, int extra);

  uint16_t* depthPixels_ = nullptr;
  COccluderList* occluders_ = nullptr;
  CLightManager* lights_ = nullptr;
  CTileUnit* tiles_ = nullptr;
  CAmbientField* ambient_ = nullptr;
  CEntityGroup* entities_ = nullptr;
  CShroudMap* shroud_ = nullptr;
  COverlay* overlay_ = nullptr;
  CDepthBuffer* depth_ = nullptr;
  CCoverageBitmap* coverage_ = nullptr;
  EdgeCodeTable* edgeCodes_ = nullptr;
  int32_t width_, height_;
  int32_t rgb565_;
  int32_t wordA_ = 0, wordB_ = 0;
  EntityRecord tileOverlayRecord_{};
  int32_t tileOverlayKey_[4] = {};
  EntityLightBlock tileOverlayLights_{};
  int32_t tileOverlayCounter_ = -1;
  EntityRecord entityRecord_{};
  int32_t entityKey_[4] = {};
  EntityLightBlock entityLights_{};
  OverlayRecord overlayRecord_{};
  int32_t sampling_ = 4;
  int32_t frameTint_ = 0;
  float tintR_ = 0, tintG_ = 0, tintB_ = 0;
  float scale_ = 1.0f;
};
