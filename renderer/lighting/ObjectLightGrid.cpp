/*
 * Keeps one set of colour levels per 32-pixel corner of an object's screen rectangle, with columns
 * and rows each one more than the pixel extent needs. ComputeLit maps each corner through Walk to
 * a world point on the object's plane and has the light manager raise its levels into scratch; it
 * can keep a separate list per individual light, which is later merged through that light's ramps,
 * and it applies shroud darkening tables last. ComputeAmbient fills cells from the ambient field,
 * optionally reusing previousCells when not yet due. A ComputeAmbient call resets listsBuilt, so
 * the next ComputeLit asked to rebuild builds the lists again. Neighbouring grids of equal size
 * share their seam corners.
 */
#include "ObjectLightGrid.h"

#include <cstring>
#include <new>
#include <utility>

#include "AmbientField.h"
#include "DrawingValues.h"
#include "LightManager.h"
#include "LightMath.h"
#include "ShroudMap.h"

namespace {

// A grid needing more corners than this keeps count 0, and every compute call then returns at
// once.
constexpr int64_t kMostCorners = int64_t{1} << 22;

template <typename T>
T* NewZeroed(int64_t n) {
  // Elements are value-initialised, so levels start at zero and pointers at null; a count of 0 or
  // below yields null.
  return n > 0 ? new (std::nothrow) T[static_cast<size_t>(n)]() : nullptr;
}

void SetLanes(LightLevels& l, int32_t v) { l.lane[0] = l.lane[1] = l.lane[2] = static_cast<int16_t>(v); }

bool SameLanes(const LightLevels& a, const LightLevels& b) {
  return a.lane[0] == b.lane[0] && a.lane[1] == b.lane[1] && a.lane[2] == b.lane[2];
}

// Due when the time has come, or when the clock went back below the last
// computation.
bool Due(int32_t now, int32_t next, int32_t interval) {
  // With interval 10 and next 100, now 100 is due and now 95 is not, while now 80 is due because
  // it lies below 100 - 10.
  return now >= next || static_cast<int64_t>(now) < static_cast<int64_t>(next) - interval;
}

}  // namespace

// Screen position of corner (r, c) and the world point on the object's plane.
// Mirroring and flipping start at the far column or row and walk back, in
// every plane mode.
struct CObjectLightGrid::Walk {
  // x0 and y0 are the screen position of corner (0, 0); the steps are signed 32-pixel strides.
  int64_t x0, y0, stepX, stepY;
  int plane;
  int64_t p;

  Walk(const CObjectLightGrid& g, int left, int top, int mode, int position, int flags)
      : x0(left), y0(top), stepX(32), stepY(32), plane(mode), p(position) {
    // Flag 32 mirrors horizontally and flag 64 flips vertically.
    if (flags & 32) {
      x0 += 32 * static_cast<int64_t>(g.columns - 1);
      stepX = -32;
    }
    if (flags & 64) {
      y0 += 32 * static_cast<int64_t>(g.rows - 1);
      stepY = -32;
    }
  }

  void Point(int r, int c, int32_t* out) const {
    // X is measured from the screen centre and Y is flipped so that it grows upwards.
    const int64_t X = x0 + stepX * c - g_ScreenCentreX, Y = g_ScreenCentreY - (y0 + stepY * r);
    int64_t w[3] = {0, 0, 0};
    // In plane 2, X = 100, Y = 50 and p = 20 give (90, 40, 20). A plane value other than 0 .. 2
    // leaves the point at the origin.
    if (plane == 0) {
      const int64_t u = X - p;
      w[0] = p, w[1] = Y - u, w[2] = 2 * u;
    } else if (plane == 1) {
      const int64_t v = Y - p;
      w[0] = X - v, w[1] = p, w[2] = 2 * v;
    } else if (plane == 2) {
      w[0] = X - p / 2, w[1] = Y - p / 2, w[2] = p;
    }
    for (int i = 0; i < 3; ++i) out[i] = Wrap32(w[i]);
  }
};

CObjectLightGrid::CObjectLightGrid(int width, int h, CLightManager* m, CAmbientField* a, CShroudMap* s)
    : height(h), manager(m), ambient(a), shroud(s) {
  // Columns are (width - 1) / 32 + 2, so a width of 64 gives 3 corners.
  const int64_t c = (static_cast<int64_t>(width) - 1) / 32 + 2, r = (static_cast<int64_t>(h) - 1) / 32 + 2;
  small = width < 64 && h < 64 ? 1 : 0;
  // On rejection, count stays 0 and the arrays stay null.
  if (c <= 0 || r <= 0 || c * r > kMostCorners) return;
  cells = NewZeroed<LightLevels>(c * r);
  previousCells = NewZeroed<LightLevels>(c * r);
  scratch = NewZeroed<LightLevels>(c * r);
  shroudTables = NewZeroed<const uint8_t*>(c * r);
  // Any single failure frees all four arrays, so the grid is either complete or empty.
  if (!cells || !previousCells || !scratch || !shroudTables) {
    FreeArrays();
    return;
  }
  columns = static_cast<int32_t>(c);
  rows = static_cast<int32_t>(r);
  // count is set only after every allocation has succeeded.
  count = columns * rows;
}

