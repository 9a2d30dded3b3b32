// The input is a program of operations on one screen's lighting components:
// lights of every type from raw records (handed over in buffers of exactly
// their type's size), occluder boxes, fed fog values, scale and interval,
// shroud reveals and area copies (buffers of exactly the announced size),
// the manager's modes and culling, the frame clock, and grid computations of
// arbitrary size, position, plane mode and flags. Every value is the host's,
// unchecked.
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "AmbientField.h"
#include "LightManager.h"
#include "MorvaneState.h"
#include "ObjectLightGrid.h"
#include "OccluderList.h"
#include "ShroudMap.h"

namespace {

struct Input {
  const uint8_t* p;
  size_t n;
  int32_t Int() {
    int32_t v = 0;
    const size_t k = n < 4 ? n : 4;
    std::memcpy(&v, p, k);
    p += k, n -= k;
    return v;
  }
  uint8_t Byte() { return n ? (--n, *p++) : 0; }
  float Float() {
    const int32_t i = Int();
    float f;
    std::memcpy(&f, &i, 4);
    return f;
  }
  std::vector<uint8_t> Bytes(size_t count) {
    std::vector<uint8_t> v(count);
    for (auto& b : v) b = Byte();
    return v;
  }
};

struct Scene {
  COccluderList occluders;
  CLightManager lights{&occluders, 1};
  CAmbientField ambient{640, 480};
  CShroudMap shroud{640, 480};
};

void AddLight(Scene& s, int type, Input& in) {
  std::vector<uint8_t> bytes = in.Bytes(static_cast<size_t>(kLightRecordFields[type]) * 4);
  auto* record = reinterpret_cast<LightRecord*>(bytes.data());
  using Add = void (CLightManager::*)(LightRecord*);
  static const Add adds[6] = {&CLightManager::AddLight0, &CLightManager::AddLight1, &CLightManager::AddLight2,
                              &CLightManager::AddLight3, &CLightManager::AddLight4, &CLightManager::AddLight5};
  (s.lights.*adds[type])(record);
}

void AreaOperation(Scene& s, int op, Input& in) {
  const int x = in.Int(), y = in.Int(), size = in.Int();
  const int count = s.shroud.ReadArea(x, y, size, nullptr);
  std::vector<uint8_t> buffer = in.Bytes(static_cast<size_t>(count));
  if (op == 0) s.shroud.Reveal(x, y, 0, 0, size);
  if (op == 1) s.shroud.ReadArea(x, y, size, buffer.data());
  if (op == 2) s.shroud.WriteArea(buffer.data(), x, y, size);
  if (op == 3) s.shroud.ApplyArea(reinterpret_cast<const int8_t*>(buffer.data()), x, y, size);
}

void Grids(Scene& s, Input& in) {
  const int w = in.Byte() * 3 - 20, h = in.Byte() * 3 - 20;
  CObjectLightGrid a(w, h, &s.lights, &s.ambient, &s.shroud), b(w, h, &s.lights, &s.ambient, &s.shroud);
  for (int pass = 0; pass < 2; ++pass) {
    const int left = in.Int(), top = in.Int(), mode = in.Byte() % 8 - 1, p = in.Int(), area = in.Byte() % 3;
    const int shrouded = in.Byte() & 1, flags = in.Byte() & 96, rebuild = in.Byte() & 1;
    // The second grid lies one cell beside the first: to its right, or to its
    // left where the right would pass the largest int.
    const int beside = left <= INT_MAX - 64 ? left + 64 : left - 64;
    a.SwapBuffers();
    a.ComputeLit(left, top, mode, p, area, shrouded, flags, nullptr, nullptr, rebuild);
    b.ComputeLit(beside, top, mode, p, area, shrouded, flags, &a, &a, rebuild);
    b.ComputeAmbient(left, top, mode, p, area == 1 ? 0 : area, shrouded, flags, in.Byte() & 1);
  }
}

void Queries(Scene& s, Input& in) {
  const int a = in.Int(), b = in.Int(), c = in.Int(), d = in.Int();
  s.shroud.AnyShroud(a, b, c, d);
  s.shroud.IsRectCovered(a, b, c, d);
  s.shroud.ClassifyRect(a, b, c, d);
  s.shroud.SampleBrightness(a, b, c);
  s.shroud.SampleRevealed(a, b, c);
  const uint8_t* t = s.shroud.DarkeningTable(a, b, c);
  if (t) (void)t[63];
  s.ambient.QueryRect(a, b, c, d);
  const int32_t point[3] = {a, b, c};
  s.ambient.LevelAt(point);
  LightLevels l{};
  s.lights.ApplyLights(point, d & 3, &l, 0, 1);
  s.lights.ApplyLight(point, d & 3, &l, in.Byte() % 8);
}

void Step(Scene& s, Input& in) {
  const uint8_t op = in.Byte() % 16;
  switch (op) {
    case 0: AddLight(s, in.Byte() % 6, in); break;
    case 1: {
      std::vector<uint8_t> box = in.Bytes(24);
      if (in.Byte() & 1) s.occluders.AddBlocker(reinterpret_cast<const int32_t*>(box.data()));
      else s.occluders.AddOpening(reinterpret_cast<const int32_t*>(box.data()));
      break;
    }
    case 2: s.ambient.Feed(in.Float()); break;
    case 3: {
      const int x = in.Int(), y = in.Int();
      s.ambient.BeginFrame(x, y);
      s.shroud.BeginFrame(x, y, 0);
      s.lights.ReleaseAll();
      s.occluders.Clear();
      break;
    }
    case 4: s.ambient.SetScale(in.Int(), in.Int()); break;
    case 5: s.ambient.SetInterval(in.Int()); break;
    case 6: AreaOperation(s, in.Byte() % 4, in); break;
    case 7: s.lights.SetLevelMode(in.Int()); break;
    case 8: s.lights.SetColour(in.Float(), in.Float(), in.Float()); break;
    case 9: s.lights.SetMode(in.Byte() & 1); break;
    case 10: {
      s.lights.detail = in.Byte() % 5;
      s.lights.noBlockers = s.lights.noOpenings = in.Byte() & 1;
      break;
    }
    case 11: {
      std::vector<uint8_t> box = in.Bytes(24);
      s.lights.CullLights(reinterpret_cast<const int32_t*>(box.data()), in.Byte() % 5 - 1, in.Int());
      if (in.Byte() & 1) s.lights.ActivateAll();
      break;
    }
    case 12: {
      g_FrameTime = in.Int();
      s.lights.sampling = in.Int();
      break;
    }
    case 13: Grids(s, in); break;
    case 14: Queries(s, in); break;
    case 15: {
      s.shroud.shroudEnabled = in.Byte() & 1;
      s.shroud.hardEdge = (in.Byte() & 1) ? 0 : 1;  // 1: the per-vertex plug-in's soft edge
      if (in.Byte() & 1) s.shroud.Clear();
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scene* scene = nullptr;  // the shroud map is large: one scene, reset per input
  delete scene;
  scene = new Scene;
  g_ScreenCentreX = 320;
  g_ScreenCentreY = 240;
  g_FrameTime = 0;
  Input in{data, size};
  for (int steps = 0; in.n && steps < 64; ++steps) Step(*scene, in);
  return 0;
}
