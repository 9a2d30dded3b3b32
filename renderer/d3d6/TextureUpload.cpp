/*
 * Turns tiles and run-length sprites into 16-bit texels in the current texture formats, and builds
 * reduced alpha shadows from pixel coverage. ChooseSpriteUpload maps a sprite kind and a
 * TextureFormatSet's format codes to one routine. All routines except UploadSpriteOpaque run
 * UploadWalk with a per-element converter. CountOpaquePixels counts the covered pixels of a sprite
 * or group, and BuildShadowCell gets the same counts band by band to write one shadow cell.
 */
#include "TextureUpload.h"

#include <algorithm>
#include <vector>

#include "Blit.h"
#include "Processor.h"
#include "RunSprite.h"

namespace {

// One four-byte source pixel of an ARGB sprite, in r, g, b, a byte order.
struct Rgba {
  uint8_t r, g, b, a;
};

// The one walk of every sprite upload: rows and runs clipped to the texture,
// each visible source element turned into a texel by `op`. Four-byte sources
// find their row's pixels by the alpha rule.
template <typename Elem, typename Op>
void UploadWalk(uint16_t* dst, const RunSprite* s, int dstW, int dstH, int x, int y, int extraPitch, Op op) {
  using namespace runsprite;
  const int w = s->width, h = s->height;
  // The sprite sits at (x, y), which may be negative; nothing is written when it lies wholly
  // outside the texture.
  if (w <= 0 || h <= 0 || x >= dstW || y >= dstH || x + w <= 0 || y + h <= 0) return;
  const int first = std::max(y, 0), end = std::min(y + h, dstH);
  const ptrdiff_t stride = static_cast<ptrdiff_t>(dstW) + extraPitch;
  const uint8_t* row = RowTable(s);
  // Rows are reached only by following the chain, so the rows above the texture are stepped over
  // one by one.
  for (int skip = first - y; skip > 0; --skip) row = NextRow(row);
  for (int ty = first; ty < end; ++ty, row = NextRow(row)) {
    const int runs = RowRunCount(row);
    // A row without runs writes nothing, but the loop header still steps to the next row.
    if (runs <= 0) continue;
    const uint8_t* base = sizeof(Elem) == 4 ? RowPixelsAlpha(s, row) : RowPixels(s, row);
    const Elem* src = reinterpret_cast<const Elem*>(base);
    // Destination rows are dstW + extraPitch texels apart.
    uint16_t* line = dst + ty * stride;
    for (int i = 0; i < runs; ++i) {
      const int n = RunLength(row, i);
      const int start = x + RunX(row, i);
      const int from = std::max(start, 0), to = std::min(start + n, dstW);
      // Clipped texels are skipped, but src still advances by the whole run, which keeps it on the
      // next run's first element.
      for (int tx = from; tx < to; ++tx) line[tx] = op(src[tx - start]);
      src += n;
    }
  }
}

// Adds the format's placed channels; a sum of 0 becomes 1, so this never returns 0.
uint16_t Generic565(uint32_t r, uint32_t g, uint32_t b, const TextureFormatSet& f) {
  const uint32_t texel = f.red16.Apply(r) + f.green16.Apply(g) + f.blue16.Apply(b);
  return texel ? static_cast<uint16_t>(texel) : 1;
}

}  // namespace

// Splits 565 input into its channels: 0xFFFF gives r 31, g 63 and b 31.
uint16_t GenericTexel(uint16_t p, const TextureFormatSet& f) {
  return Generic565(p >> 11, (p >> 5) & 0x3F, p & 0x1F, f);
}

void UploadSpriteOpaque(uint16_t* dst, const RunSprite* s, int dstW, int dstH, int x, int y, int extraPitch,
                        const TextureFormatSet&) {
  BlitOpaque(dst, s, dstW, dstH, x, y, extraPitch);
}

