// The six light shapes: derived record fields, reach, shape value and the
// sphere used by the plane culling.
#include <cmath>
#include <limits>
#include <new>

#include "LightMath.h"
#include "LightSource.h"
#include "Noise.h"

namespace {

// Divides like IEEE floating point even when the divisor is zero. 0 / 0 gives NaN. Any other
// numerator over zero gives a signed infinity, whose sign comes from the numerator and from the
// divisor's sign bit, so Divide(2.0f, -0.0f) is negative infinity.
template <typename T>
T Divide(T a, T b) {
  if (b != 0) return a / b;
  return a == 0 ? std::numeric_limits<T>::quiet_NaN() : (a > 0) == !std::signbit(b) ? HUGE_VAL : -HUGE_VAL;
}

// Rejects the point unless every absolute difference and the approximate
// distance are below radius.
bool WithinRadius(const int64_t* diff, int64_t radius, int64_t* distance) {
  // The per-axis test runs first, so ApproxDistance only runs for points inside the cube. A radius
  // of 0 or below rejects every point, which is how a dead ring with edges of -1 lights nothing.
  const int64_t a = Abs64(diff[0]), b = Abs64(diff[1]), c = Abs64(diff[2]);
  if (a >= radius || b >= radius || c >= radius) return false;
  *distance = ApproxDistance(a, b, c);
  return *distance < radius;
}

// The vector points from the query point to the light and is formed in 64 bits, so int32
// coordinates at opposite extremes cannot overflow.
void Difference(const LightRecord& r, const int32_t* point, int64_t* diff) {
  diff[0] = static_cast<int64_t>(r.x) - point[0];
  diff[1] = static_cast<int64_t>(r.y) - point[1];
  diff[2] = static_cast<int64_t>(r.z) - point[2];
}

// Shape of a point light: 1 inside the inner radius, falling linearly to 0
// at the outer one.
float PointShape(int64_t distance, int32_t inner, int32_t outer, float falloff) {
  // Otherwise falloff is 1 / (inner - outer). For inner 100, outer 300 and distance 200 this gives
  // (200 - 300) x (1 / -200) = 0.5; the value is 1 at the inner radius and 0 at the outer one.
  if (distance < inner) return 1.0f;
  return static_cast<float>(distance - outer) * falloff;
}

}  // namespace

// Allocation uses nothrow, so running out of memory returns null instead of throwing, the same as
// an unknown type.
CLightSource* NewLight(int type) {
  switch (type) {
    case 0: return new (std::nothrow) CLightType0;
    case 1: return new (std::nothrow) CLightType1;
    case 2: return new (std::nothrow) CLightType2;
    case 3: return new (std::nothrow) CLightType3;
    case 4: return new (std::nothrow) CLightType4;
    case 5: return new (std::nothrow) CLightType5;
    default: return nullptr;
  }
}

// ---------------------------------------------------------------------------
// Type 0: point light.

bool CLightType0::Derive(LightRecord& r) {
  // The difference is taken in 64 bits and is negative whenever inner < outer, which makes
  // PointShape's product positive inside the band.
  r.point.falloff =
      Reciprocal(static_cast<float>(static_cast<int64_t>(r.point.innerRadius) - r.point.outerRadius));
  return true;
}

bool CLightType0::Geometry(const LightQuery& q, Shape* s) const {
  Difference(copy, q.point, s->vector);
  int64_t distance;
  // Points on or beyond the outer radius, or outside its cube, get no shape.
  if (!WithinRadius(s->vector, copy.point.outerRadius, &distance)) return false;
  s->w = PointShape(distance, copy.point.innerRadius, copy.point.outerRadius, copy.point.falloff);
  return true;
}

bool CLightType0::Reaches(const LightQuery& q, const Shape& s) const {
  return OccluderRule(q, s, copy.point.blockedByOccluders, copy.point.throughOpenings);
}

CLightSource::Sphere CLightType0::CullSphere() const {
  // The point light culls as a sphere of its outer radius around the light.
  return {{copy.x, copy.y, copy.z}, copy.point.outerRadius, CullKind::Bounded};
}

