#pragma once
// Host-visible interfaces of the renderer plug-ins (libmorva3.so, libmorva4.so,
// libmorva1.so): the render target, the texture cache, the renderer object,
// the records the host hands to it, and the run-length sprite format.
//
// The host never creates or deletes these objects: it obtains them through
// DllMorvaneGetInfo (Morvane.h), calls their virtual operations, and fetches
// them again after every device or resolution change. The operations are
// declared in their fixed slot order; every plug-in keeps this order.
//
// Where this header differs for a 64-bit process, and what a host does:
// - A sprite's row field holds the offset of the row's pixels from the start
//   of the sprite's pixel data, never an address (for 4-byte alpha sprites the
//   byte offset is twice the field, as every reader of those sprites computes).
//   So the bytes of a sprite are the same in flat and in "relocated" form:
//   RelocateSprite and UnrelocateSprite keep their results but leave the bytes
//   as they are, and a sprite can be moved or stored with a plain copy.
// - A sprite group holds real pointers (8 bytes each): its memory form is
//   u32 0, u32 count, then count pointers, and its unrelocated size is
//   8 + 8 x count plus the sizes of its children.
// - Records that carry pointers are wider (EntityRecord 64 bytes with its
//   sprite and key pointers, OverlayRecord 40): they keep their field order,
//   pointer fields are 8 bytes, every other field 32 bits. Fill them by field
//   name, never by word index.
// As on the 32-bit system, pixels are 16-bit RGB565 or RGB555 words, rows
// addressed by a pitch in bytes; all sizes and words are little-endian.

#include <cstddef>
#include <cstdint>

#include "plat/ddraw.h"  // IDirectDrawSurface, IDirectDrawSurface4

// ---------------------------------------------------------------------------
// LightRecord: the host's description of one light, a run of 32-bit fields
// (integers unless marked float). Fields 0 to 11 are common; the rest is the
// part of the light's type, chosen by the AddLight operation it is given to:
// AddLight0 point (18 fields), AddLight1 ring (22), AddLight2 noise (27),
// AddLight3 wave (19), AddLight4 beam (25), AddLight5 segment (29). The
// renderer reads and writes only the fields of the type, so a host may hand
// in a buffer of just that many fields. Fields marked "derived" are written
// by the renderer into the host's record (the host leaves them free), and the
// renderer also writes the colour mode, the colour when the mode changes it,
// the point light's two occluder flags when tracing is off, and the beam's
// turnRate raised into 0 .. 359 when negative.
struct LightPointPart {        // type 0
  int32_t outerRadius;         // 12
  int32_t innerRadius;         // 13
  int32_t blockedByOccluders;  // 14
  int32_t throughOpenings;     // 15
  float falloff;               // 16 derived: 1 / (innerRadius - outerRadius)
  int32_t colourMode;          // 17 set by the renderer
};
struct LightRingPart {         // type 1, an expanding ring
  int32_t bandWidth;           // 12 half width of the ring
  int32_t speed;               // 13 radius growth per time unit
  int32_t fadeStart;           // 14
  int32_t fadeLength;          // 15
  int32_t allAreas;            // 16
  int32_t colourMode;          // 17
  int32_t ringRadius;          // 18 derived (-1 once the ring has died)
  int32_t innerEdge;           // 19 derived
  int32_t outerEdge;           // 20 derived
  float inverseBandWidth;      // 21 derived
};
struct LightNoisePart {        // type 2
  int32_t radius;              // 12
  int32_t allAreas;            // 13
  int32_t replace;             // 14 overwrite the levels instead of raising them
  int32_t scaleX, scaleY, scaleZ;           // 15 .. 17 noise feature size per axis
  int32_t timeScale;                        // 18
  int32_t offsetX, offsetY, offsetZ;        // 19 .. 21
  int32_t colourMode;                       // 22
  float inverseScaleX, inverseScaleY, inverseScaleZ;  // 23 .. 25 derived
  float noiseTime;                          // 26 derived: time / timeScale
};
struct LightWavePart {         // type 3
  float frequency;             // 12 radians per distance unit
  float amplitude;             // 13
  float phaseSpeed;            // 14
  int32_t radius;              // 15
  int32_t allAreas;            // 16
  int32_t colourMode;          // 17
  float phase;                 // 18 derived: time x phaseSpeed
};
struct LightBeamPart {         // type 4
  int32_t beamCount;           // 12 beams around the full turn
  int32_t beamWidth;           // 13 degrees
  float twist;                 // 14 radians added per distance unit
  int32_t turnRate;            // 15 degrees per time unit
  float amplitude;             // 16
  int32_t radius;              // 17
  int32_t allAreas;            // 18
  int32_t colourMode;          // 19
  float period;                // 20 derived: 2 pi / beamCount
  int32_t unused;              // 21
  float phase;                 // 22 derived
  float widthRadians;          // 23 derived
  float widthFactor;           // 24 derived: 2 / widthRadians
};
struct LightSegmentPart {      // type 5, from (x, y, z) to the end point
  int32_t endX, endY, endZ;    // 12 .. 14
  int32_t outerRadius;         // 15
  int32_t innerRadius;         // 16
  int32_t blockedByOccluders;  // 17
  int32_t throughOpenings;     // 18
  float falloff;               // 19 derived
  int32_t colourMode;          // 20
  int32_t midX, midY, midZ;    // 21 .. 23 derived
  float directionX, directionY, directionZ;  // 24 .. 26 derived, unit length
  float length;                // 27 derived
  int32_t boundRadius;         // 28 derived
};