// Sets the top bit, the alpha bit in 1555, on each texel.
void UploadSprite1555(uint16_t* dst, const RunSprite* s, int dstW, int dstH, int x, int y, int extraPitch,
                      const TextureFormatSet&) {
  UploadWalk<uint16_t>(dst, s, dstW, dstH, x, y, extraPitch,
                       [](uint16_t p) { return static_cast<uint16_t>(p | 0x8000); });
}

void UploadSpriteGeneric(uint16_t* dst, const RunSprite* s, int dstW, int dstH, int x, int y, int extraPitch,
                         const TextureFormatSet& f) {
  UploadWalk<uint16_t>(dst, s, dstW, dstH, x, y, extraPitch, [&f](uint16_t p) { return GenericTexel(p, f); });
}

void UploadSpriteARGB4444(uint16_t* dst, const RunSprite* s, int dstW, int dstH, int x, int y, int extraPitch,
                          const TextureFormatSet&) {
  // Keeps the top four bits of each channel: a 255, r 128, g 64, b 0 gives 0xF840.
  UploadWalk<Rgba>(dst, s, dstW, dstH, x, y, extraPitch, [](Rgba p) {
    return static_cast<uint16_t>(((p.a >> 4) << 12) | ((p.r >> 4) << 8) | ((p.g >> 4) << 4) | (p.b >> 4));
  });
}

void UploadSpriteAlphaGeneric(uint16_t* dst, const RunSprite* s, int dstW, int dstH, int x, int y,
                              int extraPitch, const TextureFormatSet& f) {
  UploadWalk<Rgba>(dst, s, dstW, dstH, x, y, extraPitch, [&f](Rgba p) {
    return static_cast<uint16_t>(f.argbRed.Apply(p.r) + f.argbGreen.Apply(p.g) + f.argbBlue.Apply(p.b) +
                                 f.argbAlpha.Apply(p.a));
  });
}

void UploadGreySprite565(uint16_t* dst, const RunSprite* s, int dstW, int dstH, int x, int y, int extraPitch,
                         const TextureFormatSet&) {
  UploadWalk<uint8_t>(dst, s, dstW, dstH, x, y, extraPitch, [](uint8_t g) {
    // Grey 200 gives g6 50 and g5 25, so the texel is 0xCE59.
    const unsigned g6 = g >> 2, g5 = g6 >> 1;
    return static_cast<uint16_t>((g5 << 11) | (g6 << 5) | g5);
  });
}

void UploadGreySprite555(uint16_t* dst, const RunSprite* s, int dstW, int dstH, int x, int y, int extraPitch,
                         const TextureFormatSet&) {
  UploadWalk<uint8_t>(dst, s, dstW, dstH, x, y, extraPitch, [](uint8_t g) {
    // Puts five grey bits in each 555 channel and sets the top bit.
    const unsigned g5 = g >> 3;
    return static_cast<uint16_t>(0x8000 | (g5 << 10) | (g5 << 5) | g5);
  });
}

void UploadGreySpriteGeneric(uint16_t* dst, const RunSprite* s, int dstW, int dstH, int x, int y,
                             int extraPitch, const TextureFormatSet& f) {
  UploadWalk<uint8_t>(dst, s, dstW, dstH, x, y, extraPitch, [&f](uint8_t g) {
    const unsigned g6 = g >> 2;
    // Beyond Generic565's non-zero rule, the low bit is always forced on.
    return static_cast<uint16_t>(Generic565(g6 >> 1, g6, g6 >> 1, f) | 1);
  });
}

void UploadAlphaSprite(uint16_t* dst, const RunSprite* s, int dstW, int dstH, int x, int y, int extraPitch,
                       const TextureFormatSet& f) {
  const uint16_t white = f.AlphaWhite();
  // Each texel is the format's white, with the source byte as its alpha.
  UploadWalk<uint8_t>(dst, s, dstW, dstH, x, y, extraPitch,
                      [&f, white](uint8_t a) { return static_cast<uint16_t>(white | f.alpha8.Apply(a)); });
}

