#pragma once
// The picture a scene should give, composed on the test side from the rules
// of the layers, the shroud, the light grid and the lit spans, with the
// blitter and lighting oracles (blend_oracle.h, lit_span_model.h,
// lighting_oracle.h). Nothing here calls renderer code: the scene's own
// reader only supplies the sprites, tiles and requests.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "MorvaneScene.h"
#include "blend_oracle.h"
#include "lighting_oracle.h"
#include "lit_span_model.h"

namespace scene_oracle {

// The fog of the map: cover levels 0 .. 15 of 64 x 64 map cells.
class Shroud {
 public:
  static constexpr int kColumns = 513, kRows = 1025;
  Shroud() : cells_(static_cast<size_t>(kColumns) * kRows, 15) {}
  void Clear() { std::fill(cells_.begin(), cells_.end(), 0); }
  int Level(int c, int r) const { return cells_[static_cast<size_t>(r) * kColumns + c] & 15; }
  // The reveal octagon: row pairs about cy, each visit lowers a level by one.
  void Reveal(int mapX, int mapY, int size) {
    const int cx = mapX / 64, cy = mapY / 64, s = size / 6, w = size / 2 - size / 6;
    if (size < 2) return;
    auto pair = [&](int top, int bottom, int from, int to) {
      for (int c = from; c >= to; --c) {
        Lower(c, top);
        Lower(c, bottom);
      }
    };
    for (int k = 0; k <= w - s; ++k) pair(cy - s - k, cy + s + k, cx + w - k, cx - w + k + 1);
    for (int j = 0; j < s; ++j) pair(cy - s + 1 + j, cy + s - 1 - j, cx + w, cx - w + 1);
  }
  // Cells under a screen rectangle, one beyond its right and bottom edges.
  template <class F>
  void Each(int l, int t, int r, int b, int sx, int sy, F f) const {
    int c0 = (l + sx) / 64, c1 = (r + sx - 1) / 64 + 1, r0 = (t + sy) / 64, r1 = (b + sy - 1) / 64 + 1;
    c0 = std::max(c0, 0), r0 = std::max(r0, 0), c1 = std::min(c1, kColumns - 1), r1 = std::min(r1, kRows - 1);
    for (int row = r0; row <= r1; ++row)
      for (int c = c0; c <= c1; ++c) f(Level(c, row));
  }
  bool Any(int l, int t, int r, int b, int sx, int sy) const {
    bool any = false;
    Each(l, t, r, b, sx, sy, [&](int v) { any |= v != 0; });
    return any;
  }
  bool Covered(int l, int t, int r, int b, int sx, int sy) const {
    bool covered = true;
    Each(l, t, r, b, sx, sy, [&](int v) { covered &= v >= 14; });
    return covered;
  }
  // 0 all revealed, 2 all at 14 or more, 1 otherwise.
  int Classify(int l, int t, int r, int b, int sx, int sy) const {
    bool revealed = true, covered = true;
    Each(l, t, r, b, sx, sy, [&](int v) { revealed &= v == 0, covered &= v >= 14; });
    return revealed ? 0 : covered ? 2 : 1;
  }
  // The darkening level of a world point (0: none), reduced to 0 or 15.
  int Darkening(int x, int y, int z, int centreX, int centreY, int sx, int sy) const {
    const int mx = centreX + x + z / 2 + sx, my = centreY - y - z / 2 + sy;
    const int c = mx / 64, r = my / 64;
    int level;
    if (c >= 0 && c < 512 && r >= 0 && r < 1024) {
      const int l00 = Level(c, r), l10 = Level(c + 1, r), l01 = Level(c, r + 1), l11 = Level(c + 1, r + 1);
      if (!l00 && !l10 && !l01 && !l11) return 0;
      const float a = static_cast<float>((c + 1) * 64 - mx) * 0.015625f;
      const float b = static_cast<float>((r + 1) * 64 - my) * 0.015625f;
      const float top = a * static_cast<float>(l00) + (1 - a) * static_cast<float>(l10);
      const float bottom = a * static_cast<float>(l01) + (1 - a) * static_cast<float>(l11);
      level = static_cast<int>(b * top + (1 - b) * bottom + 0.45f);
    } else {
      level = Level(std::clamp(c, 0, 512), std::clamp(r, 0, 1024));
    }
    return level >= 8 ? 15 : 0;
  }