struct LightRecord {
  int32_t x, y, z;             // 0 .. 2 position (segment: its start)
  float red, green, blue;      // 3 .. 5 colour, 1.0 = full
  int32_t time;                // 6 age or time (types 1 to 4)
  int32_t blend;               // 7 pull the levels towards the colour
  int32_t individual;          // 8 cached per object and re-mapped each frame
  float contrast;              // 9
  int32_t id;                  // 10
  int32_t area;                // 11 (types 0 and 5: -1 = every area, no occluders)
  union {
    LightPointPart point;
    LightRingPart ring;
    LightNoisePart noise;
    LightWavePart wave;
    LightBeamPart beam;
    LightSegmentPart segment;
  };
};

// Fields of each light type, in the order of AddLight0 .. AddLight5.
constexpr int kLightRecordFields[6] = {18, 22, 27, 19, 25, 29};
static_assert(sizeof(LightPointPart) == 6 * 4 && sizeof(LightRingPart) == 10 * 4 &&
                  sizeof(LightNoisePart) == 15 * 4 && sizeof(LightWavePart) == 7 * 4 &&
                  sizeof(LightBeamPart) == 13 * 4 && sizeof(LightSegmentPart) == 17 * 4,
              "light type parts are 32-bit fields 12 onwards");
static_assert(sizeof(LightRecord) == 29 * 4, "the largest light record has 29 fields");
static_assert(offsetof(LightRecord, contrast) == 9 * 4 && offsetof(LightRecord, area) == 11 * 4 &&
                  offsetof(LightRecord, point) == 12 * 4,
              "common light fields 0 to 11");
static_assert(offsetof(LightRecord, point.colourMode) == 17 * 4 && offsetof(LightRecord, ring.inverseBandWidth) == 21 * 4 &&
                  offsetof(LightRecord, noise.colourMode) == 22 * 4 && offsetof(LightRecord, noise.noiseTime) == 26 * 4 &&
                  offsetof(LightRecord, wave.phase) == 18 * 4 && offsetof(LightRecord, beam.colourMode) == 19 * 4 &&
                  offsetof(LightRecord, beam.widthFactor) == 24 * 4 && offsetof(LightRecord, segment.colourMode) == 20 * 4 &&
                  offsetof(LightRecord, segment.boundRadius) == 28 * 4,
              "light type fields at their numbers");

