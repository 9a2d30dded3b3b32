#pragma once
// A small entity scene for the layer's tests: the layer with its lighting
// and tile layer over a plain-memory target, helpers that hand it requests
// and painting callbacks as the renderer object would, and a per-pixel model
// of the expected frame built from the sprites alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <vector>

#include "AmbientField.h"
#include "EntityGroup.h"
#include "LightManager.h"
#include "OccluderList.h"
#include "Processor.h"
#include "RunSprite.h"
#include "ShroudMap.h"
#include "TileUnit.h"
#include "core_fake_target.h"
#include "core_sprite_model.h"
#include "run_sprite_support.h"
#include "scene_fixture_support.h"

namespace entityscene {

constexpr int W = 160, H = 120;
constexpr uint16_t kMarker = 0x5A5A;

inline SpritePtr Sprite(int w, int h, unsigned seed) {
  const std::vector<uint16_t> img = model::MakeImage(w, h, seed);
  return SpritePtr(ConvertToRunSprite(img.data(), w, h));
}

// Every channel of an RGB565 pixel at half (an unlit indoor level).
inline uint16_t Half(uint16_t p) {
  return static_cast<uint16_t>(((p >> 11) >> 1) << 11 | (((p >> 5) & 63) >> 1) << 5 | ((p & 31) >> 1));
}
inline uint16_t Same(uint16_t p) { return p; }

// The translucent rules of RGB565 (s sprite, d what lies below).
constexpr uint16_t kHalfMask = 0x7BEF, kQuarterMask = 0x39E7;
inline uint16_t Blend50(uint16_t s, uint16_t d) {
  return static_cast<uint16_t>(((s >> 1) & kHalfMask) + ((d >> 1) & kHalfMask));
}
inline uint16_t Blend25(uint16_t s, uint16_t d) {
  return static_cast<uint16_t>(d - ((d >> 2) & kQuarterMask) + ((s >> 2) & kQuarterMask));
}
inline uint16_t Blend75(uint16_t s, uint16_t d) { return Blend25(d, s); }
inline uint16_t Opaque(uint16_t s, uint16_t) { return s; }

// The expected frame: the marker, then what each item and callback puts over it.
struct Model {
  std::vector<uint16_t> px = std::vector<uint16_t>(static_cast<size_t>(W) * H, kMarker);
  uint16_t& At(int x, int y) { return px[static_cast<size_t>(y) * W + x]; }
  void Place(const RunSprite* s, int x, int y, int flags, uint16_t (*f)(uint16_t) = Same) {
    const model::Decoded d = model::Decode(s);
    for (const model::Pixel& p : d.pixels) {
      const int cx = x + (flags & kEntityMirrored ? d.width - 1 - p.x : p.x);
      const int cy = y + (flags & kEntityFlipped ? d.height - 1 - p.y : p.y);
      if (cx >= 0 && cy >= 0 && cx < W && cy < H) At(cx, cy) = f(p.value);
    }
  }
  // Each sprite pixel combined with the pixel below it.
  void Blend(const RunSprite* s, int x, int y, int flags, uint16_t (*f)(uint16_t, uint16_t)) {
    const model::Decoded d = model::Decode(s);
    for (const model::Pixel& p : d.pixels) {
      const int cx = x + (flags & kEntityMirrored ? d.width - 1 - p.x : p.x);
      const int cy = y + (flags & kEntityFlipped ? d.height - 1 - p.y : p.y);
      if (cx >= 0 && cy >= 0 && cx < W && cy < H) At(cx, cy) = f(p.value, At(cx, cy));
    }
  }
  // A sprite's pixels inside the 64 x 64 cell at (cellX, cellY), each the
  // value f(sprite pixel, screen x, screen y).
  template <class F>
  void CellPlace(const RunSprite* s, int x, int y, int flags, int cellX, int cellY, F&& f) {
    const model::Decoded d = model::Decode(s);
    for (const model::Pixel& p : d.pixels) {
      const int cx = x + (flags & kEntityMirrored ? d.width - 1 - p.x : p.x);
      const int cy = y + (flags & kEntityFlipped ? d.height - 1 - p.y : p.y);
      if (cx >= std::max(cellX, 0) && cy >= std::max(cellY, 0) && cx < std::min(cellX + 64, W) &&
          cy < std::min(cellY + 64, H))
        At(cx, cy) = f(p.value, cx, cy);
    }
  }
  void Fill(int l, int t, int r, int b, uint16_t c) {
    for (int y = std::max(t, 0); y < std::min(b, H); ++y)
      for (int x = std::max(l, 0); x < std::min(r, W); ++x) At(x, y) = c;
  }
};

class EntityScene : public ::testing::Test {
 protected:
  // A callback that fills a rectangle of the target it is handed.
  struct Painter {
    int l, t, r, b;
    uint16_t colour;
  };
  struct Frame {
    EntityScene* scene;
    void Paint(int key, int l, int t, int r, int b, uint16_t colour) {
      scene->painters_.push_back({l, t, r, b, colour});
      scene->group.AddCallback(&EntityScene::PaintInto, key, &scene->painters_.back());
    }
  };

