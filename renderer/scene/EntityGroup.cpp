// The entity layer's queues, key cache, frame pass, cache modes and depth
// callbacks: everything but the drawing passes (EntityPasses.cpp) and the
// device drawing (the entity_draw unit).
#include "EntityGroup.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "AmbientField.h"
#include "EntityCacheEntry.h"
#include "HostCallback.h"
#include "LightManager.h"
#include "ObjectLightGrid.h"
#include "Processor.h"
#include "RendererRandom.h"
#include "ShroudMap.h"

namespace {

// Width and height handed to the neutral grid's constructor; only the neutral grid uses this size.
constexpr int kNeutralSize = 2048;

// The sprite's screen rectangle, its far edges summed in 64 bits.
struct SpriteRect {
  int left, top, right, bottom;
};
// The left and top edges are the record's own position. A null sprite gives an empty rectangle at
// that position. For example, x = 2147483600 with width 100 has its right edge held at INT32_MAX
// instead of wrapping.
SpriteRect RectOf(const EntityRecord& r) {
  const int64_t w = r.sprite ? r.sprite->width : 0, h = r.sprite ? r.sprite->height : 0;
  return {r.x, r.y, HeldSum(r.x + w), HeldSum(r.y + h)};
}

// The neutral grid lights queued records at full light where a drawing needs
// a grid for them.
CObjectLightGrid* MakeNeutralGrid(CLightManager* lights, CAmbientField* ambient, CShroudMap* shroud) {
  // If allocation fails, the result is null, and the group is built without a neutral grid.
  auto* grid = new (std::nothrow) CObjectLightGrid(kNeutralSize, kNeutralSize, lights, ambient, shroud);
  if (!grid) return nullptr;
  // Each of the two cell arrays gets 63 in all three lanes, and a missing array is skipped.
  for (LightLevels* cells : {grid->cells, grid->previousCells}) {
    if (!cells) continue;
    for (int i = 0; i < grid->count; ++i) cells[i].lane[0] = cells[i].lane[1] = cells[i].lane[2] = 63;
  }
  return grid;
}

}  // namespace

// Negative sizes become 0, and any nonzero doubleBuffer becomes 1.
CEntityGroup::CEntityGroup(int width, int height, CLightManager* lights, CTileUnit* tiles, CAmbientField* ambient,
                           CShroudMap* shroud, int doubleBuffer, const DevicePart* device)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      lights_(lights),
      ambient_(ambient),
      shroud_(shroud),
      tiles_(tiles),
      doubleBuffer_(doubleBuffer ? 1 : 0),
      device_(device) {
  neutral_ = MakeNeutralGrid(lights, ambient, shroud);
  // cacheMode_ starts at -1, so this call always takes effect. It yields mode 1 when
  // double-buffered, else 0, and sets firstFrame_.
  SetCacheMode(0);
}

// The group owns every entry and the neutral grid.
CEntityGroup::~CEntityGroup() {
  for (CEntityCacheEntry* e : entries_) delete e;
  delete neutral_;
}

// Starts a frame by dropping the previous frame's requests, callbacks and plain records. Cache
// entries are kept.
void CEntityGroup::SetOrigin(int x, int y) {
  originX_ = x;
  originY_ = y;
  requests_.clear();
  callbacks_.clear();
  queue_.clear();
}

void CEntityGroup::Queue(const EntityRecord* record, int testShroud) {
  if (!record) return;
  const SpriteRect r = RectOf(*record);
  // Only the fully shrouded class (2) is dropped, and only when the caller asks for the test.
  if (testShroud && shroud_ && shroud_->ClassifyRect(r.left, r.top, r.right, r.bottom) == 2) return;
  queue_.push_back(*record);
}

