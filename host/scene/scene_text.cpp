// Reading the scene text: statements into sprites, tiles and frames, and the
// frames as they are played (repeats, then the motions).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "MorvaneScene.h"

namespace scene {
namespace {

// Limits sprite width and height when read, so a sprite holds at most 1024 x 1024 pixels and both
// sizes fit the 16-bit header fields.
constexpr int kMaxSprite = 1024;  // generated sprites stay small; bad sizes are errors
constexpr int kMaxRepeat = 10000;

// A linear congruential generator; Next returns the top 24 bits, so equal seeds always give equal
// pictures.
struct Rng {
  uint32_t s;
  uint32_t Next() {
    s = s * 1103515245u + 12345u;
    return s >> 8;
  }
};

// 16-bit pixels that are never 0 (transparent) nor the colour keys: a base
// colour of the seed with every channel varied a little per pixel, so that
// the picture shows something and every channel bit is exercised.
struct Palette {
  int r, g, b;
  // Three draws fix the base: red 4..23, green 8..47, blue 4..23.
  explicit Palette(Rng& rng) : r(4 + rng.Next() % 20), g(8 + rng.Next() % 40), b(4 + rng.Next() % 20) {}
  uint16_t Next(Rng& rng, int shade = 0) const {
    for (;;) {
      const uint32_t n = rng.Next();
      // Channels pack as 5-6-5; green's range and shade are doubled because it has one more bit.
      // Example: r 10, g 20, b 10, n 0, shade 0 gives 10 << 11 | 20 << 5 | 10 = 21130.
      const int rr = std::clamp(r + static_cast<int>(n % 8) + shade, 0, 31);
      const int gg = std::clamp(g + static_cast<int>(n / 8 % 16) + 2 * shade, 0, 63);
      const int bb = std::clamp(b + static_cast<int>(n / 128 % 8) + shade, 0, 31);
      const uint16_t v = static_cast<uint16_t>(rr << 11 | gg << 5 | bb);
      // A result equal to 0 or either colour key is thrown away and a new value is drawn.
      if (v != 0 && v != 0xF81F && v != 0x7C1F) return v;
    }
  }
};

// A blob with ragged edges and holes, so that rows have runs of many lengths.
bool Inside(int x, int y, int w, int h, uint32_t seed) {
  // dx and dy place the pixel centre relative to the middle in units of the sprite's size; the
  // limit 0.26 gives an ellipse radius of about 0.51, touching each edge's middle and cutting off
  // the corners.
  const double dx = (x + 0.5) / w - 0.5, dy = (y + 0.5) / h - 0.5;
  if (dx * dx + dy * dy > 0.26) return false;
  // About one in 23 inside pixels becomes a hole, picked by a hash of position and seed, so holes
  // use no Rng draws.
  const uint32_t hash = (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u) ^ seed;
  return (hash % 23) != 0;
}

// A solid colour overrides everything; glow pixels are intensities 1..255, 16-bit pixels come from
// the palette.
uint32_t PixelOf(Rng& r, const Palette& palette, int shade, int element, uint16_t solid) {
  if (solid) return solid;
  if (element == 1) return 1 + r.Next() % 255;
  if (element == 4) {
    const uint32_t a = 1 + r.Next() % 255;
    // Each colour byte is at most alpha, keeping the word premultiplied, and alpha is at least 1,
    // so no pixel becomes 0.
    return (r.Next() % (a + 1)) | (r.Next() % (a + 1)) << 8 | (r.Next() % (a + 1)) << 16 | a << 24;
  }
  return palette.Next(r, shade);
}

Image MakeSprite(const std::string& name, int w, int h, uint32_t seed, int element, uint16_t solid) {
  Image img;
  img.name = name;
  img.width = w;
  img.height = h;
  img.element = element;
  img.pixels.assign(static_cast<size_t>(w) * h, 0);
  Rng r{seed};
  const Palette palette(r);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (solid || Inside(x, y, w, h, seed))
        img.pixels[static_cast<size_t>(y) * w + x] = PixelOf(r, palette, 4 - 8 * y / h, element, solid);
  img.block = EncodeSprite(img.pixels, w, h, element);
  return img;
}

// A tile: its colour with a darker seam along two edges.
std::vector<uint16_t> MakeTile(uint32_t seed) {
  std::vector<uint16_t> px(64 * 64);
  Rng r{seed};
  const Palette palette(r);
  // i % 64 is the column and i / 64 the row; the first two of each get shade -4, and palette
  // values are never 0, so tiles have no transparent pixels.
  for (int i = 0; i < 64 * 64; ++i) px[static_cast<size_t>(i)] = palette.Next(r, i % 64 < 2 || i / 64 < 2 ? -4 : 0);
  return px;
}

// Holds the current line's words and a cursor at_; each reader step advances it only over words it
// accepts, and settings wait in pending_ until the next frame line.
class Reader {
 public:
  explicit Reader(Scene& s) : s_(s) {}

