/*
 * Holds the cover levels in one byte array and answers three kinds of question about it. Screen
 * rectangles are scanned cell by cell through ScanRect. World points are mapped to map pixels by
 * MapPixel and blended between four cell corners. Octagonal areas are walked by VisitArea for
 * revealing, saving, restoring and scaling. The scroll stored by BeginFrame shifts every screen
 * and world mapping, so it should be set before the frame's queries.
 */
#include "ShroudMap.h"

#include <cstring>
#include <new>
#include <utility>

#include "LightMath.h"

namespace {

constexpr int kLastColumn = CShroudMap::kColumns - 1;
constexpr int kLastRow = CShroudMap::kRows - 1;
// The first step turns a pixel offset inside a 64-pixel cell into a weight; the second turns a
// cover level into darkness, so level 15 gives brightness 1 - 15/15 = 0.
constexpr float kCellStep = 0.015625f;     // 1 / 64
constexpr float kLevelStep = 0.06666667f;  // 1 / 15

int64_t Clamp64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// A hard-edged shroud shows a sample as covered or revealed.
float Reduced(float v, int hardEdge) {
  if (!hardEdge) return v;
  return v < 0.5f ? 0.0f : 1.0f;
}

// a weights column c against c + 1 and b weights row r against r + 1; with a = b = 1 only v00
// counts.
float Bilinear(float a, float b, float v00, float v10, float v01, float v11) {
  return (a * v00 + (1 - a) * v10) * b + (a * v01 + (1 - a) * v11) * (1 - b);
}

// Indices i in [0, n) for which row0 + step x i lies on the map.
void RowRange(int64_t row0, int step, int64_t n, int64_t* lo, int64_t* hi) {
  *lo = step > 0 ? -row0 : row0 - kLastRow;
  *hi = step > 0 ? kLastRow - row0 : row0;
  // For step +1 and row0 = -3 the first on-map index is 3; clamping keeps the range inside the n
  // pairs, and lo > hi means no index.
  if (*lo < 0) *lo = 0;
  if (*hi > n - 1) *hi = n - 1;
}

// Calls pair(i) for every i in [0, n) at which one of the two rows is on the
// map, in increasing order, with work bounded by the map's height.
template <typename Pair>
void ForPairs(int64_t n, int64_t upper0, int upperStep, int64_t lower0, int lowerStep, Pair pair) {
  int64_t a0, a1, b0, b1;
  RowRange(upper0, upperStep, n, &a0, &a1);
  RowRange(lower0, lowerStep, n, &b0, &b1);
  // An empty range takes the other's bounds, so one empty range leaves a single run to walk.
  if (a0 > a1) a0 = b0, a1 = b1;
  if (b0 > b1) b0 = a0, b1 = a1;
  if (b0 < a0) {
    std::swap(a0, b0);
    std::swap(a1, b1);
  }
  if (b0 <= a1 + 1) {  // overlapping or touching: one run
    for (int64_t i = a0; i <= (a1 > b1 ? a1 : b1); ++i) pair(i);
    return;
  }
  for (int64_t i = a0; i <= a1; ++i) pair(i);
  for (int64_t i = b0; i <= b1; ++i) pair(i);
}

}  // namespace

CShroudMap::CShroudMap(int width, int height)
    : screenWidth(width), screenHeight(height), centreX(width / 2), centreY(height / 2) {
  // Every cell starts at level 15, covered and not fixed.
  cells.reset(new uint8_t[static_cast<size_t>(kColumns) * kRows]);
  std::memset(cells.get(), 15, static_cast<size_t>(kColumns) * kRows);
  // Row L scales a 0 .. 63 level by (15 - L) / 15: row 5 maps 63 to 42, row 0 keeps it, row 15
  // gives 0.
  for (int L = 0; L < 16; ++L)
    for (int i = 0; i < 64; ++i) darkeningTables[L][i] = static_cast<uint8_t>(i * (15 - L) / 15);
}

CShroudMap::~CShroudMap() = default;