// Shadow kinds have no routine here; Upload sends them to BuildShadowCell instead.
UploadRoutine ChooseSpriteUpload(int kind, const TextureFormatSet& f) {
  switch (kind) {
    case kSprite16:
      if (f.code16 == kTexGeneric) return UploadSpriteGeneric;
      return f.code16 == kTex1555 ? UploadSprite1555 : UploadSpriteOpaque;
    case kSpriteArgb:
      return f.codeArgb == kTex4444 ? UploadSpriteARGB4444 : UploadSpriteAlphaGeneric;
    case kSpriteGrey:
      if (f.codeAlpha == kTexGeneric) return UploadGreySpriteGeneric;
      return f.codeAlpha == kTex565 ? UploadGreySprite565 : UploadGreySprite555;
    case kSpriteAlpha:
      return UploadAlphaSprite;
    default:
      return nullptr;
  }
}

void UploadTile(uint8_t* dst, int pitchBytes, const uint16_t* tile, const TextureFormatSet& f) {
  // A tile is 64 x 64 16-bit pixels packed row after row, while destination rows step by the
  // locked pitch in bytes. The plain copy moves 128 bytes, one row of 64 texels.
  for (int j = 0; j < 64; ++j, dst += pitchBytes, tile += 64) {
    auto* line = reinterpret_cast<uint16_t*>(dst);
    if (f.code16 == kTexGeneric) {
      for (int i = 0; i < 64; ++i) line[i] = GenericTexel(tile[i], f);
    } else if (f.code16 == kTex1555) {
      for (int i = 0; i < 64; ++i) line[i] = static_cast<uint16_t>(tile[i] | 0x8000);
    } else {
      CopyRow(line, tile, 128);
    }
  }
}

namespace {

constexpr int kMaxGroupDepth = 16;  // a deeper (or cyclic) group is damaged

// Counts the covered pixels of s inside [x0, x1) x [y0, y1), after clipping that rectangle to the
// sprite.
int CountSprite(const RunSprite* s, int x0, int y0, int x1, int y1) {
  using namespace runsprite;
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, static_cast<int>(s->width));
  y1 = std::min(y1, static_cast<int>(s->height));
  if (x0 >= x1 || y0 >= y1) return 0;
  const uint8_t* row = RowTable(s);
  for (int j = 0; j < y0; ++j) row = NextRow(row);
  int count = 0;
  for (int j = y0; j < y1; ++j, row = NextRow(row)) {
    const int runs = RowRunCount(row);
    for (int i = 0; i < runs; ++i) {
      const int from = std::max(RunX(row, i), x0);
      const int to = std::min(RunX(row, i) + RunLength(row, i), x1);
      if (to > from) count += to - from;
    }
  }
  return count;
}

int CountAny(const void* p, int x0, int y0, int x1, int y1, int depth) {
  // Null entries and anything deeper than kMaxGroupDepth count 0, which also ends a cycle of
  // groups.
  if (!p || depth > kMaxGroupDepth) return 0;
  if (!runsprite::IsGroup(p)) return CountSprite(static_cast<const RunSprite*>(p), x0, y0, x1, y1);
  const auto* group = static_cast<const RunSpriteGroup*>(p);
  int count = 0;
  for (uint32_t i = 0; i < group->count; ++i) count += CountAny(group->children[i], x0, y0, x1, y1, depth + 1);
  return count;
}

int ShadowFactor(int kind) { return kind == kShadowQuarter ? 4 : 8; }

}  // namespace

int CountOpaquePixels(const void* spriteOrGroup, int x0, int y0, int x1, int y1) {
  return CountAny(spriteOrGroup, x0, y0, x1, y1, 0);
}