 private:
  void Lower(int c, int r) {
    if (c < 0 || c >= kColumns || r < 0 || r >= kRows) return;
    uint8_t& v = cells_[static_cast<size_t>(r) * kColumns + c];
    if ((v & 15) && !(v & 16)) --v;
  }
  std::vector<uint8_t> cells_;
};

// The ground fog: fed densities per 64-pixel cell of the view, sampled at a
// point's ground position, modulated by world-fixed value noise and faded
// with height into a level 0 .. 63 (63 clear). `permutation` is the shared
// 256-entry table; the noise values are the first 256 draws of the
// runtime's generator from its first state (a plug-in that drew nothing
// else before its first fog sample).
class Ambient {
 public:
  Ambient(int w, int h, const uint8_t* permutation)
      : w_(w), h_(h), columns_((w - 1) / 64 + 3), rows_((h - 1) / 64 + 3), perm_(permutation),
        values_(static_cast<size_t>(columns_) * rows_, 0.0f) {
    uint32_t state = 1;
    for (float& v : noise_) {
      state = state * 214013u + 2531011u;
      v = 1.0f - 2.0f * (static_cast<float>((state >> 16) & 32767) / 32767.0f);
    }
  }
  void BeginFrame(int sx, int sy) {
    scrollX_ = sx, scrollY_ = sy, offX_ = sx % 64, offY_ = sy % 64;
    feed_ = 0;
    feedColumn_ = -offX_;
    skip_ = offX_ <= ((w_ - 1) / 64 + 1) * 64 - w_;
  }
  void Feed(float v) {
    if (feed_ < values_.size()) values_[feed_] = v;
    ++feed_;
    feedColumn_ += 64;
    if (feedColumn_ >= w_ + 64) {
      feedColumn_ = -offX_;
      if (skip_) ++feed_;
    }
  }
  int LevelAt(const int32_t* p) const {
    const float a = Sample(p[0], p[2]);
    if (a < 0.01f) return 63;
    const int h = p[1];
    if (h > kFogBottom + kFogThickness) return 63;
    const float n = Fractal(static_cast<float>(scrollX_ + p[0] + scrollY_) * (1.0f / 400.0f),
                            static_cast<float>(-2 * scrollY_ + p[2]) * (1.0f / 150.0f));
    float d = n * a * (static_cast<float>(kFogBottom + kFogThickness - std::max(h, kFogBottom)) * (1.0f / kFogThickness));
    d = std::clamp(d, 0.0f, 1.0f);
    return 63 - static_cast<int>(d * 0.7f * 63 + 0.5f);
  }

 private:
  static constexpr int kFogBottom = 2, kFogThickness = 128;
  float Value(int c, int r) const { return values_[static_cast<size_t>(r) * columns_ + c]; }
  float Sample(int x, int z) const {
    const int X = w_ / 2 + x + z / 2, Y = h_ / 2 - z / 2;
    int c = (X + offX_) / 64, r = (Y + offY_) / 64;
    if (c >= 0 && c < columns_ - 1 && r >= 0 && r < rows_ - 1) {
      const float a = static_cast<float>((c + 1) * 64 - offX_ - X) / 64, b = static_cast<float>((r + 1) * 64 - offY_ - Y) / 64;
      const float bottom = (1 - a) * Value(c + 1, r + 1) + a * Value(c, r + 1);
      const float top = (1 - a) * Value(c + 1, r) + a * Value(c, r);
      return (top - bottom) * b + bottom;
    }
    c = std::clamp(c, 0, columns_ - 1), r = std::clamp(r, 0, rows_ - 1);
    return Value(c, r);
  }
  float Noise(float x, float y) const {
    const float fi = std::floor(x), fj = std::floor(y);
    const int i = static_cast<int>(fi), j = static_cast<int>(fj);
    const float fx = x - fi, fy = y - fj;
    auto v = [&](int a, int b) { return noise_[perm_[(perm_[(j + b) & 255] + i + a) & 255]]; };
    return ((1 - fx) * v(0, 0) + fx * v(1, 0)) * (1 - fy) + ((1 - fx) * v(0, 1) + fx * v(1, 1)) * fy;
  }
  float Fractal(float x, float y) const {
    float sum = 0, weight = 1;
    for (int octave = 0; octave < 2; ++octave) {
      sum += std::fabs(Noise(x, y)) * weight;
      x *= 0.46296296f, y *= 0.46296296f, weight *= 0.46296296f;
    }
    return sum;
  }

  int w_, h_, columns_, rows_;
  const uint8_t* perm_;
  std::vector<float> values_;
  float noise_[256];
  int scrollX_ = 0, scrollY_ = 0, offX_ = 0, offY_ = 0, feedColumn_ = 0;
  size_t feed_ = 0;
  bool skip_ = false;
};

// The lighting settings a scene has made so far.
struct Lighting {
  int dark = 0, levelMode = 2;
  float colour[3] = {0, 0, 0};  // red, green, blue
  float base() const { return dark ? 0.25f : 0.5f; }
  float gain() const { return dark ? 0.75f : 0.5f; }
  int unlit() const { return dark ? 16 : 32; }
  // Starting levels (blue, green, red) of an outdoor point.
  void Ambient(int* lanes) const {
    for (int c = 0; c < 3; ++c) {
      if (levelMode == 0) lanes[c] = 63;
      else if (levelMode == 1) lanes[c] = static_cast<int>((colour[2 - c] * gain() + base()) * 63);
      else lanes[c] = unlit();
    }
  }
};

// The world point of a grid corner at screen (X, Y) on plane (mode, p).
inline void WorldPoint(int mode, int p, int X, int Y, int centreX, int centreY, int32_t* out) {
  if (mode == 0) {
    out[0] = p, out[2] = 2 * (X - centreX - p), out[1] = centreY - Y - (X - centreX - p);
  } else if (mode == 1) {
    out[1] = p, out[2] = 2 * (centreY - Y - p), out[0] = X - centreX - (centreY - Y - p);
  } else if (mode == 2) {
    out[2] = p, out[0] = X - centreX - p / 2, out[1] = centreY - Y - p / 2;
  } else {
    out[0] = out[1] = out[2] = 0;
  }
}

struct Corner {
  int lane[3];  // blue, green, red, 0 .. 63
};

// The screen as a frame of the scene draws it, and its depth map.
class Composer {
 public:
  // What a cell keeps from frame to frame.
  struct Memory {
    const scene::TileDef* tile = nullptr;
    Corner k[3][3] = {};
    std::vector<uint16_t> image;   // the rendition (lit)
    std::vector<uint16_t> source;  // the tile with its sprite drawn in (unlit)
    std::vector<Corner> fog;       // the last fog levels
  };
  Composer(int w, int h, bool is565) : w_(w), h_(h), format_{is565}, screen(static_cast<size_t>(w) * h, 0) {}