// ---------------------------------------------------------------------------
// Type 1: a ring growing at speed, peaking on its radius and fading out.

void CLightType1::Setup(float base, int coloured, float offsetRed, float offsetGreen, float offsetBlue,
                        LightRecord* r) {
  // A null record leaves the light untouched.
  if (!r) return;
  // The sum is formed in 64 bits so a large fadeStart plus fadeLength cannot overflow int32.
  const int64_t end = static_cast<int64_t>(r->ring.fadeStart) + r->ring.fadeLength;
  if (r->time <= end) {
    CLightSource::Setup(base, coloured, offsetRed, offsetGreen, offsetBlue, r);
    return;
  }
  // Died: it keeps nothing of the record, and its id can match no list.
  ApplyColourMode(*r, r->ring.colourMode);
  // A reach of -1 makes OutOfReach true for every point, since either d >= -1 or -d >= -1 always
  // holds, so Apply answers 0 before touching anything else.
  reach = -1;
  // Radii of -1 in both the caller's record and the copy make Eligible's ringRadius >= 0 test fail
  // as well.
  r->ring.ringRadius = r->ring.innerEdge = r->ring.outerEdge = -1;
  copy.ring.ringRadius = copy.ring.innerEdge = copy.ring.outerEdge = -1;
  active = 0;
  id = -1;
}

bool CLightType1::Derive(LightRecord& r) {
  LightRingPart& p = r.ring;
  // For example, speed 4 at time 50 gives ringRadius 200; with bandWidth 30 the edges are 170 and
  // 230.
  p.ringRadius = Wrap32(static_cast<int64_t>(p.speed) * r.time);
  p.innerEdge = Wrap32(static_cast<int64_t>(p.ringRadius) - p.bandWidth);
  p.outerEdge = Wrap32(static_cast<int64_t>(p.ringRadius) + p.bandWidth);
  p.inverseBandWidth = Reciprocal(static_cast<float>(p.bandWidth));
  // Past fadeStart the colour fades linearly. With fadeStart 100, fadeLength 50 and time 120, fade
  // is 1 - 20 / 50 = 0.6. When reached from CLightType1::Setup, time is at most fadeStart +
  // fadeLength, so fade does not drop below 0 there.
  if (r.time > p.fadeStart) {
    const float fade = 1 - static_cast<float>(static_cast<int64_t>(r.time) - p.fadeStart) /
                               static_cast<float>(p.fadeLength);
    r.red *= fade;
    r.green *= fade;
    r.blue *= fade;
  }
  return true;
}

bool CLightType1::Eligible(const LightQuery& q) const {
  // ringRadius >= 0 excludes dead rings and a negative speed x time.
  return AreaRule(copy.ring.allAreas, q) && active && copy.ring.ringRadius >= 0;
}

bool CLightType1::Geometry(const LightQuery& q, Shape* s) const {
  const LightRingPart& p = copy.ring;
  Difference(copy, q.point, s->vector);
  int64_t distance;
  if (!WithinRadius(s->vector, p.outerEdge, &distance)) return false;
  // Both edges are exclusive, so a point exactly on either edge gets nothing.
  if (!(p.innerEdge < distance && distance < p.outerEdge)) return false;
  // The profile is a triangle peaking on the ring. With edges 170 and 230, ringRadius 200 and
  // bandWidth 30, distance 185 gives 15 / 30 = 0.5 and distance 200 gives 30 / 30 = 1.
  const int64_t rise = distance < p.ringRadius ? distance - p.innerEdge : p.outerEdge - distance;
  s->w = static_cast<float>(rise) * p.inverseBandWidth;
  return true;
}

CLightSource::Sphere CLightType1::CullSphere() const {
  return {{copy.x, copy.y, copy.z}, copy.ring.outerEdge, CullKind::Ring};
}

// ---------------------------------------------------------------------------
// Type 2: two octaves of four-dimensional value noise, drifting with time.