// ---------------------------------------------------------------------------
// RunSprite: per row, the runs of visible pixels; transparent pixels are not
// stored. Packed, little-endian:
//
//   offset 0   u32 total size      bytes of the whole sprite (never 0: 0 marks
//                                  a group)
//   offset 4   u32 pixel offset    byte offset of the pixel data = 12 + the
//                                  row table's size
//   offset 8   i16 width
//   offset 10  i16 height
//   offset 12  row table: height entries of 8 + 4 x n bytes each:
//                i16 n             runs in this row (0: fully transparent row)
//                u32 row pixels    offset of the row's first pixel from the
//                                  pixel data (see the decisions above)
//                n x (i16 x, i16 length)   ascending, non-touching runs
//                i16 n             the run count again
//   pixel data: the pixels of every run, row after row, run after run.
//
// Element size is the reader's business: 16-bit pixels for ordinary sprites,
// 8-bit coverage for glow and tint masks, 4-byte premultiplied R, G, B, A for
// alpha sprites.
//
// A sprite's pixels must lie at addresses aligned to their size: 2 bytes
// for 16-bit pixels, 4 for alpha sprites (8-bit masks lie anywhere). The
// pixel data starts a multiple of 4 bytes from the sprite's start, so a
// sprite from malloc or new, or at a multiple of 4 in a buffer, is aligned
// (given row pixel offsets that are multiples of the pixel size). The
// renderer refuses any other sprite where it comes in and says so in
// "debug.lst" ("... damaged sprite refused (row pixels misaligned)").
//
// The total size is the sprite's extent, and every byte up to it must lie
// in the host's block: the renderer reads up to there (its check walks the
// row table up to the pixel offset, an entity cache entry copies the whole
// total size, the drawing reads the runs' pixels). A sprite comes as a
// pointer alone, so a header that claims more than its block cannot be
// told from a larger sound sprite, and is read past the block.
#pragma pack(push, 1)
struct RunSprite {
  uint32_t totalSize;
  uint32_t pixelOffset;
  int16_t width;
  int16_t height;
  // row table and pixel data follow
};
#pragma pack(pop)
static_assert(sizeof(RunSprite) == 12, "RunSprite header is 12 bytes");

// A bundle of sprites or groups, always in memory form; children are separate
// blocks.
struct RunSpriteGroup {
  uint32_t zero;   // 0: tells a group from a sprite
  uint32_t count;  // number of child pointers
  void* children[1];  // count pointers to RunSprite or RunSpriteGroup
};

// ---------------------------------------------------------------------------
// The render target: 16-bit pixels, (x, y) at pointer + y x pitch + 2 x x.
class CVideoMem {
 public:
  virtual ~CVideoMem() {}                                      // slot 0
  virtual void Lock() = 0;                                     // slot 1: nested
  virtual void Unlock() = 0;                                   // slot 2
  // The address of pixel (x, y) while locked. Nothing is checked: keep x in
  // 0 .. GetWidth() - 1 and y in 0 .. GetHeight() - 1. An x past a row's
  // end on any row but the last (or below 0 on any but the first) addresses
  // a pixel of a later (earlier) row, or the padding between rows, while it
  // stays within the surface: a write there lands on the wrong pixel,
  // silently. Beyond the surface's first or last pixel (y off the target, x
  // off it on the first or last row) the address lies outside the surface's
  // pixels, and a write through it corrupts whatever heap memory is there
  // (the plug-in's, the stand-in's, the host's own), which may fail only
  // much later.
  virtual uint16_t* PixelAddress(int x, int y) = 0;            // slot 3: null when unlocked
  virtual void* GetSurfacePointer() = 0;                       // slot 4: null when unlocked
  virtual void ReservedA() = 0;                                // slot 5
  virtual void ReservedB() = 0;                                // slot 6
  virtual int GetWidth() = 0;                                  // slot 7
  virtual int GetHeight() = 0;                                 // slot 8
  virtual int GetPitch() = 0;                                  // slot 9: bytes, 0 when unlocked
  virtual void WriteRect(uint16_t* buffer, int x, int y, int w, int h) = 0;           // slot 10
  virtual void ReadRect(uint16_t* buffer, int x, int y, int w, int h) = 0;            // slot 11
  virtual void WriteRectConverted(uint16_t* buffer, int x, int y, int w, int h) = 0;  // slot 12
  // Moves a dense w x h buffer into (toSurface != 0) or out of the target,
  // clipped to it; w or h < 0 stand for the target's width or height.
  virtual void BlockTransfer(uint16_t* buffer, int x, int y, int w, int h, int toSurface) = 0;  // slot 13

 protected:
  IDirectDrawSurface* surface_ = nullptr;  // may be null when creation failed
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t pitch_ = 0;                      // valid while locked, else 0
  uint8_t* pixels_ = nullptr;              // first pixel while locked, else null
  int32_t lockCount_ = 0;                  // never below 0
};

// ---------------------------------------------------------------------------
// The texture cache. Plug-ins that draw with the processor hand out a cache
// whose every operation does nothing and whose requests return null; callers
// must accept a null texture.
struct SpriteCellCursor {
  int32_t x0, y0, x1, y1;  // screen-side extent of the returned cell
  float uMax, vMax;        // texture-coordinate span
  int32_t column, row;     // the next cell (start both at 0)
};