  void Settings(const scene::Frame& frame) {
    for (const scene::Setting& s : frame.settings) {
      auto arg = [&](size_t i) { return i < s.args.size() ? s.args[i] : 0.0; };
      if (s.name == "dark") light_.dark = static_cast<int>(arg(0));
      if (s.name == "colour") {
        light_.levelMode = static_cast<int>(arg(0));
        for (int c = 0; c < 3; ++c) light_.colour[c] = static_cast<float>(arg(1 + c));
      }
      if (s.name == "clearshroud") shroud_.Clear();
      if (s.name == "lighttint")
        for (int c = 0; c < 3; ++c) tint[c] = static_cast<int>(arg(2 - c) * 255 + 0.5);
      if (s.name == "switch" && arg(0) == 1) forcedBlackShadows = arg(1) != 0;
      if (s.name == "reveal") shroud_.Reveal(static_cast<int>(arg(0)), static_cast<int>(arg(1)), static_cast<int>(arg(4)));
    }
  }

  // The tile layer of one frame: each cell's tile with the sprite drawn
  // into it, lit; wholly covered cells black.
  // A cell keeps its rendition while its tile stays: blocks whose corner
  // levels did not change are not drawn again. Cells are remembered by map
  // position while the view stays where it was (a move of the view makes
  // every cell new here, as a scroll beyond half a screen does).
  void Tiles(const scene::Scene& sc, const scene::Frame& frame) {
    frame_ = &frame;
    drawn.clear();
    covered.clear();
    if (frame.x != lastX_ || frame.y != lastY_) memory_.clear();
    lastX_ = frame.x, lastY_ = frame.y;
    if (fog) {
      fog->BeginFrame(frame.x, frame.y);
      for (float v : frame.feed) fog->Feed(v);
    }
    for (const scene::CellPlacement& cell : scene::VisibleCells(sc, frame, w_, h_)) {
      Memory& m = memory_[{cell.x, cell.y}];
      if (cell.tile < 0) {
        m = Memory{};
        continue;
      }
      const scene::TileDef& t = sc.tiles[static_cast<size_t>(cell.tile)];
      if (shroud_.Covered(cell.x, cell.y, cell.x + 64, cell.y + 64, frame.x, frame.y)) {
        Put(cell.x, cell.y, std::vector<uint16_t>(64 * 64, 0));
        covered.push_back(cell);
        m = Memory{};
        continue;
      }
      std::vector<uint16_t> px = t.pixels;
      if (t.sprite >= 0) Overlay(sc.sprites[static_cast<size_t>(t.sprite)], &px);
      const bool changed = m.tile != &t;
      m.tile = &t;
      m.source = px;
      Lit(px, cell.x, cell.y, t, frame, changed, &m);
      Put(cell.x, cell.y, m.image);
      drawn.push_back(cell);
    }
  }

  // Depth ramps of the drawn and covered cells inside the dirty rectangles
  // (rectangles that do not merge) into a target of `stride` pixels a row.
  void TileDepth(const scene::Scene& sc, const scene::Frame& frame, std::vector<uint16_t>* depth, int stride) const {
    for (const auto* list : {&drawn, &covered})
      for (const scene::CellPlacement& cell : *list) {
        const scene::TileDef& t = sc.tiles[static_cast<size_t>(cell.tile)];
        for (const auto& d : frame.dirty)
          for (int y = std::max({cell.y, d[1], 0}); y < std::min({cell.y + 64, d[3], h_}); ++y)
            for (int x = std::max({cell.x, d[0], 0}); x < std::min({cell.x + 64, d[2], w_}); ++x) {
              const int type = t.mode & 3;
              if (type == 3) continue;
              const int v = type == 0 ? 2 * (x - w_ / 2 - t.modeValue) : type == 1 ? 2 * (h_ / 2 - y - t.modeValue) : t.modeValue;
              (*depth)[static_cast<size_t>(y) * stride + x] = static_cast<uint16_t>(v);
            }
      }
  }


  // ---- entities ----------------------------------------------------------
  // One thing the entity layer draws: an entity with its (lit) pixels in the
  // sprite's own orientation, or a plain queued record.
  struct Item {
    const scene::Image* img;
    std::vector<uint32_t> px;  // the image: lit 16-bit pixels or the source's
    scene::Entity e;
    bool entry;
  };