bool CLightType2::Derive(LightRecord& r) {
  LightNoisePart& p = r.noise;
  // Reciprocals are stored so Geometry multiplies instead of dividing at every corner.
  p.inverseScaleX = Reciprocal(static_cast<float>(p.scaleX));
  p.inverseScaleY = Reciprocal(static_cast<float>(p.scaleY));
  p.inverseScaleZ = Reciprocal(static_cast<float>(p.scaleZ));
  // The division is done in double through Divide, so a timeScale of 0 yields infinity or NaN
  // instead of trapping.
  p.noiseTime = static_cast<float>(Divide(static_cast<double>(r.time), static_cast<double>(p.timeScale)));
  return true;
}

bool CLightType2::Eligible(const LightQuery& q) const { return active && AreaRule(copy.noise.allAreas, q); }

bool CLightType2::Geometry(const LightQuery& q, Shape* s) const {
  const LightNoisePart& p = copy.noise;
  Difference(copy, q.point, s->vector);
  int64_t distance;
  if (!WithinRadius(s->vector, p.radius, &distance)) return false;
  // The noise is sampled at the offset plus the point-to-light vector, scaled per axis, with
  // noiseTime as the fourth coordinate.
  float n = FractalNoise(static_cast<float>(p.offsetX + s->vector[0]) * p.inverseScaleX,
                         static_cast<float>(p.offsetY + s->vector[1]) * p.inverseScaleY,
                         static_cast<float>(p.offsetZ + s->vector[2]) * p.inverseScaleZ, p.noiseTime, 2);
  n *= copy.contrast;
  // Writing the test as !(n > 0) also maps NaN to 0, so the shape always stays in 0 .. 1.
  if (!(n > 0.0f)) n = 0.0f;
  if (n > 1.0f) n = 1.0f;
  s->w = n;
  return true;
}

// A replacing noise light overwrites the lanes and ends the point's lights.
int CLightType2::Apply(const LightQuery& q, LightLevels* levels) {
  // These early-outs repeat the ones in CLightSource::Apply, since this override replaces it.
  if (!levels || OutOfReach(q.point) || !Eligible(q)) return 0;
  if (copy.blend) return BlendBody(q, levels);
  Shape s;
  if (!Geometry(q, &s)) return 0;
  // A non-replacing noise light raises the levels like any other light.
  if (!copy.noise.replace) return Raise(q, s, levels);
  int32_t fresh[3];
  // The new levels overwrite lanes 0 .. 2 even when they are darker than what earlier lights left;
  // lane 3 keeps its value.
  NewLevels(q, s.w * q.gain, fresh);
  for (int lane = 0; lane < 3; ++lane) levels->lane[lane] = static_cast<int16_t>(fresh[lane]);
  return 1;
}

CLightSource::Sphere CLightType2::CullSphere() const {
  return {{copy.x, copy.y, copy.z}, copy.noise.radius, CullKind::Bounded};
}

// ---------------------------------------------------------------------------
// Type 3: rings of a sine wave moving outwards.

bool CLightType3::Derive(LightRecord& r) {
  // The phase grows linearly with time, so the wave's rings move at a constant rate.
  r.wave.phase = static_cast<float>(r.time) * r.wave.phaseSpeed;
  return true;
}

bool CLightType3::Eligible(const LightQuery& q) const { return AreaRule(copy.wave.allAreas, q) && active; }

bool CLightType3::Geometry(const LightQuery& q, Shape* s) const {
  const LightWavePart& p = copy.wave;
  Difference(copy, q.point, s->vector);
  int64_t distance;
  if (!WithinRadius(s->vector, p.radius, &distance)) return false;
  // The sine's range of -1 .. 1 is shifted to 0 .. 1 before amplitude and contrast scale it. At
  // distance 0 and phase 0 this gives 0.5 x amplitude x contrast.
  s->w = (std::sin(static_cast<float>(distance) * p.frequency + p.phase) + 1) * 0.5f * p.amplitude * copy.contrast;
  return true;
}