void CShroudMap::BeginFrame(int x, int y, int cursorWord) {
  scrollX = x;
  scrollY = y;
  cursorWord_ = cursorWord;
}

int CShroudMap::Clear() {
  // Zeroes whole bytes, so fixed marks and the host's bits go too and every cell reads revealed.
  std::memset(cells.get(), 0, static_cast<size_t>(kColumns) * kRows);
  return 0;
}

// cell(level) returns -1 to go on, else the answer; onEmpty is the answer of
// a rectangle whose rows are empty, done(...) at the end of the scan.
template <typename CellFn>
int CShroudMap::ScanRect(int left, int top, int right, int bottom, CellFn cell) const {
  // Right and bottom are exclusive before the + 1 adds the extra cell: left 0, right 64, scroll 0
  // gives columns 0 and 1.
  int64_t c0 = (static_cast<int64_t>(left) + scrollX) / 64, c1 = (static_cast<int64_t>(right) + scrollX - 1) / 64 + 1;
  int64_t r0 = (static_cast<int64_t>(top) + scrollY) / 64, r1 = (static_cast<int64_t>(bottom) + scrollY - 1) / 64 + 1;
  // -2 means the rectangle lies wholly off the map; -3 after clamping means its bottom row lies
  // above its top row.
  if (c0 >= kColumns || r0 >= kRows || c1 < 0 || r1 < 0) return -2;
  c0 = Clamp64(c0, 0, kLastColumn);
  r0 = Clamp64(r0, 0, kLastRow);
  c1 = Clamp64(c1, 0, kLastColumn);
  r1 = Clamp64(r1, 0, kLastRow);
  if (r0 > r1) return -3;
  for (int64_t r = r0; r <= r1; ++r)
    for (int64_t c = c0; c <= c1; ++c) {
      // Only bits 0-3 reach the callback, and its first non-negative answer ends the scan.
      const int answer = cell(Cell(static_cast<int>(c), static_cast<int>(r)) & 15);
      if (answer >= 0) return answer;
    }
  return -1;
}

int CShroudMap::AnyShroud(int left, int top, int right, int bottom) const {
  if (!shroudEnabled) return 0;
  const int v = ScanRect(left, top, right, bottom, [](int level) { return level != 0 ? 1 : -1; });
  return v == 1 ? 1 : 0;
}

int CShroudMap::IsRectCovered(int left, int top, int right, int bottom) const {
  if (!shroudEnabled) return 0;
  const int v = ScanRect(left, top, right, bottom, [](int level) { return level < 14 ? 0 : -1; });
  // A rectangle whose rows are inverted counts as covered; one off the map does not.
  return v == -1 || v == -3 ? 1 : 0;
}

int CShroudMap::ClassifyRect(int left, int top, int right, int bottom) const {
  if (!shroudEnabled) return 0;
  bool revealed = true, covered = true;
  const int v = ScanRect(left, top, right, bottom, [&](int level) {
    if (level != 0) {
      revealed = false;
      if (!covered) return 1;
    }
    if (level < 14) {
      covered = false;
      if (!revealed) return 1;
    }
    return -1;
  });
  // 1 comes as soon as both flags are cleared, e.g. by a 0 then a 15, or by one cell between 1 and
  // 13.
  if (v == 1) return 1;
  if (v != -1) return 0;
  // After a full scan, all levels 0 gives 0 and all levels 14 or 15 gives 2.
  return revealed ? 0 : covered ? 2 : 1;
}

// Map x grows with world x, map y falls as world y grows, and half of z moves the point right and
// up.
void CShroudMap::MapPixel(int x, int y, int z, int64_t* mx, int64_t* my) const {
  *mx = static_cast<int64_t>(centreX) + x + z / 2 + scrollX;
  *my = static_cast<int64_t>(centreY) - y - z / 2 + scrollY;
}

int CShroudMap::Level(int64_t column, int64_t row) const {
  // Points beyond the map read its nearest edge cell.
  return Cell(static_cast<int>(Clamp64(column, 0, kLastColumn)), static_cast<int>(Clamp64(row, 0, kLastRow))) & 15;
}

