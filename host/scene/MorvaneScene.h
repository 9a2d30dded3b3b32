#pragma once
// Scenes for the renderer plug-ins, written as compact text and played
// through the host interface alone (Morvane.h), in the renderer object's
// frame order. The tests, the frame benchmarks and the sample host share
// this one reader and player, so a scene means the same everywhere.
//
// The text, one statement per line ('#' starts a comment; numbers are
// decimal or 0x hexadecimal; a number with a '.' is a float):
//
//   sprite NAME W H SEED [alpha | glow | solid COLOUR]   generated sprite
//   tile NAME SEED [sprite SPRITE] [overlay SPRITE] [flags F] [mode M P] [ref R]
//                  [overplane P]   generated tile; 'sprite' is drawn into the
//                           tile's cell, 'overlay' stands in front as a cover tile
//   set SETTING ARGS...     before the next frame: dark D, colour MODE R G B,
//                           sampling S, tilecache CYCLE DOUBLE, entitycache M,
//                           cellword V, shroud ON, clearshroud,
//                           reveal X Y A B SIZE, switch N V (N = 0 .. 5, 7),
//                           detail D, tracing T, ambientscale V DIV,
//                           ambientinterval I, ambientword W, lighttint R G B
//   frame TIME X Y          starts a frame at view origin (X, Y)
//   place [map] TILE...     every visible cell, in screen order, cycling
//                           through the names ('-' places no tile); with
//                           'map' the choice follows the map cell instead
//   cell INDEX TILE         the visible cell INDEX (screen order) instead
//   entity SPRITE X Y DEPTH [key ID] [flags F] [mode M V] [ref R] [base B]
//                           [opacity O] [colour C] [reflect R] [light 6 values]
//                           a lit, cached request (DrawEntityRecord)
//   plain SPRITE X Y DEPTH [flags F] [opacity O] [colour C] [reflect R]
//                           [mode M] [shroudtest]     a plain request (QueueEntity)
//   light TYPE FIELD...     a light record, fields from 0 in order
//   blocker X0 Y0 Z0 X1 Y1 Z1   /   opening X0 Y0 Z0 X1 Y1 Z1
//   callback KEY X Y W H COLOUR   a depth callback painting a rectangle
//   dirty X0 Y0 X1 Y1       a dirty rectangle of the depth buffer
//   feed VALUE [COUNT]      ambient cells
//   repeat N                N more copies of the frame, time + 1 each
//   motion view DX DY | motion lights DX DY | motion keys STEP | motion wrap N
//                           what each frame beyond the written ones changes
//                           (view and lights start over every N frames)
#include <cstdint>
#include <string>
#include <vector>

#include "Morvane.h"

namespace scene {

// A sprite as the host holds it: its pixels (0 = transparent; 16-bit values,
// 8-bit intensities or premultiplied 0xAARRGGBB words) and its run form.
struct Image {
  std::string name;
  int width = 0, height = 0;
  int element = 2;  // bytes per stored pixel: 2, 1 (glow) or 4 (alpha)
  std::vector<uint32_t> pixels;
  std::vector<uint32_t> block;  // the RunSprite, 4-byte aligned
  RunSprite* sprite() { return reinterpret_cast<RunSprite*>(block.data()); }
  const RunSprite* sprite() const { return reinterpret_cast<const RunSprite*>(block.data()); }
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Encodes w x h pixels (0 transparent) of `element` bytes each as a RunSprite.
std::vector<uint32_t> EncodeSprite(const std::vector<uint32_t>& pixels, int w, int h, int element);

struct TileDef {
  std::string name;
  std::vector<uint16_t> pixels;  // 64 x 64
  int sprite = -1;               // sprite index: drawn with the tile in its cell
  int overlay = -1;              // sprite index: the cover overlay
  int flags = 0, mode = 0, modeValue = 0, reference = 0, overlayPlane = -9999;
};

struct Entity {
  int sprite = 0;
  bool plain = false;  // QueueEntity rather than DrawEntityRecord
  int x = 0, y = 0, depth = 0, flags = 0, mode = 0, modeValue = 0, reference = 0, baseOffset = 0;
  int opacity = 255, colour = 0, reflectionOffset = 0, testShroud = 0;
  int32_t key[4] = {1, 0, 0, 0};
  int32_t light[6] = {0, 0, 0, 0, 0, 0};
};

struct Light {
  int type = 0;
  LightRecord record{};
};

struct Callback {
  int key = 0, x = 0, y = 0, w = 0, h = 0;
  uint16_t colour = 0;
};

struct Setting {
  std::string name;
  std::vector<double> args;
};

struct Frame {
  std::vector<Setting> settings;  // applied before the frame starts
  int time = 1, x = 0, y = 0;
  std::vector<int> tiles;                      // cycled over the visible cells (-1: none)
  bool byMap = false;                          // cycled by map cell, not screen order
  std::vector<std::pair<int, int>> cells;      // (visible cell index, tile) overrides
  std::vector<Entity> entities;
  std::vector<Light> lights;
  std::vector<std::vector<int32_t>> blockers, openings, dirty;
  std::vector<Callback> callbacks;
  std::vector<float> feed;
  int repeat = 0;
};

struct Scene {
  std::vector<Image> sprites;
  std::vector<TileDef> tiles;
  std::vector<Frame> frames;  // as written (repeats not expanded)
  int viewDx = 0, viewDy = 0, lightDx = 0, lightDy = 0, keyStep = 0;
  int wrap = 0;  // view and light motions restart every `wrap` frames (0: never)
  std::string error;  // empty when the text was read whole
};

// Reads a scene; on error Scene::error names the line and the problem.
Scene Parse(const std::string& text);

// How many frames the text writes out (repeats included).
int FrameCount(const Scene& scene);
// Frame `index` as it is played: the written frames with their repeats, then
// the last one again, moved by the scene's motions per frame beyond it.
Frame FrameAt(const Scene& scene, int index);

// The tile of each visible cell of a frame at origin (x, y) on a w x h
// screen, in screen order, with each cell's screen position.
struct CellPlacement {
  int tile;  // -1: none
  int x, y;
};
std::vector<CellPlacement> VisibleCells(const Scene& scene, const Frame& frame, int w, int h);

// The plug-in calls a scene needs.
struct Player {
  CWorldRenderer* renderer = nullptr;
  CVideoMem* target = nullptr;
  PFN_DllMorvaneStartFrame startFrame = nullptr;
  PFN_DllMorvaneEndFrame endFrame = nullptr;
};

// The parts of one frame, so that callers can time them apart.
void ApplySettings(const Player& p, const Frame& frame);
void SubmitFrame(Scene& scene, const Player& p, const Frame& frame);  // StartFrame .. requests
// PrepareFrame, RenderFrame, FinishFrame and EndFrame; the EndFrame result.
int32_t FinishFrame(const Player& p);
// All of frame `index`: settings, requests, drawing and presentation.
int32_t PlayFrame(Scene& scene, const Player& p, int index);

// The benchmark frame scene: every visible cell placed (some with overlays,
// some flagged), `sprites` entities of 64 x 96 in mixed modes, `lights`
// lights of mixed types, 8 blockers, the shroud revealed in the middle with
// covered and partly covered borders. Regimes: 0 steady, 1 moving lights
// (1 pixel per frame), 2 scrolling (3 pixels per frame), 3 worst (half a
// screen per frame and new keys).
std::string FrameSceneText(int width, int height, int sprites, int lights, int regime);

}  // namespace scene