void CEntityGroup::QueueForDraw(const EntityRecord* from, const EntityLightBlock* lightBlock) {
  if (!from) return;
  // The layer's own copies: the shadow split below rewrites them.
  EntityRecord record = *from;
  EntityCacheKey key = KeyWords(from->key);
  const EntityLightBlock lights = lightBlock ? *lightBlock : EntityLightBlock{};
  const SpriteRect r = RectOf(record);
  // Without a shroud map, every request counts as unshrouded (0).
  const int shrouded = shroud_ ? shroud_->ClassifyRect(r.left, r.top, r.right, r.bottom) : 0;
  if (shrouded == 2) return;
  const EntityLayerRules& rules = kEntityLayerRules;
  // A partly shrouded cover tile with a shadow is dropped whole. Any other partly shrouded request
  // loses only its shadow, unless the device rules keep it.
  if (shrouded == 1 && (record.flags & kEntityShadow) && !rules.partlyShroudedKeepsShadow) {
    if (record.flags & kEntityCoverTile) return;
    record.flags &= ~kEntityShadow;
  }
  // Part 0 marks the entity itself. The split shadow record below gets part -1, so the two
  // requests never share a cache entry.
  key.part = 0;
  if (record.reference == 0 && g_MMXFlag && (record.flags & kEntityShadow) && lights_ && lights_->levelMode == 0 &&
      ambient_ && (!rules.splitNeedsFog || DevicePartFogs(device_.Get()))) {
    SpriteRect s = r;
    // For a squashed sprite, the shadow area is the lower half, widened by a quarter of the
    // height. Height 40, width 20 at (0,0) gives top 20, bottom 40, right 30.
    if (record.flags & kEntitySquashed) {
      const int64_t w = record.sprite ? record.sprite->width : 0, half = (record.sprite ? record.sprite->height : 0) / 2;
      s.top = HeldSum(record.y + half);
      s.bottom = HeldSum(record.y + half + half);
      s.right = HeldSum(record.x + w + half / 2);
    }
    // When the field casts a shadow here, the entity is queued without its shadow bit and a
    // separate shadow record follows. A cover tile queues only the shadow record. Without a cast,
    // the record goes out once with its shadow bit intact.
    if (ambient_->QueryRect(s.left, s.top, s.right, s.bottom)) {
      record.flags &= ~kEntityShadow;
      if (!(record.flags & kEntityCoverTile)) Append(record, key, lights);
      // Opacity 200 becomes 100 under the half-opacity rule, else always 128.
      record.opacity = rules.shadowAtHalfOpacity ? record.opacity / 2 : 128;
      record.flags = (record.flags & ~kEntityBlend50Pass) | kEntityShadowRecord |
                     (rules.shadowAtHalfOpacity ? 0 : kEntityMainPass);
      if (record.flags & kEntitySquashed) {
        record.mode = 8;
        record.flags |= kEntityNewEntry;
      } else {
        record.mode = 1;
        record.modeValue = 0;
      }
      key.part = -1;
      // Depth sorts farthest first (larger first), so this record is placed before every item of
      // lower depth.
      record.depth = 100000;
    }
  }
  Append(record, key, lights);
}

void CEntityGroup::Append(const EntityRecord& record, const EntityCacheKey& key, const EntityLightBlock& lights) {
  // Capacity grows by 16 requests at a time.
  if (requests_.size() == requests_.capacity()) requests_.reserve(requests_.size() + 16);
  requests_.push_back({record, lights, key, 0});
}

void CEntityGroup::AddCallback(DepthCallback function, int key, void* argument) {
  if (callbacks_.size() == callbacks_.capacity()) callbacks_.reserve(callbacks_.size() + 4);
  callbacks_.push_back({key, function, argument});
}

// ---------------------------------------------------------------------------
// The key cache.

int64_t CEntityGroup::EntryDistance(const CEntityCacheEntry& entry, const RunSprite* sprite) {
  // A null sprite counts as an exact fit.
  if (!sprite) return 0;
  // An entry too small for the sprite scores its shortfall in bytes.
  if (entry.spriteBytes < sprite->totalSize) return static_cast<int64_t>(sprite->totalSize) - entry.spriteBytes;
  // A block grid is (size - 1) / 32 + 2. For height 64 that gives 3 rows, and for width 33 it
  // gives 3 columns. Against an entry of 3 rows and 4 columns, the distance is 1.
  const int64_t rows = (sprite->height - 1) / 32 + 2, columns = (sprite->width - 1) / 32 + 2;
  return std::abs(rows - entry.rows) + std::abs(columns - entry.columns);
}

void CEntityGroup::SortByKey() {
  std::stable_sort(entries_.begin(), entries_.end(), [](const CEntityCacheEntry* a, const CEntityCacheEntry* b) {
    return CompareKeys(a->key, b->key) < 0;
  });
}

