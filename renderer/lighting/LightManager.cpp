/*
 * Runs the frame's light pool: host records are added by type into reusable CLightSource objects,
 * released together between frames, and applied to points to raise or blend their levels. SetMode,
 * SetColour and SetLevelMode each end in UpdateLevels, which rederives base, gain, scaled colour
 * and the starting levels. The lights and inUse arrays are indexed by slot and grown four at a
 * time; a released slot's object is kept for a later light of its type.
 */
#include "LightManager.h"

#include <cstdlib>
#include <cstring>

#include "Blit.h"
#include "LightMath.h"
#include "OccluderList.h"
#include "Processor.h"

// dark is set before SetLevelMode so its UpdateLevels already uses dark values; level mode 2 makes
// ambient levels start as the unlit ones.
CLightManager::CLightManager(COccluderList* o, int is565) : occluders(o), rgb565(is565) {
  dark = 1;
  SetLevelMode(2);
  SetMode(1);
  enabled = 1;
  noBlockers = 0;
  noOpenings = 0;
  detail = 1;
}

CLightManager::~CLightManager() {
  for (int i = 0; i < capacity; ++i) delete lights[i];
  std::free(lights);
  std::free(inUse);
}

void CLightManager::SetMode(int d) {
  dark = d;
  UpdateLevels();
  InstallLitBlitters(dark, rgb565, g_MMXFlag);
}

void CLightManager::SetColour(float red, float green, float blue) {
  colour[0] = red;
  colour[1] = green;
  colour[2] = blue;
  UpdateLevels();
}

void CLightManager::SetLevelMode(int mode) {
  levelMode = mode;
  UpdateLevels();
}

// Dark: base 0.25, gain 0.75, unlit 16; otherwise 0.5, 0.5, 32. Level mode 0 starts ambient at 63,
// mode 1 at (scaled colour + base) x 63 in blue, green, red lanes, mode 2 at unlit; other modes
// keep the old ambient levels. Dark with red 1: (0.75 + 0.25) x 63 = 63 in lane 2.
void CLightManager::UpdateLevels() {
  base = dark ? 0.25f : 0.5f;
  gain = dark ? 0.75f : 0.5f;
  const int16_t unlit = dark ? 16 : 32;
  unlitLevels = LightLevels{{unlit, unlit, unlit, 0}};
  for (int c = 0; c < 3; ++c) scaledColour[c] = colour[c] * gain;
  if (levelMode == 0) {
    ambientLevels = LightLevels{{63, 63, 63, 0}};
  } else if (levelMode == 1) {
    for (int lane = 0; lane < 3; ++lane)
      ambientLevels.lane[lane] = static_cast<int16_t>(TruncToInt((scaledColour[2 - lane] + base) * 63));
  } else if (levelMode == 2) {
    ambientLevels = unlitLevels;
  }
}

void CLightManager::AddLight0(LightRecord* record) { AddLight(0, record); }
void CLightManager::AddLight1(LightRecord* record) { AddLight(1, record); }
void CLightManager::AddLight2(LightRecord* record) { AddLight(2, record); }
void CLightManager::AddLight3(LightRecord* record) { AddLight(3, record); }
void CLightManager::AddLight4(LightRecord* record) { AddLight(4, record); }
void CLightManager::AddLight5(LightRecord* record) { AddLight(5, record); }

// The lowest free slot or released light of the type; the pool grows by 4
// when there is none. -1 when growing finds no memory.
int CLightManager::FindSlot(int type) {
  for (int i = 0; i < capacity; ++i)
    if (!lights[i] || (!inUse[i] && lights[i]->GetType() == type)) return i;
  // With capacity 8 the new slots 8 .. 11 are cleared and slot 8 is returned.
  const size_t grown = static_cast<size_t>(capacity) + 4;
  void* l = std::realloc(lights, grown * sizeof *lights);
  if (!l) return -1;
  lights = static_cast<CLightSource**>(l);
  void* u = std::realloc(inUse, grown * sizeof *inUse);
  if (!u) return -1;
  inUse = static_cast<int32_t*>(u);
  for (size_t i = static_cast<size_t>(capacity); i < grown; ++i) {
    lights[i] = nullptr;
    inUse[i] = 0;
  }
  const int slot = capacity;
  capacity = static_cast<int32_t>(grown);
  return slot;
}

