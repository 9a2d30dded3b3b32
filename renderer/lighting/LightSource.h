#pragma once
// The six kinds of dynamic light. The manager picks a pooled object of the
// record's type and calls Setup with the host's record once per frame; the
// object light grids then ask, corner point by corner point, for the three
// colour levels the light raises there. Every later operation reads only the
// light's own copy of the record.
#include <cstdint>

#include "MorvaneRender.h"

class COccluderList;

// Four signed 16-bit levels: lane 0 blue, 1 green, 2 red, 3 spare. 63 leaves
// a colour unchanged, 0 makes it black; lights do not clamp the lanes.
struct LightLevels {
  int16_t lane[4];
};

// The manager's side of a level query (slot 4 and 5 arguments).
struct LightQuery {
  int32_t point[3];
  int32_t area;
  int32_t levelMode;
  float base;
  float gain;
  float ambient[3];  // ambient colour x gain, per lane: blue, green, red
};

// The record's colour-mode field of a light type (0 .. 5).
int32_t& LightColourMode(LightRecord& record, int type);

// Colour mode 2 makes the record's colour grey, 3 white; others keep it.
void ApplyColourMode(LightRecord& record, int mode);

// Slab test of the segment point + t x vector, t in 0.01 .. 1, against a box.
bool SegmentHitsBox(const int32_t* box, const int32_t* point, const int64_t* vector);

class CLightSource {
 public:
  virtual ~CLightSource() = default;
  // offsetRed .. offsetBlue: the manager's ambient colour times its gain;
  // coloured: 1 in the manager's level mode 1. Writes the colour mode's
  // colour and the derived fields into record, then copies it.
  virtual void Setup(float base, int coloured, float offsetRed, float offsetGreen, float offsetBlue,
                     LightRecord* record);
  virtual int GetType() const = 0;
  int IsSkipped() const { return copy.individual; }
  // Raises (or, for a blending light, moves) the levels at the point; 1 when
  // all three lanes are 63 afterwards (or a replacing noise light took it).
  virtual int Apply(const LightQuery& query, LightLevels* levels);
  virtual int ApplyBlend(const LightQuery& query, LightLevels* levels);
  // Activates the light when its sphere meets the box's face in the plane
  // where coordinate axis equals coordinate, else deactivates it.
  virtual void CullByPlane(const int32_t* box, int axis, int coordinate);

  COccluderList* occluders = nullptr;
  int32_t active = 0;
  uint8_t ramps[4][64] = {};  // all channels, red, green, blue
  int32_t id = 0;
  LightRecord copy{};
  // A cube around the light outside which it never reaches a point: a cheap
  // test before the type's own (set by Setup; an empty cube lights nothing).
  int64_t reachCentre[3] = {0, 0, 0};
  int64_t reach = -1;
  bool OutOfReach(const int32_t* point) const {  // Apply answers 0 there
    for (int a = 0; a < 3; ++a) {
      const int64_t d = point[a] - reachCentre[a];
      if (d >= reach || -d >= reach) return true;
    }
    return false;
  }

 protected:
  // What a light's geometry found at a point.
  struct Shape {
    float w;              // shape value without the gain
    int64_t vector[3];    // point to light, for the occluder tests
  };
  enum class CullKind { Bounded, Ring, Unbounded };
  struct Sphere {
    int64_t centre[3];
    int64_t radius;
    CullKind kind;
  };

  // Record fields derived by the type; false when the light has died.
  virtual bool Derive(LightRecord& record) = 0;
  // Area, activity and range conditions that end the call before anything.
  virtual bool Eligible(const LightQuery& query) const = 0;
  virtual bool Geometry(const LightQuery& query, Shape* shape) const = 0;
  // The area and occluder rule of point and segment lights.
  virtual bool Reaches(const LightQuery&, const Shape&) const { return true; }
  virtual bool ColouredOutdoor() const { return false; }
  virtual Sphere CullSphere() const = 0;

  bool AreaRule(int32_t allAreas, const LightQuery& query) const {
    return allAreas != 0 || query.area == copy.area;
  }
  bool OccluderRule(const LightQuery& query, const Shape& shape, int32_t blocked, int32_t openings) const;
  int BlendBody(const LightQuery& query, LightLevels* levels) const;
  int Raise(const LightQuery& query, const Shape& shape, LightLevels* levels) const;
  static int Saturated(const LightLevels* levels);
  void NewLevels(const LightQuery& query, float f, int32_t* levels) const;
  void BuildRamps(float base, int coloured, const float* offsets);
};

class CLightType0 : public CLightSource {  // point light
 public:
  int GetType() const override { return 0; }

 protected:
  bool Derive(LightRecord& record) override;
  bool Eligible(const LightQuery&) const override { return active != 0; }
  bool Geometry(const LightQuery& query, Shape* shape) const override;
  bool Reaches(const LightQuery& query, const Shape& shape) const override;
  bool ColouredOutdoor() const override { return true; }
  Sphere CullSphere() const override;
};

class CLightType1 : public CLightSource {  // expanding ring
 public:
  int GetType() const override { return 1; }
  void Setup(float base, int coloured, float offsetRed, float offsetGreen, float offsetBlue,
             LightRecord* record) override;

 protected:
  bool Derive(LightRecord& record) override;
  bool Eligible(const LightQuery& query) const override;
  bool Geometry(const LightQuery& query, Shape* shape) const override;
  Sphere CullSphere() const override;
};

class CLightType2 : public CLightSource {  // noise light
 public:
  int GetType() const override { return 2; }
  int Apply(const LightQuery& query, LightLevels* levels) override;

 protected:
  bool Derive(LightRecord& record) override;
  bool Eligible(const LightQuery& query) const override;
  bool Geometry(const LightQuery& query, Shape* shape) const override;
  Sphere CullSphere() const override;
};

class CLightType3 : public CLightSource {  // wave light
 public:
  int GetType() const override { return 3; }

 protected:
  bool Derive(LightRecord& record) override;
  bool Eligible(const LightQuery& query) const override;
  bool Geometry(const LightQuery& query, Shape* shape) const override;
  Sphere CullSphere() const override;
};

class CLightType4 : public CLightSource {  // turning beams
 public:
  int GetType() const override { return 4; }

 protected:
  bool Derive(LightRecord& record) override;
  bool Eligible(const LightQuery& query) const override;
  bool Geometry(const LightQuery& query, Shape* shape) const override;
  Sphere CullSphere() const override;
};

class CLightType5 : public CLightSource {  // segment light
 public:
  int GetType() const override { return 5; }
  void Setup(float base, int coloured, float offsetRed, float offsetGreen, float offsetBlue,
             LightRecord* record) override;

 protected:
  bool Derive(LightRecord& record) override;
  bool Eligible(const LightQuery&) const override { return active != 0; }
  bool Geometry(const LightQuery& query, Shape* shape) const override;
  bool Reaches(const LightQuery& query, const Shape& shape) const override;
  bool ColouredOutdoor() const override { return true; }
  Sphere CullSphere() const override;
};

// A new light object of a type, or null (type out of range or no memory).
CLightSource* NewLight(int type);