class CTextureCacheWrapper {
 public:
  virtual ~CTextureCacheWrapper() {}                                   // slot 0
  virtual void ResetAll() = 0;                                         // slot 1
  virtual void Forget(const void* key, int32_t second) = 0;            // slot 2
  virtual void NewFrame() = 0;                                         // slot 3
  virtual void EndFrame() = 0;                                         // slot 4
  virtual IDirectDrawSurface4* RequestTile(const uint16_t* pixels, int force) = 0;  // slot 5
  virtual IDirectDrawSurface4* RequestSprite(const RunSprite* sprite, SpriteCellCursor* cursor,
                                             int kind, int force) = 0;              // slot 6
  virtual IDirectDrawSurface4* RequestSpriteFitted(const RunSprite* sprite, SpriteCellCursor* cursor,
                                                   int kind, int force) = 0;        // slot 7
  virtual void PrintStats() = 0;                                       // slot 8
};

// ---------------------------------------------------------------------------
// Draw requests.

// The identity under which the entity layer caches an entity's lit rendition:
// the four words an EntityRecord's key points at.
struct EntityCacheKey {
  int32_t kind;   // -2 tile overlay, -3 DrawEntity, any host value for DrawEntityRecord
  int32_t id;
  int32_t third;  // 0 in the renderer's own keys
  int32_t part;   // set by the entity layer: 0 the entity, -1 its shadow
};

// One entity as the entity layer queues it.
struct EntityRecord {
  RunSprite* sprite;          // read only
  int32_t x;                  // screen position of the sprite's top-left corner
  int32_t y;
  int32_t* key;               // four words: kind, id, a third word, and one the
                              // layer sets in its copy (0 entity, -1 shadow)
  int32_t flags;              // kEntity bits below
  int32_t mode;               // plane mode of the sprite
  int32_t modeValue;          // plane position of the sprite
  int32_t reference;          // area word of the light grid (0 = outdoors)
  int32_t baseOffset;         // shadow displacement: the shadow is drawn at
                              // (x + baseOffset / 4, y + baseOffset / 2)
  int32_t depth;              // larger is farther, drawn first
  int32_t opacity;            // 0 .. 255; 0 means not drawn
  int32_t colour;             // 0xRRGGBB of glow and coverage-tint sprites
  int32_t reflectionOffset;   // the reflection starts at y + height + 2 x this
};

// Bits of EntityRecord::flags.
enum : int32_t {
  kEntityMainPass = 0x2,           // a cover tile the main pass draws too; makes
                                   // DrawEntity and DrawEntityRecord draw at opacity 128
  kEntityShadow = 0x8,             // casts a shadow
  kEntityMirrored = 0x20,          // left-right
  kEntityFlipped = 0x40,           // top-bottom
  kEntitySquashed = 0x80,          // squashed shadow shape: half height, sheared
  kEntityBlend50Pass = 0x100,      // drawn once more at 50 % after the main pass
  kEntityOverlay = 0x200,          // DrawEntity and DrawEntityRecord: to the overlay list
  kEntityCoverTile = 0x2000,       // cover tile
  kEntityAlpha = 0x4000,           // premultiplied-alpha sprite (32-bit pixels)
  kEntityGlow = 0x8000,            // glow sprite (8-bit intensity) tinted by colour
  kEntityShadowRecord = 0x10000,   // the shadow of an entity
  kEntityNewEntry = 0x20000,       // handed to a new cache entry
  kEntityRelight = 0x40000,        // re-light the cache entry this frame even if
                                   // the sprite did not change (addFlag sets it)
  kEntityShadowPassOnly = 0x80000, // casts its shadow through the shadow pass only
  kEntityNoReflection = 0x100000,  // never reflected
  kEntityAdditive = 0x200000,      // additive sprite
  kEntityLightGrid = 0x400000,     // the light grid's rebuild (lit) or reuse
                                   // (ambient) argument
  kEntityCoverageTint = 0x800000,  // coverage-tint sprite (8-bit coverage) tinted by colour
};

// The six words of an entity request's light block, as the entity layer keeps
// them for the light manager's culling.
struct EntityLightBlock {
  int32_t value[6];
};