void CEntityGroup::FramePass() {
  if (drawing_) return;  // a host callback inside Draw: the entries stay as the drawing found them
  // Match's binary search needs entries in key order. Eviction and BeginDraw's depth sort both
  // disturb that order.
  SortByKey();
  // Every entry ages here, and Reuse sets matched ones back to 0. An entry reaching kMaxAge is
  // evicted right after matching.
  for (CEntityCacheEntry* e : entries_) ++e->age;
  for (Request& request : requests_) Match(request);
  Evict();
  for (const Request& request : requests_) {
    if (request.matched) continue;
    // A request still unmatched, including one whose replacement failed in Match, gets a new entry
    // appended. The order is restored at the next pass.
    if (CEntityCacheEntry* e = Make(request)) {
      if (entries_.size() == entries_.capacity()) entries_.reserve(entries_.size() + 16);
      entries_.push_back(e);
    }
  }
  // Mode 0 never cycles. With mode 3, the third frame swaps fresh buffers, deals new phases and
  // restarts the count.
  if (cacheMode_ != 0 && ++phase_ >= cacheMode_) {
    SwapEntityBuffers();
    GivePhases();
    phase_ = 0;
  }
  // From now on, Reuse re-renders fully only for a changed sprite or a relight flag.
  firstFrame_ = 0;
}

// Finds the request's key among the sorted entries: reuses the first of at
// most four that fits exactly, replaces the worst of four that do not, and
// leaves the request unmatched when the run of its key is shorter.
void CEntityGroup::Match(Request& request) {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), request.key,
                             [](const CEntityCacheEntry* e, const EntityCacheKey& k) { return CompareKeys(e->key, k) < 0; });
  const RunSprite* sprite = request.record.sprite;
  auto worst = entries_.end();
  int64_t worstDistance = -1;
  int examined = 0;
  for (; it != entries_.end() && examined < kCandidates && CompareKeys((*it)->key, request.key) == 0; ++it) {
    ++examined;
    const int64_t d = EntryDistance(**it, sprite);
    if (d == 0) {
      Reuse(**it, request);
      return;
    }
    if (d > worstDistance) {
      worstDistance = d;
      worst = it;
    }
  }
  // A key with fewer than four entries gets a new entry from FramePass rather than losing one.
  if (examined < kCandidates) return;
  // Built before the old one goes, so that a failed allocation keeps it.
  if (CEntityCacheEntry* fresh = Make(request)) {
    // The replacement keeps the same key, so the sorted order survives.
    delete *worst;
    *worst = fresh;
    request.matched = 1;
  }
}

void CEntityGroup::Reuse(CEntityCacheEntry& entry, Request& request) {
  // A changed request is rendered fully; an unchanged one is rendered only on its turn, when its
  // phase equals the group's.
  const int changed = firstFrame_ || (kEntityLayerRules.newSpriteChangesEntry && request.record.sprite != entry.sprite) ||
                      (request.record.flags & kEntityRelight);
  entry.record = request.record;
  entry.lights = request.lights;
  if (changed) {
    entry.Render(1);
    // A full render is swapped in at once and marked not fresh, so the cycle's swap does not flip
    // it back.
    if (doubleBuffer_) entry.SwapBuffers();
    entry.fresh = 0;
    entry.phase = phase_;
  } else if (entry.phase == phase_) {
    // This call renders into the other buffer, and the fresh mark has it swapped at the cycle's
    // end. Off its turn, only the record and lights are updated.
    entry.Render(0);
    entry.fresh = 1;
    entry.phase = phase_;
  }
  request.matched = 1;
  entry.age = 0;
}

CEntityCacheEntry* CEntityGroup::Make(const Request& request) {
  const int flags = request.record.flags;
  auto* e = new (std::nothrow) CEntityCacheEntry(lights_, ambient_, shroud_, doubleBuffer_, request.record.sprite,
                                                 flags & kEntityNewEntry ? 1 : 0, device_.Get());
  if (!e) return nullptr;
  // These sprite kinds, and a record flagged exactly as a shadowed cover tile, are kept unlit.
  if ((flags & (kEntityCoverageTint | kEntityShadowPassOnly | kEntityGlow | kEntityAlpha)) ||
      flags == (kEntityCoverTile | kEntityShadow))
    e->lit = 0;
  if (flags & kEntityShadowRecord) e->shadowMark = 1;
  e->record = request.record;
  e->lights = request.lights;
  // Record and lights must be set before the first render. The key is set afterwards.
  e->Render(1);
  e->key = request.key;
  return e;
}

void CEntityGroup::Evict() {
  for (size_t i = 0; i < entries_.size();) {
    if (entries_[i]->age < kMaxAge) {
      ++i;
      continue;
    }
    // Removal moves the last entry into this slot without advancing i, so the moved entry is
    // checked too. Key order is broken here.
    delete entries_[i];
    entries_[i] = entries_.back();
    entries_.pop_back();
  }
}

