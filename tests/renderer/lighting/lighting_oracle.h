/*
 * Prepare turns a host record of one of six light types into a Light and fills in the derived
 * fields (falloffs, ring edges, beam angles, segment direction) that Apply and Cull read, so
 * Prepare must run first. Apply takes one light and raises, blends or replaces the blue, green and
 * red levels of the Scene's point, and reports whether all three reached 63. Cull checks whether a
 * light can touch a box's slice on an axis plane. Dist, Hits and Trunc are shared integer
 * distance, occluder-box and defined float-to-int helpers.
 */
#pragma once
// An independent model of the light arithmetic, written from the rules of
// the light types (plain float code with the same single and double choices)
// and calling none of the renderer's code. Only the record layout and the
// noise tables (data) are shared.
#include <cmath>
#include <cstdint>
#include <vector>

#include "MorvaneRender.h"

namespace oracle {

using Box = std::vector<int32_t>;  // six values

// The point being lit and the level state around it.
struct Scene {
  int32_t point[3] = {0, 0, 0};
  // Compared with a light's own area by the all-areas check and by the occluder rule; 0 also
  // selects the outdoor formula for point and segment lights.
  int32_t area = 0;
  // Only the value 1 switches point and segment lights to the outdoor formula, and only when area
  // is 0.
  int32_t levelMode = 2;
  // Every non-blend level is (light x gain x colour + base) x 63, so at full light a white lamp
  // gives exactly 63.
  float base = 0.25f, gain = 0.75f;
  float ambientRed = 0, ambientGreen = 0, ambientBlue = 0;  // colour x gain
  // Boxes of six values, the lows then the highs; blockers stop same-area light, and openings let
  // other-area light through.
  std::vector<Box> blockers, openings;
};

// Truncates toward zero, so -1.7 gives -1; NaN and values outside the int32 range all become
// INT32_MIN instead of undefined behaviour.
inline int32_t Trunc(double v) {
  if (std::isnan(v) || v >= 2147483648.0 || v <= -2147483649.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Sorts the absolute values into descending order and weights them, largest first, in 1/65536
// units; (3, 0, 0) gives 3 x 61591 / 65536 = 2 after integer division.
inline int64_t Dist(int64_t a, int64_t b, int64_t c) {
  a = a < 0 ? -a : a;
  b = b < 0 ? -b : b;
  c = c < 0 ? -c : c;
  int64_t v[3] = {a, b, c};
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j)
      if (v[j] > v[i]) std::swap(v[i], v[j]);
  return (v[0] * 61591 + v[1] * 25513 + v[2] * 19576) / 65536;
}

// Slab test for the ray from p along vec, with the parameter limited to 0.01 .. 1, so the box must
// lie strictly between the point and the light.
inline bool Hits(const Box& box, const int32_t* p, const int64_t* vec) {
  float lo = 0.01f, hi = 1.0f;
  for (int a = 0; a < 3; ++a) {
    // A zero component cannot be divided by; the ray then stays in its plane, so p must already
    // lie within that slab.
    if (vec[a] == 0) {
      if (p[a] < box[a] || p[a] > box[a + 3]) return false;
      continue;
    }
    float inv = 1.0f / static_cast<float>(vec[a]);
    float t1 = static_cast<float>(box[a] - p[a]) * inv, t2 = static_cast<float>(box[a + 3] - p[a]) * inv;
    if (t1 > t2) std::swap(t1, t2);
    if (t1 > lo) lo = t1;
    if (t2 < hi) hi = t2;
    // An empty interval, or one wholly behind p, means a miss.
    if (lo > hi || hi < 0) return false;
  }
  return true;
}

// The light after its set-up, as the rules derive it from the host fields.
struct Light {
  int type;
  LightRecord r;
  bool active = true;
};

// Colour mode 2 makes all three channels one weighted grey, and mode 3 forces them to white; any
// other mode keeps the record's colours.
inline Light Prepare(int type, LightRecord r, int colourMode) {
  if (colourMode == 2) {
    float g = 0.299f * r.red + 0.587f * r.green + 0.114f * r.blue;
    r.red = r.green = r.blue = g;
  } else if (colourMode == 3) {
    r.red = r.green = r.blue = 1.0f;
  }
  Light l{type, r};
  LightRecord& c = l.r;
  switch (type) {
    // Negative reciprocal of the fade width: with inner 40 and outer 100 it is -1/60, so at
    // distance 70 Apply gets (70 - 100) x (-1/60) = 0.5.
    case 0: c.point.falloff = 1.0f / static_cast<float>(c.point.innerRadius - c.point.outerRadius); break;
    case 1:
      // Once the fade has run out, the edges are set to -1, and both Apply and Cull reject a
      // negative ring radius.
      if (c.time > c.ring.fadeStart + c.ring.fadeLength) {
        l.active = false;
        c.ring.ringRadius = c.ring.innerEdge = c.ring.outerEdge = -1;
        break;
      }
      c.ring.ringRadius = c.ring.speed * c.time;
      c.ring.innerEdge = c.ring.ringRadius - c.ring.bandWidth;
      c.ring.outerEdge = c.ring.ringRadius + c.ring.bandWidth;
      c.ring.inverseBandWidth = 1.0f / static_cast<float>(c.ring.bandWidth);
      if (c.time > c.ring.fadeStart) {
        float k = 1 - static_cast<float>(c.time - c.ring.fadeStart) / static_cast<float>(c.ring.fadeLength);
        c.red *= k, c.green *= k, c.blue *= k;
      }
      break;
    case 2:
      c.noise.inverseScaleX = 1.0f / c.noise.scaleX;
      c.noise.inverseScaleY = 1.0f / c.noise.scaleY;
      c.noise.inverseScaleZ = 1.0f / c.noise.scaleZ;
      c.noise.noiseTime = static_cast<float>(static_cast<double>(c.time) / static_cast<double>(c.noise.timeScale));
      break;
    case 3: c.wave.phase = static_cast<float>(c.time) * c.wave.phaseSpeed; break;
    case 4:
      while (c.beam.turnRate < 0) c.beam.turnRate += 360;
      c.beam.period = 6.2831855f / static_cast<float>(c.beam.beamCount);
      c.beam.phase = static_cast<float>(c.beam.turnRate * c.time) * 0.017453292f + 3.1415927f;
      c.beam.widthRadians = static_cast<float>(c.beam.beamWidth) * 0.017453292f;
      c.beam.widthFactor = 2.0f / c.beam.widthRadians;
      break;
    case 5: {
      auto& s = c.segment;
      s.falloff = 1.0f / static_cast<float>(s.innerRadius - s.outerRadius);
      s.midX = (s.endX + c.x) / 2, s.midY = (s.endY + c.y) / 2, s.midZ = (s.endZ + c.z) / 2;
      float dx = static_cast<float>(s.endX - c.x), dy = static_cast<float>(s.endY - c.y),
            dz = static_cast<float>(s.endZ - c.z);
      s.length = std::sqrt(dx * dx + dy * dy + dz * dz);
      s.directionX = dx / s.length, s.directionY = dy / s.length, s.directionZ = dz / s.length;
      // Half the integer length plus the outer radius bounds the whole segment around its
      // midpoint, and Cull uses it with the midpoint as centre.
      s.boundRadius = static_cast<int32_t>(s.length) / 2 + s.outerRadius;
      c.red *= c.contrast, c.green *= c.contrast, c.blue *= c.contrast;
      break;
    }
  }
  return l;
}

float Noise4(float x, float y, float z, float t);  // defined by the test file

// Levels b, g, r in and out; returns the Apply result.
inline int Apply(const Light& l, const Scene& s, int* lanes) {
  const LightRecord& c = l.r;
  const int32_t* p = s.point;
  // A light marked for all areas passes; otherwise its area must equal the scene's.
  auto areaOk = [&](int all) { return all != 0 || s.area == c.area; };
  int64_t ref[3] = {c.x, c.y, c.z};
  int64_t radius = 0;
  bool outdoorForm = false;
  switch (l.type) {
    case 0: if (!l.active) return 0; radius = c.point.outerRadius; outdoorForm = true; break;
    case 1: if (!areaOk(c.ring.allAreas) || !l.active || c.ring.ringRadius < 0) return 0; radius = c.ring.outerEdge; break;
    case 2: if (!l.active || !areaOk(c.noise.allAreas)) return 0; radius = c.noise.radius; break;
    case 3: if (!areaOk(c.wave.allAreas) || !l.active) return 0; radius = c.wave.radius; break;
    case 4:
      if (!areaOk(c.beam.allAreas) || p[1] < -10 || p[1] > 60 || !l.active) return 0;
      radius = c.beam.radius;
      break;
    case 5: if (!l.active) return 0; radius = c.segment.outerRadius; outdoorForm = true; break;
  }
  int64_t vec[3];
  // Projects the point onto the segment, rejects it when it lies more than the outer radius beyond
  // either end, and clamps the projection, so vec runs from the point to the nearest spot on the
  // segment.
  if (l.type == 5) {
    const auto& sg = c.segment;
    int64_t v[3] = {p[0] - c.x, p[1] - c.y, p[2] - c.z};
    double dir[3] = {sg.directionX, sg.directionY, sg.directionZ};
    double t = v[0] * dir[0] + v[1] * dir[1] + v[2] * dir[2];
    if (t < -sg.outerRadius || t > sg.outerRadius + static_cast<double>(sg.length)) return 0;
    t = t < 0 ? 0 : t > sg.length ? sg.length : t;
    for (int a = 0; a < 3; ++a) vec[a] = static_cast<int64_t>(t * dir[a]) - v[a];
  } else {
    for (int a = 0; a < 3; ++a) vec[a] = ref[a] - p[a];
  }
  // A cheap per-axis rejection before Dist; any component at or beyond the radius already puts the
  // point out of reach.
  for (int a = 0; a < 3; ++a)
    if ((vec[a] < 0 ? -vec[a] : vec[a]) >= radius) return 0;
  const int64_t d = Dist(vec[0], vec[1], vec[2]);
  if (d >= radius) return 0;
  float w = 0;
  switch (l.type) {
    case 0: w = d < c.point.innerRadius ? 1.0f : static_cast<float>(d - c.point.outerRadius) * c.point.falloff; break;
    case 5: w = d < c.segment.innerRadius ? 1.0f : static_cast<float>(d - c.segment.outerRadius) * c.segment.falloff; break;
    case 1:
      if (!(c.ring.innerEdge < d && d < c.ring.outerEdge)) return 0;
      w = static_cast<float>(d < c.ring.ringRadius ? d - c.ring.innerEdge : c.ring.outerEdge - d) * c.ring.inverseBandWidth;
      break;
    case 2: {
      float n = 0, k = 1, x = static_cast<float>(c.noise.offsetX + vec[0]) * c.noise.inverseScaleX,
            y = static_cast<float>(c.noise.offsetY + vec[1]) * c.noise.inverseScaleY,
            z = static_cast<float>(c.noise.offsetZ + vec[2]) * c.noise.inverseScaleZ;
      for (int o = 0; o < 2; ++o) {
        n += std::fabs(Noise4(x, y, z, c.noise.noiseTime)) * k;
        x *= 0.46296296f, y *= 0.46296296f, k *= 0.46296296f;
      }
      n *= c.contrast;
      w = n < 0 ? 0 : n > 1 ? 1 : n;
      break;
    }
    // The sine is mapped from -1 .. 1 onto 0 .. 1, then scaled by amplitude and contrast.
    case 3: w = (std::sin(static_cast<float>(d) * c.wave.frequency + c.wave.phase) + 1) * 0.5f * c.wave.amplitude * c.contrast; break;
    case 4: {
      float a = std::atan2(static_cast<float>(p[2]), static_cast<float>(p[0]));
      // The angle around the vertical axis, twisted by distance and shifted by the phase, is
      // folded into one beam period.
      a = std::fmod(a + static_cast<float>(d) * c.beam.twist + c.beam.phase, c.beam.period);
      if (a < 0) a += c.beam.period;
      if (!(a < c.beam.widthRadians)) return 0;
      // Folding at half the width makes a triangle, so w peaks at amplitude x contrast at the beam
      // centre and falls to 0 at both edges.
      if (a > c.beam.widthRadians / 2) a = c.beam.widthRadians - a;
      w = a * c.beam.widthFactor * c.beam.amplitude * c.contrast;
      break;
    }
  }
  // Occluders (point and segment lights).
  auto reaches = [&]() {
    if (l.type != 0 && l.type != 5) return true;
    const int blocked = l.type == 0 ? c.point.blockedByOccluders : c.segment.blockedByOccluders;
    const int through = l.type == 0 ? c.point.throughOpenings : c.segment.throughOpenings;
    // A light in area -1 is never occluded, whatever the scene's area.
    if (c.area == -1) return true;
    if (c.area == s.area) {
      if (blocked)
        for (size_t i = s.blockers.size(); i-- > 0;)
          if (Hits(s.blockers[i], p, vec)) return false;
      return true;
    }
    if (!through) return false;
    for (size_t i = s.openings.size(); i-- > 0;)
      if (Hits(s.openings[i], p, vec)) return true;
    return false;
  };
  const float colour[3] = {c.blue, c.green, c.red};
  const float ambient[3] = {s.ambientBlue, s.ambientGreen, s.ambientRed};
  if (c.blend) {
    if (!reaches()) return 0;
    for (int i = 0; i < 3; ++i) {
      // A blend moves each lane toward the light's colour by w; at w = 1 a 0.9 red goes from any
      // level to int(0.9 x 63 + 0.5) = 57.
      int target = static_cast<int>(colour[i] * 63 + 0.5f);
      lanes[i] = static_cast<int>(static_cast<float>(target - lanes[i]) * w + static_cast<float>(lanes[i]));
    }
    return lanes[0] == 63 && lanes[1] == 63 && lanes[2] == 63;
  }
  const float f = w * s.gain;
  int fresh[3];
  for (int i = 0; i < 3; ++i)
    fresh[i] = outdoorForm && s.area == 0 && s.levelMode == 1
                   ? static_cast<int>(((s.gain - ambient[i]) * colour[i] * f + s.base + ambient[i]) * 63 + 0.5f)
                   : static_cast<int>((f * colour[i] + s.base) * 63 + 0.5f);
  // A replacing noise light overwrites the levels and returns 1 without any occluder check.
  if (l.type == 2 && c.noise.replace) {
    for (int i = 0; i < 3; ++i) lanes[i] = fresh[i];
    return 1;
  }
  // Returns before the occluder walk when no lane would rise, since only a larger value ever
  // replaces a lane.
  if (fresh[0] <= lanes[0] && fresh[1] <= lanes[1] && fresh[2] <= lanes[2]) return 0;
  if (!reaches()) return 0;
  for (int i = 0; i < 3; ++i) lanes[i] = fresh[i] > lanes[i] ? fresh[i] : lanes[i];
  return lanes[0] == 63 && lanes[1] == 63 && lanes[2] == 63;
}

// Plane culling: 1 active, 0 inactive.
inline int Cull(const Light& l, const int32_t* box, int axis, int coord) {
  const LightRecord& c = l.r;
  int64_t centre[3] = {c.x, c.y, c.z}, radius = 0;
  switch (l.type) {
    case 0: radius = c.point.outerRadius; break;
    case 1: radius = c.ring.outerEdge; break;
    case 2: radius = c.noise.radius; break;
    case 3: radius = c.wave.radius; break;
    case 4: radius = c.beam.radius; break;
    case 5:
      centre[0] = c.segment.midX, centre[1] = c.segment.midY, centre[2] = c.segment.midZ;
      radius = c.segment.boundRadius;
      break;
  }
  // Any axis other than 0 .. 2 leaves the light active.
  if (axis < 0 || axis > 2) return 1;
  int64_t d = centre[axis] - coord;
  d = d < 0 ? -d : d;
  // A ring reaches the plane only when the plane's distance falls within its band; wave and beam
  // lights skip the radius check.
  if (l.type == 1 && (c.ring.ringRadius < 0 || d < c.ring.innerEdge || d > c.ring.outerEdge)) return 0;
  if ((l.type == 0 || l.type == 2 || l.type == 5) && d > radius) return 0;
  int first = axis == 0 ? 2 : 0, second = axis == 1 ? 2 : 1;
  int64_t p1 = centre[first], p2 = centre[second];
  int64_t e1a = box[first] - p1, e1b = p1 - box[first + 3], e2a = box[second] - p2, e2b = p2 - box[second + 3];
  // The centre lies over the box on both remaining axes, so the cut circle surely overlaps it.
  if (e1a <= 0 && e1b <= 0 && e2a <= 0 && e2b <= 0) return 1;
  double rr = static_cast<double>(radius * radius - d * d);
  if (rr < 0) return 0;  // no valid root: every comparison fails
  int64_t r = static_cast<int64_t>(std::sqrt(rr));
  // An edge further than the cut circle's integer radius from the centre rules out any overlap.
  if (e1a > r || e1b > r || e2a > r || e2b > r) return 0;
  if (e1a <= 0 && e1b <= 0) return 1;
  if (e2a <= 0 && e2b <= 0 && (e1a < r || e1b < r)) return 1;
  // Otherwise one of the box's four corners must lie strictly inside the cut circle.
  for (int64_t x : {box[first], box[first + 3]})
    for (int64_t y : {box[second], box[second + 3]})
      if ((x - p1) * (x - p1) + (y - p2) * (y - p2) < radius * radius - d * d) return 1;
  return 0;
}

}  // namespace oracle