float CShroudMap::SampleBrightness(int x, int y, int z) const {
  if (!shroudEnabled) return 1.0f;
  int64_t mx, my;
  MapPixel(x, y, z, &mx, &my);
  const int64_t c = mx / 64, r = my / 64;
  auto bright = [&](int64_t cc, int64_t rr) { return 1 - static_cast<float>(Level(cc, rr)) * kLevelStep; };
  // Blending needs cell c + 1 and row r + 1, so the last column and row and anything outside take
  // one clamped sample.
  if (c < 0 || c >= kLastColumn || r < 0 || r >= kLastRow) return Reduced(bright(c, r), hardEdge);
  // a is the part of the cell still to the right: mx = 64c + 16 gives a = 0.75, three quarters of
  // the weight on column c.
  const float a = static_cast<float>((c + 1) * 64 - mx) * kCellStep;
  const float b = static_cast<float>((r + 1) * 64 - my) * kCellStep;
  return Reduced(Bilinear(a, b, bright(c, r), bright(c + 1, r), bright(c, r + 1), bright(c + 1, r + 1)),
                 hardEdge);
}

float CShroudMap::SampleRevealed(int x, int y, int z) const {
  if (!shroudEnabled) return 1.0f;
  int64_t mx, my;
  MapPixel(x, y, z, &mx, &my);
  const int64_t c = mx / 64, r = my / 64;
  // The 3 x 3 test around corners c and c + 1 reaches c - 1 and c + 2, so near the map's edges the
  // edge cell's plain brightness is used instead.
  if (c < 1 || c > kLastColumn - 2 || r < 1 || r > kLastRow - 2) {
    const int64_t ec = c < 1 ? 0 : c > kLastColumn - 2 ? kLastColumn : c;
    const int64_t er = r < 1 ? 0 : r > kLastRow - 2 ? kLastRow : r;
    return Reduced(1 - static_cast<float>(Level(ec, er)) * kLevelStep, hardEdge);
  }
  // A corner counts as revealed only when its whole 3 x 3 neighbourhood is.
  auto open = [&](int64_t cc, int64_t rr) {
    int worst = 0;
    for (int64_t j = rr - 1; j <= rr + 1; ++j)
      for (int64_t i = cc - 1; i <= cc + 1; ++i) worst = Level(i, j) > worst ? Level(i, j) : worst;
    return worst == 0 ? 1.0f : 0.0f;
  };
  const float a = static_cast<float>((c + 1) * 64 - mx) * kCellStep;
  const float b = static_cast<float>((r + 1) * 64 - my) * kCellStep;
  return Reduced(Bilinear(a, b, open(c, r), open(c + 1, r), open(c, r + 1), open(c + 1, r + 1)), hardEdge);
}

const uint8_t* CShroudMap::DarkeningTable(int x, int y, int z) const {
  if (!shroudEnabled) return nullptr;
  int64_t mx, my;
  MapPixel(x, y, z, &mx, &my);
  const int64_t c = mx / 64, r = my / 64;
  int L;
  if (c < 0 || c >= kLastColumn || r < 0 || r >= kLastRow) {
    L = Level(c, r);
  } else {
    const int l00 = Level(c, r), l10 = Level(c + 1, r), l01 = Level(c, r + 1), l11 = Level(c + 1, r + 1);
    // Only interior points with all four corners at level 0 get null; an off-map point gets a
    // table even at level 0.
    if ((l00 | l10 | l01 | l11) == 0) return nullptr;
    const float a = static_cast<float>((c + 1) * 64 - mx) * kCellStep;
    const float b = static_cast<float>((r + 1) * 64 - my) * kCellStep;
    const float v = Bilinear(a, b, static_cast<float>(l00), static_cast<float>(l10), static_cast<float>(l01),
                             static_cast<float>(l11));
    // 0.45 is added to the blended level before TruncToInt; a result of 0 is treated like four
    // revealed corners.
    L = TruncToInt(v + 0.45f);
    if (L == 0) return nullptr;
  }
  // A hard edge keeps only tables 0 and 15, a level of 8 or more becoming 15.
  if (hardEdge) L = L >= 8 ? 15 : 0;
  L = L < 0 ? 0 : L > 15 ? 15 : L;
  return darkeningTables[L];
}