void CEntityGroup::GivePhases() {
  for (CEntityCacheEntry* e : entries_) {
    e->phase = RandomPhase(cacheMode_);
    // The fresh mark is cleared, since a new cycle starts with nothing pending to swap.
    e->fresh = 0;
  }
}

void CEntityGroup::SwapEntityBuffers() {
  if (!doubleBuffer_) return;
  for (CEntityCacheEntry* e : entries_)
    if (e->fresh) e->SwapBuffers();
}

void CEntityGroup::SetCacheMode(int mode) {
  mode = std::max(mode, 0);
  // A switch to mode 0 is refused while a cycle is midway. For example, with cacheMode_ 4 and
  // phase_ 2 the call returns unchanged.
  if (mode == 0 && cacheMode_ > 0 && phase_ != 0) return;
  // Double buffering cannot run in mode 0, so it uses 1.
  const int effective = doubleBuffer_ && mode == 0 ? 1 : mode;
  if (effective == cacheMode_) return;
  // Pending back buffers are shown before the cycle restarts.
  for (CEntityCacheEntry* e : entries_)
    if (e->fresh) e->SwapBuffers();
  cacheMode_ = effective;
  GivePhases();
  phase_ = 0;
  firstFrame_ = 1;
}

int CEntityGroup::GetMemory() const {
  // The base of 180 plus each entry's size is summed in 64 bits and held to the int range.
  int64_t total = 180;
  for (const CEntityCacheEntry* e : entries_) total += e->GetMemory();
  return HeldSum(total);
}

void CEntityGroup::MarkLightingStale() {
  for (CEntityCacheEntry* e : entries_)
    if (CObjectLightGrid* grid = e->Grid()) grid->ResetLighting();
}

// ---------------------------------------------------------------------------
// The drawing's snapshot and the depth callbacks.

bool CEntityGroup::BeginDraw(CVideoMem* target) {
  // A nested Draw from a host callback gets false and leaves the running snapshot alone.
  if (drawing_) return false;
  firing_.assign(callbacks_.begin(), callbacks_.end());
  // Callbacks are sorted by key, largest first, matching the farthest-first walk. Equal keys keep
  // the order in which they were added.
  std::stable_sort(firing_.begin(), firing_.end(), [](const Callback& a, const Callback& b) { return a.key > b.key; });
  cursor_ = 0;
  items_.clear();
  drawing_ = 1;
  // With no entries, queued records are not drawn, but every callback still fires once.
  if (entries_.empty()) {
    FireRemaining(target);
    EndDraw();
    return false;
  }
  auto farther = [](int32_t a, int32_t b) { return a > b; };
  // This depth order replaces key order until the next FramePass sorts by key again.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [&](const CEntityCacheEntry* a, const CEntityCacheEntry* b) {
                     return farther(a->record.depth, b->record.depth);
                   });
  std::stable_sort(queue_.begin(), queue_.end(),
                   [&](const EntityRecord& a, const EntityRecord& b) { return farther(a.depth, b.depth); });
  items_.reserve(entries_.size() + queue_.size());
  size_t q = 0;
  for (const CEntityCacheEntry* e : entries_) {
    if (e->age != 0) continue;  // not requested this frame
    // A queued record whose depth is at or above the entry's goes first, so ties favour queued
    // records.
    for (; q < queue_.size() && queue_[q].depth >= e->record.depth; ++q)
      items_.push_back({queue_[q], queue_[q].sprite, nullptr});
    items_.push_back({e->record, e->Image(), e});
  }
  for (; q < queue_.size(); ++q) items_.push_back({queue_[q], queue_[q].sprite, nullptr});
  return true;
}

void CEntityGroup::EndDraw() {
  drawing_ = 0;
  items_.clear();
  firing_.clear();
  cursor_ = 0;
}

void CEntityGroup::Fire(CVideoMem* target, const Callback& callback) {
  // An entry with a null function uses up its turn without a call.
  if (!callback.function) return;
  HostCallbackScope inside;
  callback.function(target, callback.argument);
}

void CEntityGroup::FireCallbacks(CVideoMem* target, int64_t depth) {
  while (cursor_ < firing_.size() && firing_[cursor_].key > depth) Fire(target, firing_[cursor_++]);
}

void CEntityGroup::FireRemaining(CVideoMem* target) {
  while (cursor_ < firing_.size()) Fire(target, firing_[cursor_++]);
}
