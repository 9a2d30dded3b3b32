/*
 * Carries out the light work every type shares: setup from a host record, culling against a plane,
 * and applying a light to a point's three levels. Setup greys or whitens the colour, calls Derive,
 * keeps a copy with its culling sphere and builds contrast ramps. Apply either raises each lane to
 * the light's level or blends it toward the light's colour, gated by reach, eligibility, shape and
 * occluder boxes. Levels run 0 .. 63 in blue, green, red lane order.
 */
#include <cmath>

#include "LightMath.h"
#include "LightSource.h"
#include "OccluderList.h"

// Each type keeps its colour mode in its own member; any other type uses the point member.
int32_t& LightColourMode(LightRecord& r, int type) {
  switch (type) {
    case 1: return r.ring.colourMode;
    case 2: return r.noise.colourMode;
    case 3: return r.wave.colourMode;
    case 4: return r.beam.colourMode;
    case 5: return r.segment.colourMode;
    default: return r.point.colourMode;
  }
}

// Slab test of the segment from point to point + vector against the box (minimum at 0 .. 2,
// maximum at 3 .. 5); t starts at 0.01 .. 1, so contact right at the point is left out. Along x
// from 0 with vector 100, a box spanning 40 .. 60 narrows t to 0.4 .. 0.6.
bool SegmentHitsBox(const int32_t* box, const int32_t* point, const int64_t* vector) {
  float low = 0.01f, high = 1.0f;
  for (int a = 0; a < 3; ++a) {
    const float component = static_cast<float>(vector[a]);
    if (component != 0.0f) {
      const float inverse = 1.0f / component;
      float t0 = static_cast<float>(static_cast<int64_t>(box[a]) - point[a]) * inverse;
      float t1 = static_cast<float>(static_cast<int64_t>(box[a + 3]) - point[a]) * inverse;
      if (t0 > t1) {
        const float t = t0;
        t0 = t1;
        t1 = t;
      }
      if (t0 > low) low = t0;
      if (t1 < high) high = t1;
      if (low > high || high < 0.0f) return false;
    } else if (point[a] < box[a] || point[a] > box[a + 3]) {
      return false;
    }
  }
  return true;
}

// Colour mode 2 turns the colour grey, 3 white; others keep it.
void ApplyColourMode(LightRecord& r, int mode) {
  if (mode == 2) {
    const float grey = 0.299f * r.red + 0.587f * r.green + 0.114f * r.blue;
    r.red = r.green = r.blue = grey;
  } else if (mode == 3) {
    r.red = r.green = r.blue = 1.0f;
  }
}

namespace {

uint8_t RampEntry(int32_t level) { return static_cast<uint8_t>(ClampIndex(level)); }

}  // namespace

// The colour mode and Derive change the record before it is copied, so copy, the reach sphere and
// the ramps all see the final values.
void CLightSource::Setup(float base, int coloured, float offsetRed, float offsetGreen, float offsetBlue,
                         LightRecord* record) {
  if (!record) return;
  ApplyColourMode(*record, LightColourMode(*record, GetType()));
  Derive(*record);
  active = 1;
  copy = *record;
  id = record->id;
  const Sphere s = CullSphere();
  for (int a = 0; a < 3; ++a) reachCentre[a] = s.centre[a];
  reach = s.radius;
  const float offsets[3] = {offsetRed, offsetGreen, offsetBlue};
  BuildRamps(base, coloured, offsets);
}

// A contrast stretch of the levels about base; the identity for a blending
// light. Entries outside 0 .. 63 are held at the ends.
void CLightSource::BuildRamps(float base, int coloured, const float* offsets) {
  // Ramp 0 stretches the grey level; ramps 1 .. 3 stretch each channel about base plus its offset,
  // only when coloured is 1. Base 0.25, contrast 2: level 63 gives 110.25, held at 63; level 16
  // stays 16.
  if (!copy.individual) return;
  const float contrast = copy.contrast;
  for (int i = 0; i < 64; ++i) {
    if (copy.blend) {
      for (auto& ramp : ramps) ramp[i] = static_cast<uint8_t>(i);
      continue;
    }
    const float t = static_cast<float>(i) * (1.0f / 63) - base;
    ramps[0][i] = RampEntry(RoundLevel((t * contrast + base) * 63));
    if (coloured != 1) continue;
    for (int c = 0; c < 3; ++c)
      ramps[1 + c][i] = RampEntry(RoundLevel(((t - offsets[c]) * contrast + base + offsets[c]) * 63));
  }
}