  bool Line(const std::string& raw, int number) {
    std::string text = raw.substr(0, raw.find('#'));
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    if (words.empty()) return true;
    words_ = words;
    // Index 0 is the statement word itself.
    at_ = 1;
    if (!Statement(words[0])) {
      // The reading steps set no message of their own, so a generic one is written unless a step
      // already filled it.
      if (s_.error.empty()) s_.error = "line " + std::to_string(number) + ": cannot read '" + words[0] + "'";
      return false;
    }
    // A statement may stop before the last word (a sprite line with trailing words, say);
    // leftovers are an error.
    if (at_ != words_.size()) {
      s_.error = "line " + std::to_string(number) + ": unexpected '" + words_[at_] + "'";
      return false;
    }
    return true;
  }

 private:
  bool Number(double* v) {
    if (at_ >= words_.size()) return false;
    const std::string& w = words_[at_];
    char* end = nullptr;
    // Only words starting 0x with more after it read as hexadecimal, as unsigned 64-bit, so
    // 0xFFFFFFFF is 4294967295.
    const bool hex = w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X');
    *v = hex ? static_cast<double>(std::strtoull(w.c_str(), &end, 16)) : std::strtod(w.c_str(), &end);
    // The whole word must be consumed ("12abc" fails), and infinities and NaN are refused.
    if (!end || *end || !std::isfinite(*v)) return false;
    ++at_;
    return true;
  }
  // Whole numbers only (1.5 fails); the default upper bound admits unsigned 32-bit words, which
  // the int64 conversion stores as their low 32 bits, so 0xFFFFFFFF becomes -1.
  bool Int(int* out, double lo = -2147483648.0, double hi = 4294967295.0) {
    double v;
    if (!Number(&v) || v < lo || v > hi || v != std::floor(v)) return false;
    *out = static_cast<int>(static_cast<int64_t>(v));
    return true;
  }
  bool Name(std::string* out) {
    if (at_ >= words_.size()) return false;
    *out = words_[at_++];
    return true;
  }
  bool Peek(const char* w) {
    if (at_ < words_.size() && words_[at_] == w) {
      ++at_;
      return true;
    }
    return false;
  }
  // Linear search; with duplicate names the first one wins.
  int SpriteIndex(const std::string& name) const {
    for (size_t i = 0; i < s_.sprites.size(); ++i)
      if (s_.sprites[i].name == name) return static_cast<int>(i);
    return -1;
  }
  int TileIndex(const std::string& name) const {
    for (size_t i = 0; i < s_.tiles.size(); ++i)
      if (s_.tiles[i].name == name) return static_cast<int>(i);
    // "-" means no tile (-1) unless a tile is named "-"; -2 marks an unknown name.
    return name == "-" ? -1 : -2;
  }
  Frame* Current() { return s_.frames.empty() ? nullptr : &s_.frames.back(); }

  bool Statement(const std::string& w) {
    if (w == "sprite") return SpriteLine();
    if (w == "tile") return TileLine();
    if (w == "set") return SetLine();
    if (w == "frame") return FrameLine();
    if (w == "motion") return MotionLine();
    // Frame statements before the first frame line fail with the generic message.
    Frame* f = Current();
    if (!f) return false;
    if (w == "place") return PlaceLine(*f);
    if (w == "cell") return CellLine(*f);
    if (w == "entity" || w == "plain") return EntityLine(*f, w == "plain");
    if (w == "light") return LightLine(*f);
    if (w == "blocker" || w == "opening" || w == "dirty") return BoxLine(*f, w);
    if (w == "callback") return CallbackLine(*f);
    if (w == "feed") return FeedLine(*f);
    // A second repeat line in the same frame overwrites the first.
    if (w == "repeat") return Int(&f->repeat, 0, kMaxRepeat);
    return false;
  }