CObjectLightGrid::~CObjectLightGrid() {
  ClearLists();
  FreeArrays();
}

void CObjectLightGrid::FreeArrays() {
  delete[] cells;
  delete[] previousCells;
  delete[] scratch;
  delete[] shroudTables;
  cells = previousCells = scratch = nullptr;
  shroudTables = nullptr;
}

void CObjectLightGrid::ClearLists() {
  for (int k = 0; k < lightListCount; ++k) delete[] lightLists[k];
  delete[] lightLists;
  delete[] lightListIds;
  lightLists = nullptr;
  lightListIds = nullptr;
  lightListCount = 0;
}

// After the swap, previousCells holds the last computed levels that ComputeAmbient's reuse path
// copies back.
void CObjectLightGrid::SwapBuffers() { std::swap(cells, previousCells); }

// One list per individual light now in use and active, each filled with the
// starting levels. On a failed allocation the previous lists stay.
bool CObjectLightGrid::BuildLists(const LightLevels& start) {
  // This count and the fill loop below use the same test as ComputeLit's per-light loop, so list k
  // always belongs to the k-th qualifying light in manager order.
  int n = 0;
  for (int i = 0; i < manager->capacity; ++i) {
    const CLightSource* l = manager->lights[i];
    if (manager->inUse[i] && l && l->active && l->IsSkipped()) ++n;
  }
  // The pointers start as null, so the failure path can delete every slot, including ones never
  // filled.
  LightLevels** lists = n ? new (std::nothrow) LightLevels*[static_cast<size_t>(n)]() : nullptr;
  int32_t* ids = n ? new (std::nothrow) int32_t[static_cast<size_t>(n)] : nullptr;
  bool ok = n == 0 || (lists && ids);
  for (int i = 0, k = 0; ok && i < manager->capacity; ++i) {
    const CLightSource* l = manager->lights[i];
    if (!manager->inUse[i] || !l || !l->active || !l->IsSkipped()) continue;
    lists[k] = NewZeroed<LightLevels>(count);
    ok = lists[k] != nullptr;
    if (!ok) break;
    for (int j = 0; j < count; ++j) lists[k][j] = start;
    ids[k++] = l->id;
  }
  if (!ok) {
    // Only the partly built lists are freed here.
    for (int k = 0; lists && k < n; ++k) delete[] lists[k];
    delete[] lists;
    delete[] ids;
    return false;
  }
  ClearLists();
  lightLists = lists;
  lightListIds = ids;
  lightListCount = n;
  // The flag blocks another build until ComputeAmbient clears it.
  listsBuilt = 1;
  return true;
}

// Cached individual lights, pushed through the ramps of their latest Setup.
void CObjectLightGrid::MergeLists(int area, int firstRow, int firstColumn) {
  // In coloured mode, lane 0 (blue) reads ramps[3] (blue) and lane 2 (red) reads ramps[1] (red);
  // otherwise every lane uses the all-channel ramp.
  const bool coloured = area == 0 && manager->levelMode == 1;
  for (int k = 0; k < lightListCount; ++k) {
    // Lists marked -1, and lights FindById no longer finds, are skipped.
    const CLightSource* light = lightListIds[k] == -1 ? nullptr : manager->FindById(lightListIds[k]);
    if (!light) continue;
    for (int r = firstRow; r < rows; ++r)
      for (int c = firstColumn; c < columns; ++c) {
        LightLevels& cell = cells[r * columns + c];
        const LightLevels& own = lightLists[k][r * columns + c];
        for (int lane = 0; lane < 3; ++lane) {
          const uint8_t* ramp = light->ramps[coloured ? 3 - lane : 0];
          const int16_t v = ramp[ClampIndex(own.lane[lane])];
          // Merging only ever raises a lane, never lowers it.
          if (v > cell.lane[lane]) cell.lane[lane] = v;
        }
      }
  }
}

