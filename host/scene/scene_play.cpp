// Playing a scene through the host interface, in the renderer object's frame
// order: settings, StartFrame, BeginFrame, requests, PrepareFrame,
// RenderFrame, FinishFrame, EndFrame.
#include <cstring>

#include "MorvaneScene.h"

namespace scene {
namespace {

// Missing arguments read as 0 and fractions are cut toward zero by the cast, so "set reveal 10 20"
// calls RevealShroud(10, 20, 0, 0, 0).
int Arg(const Setting& s, size_t i) { return i < s.args.size() ? static_cast<int>(s.args[i]) : 0; }
float ArgF(const Setting& s, size_t i) { return i < s.args.size() ? static_cast<float>(s.args[i]) : 0.0f; }

// Switch numbers other than 0 to 5 and 7 fall to the default and change nothing.
void ApplySwitch(CWorldRenderer* r, int which, int value) {
  switch (which) {
    case 0: r->SetEntitySwitch0(value); break;
    case 1: r->SetEntitySwitch1(value); break;
    case 2: r->SetEntitySwitch2(value); break;
    case 3: r->SetEntitySwitch3(value); break;
    case 4: r->SetEntitySwitch4(value); break;
    case 5: r->SetEntitySwitch5(value); break;
    case 7: r->SetEntitySwitch7(value); break;
    default: break;
  }
}

// A name that matches no branch does nothing; the reader accepts any setting name, so a misspelt
// setting is silently ignored rather than reported.
void Apply(CWorldRenderer* r, const Setting& s) {
  const std::string& n = s.name;
  if (n == "dark") r->SetDark(Arg(s, 0));
  else if (n == "colour") r->SetLightColour(Arg(s, 0), ArgF(s, 1), ArgF(s, 2), ArgF(s, 3));
  else if (n == "sampling") r->SetSampling(Arg(s, 0));
  else if (n == "tilecache") r->SetTileCacheMode(Arg(s, 0), Arg(s, 1));
  else if (n == "entitycache") r->SetEntityCacheMode(Arg(s, 0));
  else if (n == "cellword") r->SetTileCellWord(Arg(s, 0));
  else if (n == "shroud") r->SetShroud(Arg(s, 0));
  else if (n == "clearshroud") r->ClearShroud();
  else if (n == "reveal") r->RevealShroud(Arg(s, 0), Arg(s, 1), Arg(s, 2), Arg(s, 3), Arg(s, 4));
  else if (n == "switch") ApplySwitch(r, Arg(s, 0), Arg(s, 1));
  else if (n == "detail") r->SetLightDetail(Arg(s, 0));
  else if (n == "tracing") r->SetTracing(Arg(s, 0));
  else if (n == "ambientscale") r->SetAmbientScale(Arg(s, 0), Arg(s, 1));
  else if (n == "ambientinterval") r->SetAmbientInterval(Arg(s, 0));
  else if (n == "ambientword") r->SetAmbientWord(Arg(s, 0));
  else if (n == "lighttint") r->SetLightTint(ArgF(s, 0), ArgF(s, 1), ArgF(s, 2));
}

// The host's depth callback: paints its rectangle into the locked target.
void PaintRect(CVideoMem* target, void* argument) {
  // The pointer is the Callback inside the Frame handed to SubmitFrame, so that frame must outlive
  // the renderer's use of it; PlayFrame keeps its copy alive until FinishFrame returns.
  const Callback& c = *static_cast<const Callback*>(argument);
  target->Lock();
  auto* pixels = static_cast<uint8_t*>(target->GetSurfacePointer());
  const int pitch = target->GetPitch(), w = target->GetWidth(), h = target->GetHeight();
  // Each pixel is written as 2 bytes at 2 * x, so the target is treated as 16-bit; the rectangle
  // is clipped only at the right and bottom edges, and a null surface skips the painting but still
  // unlocks.
  for (int y = c.y; pixels && y < c.y + c.h && y < h; ++y)
    for (int x = c.x; x < c.x + c.w && x < w; ++x)
      std::memcpy(pixels + static_cast<ptrdiff_t>(y) * pitch + 2 * x, &c.colour, 2);
  target->Unlock();
}

void PlaceTiles(Scene& scene, const Player& p, const Frame& frame) {
  const int w = p.renderer->GetScreenWidth(), h = p.renderer->GetScreenHeight();
  for (const CellPlacement& cell : VisibleCells(scene, frame, w, h)) {
    if (cell.tile < 0) {
      // An empty cell is still placed, with null pixels and sprites, so the renderer gets one call
      // per visible cell in screen order.
      p.renderer->PlaceTile(nullptr, nullptr, nullptr, 0, 0, 0, 0, -9999);
      continue;
    }
    const TileDef& t = scene.tiles[static_cast<size_t>(cell.tile)];
    // A sprite index of -1 (none) becomes a null sprite pointer.
    auto sprite = [&](int i) { return i >= 0 ? scene.sprites[static_cast<size_t>(i)].sprite() : nullptr; };
    p.renderer->PlaceTile(t.pixels.data(), sprite(t.sprite), sprite(t.overlay), t.mode, t.modeValue, t.flags, t.reference, t.overlayPlane);
  }
}

void SubmitEntity(Scene& scene, const Player& p, const Entity& e) {
  RunSprite* sprite = scene.sprites[static_cast<size_t>(e.sprite)].sprite();
  if (e.plain) {
    p.renderer->QueueEntity(sprite, e.x, e.y, e.depth, e.flags, e.reflectionOffset, e.mode, e.opacity, e.colour,
                            e.testShroud);
    return;
  }
  // The key is copied into a local array because the record takes a non-const pointer and the
  // entity is const.
  int32_t key[4];
  std::memcpy(key, e.key, sizeof key);
  EntityRecord record{sprite, e.x, e.y, key, e.flags, e.mode, e.modeValue, e.reference, e.baseOffset,
                      e.depth, e.opacity, e.colour, e.reflectionOffset};
  p.renderer->DrawEntityRecord(&record, e.light, 0);
}

}  // namespace

// Must run before SubmitFrame: the settings belong to the state before the frame starts.
void ApplySettings(const Player& p, const Frame& frame) {
  for (const Setting& s : frame.settings) Apply(p.renderer, s);
}

void SubmitFrame(Scene& scene, const Player& p, const Frame& frame) {
  // StartFrame gets the frame time, then BeginFrame the view origin; ambient cells are fed before
  // any tile is placed.
  p.startFrame(frame.time);
  CWorldRenderer* r = p.renderer;
  r->BeginFrame(frame.x, frame.y);
  for (float v : frame.feed) r->FeedAmbientCell(v);
  PlaceTiles(scene, p, frame);
  for (const Light& l : frame.lights) {
    LightRecord record = l.record;  // the renderer writes its derived fields back
    switch (l.type) {
      case 0: r->AddLight0(&record); break;
      case 1: r->AddLight1(&record); break;
      case 2: r->AddLight2(&record); break;
      case 3: r->AddLight3(&record); break;
      case 4: r->AddLight4(&record); break;
      // Every type other than 0 to 4 goes to AddLight5; the reader limits types to 0..5.
      default: r->AddLight5(&record); break;
    }
  }
  // Each box passes its six values through data().
  for (const auto& b : frame.blockers) r->AddOccluder(b.data());
  for (const auto& b : frame.openings) r->AddOccluder2(b.data());
  for (const auto& d : frame.dirty) r->AddDirtyRect(d[0], d[1], d[2], d[3]);
  for (const Callback& c : frame.callbacks)
    r->AddDepthCallback(c.key, &PaintRect, const_cast<Callback*>(&c));
  for (const Entity& e : frame.entities) SubmitEntity(scene, p, e);
}

int32_t FinishFrame(const Player& p) {
  // Prepare, render and finish all draw into the same target before EndFrame presents; its result
  // is returned unchanged.
  p.renderer->PrepareFrame();
  p.renderer->RenderFrame(p.target);
  p.renderer->FinishFrame(p.target);
  return p.endFrame();
}

int32_t PlayFrame(Scene& scene, const Player& p, int index) {
  // FrameAt returns a copy with settings cleared for repeats and frames beyond the text, so
  // settings are applied once, on their written frame.
  const Frame frame = FrameAt(scene, index);
  ApplySettings(p, frame);
  SubmitFrame(scene, p, frame);
  return FinishFrame(p);
}

}  // namespace scene