  bool SpriteLine() {
    std::string name;
    int w, h, seed;
    if (!Name(&name) || !Int(&w, 1, kMaxSprite) || !Int(&h, 1, kMaxSprite) || !Int(&seed)) return false;
    int element = 2, solid = 0;
    if (Peek("alpha")) element = 4;
    else if (Peek("glow")) element = 1;
    else if (Peek("solid") && (!Int(&solid, 1, 0xFFFF))) return false;
    s_.sprites.push_back(MakeSprite(name, w, h, static_cast<uint32_t>(seed), element, static_cast<uint16_t>(solid)));
    return true;
  }

  bool TileLine() {
    TileDef t;
    int seed;
    if (!Name(&t.name) || !Int(&seed)) return false;
    t.pixels = MakeTile(static_cast<uint32_t>(seed));
    // Options come in any order; a repeated option overwrites the earlier value.
    while (at_ < words_.size()) {
      std::string sprite;
      if (Peek("overlay")) {
        if (!Name(&sprite) || (t.overlay = SpriteIndex(sprite)) < 0) return false;
      } else if (Peek("sprite")) {
        if (!Name(&sprite) || (t.sprite = SpriteIndex(sprite)) < 0) return false;
      } else if (Peek("flags")) {
        if (!Int(&t.flags)) return false;
      } else if (Peek("mode")) {
        if (!Int(&t.mode) || !Int(&t.modeValue)) return false;
      } else if (Peek("ref")) {
        if (!Int(&t.reference)) return false;
      } else if (Peek("overplane")) {
        if (!Int(&t.overlayPlane)) return false;
      } else {
        return false;
      }
    }
    s_.tiles.push_back(t);
    return true;
  }

  bool SetLine() {
    Setting set;
    if (!Name(&set.name)) return false;
    for (double v; at_ < words_.size();) {
      if (!Number(&v)) return false;
      set.args.push_back(v);
    }
    // The setting attaches to the next frame line; settings after the last frame are never
    // attached.
    pending_.push_back(set);
    return true;
  }

  bool FrameLine() {
    Frame f;
    if (!Int(&f.time) || !Int(&f.x, -1e9, 1e9) || !Int(&f.y, -1e9, 1e9)) return false;
    // The swap moves the pending settings into the new frame and leaves pending_ empty for the
    // next one.
    f.settings.swap(pending_);
    s_.frames.push_back(f);
    return true;
  }

  bool MotionLine() {
    // Motions are scene-wide; a later motion line of the same kind overwrites the earlier one.
    if (Peek("view")) return Int(&s_.viewDx, -4096, 4096) && Int(&s_.viewDy, -4096, 4096);
    if (Peek("lights")) return Int(&s_.lightDx, -4096, 4096) && Int(&s_.lightDy, -4096, 4096);
    if (Peek("keys")) return Int(&s_.keyStep, -65536, 65536);
    if (Peek("wrap")) return Int(&s_.wrap, 0, 1 << 20);
    return false;
  }

  bool PlaceLine(Frame& f) {
    // A later place line in the same frame replaces the earlier list.
    f.tiles.clear();
    f.byMap = Peek("map");
    for (std::string name; at_ < words_.size();) {
      Name(&name);
      const int t = TileIndex(name);
      if (t < -1) return false;
      f.tiles.push_back(t);
    }
    // A place line with no names, or only "map", is an error.
    return !f.tiles.empty();
  }

  bool CellLine(Frame& f) {
    int index;
    std::string name;
    if (!Int(&index, 0, 1 << 20) || !Name(&name)) return false;
    const int t = TileIndex(name);
    if (t < -1) return false;
    f.cells.push_back({index, t});
    return true;
  }

  bool EntityLine(Frame& f, bool plain) {
    Entity e;
    e.plain = plain;
    std::string sprite;
    if (!Name(&sprite) || (e.sprite = SpriteIndex(sprite)) < 0) return false;
    if (!Int(&e.x, -1e9, 1e9) || !Int(&e.y, -1e9, 1e9) || !Int(&e.depth)) return false;
    // Without a key option each entity's key is its position in the frame plus one, so keys differ
    // by default.
    e.key[1] = static_cast<int32_t>(f.entities.size()) + 1;
    while (at_ < words_.size()) {
      if (Peek("key")) {
        if (!Int(&e.key[1])) return false;
      } else if (Peek("flags")) {
        if (!Int(&e.flags)) return false;
      } else if (Peek("mode")) {
        // Plain entities take the mode alone, lit ones the mode and its value.
        if (!Int(&e.mode) || (!plain && !Int(&e.modeValue))) return false;
      } else if (Peek("ref")) {
        if (!Int(&e.reference)) return false;
      } else if (Peek("base")) {
        if (!Int(&e.baseOffset)) return false;
      } else if (Peek("opacity")) {
        if (!Int(&e.opacity, 0, 255)) return false;
      } else if (Peek("colour")) {
        if (!Int(&e.colour)) return false;
      } else if (Peek("reflect")) {
        if (!Int(&e.reflectionOffset)) return false;
      } else if (Peek("shroudtest")) {
        e.testShroud = 1;
      } else if (Peek("light")) {
        for (int32_t& v : e.light)
          if (!Int(&v)) return false;
      } else {
        return false;
      }
    }
    f.entities.push_back(e);
    return true;
  }