  // The entity layer of a frame drawn over the tiles: requests filtered as
  // the renderer object and the layer take them, lit, sorted by depth
  // (entries and queued records merged, a queued record first at equal
  // depth), the host's callbacks between them, then the 50 % pass. Scenes
  // that use this keep keys unique and depths distinct, and give shadows
  // only in lit level modes (no shadow split).
  void Entities(const scene::Scene& sc, const scene::Frame& frame) {
    frame_ = &frame;
    items.clear();
    std::vector<Item> entries, queue;
    std::vector<scene::Entity> requests = CoverTiles(sc, frame);
    requests.insert(requests.end(), frame.entities.begin(), frame.entities.end());
    for (const scene::Entity& e0 : requests) {
      scene::Entity e = e0;
      const scene::Image& img = sc.sprites[static_cast<size_t>(e.sprite)];
      const int reach = e.flags & 0x80 && !e.plain ? img.height / 4 : 0;
      if (e.x >= w_ || e.y >= h_ || e.x + img.width + reach < 1 || e.y + img.height < 1 || e.opacity == 0) continue;
      const int cls = shroud_.Classify(e.x, e.y, e.x + img.width, e.y + img.height, frame.x, frame.y);
      if (e.plain) {
        if (e.testShroud && cls == 2) continue;
        queue.push_back({&img, img.pixels, e, false});
        continue;
      }
      if (e.flags & 2) e.opacity = 128;
      if (cls == 2 || (cls == 1 && (e.flags & 8) && (e.flags & 0x2000))) continue;
      if (cls == 1) e.flags &= ~8;
      entries.push_back({&img, EntryImage(img, e), e, true});
    }
    auto byDepth = [](const Item& a, const Item& b) { return a.e.depth > b.e.depth; };
    std::stable_sort(entries.begin(), entries.end(), byDepth);
    std::stable_sort(queue.begin(), queue.end(), byDepth);
    std::vector<scene::Callback> calls = frame.callbacks;
    std::stable_sort(calls.begin(), calls.end(), [](const scene::Callback& a, const scene::Callback& b) { return a.key > b.key; });
    size_t fired = 0;
    auto fire = [&](int64_t depth) {
      for (; fired < calls.size() && calls[fired].key > depth; ++fired) Paint(calls[fired]);
    };
    if (entries.empty()) return fire(-1000000000LL * 10);
    for (size_t i = 0, j = 0; i < entries.size() || j < queue.size();) {
      const bool takeQueue = j < queue.size() && (i == entries.size() || queue[j].e.depth >= entries[i].e.depth);
      items.push_back(takeQueue ? queue[j++] : entries[i++]);
    }
    Reflections(sc, frame);
    for (const Item& it : items)
      if (it.entry && (it.e.flags & 0x2008) == 0x2000 && it.e.opacity == 255)  // the cover-tile pass
        Place(it, [](uint16_t& d, uint32_t v) { d = static_cast<uint16_t>(v); });
    Shadows(sc, frame);
    for (const Item& it : items) {
      fire(it.e.depth);
      Main(it);
    }
    fire(-1000000000LL * 10);
    for (const Item& it : items)
      if (it.entry && (it.e.flags & 0x100)) Place(it, [&](uint16_t& d, uint32_t s) { d = Blend50(static_cast<uint16_t>(s), d, true); });
  }

  // Depth of the drawn entries inside the (unmerged) dirty rectangles.
  void EntityDepth(const scene::Frame& frame, std::vector<uint16_t>* depth, int stride) const {
    for (const Item& it : items) {
      const int type = it.e.mode & 3;
      if (!it.entry || (it.e.flags & 0xA8E000) || type == 3) continue;
      Each(it, [&](int x, int y, uint32_t) {
        for (const auto& d : frame.dirty)
          if (x >= d[0] && x < d[2] && y >= d[1] && y < d[3]) {
            const int v = type == 0 ? 2 * (x - w_ / 2 - it.e.modeValue) : type == 1 ? 2 * (h_ / 2 - y - it.e.modeValue) : it.e.modeValue;
            (*depth)[static_cast<size_t>(y) * stride + x] = static_cast<uint16_t>(v);
          }
      });
    }
  }

  std::vector<Item> items;
  bool forcedBlackShadows = false;
  // The fog, when the scene feeds it (null: every fog level is 63).
  std::unique_ptr<Ambient> fog;
  int tint[3] = {255, 255, 255};  // blue, green, red

  std::vector<scene::CellPlacement> drawn, covered;
  int w_, h_;
  oracle::Format format_;
  std::vector<uint16_t> screen;
  Lighting light_;
  Shroud shroud_;

 private:
  void Put(int x0, int y0, const std::vector<uint16_t>& px) {
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        if (x0 + x >= 0 && y0 + y >= 0 && x0 + x < w_ && y0 + y < h_)
          screen[static_cast<size_t>(y0 + y) * w_ + x0 + x] = px[static_cast<size_t>(y) * 64 + x];
  }
  static void Overlay(const scene::Image& img, std::vector<uint16_t>* px) {
    for (int y = 0; y < std::min(img.height, 64); ++y)
      for (int x = 0; x < std::min(img.width, 64); ++x)
        if (img.at(x, y)) (*px)[static_cast<size_t>(y) * 64 + x] = static_cast<uint16_t>(img.at(x, y));
  }

