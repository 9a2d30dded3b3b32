#pragma once
// Corner levels of one lit image (a tile cell, an entity cache entry or the
// entity layer's scratch image): corners 32 screen pixels apart are mapped
// back onto the object's plane, where the frame's lights, the ambient fog and
// the shroud are sampled; the lit blitters interpolate between corners. The
// general light pass re-runs every Sampling units of frame time, individual
// lights are evaluated once per list build and then only re-mapped through
// their ramps, and corners shared with a tile's left and upper neighbours are
// copied from them.
#include <cstdint>

#include "LightSource.h"

class CLightManager;
class CAmbientField;
class CShroudMap;

class CObjectLightGrid {
 public:
  CObjectLightGrid(int width, int height, CLightManager* manager, CAmbientField* ambient, CShroudMap* shroud);
  ~CObjectLightGrid();
  CObjectLightGrid(const CObjectLightGrid&) = delete;
  CObjectLightGrid& operator=(const CObjectLightGrid&) = delete;

  void ClearLists();
  // mode: plane 0 (x = p), 1 (y = p), 2 (z = p); 4 is plane 2 lit by the
  // shroud alone. flags 32 and 64 mirror and flip the image.
  void ComputeLit(int left, int top, int mode, int p, int area, int shrouded, int flags,
                  const CObjectLightGrid* leftNeighbour, const CObjectLightGrid* upperNeighbour, int rebuild);
  // Ambient fog and shroud only, for outdoor objects; 1 when some corner is
  // below 63.
  int ComputeAmbient(int left, int top, int mode, int p, int area, int shrouded, int flags, int reuse);
  int GetMemory() const { return count * 16 + 80; }
  // The owner keeps the previous result in the other buffer.
  void SwapBuffers();
  LightLevels& At(int row, int column) { return cells[row * columns + column]; }
  // Lit afresh at the next use (a tile cell wrapped round by a scroll).
  void ResetTimes() { nextRelight = 0; nextAmbient = 0; }
  // After a change of Dark or of the ambient colour: besides the times, the
  // individual-light lists (built through the old ramps' levels) are built
  // again and the last ambient result is not reused.
  void ResetLighting() {
    ResetTimes();
    listsBuilt = 0;
    ambientValid = 0;
  }

  int32_t columns = 0;
  int32_t rows = 0;
  int32_t count = 0;
  int32_t small = 0;
  int32_t listsBuilt = 0;
  int32_t ambientValid = 0;
  LightLevels* cells = nullptr;
  LightLevels* previousCells = nullptr;
  const uint8_t** shroudTables = nullptr;
  LightLevels** lightLists = nullptr;
  LightLevels* scratch = nullptr;
  int32_t* lightListIds = nullptr;
  int32_t lightListCount = 0;
  int32_t height = 0;
  CLightManager* manager = nullptr;
  CAmbientField* ambient = nullptr;
  CShroudMap* shroud = nullptr;
  int32_t nextRelight = 0;
  int32_t nextAmbient = 0;
  int32_t allFull = 0;

 private:
  struct Walk;  // corner geometry of one computation
  bool BuildLists(const LightLevels& start);
  void MergeLists(int area, int firstRow, int firstColumn);
  void FreeArrays();
};