  void SetUp() override {
    shroud.Clear();
    shroud.BeginFrame(0, 0, 0);
    tiles.SetEntityGroup(&group);
    target.Fill(kMarker);
  }

  static void PaintInto(CVideoMem* t, void* argument) {
    const Painter& p = *static_cast<const Painter*>(argument);
    t->Lock();
    auto* px = static_cast<uint16_t*>(t->GetSurfacePointer());
    const int pitch = t->GetPitch() / 2;
    for (int y = std::max(p.t, 0); px && y < std::min(p.b, H); ++y)
      for (int x = std::max(p.l, 0); x < std::min(p.r, W); ++x) px[y * pitch + x] = p.colour;
    t->Unlock();
  }

  Frame Begin(int x = 0, int y = 0) {
    group.SetOrigin(x, y);
    return Frame{this};
  }
  void End() {
    tiles.Prepare();
    group.FramePass();
    tiles.Draw(&target);
    group.Draw(&target);
  }
  // A key that lives as long as the test.
  int32_t* Key(int id, int kind = 100) {
    keys_.push_back({kind, id, 0, 0});
    return keys_.back().data();
  }
  EntityRecord Record(const RunSprite* s, int x, int y, int depth, int flags, int32_t* key = nullptr) {
    EntityRecord r{};
    r.sprite = const_cast<RunSprite*>(s);
    r.x = x;
    r.y = y;
    r.key = key;
    r.flags = flags;
    r.mode = 2;
    r.depth = depth;
    r.opacity = 255;
    return r;
  }
  // Tile i: blue and red from the cell and column, green from the row.
  static uint16_t TilePixel(int i, int px, int py) {
    return static_cast<uint16_t>(((i * 5 + px) & 31) | (((py & 31) * 2) << 5) | ((i & 31) << 11));
  }
  struct Cell {
    int index, x, y;
  };
  // Fills every visible cell at origin (0, 0) with tile k, a floor (plane
  // mode 1 at 0) in `area`; cells whose index is in `flagged` get flags 1.
  std::vector<Cell> PlaceCells(int area, std::vector<int> flagged = {}) {
    tiles.Scroll(0, 0);
    std::vector<Cell> cells;
    for (int k = 0; tiles.CursorY() < H; ++k) {
      if (tileImages_.size() <= static_cast<size_t>(k)) {
        tileImages_.emplace_back(64 * 64);
        for (int p = 0; p < 64 * 64; ++p) tileImages_[k][p] = TilePixel(k, p % 64, p / 64);
      }
      cells.push_back({k, tiles.CursorX(), tiles.CursorY()});
      const bool flag = std::find(flagged.begin(), flagged.end(), k) != flagged.end();
      tiles.PlaceTile(tileImages_[k].data(), nullptr, 1, 0, area, flag ? 1 : 0, 0);
    }
    return cells;
  }
  void Lit(const RunSprite* s, int x, int y, int depth, int flags, int32_t* key, int reference = 0,
           int opacity = 255) {
    EntityRecord r = Record(s, x, y, depth, flags, key);
    r.reference = reference;
    r.opacity = opacity;
    const EntityLightBlock none{};
    group.QueueForDraw(&r, &none);
  }
  void Plain(const RunSprite* s, int x, int y, int depth, int flags, int opacity = 255) {
    EntityRecord r = Record(s, x, y, depth, flags);
    r.opacity = opacity;
    group.Queue(&r, 0);
  }

  void ExpectFrame(Model& m, const char* what = "") {
    int wrong = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if (target.At(x, y) != m.At(x, y) && ++wrong <= 5)
          ADD_FAILURE() << what << " pixel " << x << "," << y << ": " << std::hex << target.At(x, y) << " want "
                        << m.At(x, y);
    EXPECT_EQ(wrong, 0) << what;
  }

  COccluderList occluders;
  CLightManager lights{&occluders, 1};
  PlainProcessorLighting plain_{lights};
  CAmbientField ambient{W, H};
  CShroudMap shroud{W, H};
  CTileUnit tiles{W, H, &lights, &ambient, &shroud, nullptr};
  CEntityGroup group{W, H, &lights, &tiles, &ambient, &shroud, 0, nullptr};
  MemoryTarget target{W, H};
  std::deque<Painter> painters_;
  std::deque<std::vector<int32_t>> keys_;
  std::deque<std::vector<uint16_t>> tileImages_;
};

}  // namespace entityscene