  // The corner levels of the frame's lights at a world point (area 0).
  // `box` (an entity's light block): each light is first culled by the
  // entity's plane through it; null keeps every light.
  Corner Levels(const int32_t* point, bool shrouded, int area, const int32_t* box = nullptr, int axis = 0,
                int coordinate = 0) const {
    Corner k;
    if (area) {
      for (int& l : k.lane) l = light_.unlit();
    } else {
      light_.Ambient(k.lane);
    }
    if (!(area == 0 && light_.levelMode == 0)) {
      oracle::Scene s;
      std::copy(point, point + 3, s.point);
      s.area = area;
      s.levelMode = light_.levelMode;
      s.base = light_.base(), s.gain = light_.gain();
      s.ambientRed = light_.colour[0] * s.gain, s.ambientGreen = light_.colour[1] * s.gain;
      s.ambientBlue = light_.colour[2] * s.gain;
      for (const auto& b : frame_->blockers) s.blockers.push_back(b);
      for (const auto& b : frame_->openings) s.openings.push_back(b);
      for (const scene::Light& l : frame_->lights) {
        oracle::Light light = oracle::Prepare(l.type, l.record, 1);
        if (box && light.active) light.active = oracle::Cull(light, box, axis, coordinate) != 0;
        if (oracle::Apply(light, s, k.lane)) break;
      }
    }
    if (shrouded && shroud_.Darkening(point[0], point[1], point[2], w_ / 2, h_ / 2, frame_->x, frame_->y) == 15)
      for (int& l : k.lane) l = 0;
    for (int& l : k.lane) l = std::clamp(l, 0, 63);
    return k;
  }

  // Block class of four corners: unlit (neutral) and black channels.
  int Class(const Corner* c4) const {
    int neutral = 0, black = 0;
    for (int c = 0; c < 3; ++c) {
      bool n = true, b = true;
      for (int i = 0; i < 4; ++i) n &= c4[i].lane[c] == light_.unlit(), b &= c4[i].lane[c] == 0;
      neutral |= n << c, black |= b << c;
    }
    if (neutral && black) return 0;
    if (black) return 8 + black;
    return neutral;
  }

  // A cell's tile through its 3 x 3 corner levels and the lit spans.
  // Fog levels of a grid (cols x rows corners from screen (x, y), walked
  // back when mirrored or flipped); true when some corner is below 63, the
  // ambient-only drawing.
  bool FogLevels(int mode, int p, int x, int y, int flags, int cols, int rows, std::vector<Corner>* out) const {
    out->assign(static_cast<size_t>(cols) * rows, Corner{{63, 63, 63}});
    if (!fog) return false;
    bool below = false;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        int32_t point[3];
        WorldPoint(mode % 4, p, x + 32 * ((flags & 0x20) ? cols - 1 - c : c), y + 32 * ((flags & 0x40) ? rows - 1 - r : r),
                   w_ / 2, h_ / 2, point);
        const int l = fog->LevelAt(point);
        (*out)[static_cast<size_t>(r) * cols + c] = Corner{{l, l, l}};
        below |= l < 63;
      }
    return below;
  }
  // The first channel's 8.8 edge value of row j of a block, from its top and bottom corners.
  static uint16_t Edge(const Corner& top, const Corner& bottom, int j) {
    return static_cast<uint16_t>(top.lane[0] * 256 + j * (bottom.lane[0] - top.lane[0]) * 8);
  }