// Normally the level is f x colour above base; a coloured outdoor light in level mode 1 scales
// colour by the gap between gain and the ambient lane and adds that lane. Base 0.25, f 0.5, colour
// 1: (0.5 + 0.25) x 63 = 47.25, level 47.
void CLightSource::NewLevels(const LightQuery& q, float f, int32_t* levels) const {
  const float colour[3] = {copy.blue, copy.green, copy.red};
  const bool outdoor = ColouredOutdoor() && q.area == 0 && q.levelMode == 1;
  for (int lane = 0; lane < 3; ++lane) {
    levels[lane] = outdoor
                       ? RoundLevel(((q.gain - q.ambient[lane]) * colour[lane] * f + q.base + q.ambient[lane]) * 63)
                       : RoundLevel((f * colour[lane] + q.base) * 63);
  }
}


int CLightSource::Saturated(const LightLevels* levels) {
  return levels->lane[0] == 63 && levels->lane[1] == 63 && levels->lane[2] == 63 ? 1 : 0;
}

int CLightSource::Apply(const LightQuery& q, LightLevels* levels) {
  if (!levels || OutOfReach(q.point) || !Eligible(q)) return 0;
  if (copy.blend) return BlendBody(q, levels);
  Shape s;
  if (!Geometry(q, &s)) return 0;
  return Raise(q, s, levels);
}

// Each lane keeps the greater of its level and the light's; nothing is
// written (and the occluders are not consulted) when no lane would grow.
int CLightSource::Raise(const LightQuery& q, const Shape& s, LightLevels* levels) const {
  int32_t fresh[3];
  NewLevels(q, s.w * q.gain, fresh);
  bool grows = false;
  for (int lane = 0; lane < 3; ++lane) grows = grows || fresh[lane] > levels->lane[lane];
  if (!grows || !Reaches(q, s)) return 0;
  for (int lane = 0; lane < 3; ++lane)
    if (fresh[lane] > levels->lane[lane]) levels->lane[lane] = static_cast<int16_t>(fresh[lane]);
  return Saturated(levels);
}

// Same gates as Apply, but always blends, whatever the blend flag.
int CLightSource::ApplyBlend(const LightQuery& q, LightLevels* levels) {
  if (!levels || OutOfReach(q.point) || !Eligible(q)) return 0;
  return BlendBody(q, levels);
}

// Each lane moves towards the light's colour by the shape value, written
// whenever the light reaches the point.
int CLightSource::BlendBody(const LightQuery& q, LightLevels* levels) const {
  Shape s;
  if (!Geometry(q, &s) || !Reaches(q, s)) return 0;
  const float colour[3] = {copy.blue, copy.green, copy.red};
  for (int lane = 0; lane < 3; ++lane) {
    const int32_t old = levels->lane[lane];
    const int32_t target = RoundLevel(colour[lane] * 63);
    // Old 20, target 63, weight 0.5: (63 - 20) x 0.5 + 20 = 41.5, stored as 41.
    const float moved = static_cast<float>(static_cast<int64_t>(target) - old) * s.w + static_cast<float>(old);
    levels->lane[lane] = static_cast<int16_t>(TruncToInt(moved));
  }
  return Saturated(levels);
}