// One ring texel on each side plus one texel per started block. Width 100 with the quarter kind
// gives 99 / 4 + 3 = 27 texels, and texels 1 to 25 cover sprite columns 0 to 99.
int ShadowWidth(const RunSprite* s, int kind) { return (s->width - 1) / ShadowFactor(kind) + 3; }
int ShadowHeight(const RunSprite* s, int kind) { return (s->height - 1) / ShadowFactor(kind) + 3; }

namespace {

// Adds the covered pixels of sprite rows [y0, y1) to counts[i], the block of
// `factor` columns from x0 + i x factor, for `blocks` blocks. `row` and
// `rowIndex` walk down the row table across calls (bands only go down).
void CountBand(const RunSprite* s, const uint8_t*& row, int& rowIndex, int y0, int y1, int x0, int factor,
               std::vector<int>& counts) {
  using namespace runsprite;
  y0 = std::max(y0, 0);
  y1 = std::min(y1, static_cast<int>(s->height));
  const int xEnd = x0 + factor * static_cast<int>(counts.size());
  for (; rowIndex < y0; ++rowIndex) row = NextRow(row);
  for (; rowIndex < y1; ++rowIndex, row = NextRow(row)) {
    const int runs = RowRunCount(row);
    for (int i = 0; i < runs; ++i) {
      int a = std::max(RunX(row, i), x0);
      const int b = std::min(RunX(row, i) + RunLength(row, i), xEnd);
      // Example with x0 0 and factor 4: a run over columns 2 to 8 adds 2 to block 0, 4 to block 1
      // and 1 to block 2.
      while (a < b) {  // split the run at block borders
        const int block = (a - x0) / factor;
        const int blockEnd = std::min(x0 + (block + 1) * factor, b);
        counts[block] += blockEnd - a;
        a = blockEnd;
      }
    }
  }
}

}  // namespace

// One band of sprite rows per texel row, counted for all the row's texels at
// once: the same counts as CountOpaquePixels per texel, in one pass.
void BuildShadowCell(uint16_t* dst, int pitchTexels, const RunSprite* s, int kind, int column, int row,
                     int cellW, int cellH, const TextureFormatSet& f) {
  const int factor = ShadowFactor(kind), k = kind == kShadowQuarter ? 4 : 6;
  const int imageW = ShadowWidth(s, kind), imageH = ShadowHeight(s, kind);
  const uint16_t white = f.AlphaWhite();
  // Texels inside the ring of the whole image: [first, last] of this cell.
  const int first = std::max(1, 64 * column), last = std::min(imageW - 2, 64 * column + cellW - 1);
  // Ring texels, and cells lying wholly in the ring, keep whatever Upload's clear left there.
  if (first > last || s->width <= 0 || s->height <= 0) return;
  std::vector<int> counts(static_cast<size_t>(last - first + 1));
  const uint8_t* spriteRow = runsprite::RowTable(s);
  int rowIndex = 0;
  for (int j = 0; j < cellH; ++j) {
    const int gy = 64 * row + j;  // texel row in the whole shadow image
    // Ring rows are skipped. Texel row gy reads factor sprite rows starting at (gy - 1) x factor,
    // so bands only move down, as CountBand needs.
    if (gy < 1 || gy > imageH - 2) continue;
    std::fill(counts.begin(), counts.end(), 0);
    const int y0 = (gy - 1) * factor;
    CountBand(s, spriteRow, rowIndex, y0, y0 + factor, (first - 1) * factor, factor, counts);
    uint16_t* line = dst + static_cast<ptrdiff_t>(j) * pitchTexels;
    for (int gx = first; gx <= last; ++gx) {
      // Full cover gives 160 for both kinds: 16 x 160 >> 4 for quarter and 64 x 160 >> 6 for
      // eighth.
      const uint32_t alpha = static_cast<uint32_t>(counts[gx - first] * 160) >> k;
      // Each texel is written at its offset within the cell, not within the whole shadow image.
      line[gx - 64 * column] = static_cast<uint16_t>(white | f.alpha8.Apply(alpha));
    }
  }
}