  static bool Same(const Corner& a, const Corner& b) {
    return a.lane[0] == b.lane[0] && a.lane[1] == b.lane[1] && a.lane[2] == b.lane[2];
  }
  void Lit(const std::vector<uint16_t>& px, int x, int y, const scene::TileDef& t, const scene::Frame& frame,
           bool changed, Memory* m) const {
    const bool shrouded = shroud_.Any(x, y, x + 64, y + 64, frame.x, frame.y);
    const bool ambient = !shrouded && t.reference == 0 && light_.levelMode == 0 && FogLevels(t.mode, t.modeValue, x, y, 0, 3, 3, &m->fog);
    Corner k[3][3];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        int32_t point[3];
        WorldPoint(t.mode, t.modeValue, x + 32 * c, y + 32 * r, w_ / 2, h_ / 2, point);
        k[r][c] = ambient ? m->fog[static_cast<size_t>(r) * 3 + c] : Levels(point, shrouded, t.reference);
      }
    bool keep[2][2], all = true;
    for (int br = 0; br < 2; ++br)
      for (int bc = 0; bc < 2; ++bc) {
        keep[br][bc] = !changed && Same(k[br][bc], m->k[br][bc]) && Same(k[br][bc + 1], m->k[br][bc + 1]) &&
                       Same(k[br + 1][bc], m->k[br + 1][bc]) && Same(k[br + 1][bc + 1], m->k[br + 1][bc + 1]);
        all &= keep[br][bc];
      }
    std::copy(&k[0][0], &k[0][0] + 9, &m->k[0][0]);
    if (all) return;
    if (ambient) {
      m->image.resize(64 * 64);
      for (int br = 0; br < 2; ++br)
        for (int bc = 0; bc < 2; ++bc)
          if (!keep[br][bc])
            for (int j = 0; j < 32; ++j) {
              const size_t at = static_cast<size_t>(br * 32 + j) * 64 + bc * 32;
              const std::vector<uint16_t> src(px.begin() + static_cast<ptrdiff_t>(at), px.begin() + static_cast<ptrdiff_t>(at) + 32);
              const auto row = oracle::ModelTinted(format_, tint, false, Edge(k[br][bc], k[br + 1][bc], j),
                                                   Edge(k[br][bc + 1], k[br + 1][bc + 1], j), src, 0);
              std::copy(row.begin(), row.end(), m->image.begin() + static_cast<ptrdiff_t>(at));
            }
      return;
    }
    if (!shrouded && t.reference == 0 && light_.levelMode == 0) {
      m->image = px;
      return;
    }
    std::vector<uint16_t>& out = m->image;
    out.resize(64 * 64);
    for (int br = 0; br < 2; ++br)
      for (int bc = 0; bc < 2; ++bc) {
        if (keep[br][bc]) continue;
        const Corner c4[4] = {k[br][bc], k[br][bc + 1], k[br + 1][bc], k[br + 1][bc + 1]};
        const int cls = Class(c4);
        for (int j = 0; j < 32; ++j) {
          oracle::Levels lv;
          for (int c = 0; c < 3; ++c) {
            lv.left[c] = static_cast<uint16_t>(c4[0].lane[c] * 256 + j * (c4[2].lane[c] - c4[0].lane[c]) * 8);
            lv.right[c] = static_cast<uint16_t>(c4[1].lane[c] * 256 + j * (c4[3].lane[c] - c4[1].lane[c]) * 8);
          }
          const size_t at = static_cast<size_t>(br * 32 + j) * 64 + bc * 32;
          const std::vector<uint16_t> src(px.begin() + static_cast<ptrdiff_t>(at), px.begin() + static_cast<ptrdiff_t>(at) + 32);
          const auto row = oracle::ModelSpan(format_, cls, light_.dark != 0, lv, src, 0);
          std::copy(row.begin(), row.end(), out.begin() + static_cast<ptrdiff_t>(at));
        }
      }
  }


  // ---- requests of the tile layer, reflections and shadows -----------------
  // Requests that placing the tiles makes, in placing order: a cover overlay
  // not under full shroud (0x2008), and a cell's own sprite that stands on
  // another plane or lies in a flagged cell (0x2000).
  std::vector<scene::Entity> CoverTiles(const scene::Scene& sc, const scene::Frame& frame) const {
    std::vector<scene::Entity> out;
    for (const scene::CellPlacement& cell : scene::VisibleCells(sc, frame, w_, h_)) {
      if (cell.tile < 0) continue;
      const scene::TileDef& t = sc.tiles[static_cast<size_t>(cell.tile)];
      const bool covered = shroud_.Covered(cell.x, cell.y, cell.x + 64, cell.y + 64, frame.x, frame.y);
      scene::Entity e;
      e.x = cell.x, e.y = cell.y, e.depth = 100000, e.opacity = 255, e.mode = t.mode;
      if (t.overlay >= 0 && !covered) {
        e.sprite = t.overlay, e.flags = 0x2008, e.modeValue = 0;
        out.push_back(e);
      }
      const int plane = t.overlayPlane == -9999 ? t.modeValue : t.overlayPlane;
      if (t.sprite >= 0 && !covered && (plane != t.modeValue || (t.flags & 3))) {
        e.sprite = t.sprite, e.flags = 0x2000, e.modeValue = plane, e.reference = t.reference;
        out.push_back(e);
      }
    }
    return out;
  }

  // An item's picture as a run sprite of the blend oracle (its own pixels).
  static oracle::Sprite AsSprite(const Item& it) {
    std::vector<oracle::Row> rows(static_cast<size_t>(it.img->height));
    for (int y = 0; y < it.img->height; ++y)
      for (int x = 0; x < it.img->width; ++x) {
        if (!it.img->at(x, y)) continue;
        oracle::Row& row = rows[static_cast<size_t>(y)];
        if (row.empty() || row.back().rx + static_cast<int>(row.back().px.size()) != x) row.push_back({x, {}});
        row.back().px.push_back(it.px[static_cast<size_t>(y) * it.img->width + x]);
      }
    oracle::Sprite s;
    s.w = it.img->width, s.h = it.img->height, s.rows = rows;
    return s;
  }

  // The visible cells that hold a tile image, with what they keep.
  template <class F>
  void EachImageCell(const scene::Scene& sc, const scene::Frame& frame, F f) const {
    for (const scene::CellPlacement& cell : scene::VisibleCells(sc, frame, w_, h_)) {
      const auto m = memory_.find({cell.x, cell.y});
      if (cell.tile < 0 || m == memory_.end() || !m->second.tile) continue;
      f(cell, *m->second.tile, m->second);
    }
  }

  // Reflections over flagged cells: each item upside down from its
  // reflection line, 50 % over the cell's rendition.
  void Reflections(const scene::Scene& sc, const scene::Frame& frame) {
    const uint16_t hm = format_.is565 ? 0x7BEF : 0x3DEF;
    EachImageCell(sc, frame, [&](const scene::CellPlacement& cell, const scene::TileDef& t, const Memory& m) {
      if (!(t.flags & 3)) return;
      for (const Item& it : items) {
        const int line = it.e.y + it.img->height + 2 * it.e.reflectionOffset;
        if ((it.e.flags & 0x100000) || (it.e.flags & 0xAAE000) || line >= h_) continue;
        const oracle::Walk walk{it.e.x, line, (it.e.flags & 0x20) != 0, !(it.e.flags & 0x40), std::max(cell.x, 0),
                                std::max(cell.y, 0), std::min(w_, cell.x + 64), std::min(h_, cell.y + 64)};
        for (const oracle::Piece& p : oracle::Pieces(AsSprite(it), walk))
          for (size_t i = 0; i < p.cols.size(); ++i) {
            const uint16_t k = m.image[static_cast<size_t>(p.row - cell.y) * 64 + (p.cols[i] - cell.x)];
            screen[static_cast<size_t>(p.row) * w_ + p.cols[i]] =
                static_cast<uint16_t>(((p.src[i] >> 1) & hm) + ((k >> 1) & hm));
          }
      }
    });
  }

  // Shadows of casting entries over floor cells (plane 1 at 0): the cell's
  // unlit tile at half (a quarter in Dark mode, black when forced) under the
  // sprite's shape, displaced by the base offset, squashed with 0x80.
  void Shadows(const scene::Scene& sc, const scene::Frame& frame) {
    const uint16_t hm = format_.is565 ? 0x7BEF : 0x3DEF, qm = format_.is565 ? 0x39E7 : 0x1CE7;
    EachImageCell(sc, frame, [&](const scene::CellPlacement& cell, const scene::TileDef& t, const Memory& m) {
      if (t.mode != 1 || t.modeValue != 0) return;
      for (const Item& it : items) {
        if (!it.entry || (it.e.flags & 0xA0C000) || !(it.e.flags & 0x80008) || (it.e.flags & 0x10000)) continue;
        oracle::Walk walk{it.e.x + it.e.baseOffset / 4, it.e.y + it.e.baseOffset / 2, (it.e.flags & 0x20) != 0,
                          (it.e.flags & 0x40) != 0, std::max(cell.x, 0), std::max(cell.y, 0), std::min(w_, cell.x + 64),
                          std::min(h_, cell.y + 64)};
        walk.squash = (it.e.flags & 0x80) != 0;
        for (const oracle::Piece& p : oracle::Pieces(AsSprite(it), walk))
          for (int col : p.cols) {
            const uint16_t k = m.source[static_cast<size_t>(p.row - cell.y) * 64 + (col - cell.x)];
            screen[static_cast<size_t>(p.row) * w_ + col] =
                forcedBlackShadows ? 0 : light_.dark ? static_cast<uint16_t>((k >> 2) & qm) : static_cast<uint16_t>((k >> 1) & hm);
          }
      }
    });
  }

  // ---- entity pixels -------------------------------------------------------
  // Every picture pixel of an item at its screen position (mirrored, flipped
  // by its flags), inside the screen.
  template <class F>
  void Each(const Item& it, F f) const {
    const bool mirror = it.e.flags & 0x20, flip = it.e.flags & 0x40;
    const int w = it.img->width, h = it.img->height;
    for (int sy = 0; sy < h; ++sy)
      for (int sx = 0; sx < w; ++sx) {
        if (!it.img->at(sx, sy)) continue;
        const int x = it.e.x + (mirror ? w - 1 - sx : sx), y = it.e.y + (flip ? h - 1 - sy : sy);
        if (x >= 0 && y >= 0 && x < w_ && y < h_) f(x, y, it.px[static_cast<size_t>(sy) * w + sx]);
      }
  }
  template <class F>
  void Place(const Item& it, F f) {
    Each(it, [&](int x, int y, uint32_t v) { f(screen[static_cast<size_t>(y) * w_ + x], v); });
  }
  uint16_t Blend50(uint16_t s, uint16_t d, bool skipEqual) const {
    const uint16_t hm = format_.is565 ? 0x7BEF : 0x3DEF;
    return skipEqual && s == d ? d : static_cast<uint16_t>(((s >> 1) & hm) + ((d >> 1) & hm));
  }
  // 8-bit scale of channel c (0 blue, 1 green, 2 red), and a 16-bit lane's
  // top bits back to the channel.
  int Wide(uint16_t p, int c) const { return oracle::Widen(format_, p, c); }
  int Top(uint32_t v, int c) const { return static_cast<int>(std::min<uint32_t>(v, 65535) >> ((c == 1 && format_.is565) ? 10 : 11)); }
  uint16_t Pack(const int* ch) const { return format_.pack(ch[2], ch[1], ch[0]); }

  // The main pass's drawing of one item, by its flags (first match wins).
  void Main(const Item& it) {
    const int f = it.e.flags;
    const int t8[3] = {it.e.colour & 255, (it.e.colour >> 8) & 255, (it.e.colour >> 16) & 255};
    if (f & 0x4000) {
      Item upright = it;
      upright.e.flags &= ~0x60;  // these families draw upright only
      return Place(upright, [&](uint16_t& d, uint32_t s) {
        const uint32_t a = s >> 24, src[3] = {(s >> 16) & 255, (s >> 8) & 255, s & 255};
        int ch[3];
        for (int c = 0; c < 3; ++c) ch[c] = Top(256 * src[c] + (256 - a) * static_cast<uint32_t>(Wide(d, c)) + 128, c);
        d = Pack(ch);
      });
    }
    if (f & 0x808000) {
      Item upright = it;
      upright.e.flags &= ~0x60;
      const bool glow = f & 0x8000;
      return Place(upright, [&](uint16_t& d, uint32_t i) {
        int ch[3];
        for (int c = 0; c < 3; ++c) {
          const int d8 = Wide(d, c);
          const uint32_t add = glow ? static_cast<uint32_t>(t8[c]) * i : static_cast<uint32_t>(std::max(0, t8[c] - d8)) * i;
          ch[c] = Top(add + 256u * static_cast<uint32_t>(d8) + 128, c);
        }
        d = Pack(ch);
      });
    }
    if ((f & 0x2000 && !(f & 2)) || (f & 0x90000)) return;
    if (f & 0x200000)
      return Place(it, [&](uint16_t& d, uint32_t s) {
        d = format_.each(static_cast<uint16_t>(s), d, [](int a, int b, int max) { return std::min(max, a + b); });
      });
    if (it.e.opacity >= 224) return Place(it, [](uint16_t& d, uint32_t s) { d = static_cast<uint16_t>(s); });
    const uint16_t q = format_.is565 ? 0x39E7 : 0x1CE7;
    if (it.e.opacity >= 160)
      return Place(it, [&](uint16_t& d, uint32_t s) { d = static_cast<uint16_t>(s - ((s >> 2) & q) + ((d >> 2) & q)); });
    if (it.e.opacity >= 96) return Place(it, [&](uint16_t& d, uint32_t s) { d = Blend50(static_cast<uint16_t>(s), d, false); });
    if (it.e.opacity >= 32)
      return Place(it, [&](uint16_t& d, uint32_t s) { d = static_cast<uint16_t>(d - ((d >> 2) & q) + ((s >> 2) & q)); });
  }

  void Paint(const scene::Callback& c) {
    for (int y = std::max(c.y, 0); y < std::min(c.y + c.h, h_); ++y)
      for (int x = std::max(c.x, 0); x < std::min(c.x + c.w, w_); ++x) screen[static_cast<size_t>(y) * w_ + x] = c.colour;
  }

  // An entry's image: the source for sprites that are never lit, else the
  // sprite through its own corner grid (32 pixels apart, mirrored and
  // flipped with the entity: started at the far column or row and walked
  // back, on every plane) and the lit spans, each run cut at the 32-pixel
  // block borders.
  std::vector<uint32_t> EntryImage(const scene::Image& img, const scene::Entity& e) const {
    if ((e.flags & 0x80C000) || (e.flags & 0x80000) || e.flags == 0x2008) return img.pixels;
    const bool shrouded = shroud_.Any(e.x, e.y, e.x + img.width, e.y + img.height, frame_->x, frame_->y);
    const int cols = (img.width - 1) / 32 + 2, rows = (img.height - 1) / 32 + 2;
    std::vector<Corner> fogLevels;
    const bool ambient = !shrouded && e.reference == 0 && light_.levelMode == 0 &&
                         FogLevels(e.mode, e.modeValue, e.x + (e.mode == 8 ? e.baseOffset / 2 : 0), e.y, e.flags, cols, rows, &fogLevels);
    if (!ambient && !shrouded && e.reference == 0 && light_.levelMode == 0) return img.pixels;
    std::vector<Corner> k(static_cast<size_t>(cols) * rows);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        const int X = e.x + 32 * ((e.flags & 0x20) ? cols - 1 - c : c);
        const int Y = e.y + 32 * ((e.flags & 0x40) ? rows - 1 - r : r);
        int32_t point[3];
        WorldPoint(e.mode, e.modeValue, X, Y, w_ / 2, h_ / 2, point);
        k[static_cast<size_t>(r) * cols + c] =
            ambient ? fogLevels[static_cast<size_t>(r) * cols + c]
                    : Levels(point, shrouded, e.reference, (e.flags & 0x2000) ? nullptr : e.light, e.mode, e.modeValue);
      }
    std::vector<uint32_t> out = img.pixels;
    for (int y = 0; y < img.height; ++y)
      for (int x0 = 0; x0 < img.width;) {
        if (!img.at(x0, y)) {
          ++x0;
          continue;
        }
        int x1 = x0;
        while (x1 < img.width && img.at(x1, y) && (x1 == x0 || x1 % 32)) ++x1;  // a run piece inside one block
        const int br = y / 32, bc = x0 / 32, j = y % 32;
        const Corner c4[4] = {k[static_cast<size_t>(br) * cols + bc], k[static_cast<size_t>(br) * cols + bc + 1],
                              k[static_cast<size_t>(br + 1) * cols + bc], k[static_cast<size_t>(br + 1) * cols + bc + 1]};
        oracle::Levels lv;
        for (int c = 0; c < 3; ++c) {
          lv.left[c] = static_cast<uint16_t>(c4[0].lane[c] * 256 + j * (c4[2].lane[c] - c4[0].lane[c]) * 8);
          lv.right[c] = static_cast<uint16_t>(c4[1].lane[c] * 256 + j * (c4[3].lane[c] - c4[1].lane[c]) * 8);
        }
        std::vector<uint16_t> src;
        for (int x = x0; x < x1; ++x) src.push_back(static_cast<uint16_t>(img.at(x, y)));
        const auto lit = ambient ? oracle::ModelTinted(format_, tint, (e.flags & 0x10000) != 0, lv.left[0], lv.right[0], src, x0 % 32)
                                 : oracle::ModelSpan(format_, Class(c4), light_.dark != 0, lv, src, x0 % 32);
        for (int x = x0; x < x1; ++x) out[static_cast<size_t>(y) * img.width + x] = lit[static_cast<size_t>(x - x0)];
        x0 = x1;
      }
    return out;
  }

  const scene::Frame* frame_ = nullptr;
  std::map<std::pair<int, int>, Memory> memory_;
  int lastX_ = 0x7FFFFFFF, lastY_ = 0;
};

}  // namespace scene_oracle