void CObjectLightGrid::ComputeLit(int left, int top, int mode, int p, int area, int shrouded, int flags,
                                  const CObjectLightGrid* leftNeighbour, const CObjectLightGrid* upperNeighbour,
                                  int rebuild) {
  if (count == 0 || !manager) return;
  // Clearing this makes the next reusing ComputeAmbient recompute instead of copying.
  ambientValid = 0;
  const LightLevels start = manager->StartLevels(area);
  // The short-circuit builds lists at most once between ComputeAmbient calls.
  const bool built = rebuild && !listsBuilt && BuildLists(start);
  const bool due = Due(g_FrameTime, nextRelight, manager->sampling);
  if (due) nextRelight = Wrap32(static_cast<int64_t>(g_FrameTime) + manager->sampling);
  // Mode bit 4 with no shroud makes every corner fully lit in all four lanes, without walking the
  // grid.
  if ((mode & 4) && shrouded == 0) {
    for (int i = 0; i < count; ++i) cells[i] = LightLevels{{63, 63, 63, 63}};
    return;
  }
  // Mode exactly 4 takes its levels from the shroud's brightness and walks in plane 2.
  const bool lit = mode != 4;
  const Walk walk(*this, left, top, mode == 4 ? 2 : mode, p, flags);
  int firstRow = 0, firstColumn = 0;
  // The top row is copied from the upper neighbour's bottom row and is not recomputed.
  if (!(mode & 4) && upperNeighbour && upperNeighbour->columns == columns && upperNeighbour->count) {
    std::memcpy(scratch, upperNeighbour->cells + (upperNeighbour->rows - 1) * columns, sizeof *scratch * columns);
    firstRow = 1;
  }
  if (!(mode & 4) && leftNeighbour && leftNeighbour->rows == rows && leftNeighbour->count) firstColumn = 1;
  for (int r = firstRow; r < rows; ++r) {
    // Each row's first corner comes from the left neighbour's last column.
    if (firstColumn) scratch[r * columns] = leftNeighbour->cells[r * leftNeighbour->columns + leftNeighbour->columns - 1];
    for (int c = firstColumn; c < columns; ++c) {
      const int idx = r * columns + c;
      int32_t point[3];
      walk.Point(r, c, point);
      if (!lit) {
        const float bright = shroud ? shroud->SampleBrightness(point[0], point[1], point[2]) : 1.0f;
        // Brightness in 0 .. 1 is scaled to 0 .. 63 with a +0.45 bias, so 0.5 gives 31.
        SetLanes(scratch[idx], TruncToInt(bright * 63 + 0.45f));
        continue;
      }
      // Each individual light also writes into its own list, kept in the same order as BuildLists.
      if (built)
        for (int i = 0, k = 0; i < manager->capacity && k < lightListCount; ++i) {
          const CLightSource* l = manager->lights[i];
          if (manager->inUse[i] && l && l->active && l->IsSkipped()) manager->ApplyLight(point, area, &lightLists[k++][idx], i);
        }
      // When not due, this corner of scratch keeps the levels of its last computation.
      if (due) manager->ApplyLights(point, area, &scratch[idx], 0, lightListCount == 0 ? 1 : 0);
      shroudTables[idx] = shrouded && shroud ? shroud->DarkeningTable(point[0], point[1], point[2]) : nullptr;
    }
  }
  // A list still equal to the starting levels at every corner is marked -1 so that MergeLists
  // skips it.
  if (lit && built)
    for (int k = 0; k < lightListCount; ++k) {
      bool reaches = false;
      for (int i = 0; i < count && !reaches; ++i) reaches = !SameLanes(lightLists[k][i], start);
      if (!reaches) lightListIds[k] = -1;
    }
  // The copy includes the seam corners inherited from the neighbours.
  std::memcpy(cells, scratch, sizeof *cells * count);
  if (!lit) return;
  if (lightListCount) MergeLists(area, firstRow, firstColumn);
  if (!shrouded) return;
  // Darkening runs after the merge, so individual lights are darkened too; seam corners are
  // skipped because the neighbour has already darkened them.
  for (int r = firstRow; r < rows; ++r)
    for (int c = firstColumn; c < columns; ++c) {
      const uint8_t* table = shroudTables[r * columns + c];
      if (!table) continue;
      LightLevels& cell = cells[r * columns + c];
      for (int lane = 0; lane < 3; ++lane) cell.lane[lane] = table[ClampIndex(cell.lane[lane])];
    }
}

int CObjectLightGrid::ComputeAmbient(int left, int top, int mode, int p, int area, int shrouded, int flags,
                                     int reuse) {
  // Every call, even one that returns early, lets the next ComputeLit rebuild its lists.
  listsBuilt = 0;
  if (area != 0 || count == 0 || !ambient) return 0;
  if (reuse) {
    // Within the interval, the previous levels are reused; the return value is 1 only when some
    // corner is below 63.
    if (ambientValid == 1 && !Due(g_FrameTime, nextAmbient, ambient->interval)) {
      std::memcpy(cells, previousCells, sizeof *cells * count);
      return allFull ? 0 : 1;
    }
    ambientValid = 1;
  }
  nextAmbient = Wrap32(static_cast<int64_t>(g_FrameTime) + ambient->interval);
  const Walk walk(*this, left, top, mode % 4, p, flags);
  bool full = true;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      int32_t point[3];
      walk.Point(r, c, point);
      int32_t L = ambient->LevelAt(point);
      if (shrouded && shroud) {
        const float s = shroud->SampleRevealed(point[0], point[1], point[2]);
        // A partly revealed corner moves towards 63. With s = 0.5 and L = 23, this gives 63 - 20 =
        // 43, and s = 0 gives 63.
        if (s < 0.95f) L = 63 - TruncToInt(static_cast<float>(63 - L) * s);
      }
      SetLanes(cells[r * columns + c], L);
      // The grid counts as full only if every corner ends at exactly 63.
      full = full && L == 63;
    }
  allFull = full ? 1 : 0;
  return full ? 0 : 1;
}