CLightSource::Sphere CLightType3::CullSphere() const {
  // Geometry stops at the radius, but the light culls with the Unbounded kind.
  return {{copy.x, copy.y, copy.z}, copy.wave.radius, CullKind::Unbounded};
}

// ---------------------------------------------------------------------------
// Type 4: beamCount beams around the vertical axis, bent by twist with
// distance and turning with time.

bool CLightType4::Derive(LightRecord& r) {
  LightBeamPart& p = r.beam;
  // Only negative rates are normalised, so positive rates of 360 or more are kept as they are. For
  // example, -370 % 360 = -10, which becomes 350.
  if (p.turnRate < 0) {  // into 0 .. 359, as repeated additions of 360 would
    p.turnRate %= 360;
    if (p.turnRate < 0) p.turnRate += 360;
  }
  // Each beam owns a period of a full turn divided by beamCount; a beamCount of 0 makes the period
  // infinite through Divide.
  p.period = Divide(6.2831855f, static_cast<float>(p.beamCount));
  // turnRate x time is wrapped to 32 bits as degrees, converted to radians and advanced by half a
  // turn.
  p.phase = static_cast<float>(Wrap32(static_cast<int64_t>(p.turnRate) * r.time)) * 0.017453292f + 3.1415927f;
  p.widthRadians = static_cast<float>(p.beamWidth) * 0.017453292f;
  // The factor is 2 / width, so the folded angle, which peaks at width / 2, gives a shape of at
  // most 1 before amplitude and contrast.
  p.widthFactor = Divide(2.0f, p.widthRadians);
  return true;
}

bool CLightType4::Eligible(const LightQuery& q) const {
  // Only points whose y lies in -10 .. 60 inclusive are eligible.
  return AreaRule(copy.beam.allAreas, q) && q.point[1] >= -10 && q.point[1] <= 60 && active;
}

bool CLightType4::Geometry(const LightQuery& q, Shape* s) const {
  const LightBeamPart& p = copy.beam;
  Difference(copy, q.point, s->vector);
  int64_t distance;
  if (!WithinRadius(s->vector, p.radius, &distance)) return false;
  // The angle is taken from the point's own x and z coordinates.
  float a = std::atan2(static_cast<float>(q.point[2]), static_cast<float>(q.point[0]));
  a = std::fmod(a + static_cast<float>(distance) * p.twist + p.phase, p.period);
  // std::fmod keeps the sign of its first argument, so a negative remainder is moved into 0 ..
  // period.
  if (a < 0) a += p.period;
  // Only the first widthRadians of each period is lit.
  if (!(a < p.widthRadians)) return false;
  // The angle is folded into a triangle. With a width of 0.349 rad, a = 0.1 gives 0.1 x 2 / 0.349
  // = 0.57, while a = 0.3 folds to 0.049 and gives 0.28.
  if (a > p.widthRadians / 2) a = p.widthRadians - a;
  s->w = a * p.widthFactor * p.amplitude * copy.contrast;
  return true;
}

CLightSource::Sphere CLightType4::CullSphere() const {
  return {{copy.x, copy.y, copy.z}, copy.beam.radius, CullKind::Unbounded};
}

// ---------------------------------------------------------------------------
// Type 5: a point light stretched along a segment. A segment of length 0
// acts as a point light at its start.

void CLightType5::Setup(float base, int coloured, float offsetRed, float offsetGreen, float offsetBlue,
                        LightRecord* r) {
  // A null record is ignored.
  if (!r) return;
  CLightSource::Setup(base, coloured, offsetRed, offsetGreen, offsetBlue, r);
  // Every lit point lies within the outer radius of a point of the segment,
  // which lies within half the length of the midpoint (plus the roundings of
  // the midpoint, the direction and the nearest point).
  const LightSegmentPart& p = copy.segment;
  const float half = p.length * 0.50002f;
  // When half the length reaches 2e9 the sum could overflow, so reach becomes INT64_MAX / 4, which
  // no int32 difference reaches.
  reach = half < 2e9f ? static_cast<int64_t>(p.outerRadius) + TruncToInt(half) + 3 : INT64_MAX / 4;
  // Contrast scales only the copy's colour after the base setup, so the caller's record keeps the
  // unscaled colour.
  copy.red *= copy.contrast;
  copy.green *= copy.contrast;
  copy.blue *= copy.contrast;
}