// One deferred overlay draw; drawn at the end of the frame, larger depth first.
struct OverlayRecord {
  const RunSprite* sprite;  // null: a rectangle multiplied by a colour
  int32_t x;
  int32_t y;
  int32_t depth;
  int32_t mode;             // sprite: draw mode; rectangle: width
  int32_t colour;           // sprite: tint 0x00RRGGBB; rectangle: height
  int32_t extra;            // sprite: the caller's word; rectangle: packed 16-bit colour
  float scale;
};

// Overlay draw modes (compared with the whole word; anything else is a plain copy).
enum : int32_t {
  kOverlayBlend50 = 2,
  kOverlaySilhouette = 10,
  kOverlayAlpha = 0x4000,
  kOverlayGlow = 0x8000,
  kOverlayAdditive = 0x200000,
  kOverlayCoverageTint = 0x800000,
};

// Called while the entity layer's drawing passes the callback's depth key:
// before the first item whose depth is not below the key (an item at the
// key's depth is drawn first), or after every item for keys below them all.
// Notes for hosts:
// - A frame whose entity cache is empty (no DrawEntity, DrawEntityRecord or
//   cover tile requested in this frame or the 30 before it) fires every
//   callback once and draws none of the records queued by QueueEntity.
// - A callback may call back into the renderer; the frame being drawn keeps
//   the items and callbacks it had when its drawing began (what a callback
//   adds is not drawn in it), and DllMorvaneInternalApplyConfiguration,
//   DllMorvaneShutdown and DllMorvaneInit called from a callback are refused.
// - On a display that blits with a colour key, a lit pixel that equals the
//   key (magenta) of an opaque entity is transparent.
using DepthCallback = void (*)(CVideoMem* target, void* argument);