  bool LightLine(Frame& f) {
    Light l;
    if (!Int(&l.type, 0, 5)) return false;
    uint32_t words[29] = {};
    for (int i = 0; at_ < words_.size(); ++i) {
      // Each type bounds the number of fields; fields left unwritten stay 0.
      if (i >= kLightRecordFields[l.type]) return false;
      // A word with a '.' is stored as float bits, any other as a 32-bit integer, so "1.0" and "1"
      // give different words.
      const bool isFloat = words_[at_].find('.') != std::string::npos;
      double v;
      if (!Number(&v)) return false;
      if (isFloat) {
        const float fv = static_cast<float>(v);
        std::memcpy(&words[i], &fv, 4);
      } else {
        // Unlike Int, unsigned words above 2147483647 (0xFFFFFFFF) are refused here.
        if (v < -2147483648.0 || v > 2147483647.0) return false;
        words[i] = static_cast<uint32_t>(static_cast<int32_t>(v));
      }
    }
    std::memcpy(&l.record, words, sizeof words);
    f.lights.push_back(l);
    return true;
  }

  bool BoxLine(Frame& f, const std::string& w) {
    // A dirty rectangle takes four values, blockers and openings six.
    std::vector<int32_t> box(w == "dirty" ? 4 : 6);
    for (int32_t& v : box)
      if (!Int(&v)) return false;
    (w == "blocker" ? f.blockers : w == "opening" ? f.openings : f.dirty).push_back(box);
    return true;
  }

  bool CallbackLine(Frame& f) {
    Callback c;
    int colour;
    if (!Int(&c.key) || !Int(&c.x, 0, 1 << 16) || !Int(&c.y, 0, 1 << 16) || !Int(&c.w, 0, 1 << 16) ||
        !Int(&c.h, 0, 1 << 16) || !Int(&colour, 0, 0xFFFF))
      return false;
    c.colour = static_cast<uint16_t>(colour);
    f.callbacks.push_back(c);
    return true;
  }

  bool FeedLine(Frame& f) {
    double v;
    int count = 1;
    if (!Number(&v)) return false;
    // The count is optional; a count of 0 adds no cells.
    if (at_ < words_.size() && !Int(&count, 0, 1 << 20)) return false;
    f.feed.insert(f.feed.end(), static_cast<size_t>(count), static_cast<float>(v));
    return true;
  }

  Scene& s_;
  std::vector<std::string> words_;
  size_t at_ = 0;
  std::vector<Setting> pending_;
};

}  // namespace

// Layout: a 12-byte header (total size, pixel offset, 16-bit width and height), a table with per
// row the run count, the data offset, x and length of each run and the count again, then the
// pixels. A row with one run of 5 two-byte pixels at x 3 takes 12 table bytes and 10 data bytes.
std::vector<uint32_t> EncodeSprite(const std::vector<uint32_t>& pixels, int w, int h, int element) {
  std::vector<uint8_t> table, data;
  auto put = [](std::vector<uint8_t>& v, uint32_t x, int bytes) {
    for (int i = 0; i < bytes; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
  };
  for (int y = 0; y < h; ++y) {
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < w;) {
      if (!pixels[static_cast<size_t>(y) * w + x]) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < w && pixels[static_cast<size_t>(y) * w + x]) ++x;
      runs.push_back({start, x - start});
    }
    // The row field: byte offset into the pixel data (half of it for 4-byte pixels).
    const uint32_t field = static_cast<uint32_t>(element == 4 ? data.size() / 2 : data.size());
    put(table, static_cast<uint32_t>(runs.size()), 2);
    put(table, field, 4);
    for (auto [x, n] : runs) {
      put(table, static_cast<uint32_t>(x), 2);
      put(table, static_cast<uint32_t>(n), 2);
      for (int i = 0; i < n; ++i) put(data, pixels[static_cast<size_t>(y) * w + x + i], element);
    }
    put(table, static_cast<uint32_t>(runs.size()), 2);
  }
  const uint32_t pixelOffset = 12 + static_cast<uint32_t>(table.size());
  // Rounded up to whole words: pixel offset 24 plus 10 data bytes gives 36.
  const uint32_t total = (pixelOffset + static_cast<uint32_t>(data.size()) + 3) & ~3u;
  std::vector<uint32_t> block(total / 4, 0);
  auto* b = reinterpret_cast<uint8_t*>(block.data());
  const int16_t w16 = static_cast<int16_t>(w), h16 = static_cast<int16_t>(h);
  std::memcpy(b, &total, 4);
  std::memcpy(b + 4, &pixelOffset, 4);
  std::memcpy(b + 8, &w16, 2);
  std::memcpy(b + 10, &h16, 2);
  std::memcpy(b + 12, table.data(), table.size());
  // An all-transparent sprite has no pixel data to copy.
  if (!data.empty()) std::memcpy(b + pixelOffset, data.data(), data.size());
  return block;
}