bool CLightType5::Derive(LightRecord& r) {
  LightSegmentPart& p = r.segment;
  p.falloff = Reciprocal(static_cast<float>(static_cast<int64_t>(p.innerRadius) - p.outerRadius));
  // The midpoint is summed in 64 bits; the division truncates toward zero.
  p.midX = static_cast<int32_t>((static_cast<int64_t>(p.endX) + r.x) / 2);
  p.midY = static_cast<int32_t>((static_cast<int64_t>(p.endY) + r.y) / 2);
  p.midZ = static_cast<int32_t>((static_cast<int64_t>(p.endZ) + r.z) / 2);
  const float dx = static_cast<float>(static_cast<int64_t>(p.endX) - r.x);
  const float dy = static_cast<float>(static_cast<int64_t>(p.endY) - r.y);
  const float dz = static_cast<float>(static_cast<int64_t>(p.endZ) - r.z);
  p.length = std::sqrt(dx * dx + dy * dy + dz * dz);
  // A zero length gives a zero direction, so t in Geometry is always 0 and the start point is the
  // nearest point.
  const bool degenerate = p.length == 0.0f;
  p.directionX = degenerate ? 0.0f : dx / p.length;
  p.directionY = degenerate ? 0.0f : dy / p.length;
  p.directionZ = degenerate ? 0.0f : dz / p.length;
  // This is the radius of the sphere around the midpoint that CullSphere reports.
  p.boundRadius = Wrap32(static_cast<int64_t>(TruncToInt(p.length)) / 2 + p.outerRadius);
  return true;
}

bool CLightType5::Geometry(const LightQuery& q, Shape* s) const {
  const LightSegmentPart& p = copy.segment;
  // v runs from the segment's start to the point, the opposite sign of Difference's vector.
  const int64_t v[3] = {static_cast<int64_t>(q.point[0]) - copy.x, static_cast<int64_t>(q.point[1]) - copy.y,
                        static_cast<int64_t>(q.point[2]) - copy.z};
  const double dir[3] = {p.directionX, p.directionY, p.directionZ};
  double t = static_cast<double>(v[0]) * dir[0] + static_cast<double>(v[1]) * dir[1] +
             static_cast<double>(v[2]) * dir[2];
  // A projection more than outerRadius before the start or past the end cannot be within reach, so
  // the point is rejected before the clamp.
  if (t < -static_cast<double>(p.outerRadius) || t > static_cast<double>(p.outerRadius) + p.length) return false;
  if (t < 0) t = 0;
  if (t > p.length) t = p.length;
  // The vector runs from the point to the nearest segment point, with the same sign as Difference.
  // For a segment (0,0,0)..(100,0,0) and point (150,20,0), t clamps to 100 and the vector is
  // (-50,-20,0).
  for (int a = 0; a < 3; ++a) s->vector[a] = static_cast<int64_t>(TruncToInt(t * dir[a])) - v[a];
  int64_t distance;
  if (!WithinRadius(s->vector, p.outerRadius, &distance)) return false;
  s->w = PointShape(distance, p.innerRadius, p.outerRadius, p.falloff);
  return true;
}

bool CLightType5::Reaches(const LightQuery& q, const Shape& s) const {
  return OccluderRule(q, s, copy.segment.blockedByOccluders, copy.segment.throughOpenings);
}

CLightSource::Sphere CLightType5::CullSphere() const {
  // The segment culls as a sphere around its midpoint rather than around its start.
  return {{copy.segment.midX, copy.segment.midY, copy.segment.midZ}, copy.segment.boundRadius, CullKind::Bounded};
}