// ---------------------------------------------------------------------------
// The renderer object: the host's drawing interface, 69 operations in slot
// order. DllMorvaneGetInfo(kMorvaneInfoRenderer) hands out the plug-in's
// implementation of it; the host calls it through a CWorldRenderer pointer.
// A frame: DllMorvaneStartFrame, BeginFrame, requests, PrepareFrame,
// RenderFrame, FinishFrame, DllMorvaneEndFrame.
class CWorldRenderer {
 public:
  virtual ~CWorldRenderer() {}                                              // 0
  virtual int GetWidth() = 0;                                                   // 1
  virtual int ReservedA() = 0;                                                  // 2
  virtual int ReservedB() = 0;                                                  // 3
  virtual int GetScreenWidth() = 0;                                             // 4
  virtual int GetScreenHeight() = 0;                                            // 5
  virtual void BeginFrame(int x, int y) = 0;                                    // 6
  // tile pixels, sprite drawn with the tile, cover overlay, mode, two mode
  // values (a8 = -9999 repeats a5), flags, reference word. Each call lowers
  // the frame's overlay key counter and returns it: the first call of a frame
  // gives its overlay the key -1 and returns -2, the next -2 and -3, ...
  virtual int PlaceTile(const uint16_t* tile, const RunSprite* tileSprite, const RunSprite* overlay,
                        int mode, int modeValue, int flags, int reference, int overlayModeValue) = 0;  // 7
  virtual void DrawEntity(const RunSprite* sprite, int x, int y, int depth, int mode, int flags,
                          int a7, int a8, int a9, int id, int reference, int p0, int p1, int p2,
                          int p3, int p4, int p5, int a18, int addFlag, int opacity,
                          int colour) = 0;                                      // 8
  // light: six words for the light manager's culling.
  virtual void DrawEntityRecord(EntityRecord* record, const int32_t* light, int addFlag) = 0;  // 9
  virtual void DrawOverlaySprite(const RunSprite* sprite, int x, int y, int depth, int mode,
                                 int colour, int addFlag, int extra) = 0;       // 10
  virtual void PrepareFrame() = 0;                                              // 11
  virtual void SetFrameTint(float r, float g, float b) = 0;                     // 12
  virtual void QueueEntity(const RunSprite* sprite, int x, int y, int depth, int flags,
                           int reflectionOffset, int mode, int opacity, int colour,
                           int testShroud) = 0;                                 // 13
  virtual void DrawColouredRect(int x, int y, int depth, int w, int h, float r, float g,
                                float b) = 0;                                   // 14
  virtual void RenderFrame(CVideoMem* target) = 0;                              // 15
  virtual void FinishFrame(CVideoMem* target) = 0;                              // 16
  virtual void FeedAmbientCell(float value) = 0;                                // 17
  virtual void AddLight0(LightRecord* record) = 0;                              // 18
  virtual void AddLight1(LightRecord* record) = 0;                              // 19
  virtual void AddLight2(LightRecord* record) = 0;                              // 20
  virtual void AddLight3(LightRecord* record) = 0;                              // 21
  virtual void AddLight4(LightRecord* record) = 0;                              // 22
  virtual void AddLight5(LightRecord* record) = 0;                              // 23
  virtual void AddDirtyRect(int x0, int y0, int x1, int y1) = 0;                // 24
  virtual void AddOccluder(const int32_t* box) = 0;                             // 25: six words
  virtual void AddOccluder2(const int32_t* box) = 0;                            // 26: six words
  virtual void AddDepthCallback(int key, DepthCallback function, void* argument) = 0;  // 27
  virtual void SetLightDetail(int detail) = 0;                                  // 28
  virtual void SetTileCellWord(int value) = 0;                                  // 29
  virtual void SetDark(int dark) = 0;                                           // 30
  virtual void SetLightColour(int mode, float r, float g, float b) = 0;         // 31
  virtual void SetEntityCacheMode(int mode) = 0;                                // 32
  virtual void SetTileCacheMode(int mode, int value) = 0;                       // 33
  virtual void SetEntitySwitch5(int value) = 0;                                 // 34
  virtual void SetEntitySwitch0(int value) = 0;                                 // 35
  virtual void SetEntitySwitch1(int value) = 0;                                 // 36
  virtual void SetEntitySwitch7(int value) = 0;                                 // 37
  virtual void SetEntitySwitch3(int value) = 0;                                 // 38
  virtual void SetEntitySwitch4(int value) = 0;                                 // 39
  virtual void SetEntitySwitch2(int value) = 0;                                 // 40
  virtual void SetAmbientWord(int value) = 0;                                   // 41
  virtual void SetAmbientScale(int value, int divisor) = 0;                     // 42
  virtual void SetShroud(int enable) = 0;                                       // 43
  virtual void SetDebugOutline(int enable) = 0;                                 // 44
  virtual int SetStoredWordA(int value) = 0;                                    // 45
  virtual void SetDepthOrigin(uint16_t* pixels, int pitchBytes) = 0;           // 46
  virtual int SetStoredWordB(int value) = 0;                                    // 47
  virtual void SetSampling(int sampling) = 0;                                   // 48
  virtual int GetSampling() = 0;                                                // 49
  virtual void SetTracing(int tracing) = 0;                                     // 50
  virtual void SetAmbientInterval(int interval) = 0;                            // 51
  virtual void SetLightTint(float r, float g, float b) = 0;                     // 52
  virtual void RevealShroud(int mapX, int mapY, int a, int b, int size) = 0;    // 53
  virtual int ClearShroud() = 0;                                                // 54
  virtual uint8_t* GetShroudCells() = 0;                                        // 55
  // The area operations (56 to 58) trust the host's buffer to hold as many bytes as
  // ReadShroudArea with a null buffer answers for the same position and size.
  virtual int ReadShroudArea(int mapX, int mapY, int size, uint8_t* buffer) = 0;         // 56
  virtual void WriteShroudArea(const uint8_t* buffer, int mapX, int mapY, int size) = 0; // 57
  virtual void ApplyShroudArea(const int8_t* buffer, int mapX, int mapY, int size) = 0;  // 58
  virtual int QueryShroudRect(int x0, int y0, int x1, int y1) = 0;              // 59
  virtual int IsAreaCovered(int x, int y) = 0;                                  // 60
  virtual int GetEntityMemory() = 0;                                            // 61
  virtual int CountTileCells(int state) = 0;                                    // 62
  virtual int CountEntities(int state) = 0;                                     // 63
  // Returns a new sprite (heap memory, free() it) outlining the given one.
  virtual RunSprite* BuildEdgeSprite(const RunSprite* sprite) = 0;              // 64
  virtual void AddEdgeEntry(int a, int b, int c, float f) = 0;                  // 65
  virtual void Nop(int a, int b, int c, int d, int e) = 0;                      // 66
  virtual void DrawSweep(intptr_t a, int b, int c) = 0;                         // 67
  virtual void SetScale(float scale) = 0;                                       // 68
};