template <typename Visit>
void CShroudMap::VisitArea(int mapX, int mapY, int size, Visit visit) const {
  // s and w set the octagon's edge lengths in cells: size 12 gives s = 2 and w = 4, so the widest
  // rows run from cx - 3 to cx + 4.
  if (size < 2) return;
  const int64_t cx = mapX / 64, cy = mapY / 64, s = size / 6, w = size / 2 - size / 6;
  auto row = [&](int64_t upper, int64_t lower, int64_t from, int64_t to) {
    const bool upperOn = upper >= 0 && upper <= kLastRow, lowerOn = lower >= 0 && lower <= kLastRow;
    // Columns run right to left, clamped to the map; a row off the map is skipped without skipping
    // its partner.
    for (int64_t c = from < kLastColumn ? from : kLastColumn; c >= (to > 0 ? to : 0); --c) {
      if (upperOn) visit(static_cast<int>(c), static_cast<int>(upper));
      if (lowerOn) visit(static_cast<int>(c), static_cast<int>(lower));
    }
  };
  // Outer rows, each pair one column narrower on each side than the one before.
  ForPairs(w - s + 1, cy - s, -1, cy + s, +1,
           [&](int64_t k) { row(cy - s - k, cy + s + k, cx + w - k, cx - w + k + 1); });
  // Middle rows at full width, closing in on row cy.
  ForPairs(s, cy - s + 1, +1, cy + s - 1, -1,
           [&](int64_t j) { row(cy - s + 1 + j, cy + s - 1 - j, cx + w, cx - w + 1); });
}

void CShroudMap::Reveal(int mapX, int mapY, int, int, int size) {
  uint8_t* cellBytes = cells.get();
  VisitArea(mapX, mapY, size, [&](int c, int r) {
    uint8_t& cell = cellBytes[static_cast<size_t>(r) * kColumns + c];
    // Each visit lowers a non-zero level by one unless bit 4 marks the cell fixed; since the level
    // is above 0, the upper bits are untouched.
    if ((cell & 15) != 0 && !(cell & 16)) --cell;
  });
}

int CShroudMap::ReadArea(int mapX, int mapY, int size, uint8_t* buffer) const {
  int visits = 0;
  VisitArea(mapX, mapY, size, [&](int c, int r) {
    // Bytes are stored in visit order, so a buffer from ReadArea lines up with WriteArea for the
    // same centre and size.
    if (buffer) buffer[visits] = Cell(c, r);
    ++visits;
  });
  return visits;
}

void CShroudMap::WriteArea(const uint8_t* buffer, int mapX, int mapY, int size) {
  if (!buffer) return;
  uint8_t* cellBytes = cells.get();
  size_t next = 0;
  VisitArea(mapX, mapY, size,
            [&](int c, int r) { cellBytes[static_cast<size_t>(r) * kColumns + c] = buffer[next++]; });
}

void CShroudMap::ApplyArea(const int8_t* buffer, int mapX, int mapY, int size) {
  if (!buffer) return;
  uint8_t* cellBytes = cells.get();
  size_t next = 0;
  VisitArea(mapX, mapY, size, [&](int c, int r) {
    uint8_t& cell = cellBytes[static_cast<size_t>(r) * kColumns + c];
    // A fixed cell consumes no factor, so factors pair only with the non-fixed cells in visit
    // order.
    if (cell & 16) return;
    // Level 12 with factor 8 gives 6; factor 32 gives 24, held to 15; a negative factor gives 0.
    int level = (cell & 15) * buffer[next++] / 16;
    level = level < 0 ? 0 : level > 15 ? 15 : level;
    cell = static_cast<uint8_t>((cell & 0xF0) | level);
  });
}