// The host's record holds only the type's fields: they are worked on in a
// full copy and written back, derived fields included.
void CLightManager::AddLight(int type, LightRecord* record) {
  if (!enabled || !record) return;
  // Only the type's field count of 4-byte words is copied in and back, so the host's record may be
  // shorter than a LightRecord.
  const size_t bytes = static_cast<size_t>(kLightRecordFields[type]) * 4;
  LightRecord r{};
  std::memcpy(&r, record, bytes);
  if (type == 0) {
    if (noBlockers) r.point.blockedByOccluders = 0;
    if (noOpenings) r.point.throughOpenings = 0;
  }
  // Every added light takes the manager's detail as its colour mode, replacing the host's value.
  LightColourMode(r, type) = detail;
  const int slot = FindSlot(type);
  // An empty slot gets a new object; a found object already has this type, since FindSlot matches
  // released ones by type.
  if (slot >= 0 && !lights[slot]) lights[slot] = NewLight(type);
  if (slot >= 0 && lights[slot]) {
    inUse[slot] = 1;
    lights[slot]->Setup(base, levelMode == 1 ? 1 : 0, scaledColour[0], scaledColour[1], scaledColour[2], &r);
    lights[slot]->occluders = occluders;
  }
  // Written back even when no slot was found; after Setup it carries the derived fields and the
  // changed colour.
  std::memcpy(record, &r, bytes);
}

// Only the in-use flags are cleared; the objects stay for reuse.
void CLightManager::ReleaseAll() {
  if (!enabled || !capacity) return;
  for (int i = 0; i < capacity; ++i) inUse[i] = 0;
}

LightQuery CLightManager::Query(const int32_t* point, int area) const {
  return LightQuery{{point[0], point[1], point[2]},
                    area,
                    levelMode,
                    base,
                    gain,
                    {scaledColour[2], scaledColour[1], scaledColour[0]}};
}

void CLightManager::ApplyLight(const int32_t* point, int area, LightLevels* levels, int index) {
  if (!point || !levels) return;
  *levels = StartLevels(area);
  // An outdoor point in level mode 0 already starts at 63, so no light can raise it.
  if (area == 0 && levelMode == 0) return;
  if (index < 0 || index >= capacity || !lights[index]) return;
  lights[index]->Apply(Query(point, area), levels);
}

void CLightManager::ApplyLights(const int32_t* point, int area, LightLevels* levels, int keep, int all) {
  if (!point || !levels) return;
  if (!keep) {
    *levels = StartLevels(area);
    if (area == 0 && levelMode == 0) return;
  }
  const LightQuery q = Query(point, area);
  for (int i = 0; i < capacity; ++i) {
    CLightSource* light = lights[i];
    // Lights are tried in slot order, and the loop ends once Apply reports all three lanes at 63.
    if (!inUse[i] || !light || (!all && light->IsSkipped()) || light->OutOfReach(point)) continue;
    if (light->Apply(q, levels)) return;
  }
}

void CLightManager::CullLights(const int32_t* box, int axis, int coordinate) {
  for (int i = 0; i < capacity; ++i)
    if (inUse[i] && lights[i]) lights[i]->CullByPlane(box, axis, coordinate);
}

void CLightManager::ActivateAll() {
  for (int i = 0; i < capacity; ++i)
    if (inUse[i] && lights[i]) lights[i]->active = 1;
}

CLightSource* CLightManager::FindById(int lightId) const {
  for (int i = 0; i < capacity; ++i)
    if (inUse[i] && lights[i] && lights[i]->id == lightId) return lights[i];
  return nullptr;
}