// Same area: blockers (last added first) stop the light. Other areas: only an
// opening lets it through. Area -1 reaches everything.
bool CLightSource::OccluderRule(const LightQuery& q, const Shape& s, int32_t blocked, int32_t openings) const {
  if (copy.area == -1) return true;
  const COccluderList* o = occluders;
  if (copy.area == q.area) {
    // With blocking off or no occluder list, a same-area light always reaches; across areas the
    // same case never does.
    if (!blocked || !o) return true;
    for (int i = o->blockerCount - 1; i >= 0; --i)
      if (SegmentHitsBox(o->blockers[i].v, q.point, s.vector)) return false;
    return true;
  }
  if (!openings || !o) return false;
  for (int i = o->openingCount - 1; i >= 0; --i)
    if (SegmentHitsBox(o->openings[i].v, q.point, s.vector)) return true;
  return false;
}

namespace {

uint64_t SquareSum(int64_t a, int64_t b) {
  const uint64_t a2 = static_cast<uint64_t>(a < 0 ? -a : a) * static_cast<uint64_t>(a < 0 ? -a : a);
  const uint64_t b2 = static_cast<uint64_t>(b < 0 ? -b : b) * static_cast<uint64_t>(b < 0 ? -b : b);
  // The sum saturates at UINT64_MAX instead of wrapping.
  return a2 > UINT64_MAX - b2 ? UINT64_MAX : a2 + b2;
}

}  // namespace

// Keeps the light active only if its culling sphere crosses the plane axis = coordinate and the
// circle cut there meets the rectangle the box spans on the other two axes; a missing box or bad
// axis leaves it active.
void CLightSource::CullByPlane(const int32_t* box, int axis, int coordinate) {
  if (!box || axis < 0 || axis > 2) {
    active = 1;
    return;
  }
  const Sphere s = CullSphere();
  const int64_t d = Abs64(s.centre[axis] - coordinate);
  // Ring lights pass only with the plane between inner and outer edge, bounded lights only within
  // the radius; any other kind is cleared here but turns active again when its centre falls inside
  // the rectangle.
  if (s.kind == CullKind::Ring) {
    if (copy.ring.ringRadius < 0 || d < copy.ring.innerEdge || d > copy.ring.outerEdge) {
      active = 0;
      return;
    }
  } else if (s.kind == CullKind::Bounded) {
    if (d > s.radius) {
      active = 0;
      return;
    }
  } else {
    active = 0;
  }
  static const int kFirst[3] = {2, 0, 0}, kSecond[3] = {1, 2, 1};
  const int a1 = kFirst[axis], a2 = kSecond[axis];
  const int64_t p1 = s.centre[a1], p2 = s.centre[a2];
  // Signed distances from the rectangle's edges, positive outside.
  const int64_t e[4] = {box[a1] - p1, p1 - box[a1 + 3], box[a2] - p2, p2 - box[a2 + 3]};
  if (e[0] <= 0 && e[1] <= 0 && e[2] <= 0 && e[3] <= 0) {
    active = 1;
    return;
  }
  if (d > s.radius) return;  // an unbounded light out of reach: no valid root
  // rr is the cut circle's squared radius: radius 50 at distance 30 gives 1600 and r = 40.
  const int64_t rr = s.radius * s.radius - d * d;
  const int64_t r = static_cast<int64_t>(std::sqrt(static_cast<double>(rr)));
  for (int64_t v : e)
    if (v > r) {
      active = 0;
      return;
    }
  const bool inFirst = e[0] <= 0 && e[1] <= 0, inSecond = e[2] <= 0 && e[3] <= 0;
  // With the centre between the edges on one axis, an edge within r on the other means contact.
  if (inFirst || (inSecond && (e[0] < r || e[1] < r))) {
    active = 1;
    return;
  }
  // Otherwise the centre lies off a corner, and the light stays only if a rectangle corner is
  // strictly inside the circle.
  for (int c = 0; c < 4; ++c) {
    const int64_t c1 = box[a1 + (c & 1) * 3], c2 = box[a2 + (c >> 1) * 3];
    if (SquareSum(c1 - p1, c2 - p2) < static_cast<uint64_t>(rr)) {
      active = 1;
      return;
    }
  }
  active = 0;
}
