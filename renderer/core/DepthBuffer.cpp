// Depth map, dirty rectangles, tile and sprite depth writers.
#include "DepthBuffer.h"

#include <cstdlib>
#include <new>

#include "BlitPixel.h"

// ---------------------------------------------------------------------------
DirtyRectList::DirtyRectList(int width, int height) : width_(width), height_(height) {}

// slots_ comes from realloc, so it is released with free.
DirtyRectList::~DirtyRectList() { std::free(slots_); }

// Slots are only marked free. count_ and the memory stay, and Add reuses the slots.
void DirtyRectList::Clear() {
  for (int i = 0; i < count_; ++i) slots_[i].left = -1;
}

namespace {

// The product is taken in 64 bits so that large spans cannot overflow int.
int64_t Area(const DirtyRect& r) {
  return static_cast<int64_t>(r.right - r.left) * static_cast<int64_t>(r.bottom - r.top);
}

// True when the two share pixels (apart or only touching: false).
bool Overlap(const DirtyRect& a, const DirtyRect& b) {
  // For [0,10) and [10,20), the smallest right is 10 and the largest left is 10, so this is false.
  return (a.right < b.right ? a.right : b.right) > (a.left > b.left ? a.left : b.left) &&
         (a.bottom < b.bottom ? a.bottom : b.bottom) > (a.top > b.top ? a.top : b.top);
}

DirtyRect Bounds(const DirtyRect& a, const DirtyRect& b) {
  return DirtyRect{a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
                   a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
}

}  // namespace

bool DirtyRectList::Grow() {
  // The array grows by four slots at a time, and the new slots are marked free. If realloc fails,
  // the old array and count_ stay as they were.
  auto* grown = static_cast<DirtyRect*>(std::realloc(slots_, sizeof(DirtyRect) * (static_cast<size_t>(count_) + 4)));
  if (!grown) return false;
  slots_ = grown;
  for (int i = 0; i < 4; ++i) slots_[count_ + i] = DirtyRect{-1, 0, 0, 0};
  count_ += 4;
  return true;
}

// Clamped to the screen; a rectangle that overlaps a stored one so much that
// their bounding box is smaller than the two areas together takes that
// slot's place as the bounding box. The walk does not restart after a merge.
void DirtyRectList::Add(int left, int top, int right, int bottom) {
  // These rectangles lie wholly right of, below, left of or above the screen.
  if (left >= width_ || top >= height_ || right < 1 || bottom < 1) return;
  DirtyRect r{left > 0 ? left : 0, top > 0 ? top : 0, right < width_ ? right : width_,
              bottom < height_ ? bottom : height_};
  if (r.right <= r.left || r.bottom <= r.top) return;  // inverted: no writer may get a negative span
  // candidate ends as the last free or merged slot seen, or stays -1 if there is none.
  int candidate = -1;
  for (int i = 0; i < count_; ++i) {
    DirtyRect& s = slots_[i];
    if (s.left == -1) {
      candidate = i;
      continue;
    }
    if (!Overlap(r, s)) continue;
    const DirtyRect box = Bounds(r, s);
    // For r = [0,10)x[0,10) and s = [5,15)x[0,10), the box area is 150, under 100 + 100, so they
    // merge. For s = [5,15)x[5,15), the box area is 225, so they are kept apart.
    if (Area(box) >= Area(r) + Area(s)) continue;
    // r grows, so only later slots are compared with the bigger box. The merged slot is freed and
    // may take the result.
    r = box;
    s.left = -1;
    candidate = i;
  }
  if (candidate < 0) {
    candidate = count_;
    if (!Grow()) return;  // out of memory: the rectangle is dropped
  }
  slots_[candidate] = r;
}

// The cursor is a member, so two interleaved walks over one list disturb each other.
const DirtyRect* DirtyRectList::First() {
  cursor_ = 0;
  return Next();
}

const DirtyRect* DirtyRectList::Next() {
  while (cursor_ < count_) {
    const DirtyRect* s = &slots_[cursor_++];
    if (s->left != -1) return s;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
namespace {

// The value of a screen pixel (types 0 to 2), wrapping.
uint32_t RampStart(int type, int width, int height, int col, int row, int value) {
  // All values are unsigned, so they wrap. Type 0 with width 640, col 330 and value 5 gives 2 x
  // (330 - 320 - 5) = 10. Type 1 with height 480, row 200 and value 0 gives 80.
  if (type == 0) return 2u * (static_cast<uint32_t>(col) - static_cast<uint32_t>(width / 2) - static_cast<uint32_t>(value));
  if (type == 1) return 2u * (static_cast<uint32_t>(height / 2) - static_cast<uint32_t>(row) - static_cast<uint32_t>(value));
  return static_cast<uint32_t>(value);
}

// n pixels from column col of one row: a ramp rising by 2 (type 0) or one
// value (types 1 and 2).
void WriteDepthRow(uint16_t* d, int n, int type, uint32_t first) {
  // Type 0 adds 2 per pixel. The other types write one value, an odd first pixel alone and then
  // pairs.
  if (type == 0) {
    for (int i = 0; i < n; ++i) d[i] = static_cast<uint16_t>(first + 2u * static_cast<uint32_t>(i));
    return;
  }
  const uint16_t v = static_cast<uint16_t>(first);
  int i = 0;
  if (n & 1) d[i++] = v;
  // Multiplying by 0x10001 puts v in both 16-bit halves.
  const uint32_t pair = v * 0x10001u;
  for (; i < n; i += 2) StorePair(d + i, pair);
}

template <bool Mirror>
struct DepthRun {
  int type, width, height, value;
  uint16_t* line = nullptr;
  int row = 0;
  void Row(uint16_t* l, int ty) {
    line = l;
    row = ty;
  }
  void operator()(uint16_t* d, const uint16_t*, int n) const {
    // Under Mirror, d is taken as the run's rightmost column, so the ramp starts at d - (n - 1).
    uint16_t* start = Mirror ? d - (n - 1) : d;
    WriteDepthRow(start, n, type, RampStart(type, width, height, static_cast<int>(start - line), row, value));
  }
};

template <bool Mirror, bool Flip>
void SpriteDepth(uint16_t* depth, const RunSprite* sprite, int width, int height, int x, int y, int type, int value,
                 int extraPitch, int l, int t, int r, int b) {
  // Type 3 and out-of-range types write nothing.
  if (!depth || !sprite || type < 0 || type > 2) return;
  const ClipRect clip = Intersect(ClipRect{l, t, r, b}, ClipRect{0, 0, width, height});
  DepthRun<Mirror> op{type, width, height, value};
  WalkSpriteRows<uint16_t, Mirror, Flip>(depth, sprite, width, x, y, extraPitch, clip, op);
}

}  // namespace

#define RT_DEPTH_WRITER(name, mirror, flip)                                                                      \
  void name(uint16_t* depth, const RunSprite* sprite, int width, int height, int x, int y, int type, int value, \
            int extraPitch, int l, int t, int r, int b) {                                                       \
    SpriteDepth<mirror, flip>(depth, sprite, width, height, x, y, type, value, extraPitch, l, t, r, b);         \
  }
RT_DEPTH_WRITER(WriteSpriteDepth, false, false)
RT_DEPTH_WRITER(WriteSpriteDepthMirrored, true, false)
RT_DEPTH_WRITER(WriteSpriteDepthFlipped, false, true)
RT_DEPTH_WRITER(WriteSpriteDepthMirroredFlipped, true, true)
#undef RT_DEPTH_WRITER

// ---------------------------------------------------------------------------
CDepthBuffer::CDepthBuffer(int width, int height)
    : width_(width > 0 ? width : 0),
      height_(height > 0 ? height : 0),
      dirty_(new (std::nothrow) DirtyRectList(width_, height_)),
      raw_(std::malloc(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 2 + 32)) {
  // raw_ is rounded down to a 32-byte boundary, then 32 is added, so the pixels start aligned and
  // between 1 and 32 bytes past raw_. The spare 32 bytes keep the end inside the block. For
  // example, 0x1008 becomes 0x1020.
  if (raw_) internal_ = reinterpret_cast<uint16_t*>((reinterpret_cast<uintptr_t>(raw_) & ~uintptr_t{31}) + 32);
  // If malloc fails, both pointers stay null, and the writers return early.
  active_ = internal_;
}

CDepthBuffer::~CDepthBuffer() {
  std::free(raw_);
  delete dirty_;
}

void CDepthBuffer::Reset() {
  if (dirty_) dirty_->Clear();
  hasRectangles_ = 0;
}

void CDepthBuffer::AddDirtyRect(int left, int top, int right, int bottom) {
  if (dirty_) dirty_->Add(left, top, right, bottom);
  // The flag is set even when the rectangle is dropped or dirty_ is null.
  hasRectangles_ = 1;
}

void CDepthBuffer::SetTarget(uint16_t* buffer, int extraPitch) {
  active_ = buffer ? buffer : internal_;
  // The extra pitch applies only to a caller's buffer.
  activeExtraPitch_ = buffer ? extraPitch : 0;
}

void CDepthBuffer::WriteTileDepth(int x, int y, int type, int value) {
  // Clearing bit 2 maps types 4 to 6 onto 0 to 2. Type 3 then fails the range check.
  type &= ~4;
  if (!active_ || !dirty_ || type < 0 || type > 2) return;
  const ptrdiff_t stride = static_cast<ptrdiff_t>(width_) + activeExtraPitch_;
  for (const DirtyRect* s = dirty_->First(); s; s = dirty_->Next()) {
    // This checks whether the 64 x 64 tile overlaps the rectangle.
    if (!(x < s->right && y < s->bottom && x + 64 > s->left && y + 64 > s->top)) continue;
    const int col = x > s->left ? x : s->left, row = y > s->top ? y : s->top;
    // For x = -10 with s->left = 0, col is 0 and cols is 54. If s->right is 40, the next line cuts
    // cols to 40.
    int cols = x < s->left ? 64 - (s->left - x) : 64, rows = y < s->top ? 64 - (s->top - y) : 64;
    if (col + cols > s->right) cols = s->right - col;
    if (row + rows > s->bottom) rows = s->bottom - row;
    for (int j = 0; j < rows; ++j)
      WriteDepthRow(active_ + (row + j) * stride + col, cols, type, RampStart(type, width_, height_, col, row + j, value));
  }
}

void CDepthBuffer::BlitSprite(const RunSprite* sprite, int flags, int x, int y, int type, int value) {
  static constexpr SpriteDepthWriter kWriters[4] = {WriteSpriteDepth, WriteSpriteDepthMirrored,
                                                    WriteSpriteDepthFlipped, WriteSpriteDepthMirroredFlipped};
  if (!sprite || !active_ || !dirty_) return;
  // Bit 32 gives index 1 and bit 64 gives index 2, matching the table order. Flags 96 give index
  // 3, the mirrored flipped writer.
  const SpriteDepthWriter writer = kWriters[((flags >> 5) & 1) | ((flags >> 5) & 2)];
  // The writer runs once per used slot, clipped to it. Pixels in two overlapping slots get the
  // same value twice.
  for (const DirtyRect* s = dirty_->First(); s; s = dirty_->Next())
    writer(active_, sprite, width_, height_, x, y, type & ~4, value, activeExtraPitch_, s->left, s->top, s->right,
           s->bottom);
}