Scene Parse(const std::string& text) {
  Scene s;
  Reader reader(s);
  std::istringstream in(text);
  int number = 0;
  for (std::string line; std::getline(in, line);)
    if (!reader.Line(line, ++number)) break;
  return s;
}

int FrameCount(const Scene& scene) {
  int n = 0;
  for (const Frame& f : scene.frames) n += 1 + f.repeat;
  return n;
}

Frame FrameAt(const Scene& scene, int index) {
  if (scene.frames.empty()) return Frame{};
  // A negative index plays frame 0.
  int at = index < 0 ? 0 : index;
  for (const Frame& f : scene.frames) {
    // Frames A (repeat 2) then B: index 3 fails against A, drops to 0 and returns B.
    if (at <= f.repeat) {
      Frame out = f;
      out.time += at;
      if (at) out.settings.clear();  // settings hold from the written frame on
      return out;
    }
    at -= 1 + f.repeat;
  }
  // Beyond the written frames: the last one again, moved.
  const Frame& last = scene.frames.back();
  // beyond counts from 1 past the end; with wrap 256 the view and lights return to the last
  // frame's place at beyond 256, while keys use beyond and keep growing.
  const int beyond = at + 1, moved = scene.wrap ? beyond % scene.wrap : beyond;
  Frame out = last;
  out.settings.clear();
  // Time continues from the last repeat: last time 1, repeat 0, first frame beyond has time 2.
  out.time += last.repeat + beyond;
  out.x += scene.viewDx * moved;
  out.y += scene.viewDy * moved;
  for (Light& l : out.lights) {
    l.record.x += scene.lightDx * moved;
    l.record.y += scene.lightDy * moved;
  }
  for (Entity& e : out.entities) e.key[1] += scene.keyStep * beyond;
  return out;
}

std::vector<CellPlacement> VisibleCells(const Scene& scene, const Frame& frame, int w, int h) {
  std::vector<CellPlacement> cells;
  // The remainder keeps frame.x's sign: x 70 gives a first column at -6, x -10 one at 10.
  const int firstX = -(frame.x % 64), firstY = -(frame.y % 64);
  for (int y = firstY; y < h; y += 64)
    for (int x = firstX; x < w; x += 64) {
      const size_t k = cells.size();
      // By screen order, or by map cell so that a tile stays with its ground.
      const size_t n = frame.tiles.size();
      // The map cell is the world column plus five times the world row, each divided by 64 and
      // truncated toward zero.
      const int64_t mapCell = (static_cast<int64_t>(frame.x) + x) / 64 + (static_cast<int64_t>(frame.y) + y) / 64 * 5;
      // By map the pick is mapCell mod 7, made nonnegative and then reduced mod n, so only the
      // first seven names can appear.
      const size_t pick = frame.byMap ? static_cast<size_t>(((mapCell % 7) + 7) % 7) : k;
      int tile = n == 0 ? -1 : frame.tiles[pick % n];
      for (const auto& [index, t] : frame.cells)
        if (static_cast<size_t>(index) == k) tile = t;
      // An index past the scene's tiles becomes no tile.
      if (tile >= static_cast<int>(scene.tiles.size())) tile = -1;
      cells.push_back({tile, x, y});
    }
  return cells;
}

}  // namespace scene
