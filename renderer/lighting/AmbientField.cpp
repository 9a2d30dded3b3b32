/*
 * Keeps the per-frame grid of fog densities, one per 64-pixel cell, and turns it into fog levels
 * at world points. The constructor sizes the grid two columns and two rows beyond what the screen
 * spans; BeginFrame records the scroll and restarts the feed, Feed fills values row by row, and
 * Sample, LevelAt and QueryRect read them back.
 */
#include "AmbientField.h"

#include <new>

#include "Blit.h"
#include "LightMath.h"
#include "Noise.h"

// For 600 pixels wide: columns = 599/64 + 3 = 12 and marginX = 10 x 64 - 600 = 40, the slack in
// the last whole cell; for 640 wide, marginX is 0.
CAmbientField::CAmbientField(int width, int height)
    : screenWidth(width),
      screenHeight(height),
      centreX(width / 2),
      centreY(height / 2),
      columns(width > 0 ? (width - 1) / 64 + 3 : 2),
      rows(height > 0 ? (height - 1) / 64 + 3 : 2),
      marginX(width > 0 ? ((width - 1) / 64 + 1) * 64 - width : 0) {
  const int64_t cells = static_cast<int64_t>(columns) * rows;
  // A grid over 2^24 cells or a failed allocation leaves count 0, which makes Feed, Sample and
  // QueryRect do nothing.
  count = cells <= (int64_t{1} << 24) ? static_cast<int32_t>(cells) : 0;
  if (count) values.reset(new (std::nothrow) float[static_cast<size_t>(count)]());
  if (!values) count = 0;
  SetLightTint(1.0f, 1.0f, 1.0f);
}

CAmbientField::~CAmbientField() = default;

// x = 150 gives cellOffsetX 22 and alignedX 128. skipColumn is set when the offset fits within the
// margin.
void CAmbientField::BeginFrame(int x, int y) {
  scrollX = x;
  scrollY = y;
  cellOffsetX = x % 64;
  cellOffsetY = y % 64;
  alignedX = x - cellOffsetX;
  alignedY = y - cellOffsetY;
  skipColumn = cellOffsetX <= marginX ? 1 : 0;
  feed = 0;
  feedColumn = -cellOffsetX;
  framed_ = true;
}

// feedColumn moves one cell per value and a row ends once it reaches the screen width plus a cell;
// with skipColumn set the index then jumps a slot, leaving that cell's value untouched. For 640
// wide: offset 0 feeds 11 values and skips 1; offset 22 starts at -22 and feeds 12, so each row
// takes 12 slots.
void CAmbientField::Feed(float value) {
  if (!framed_ || feed >= count) return;
  values[feed++] = value;
  feedColumn += 64;
  if (feedColumn >= static_cast<int64_t>(screenWidth) + 64) {
    feedColumn = alignedX - scrollX;
    if (skipColumn) ++feed;
  }
}

// fogScale caches 1/divisor for HeightFactor; a divisor of 0 gives 0.
void CAmbientField::SetScale(int value, int divisor) {
  fogBottom = value;
  fogThickness = divisor;
  fogScale = divisor != 0 ? 1.0f / static_cast<float>(divisor) : 0.0f;
}

// The world point maps to screen (X, Y) shifted by half of z, then to its cell. Inside the grid
// the four surrounding values are blended bilinearly, a and b being the fraction of the cell still
// ahead in x and y; outside it the nearest edge value is returned.
float CAmbientField::Sample(int x, int z) const {
  if (count == 0) return 0.0f;
  const int64_t X = centreX + static_cast<int64_t>(x) + z / 2;
  const int64_t Y = centreY - static_cast<int64_t>(z / 2);
  const int64_t c = (X + cellOffsetX) / 64, r = (Y + cellOffsetY) / 64;
  if (c >= 0 && c < columns - 1 && r >= 0 && r < rows - 1) {
    const int ci = static_cast<int>(c), ri = static_cast<int>(r);
    const float a = static_cast<float>((c + 1) * 64 - cellOffsetX - X) / 64;
    const float b = static_cast<float>((r + 1) * 64 - cellOffsetY - Y) / 64;
    const float bottom = (1 - a) * Value(ci + 1, ri + 1) + a * Value(ci, ri + 1);
    const float top = (1 - a) * Value(ci + 1, ri) + a * Value(ci, ri);
    return (top - bottom) * b + bottom;
  }
  const int ci = static_cast<int>(c < 0 ? 0 : c > columns - 1 ? columns - 1 : c);
  const int ri = static_cast<int>(r < 0 ? 0 : r > rows - 1 ? rows - 1 : r);
  return Value(ci, ri);
}

// Strength of the fog at height h: 1 up to fogBottom, falling to 0 at
// fogBottom + fogThickness; negative while h lies above that (the caller has
// already returned clear air there).
float CAmbientField::HeightFactor(int64_t h) const {
  // With no positive thickness the factor is a flat 1, since LevelAt has already cut off
  // everything above fogBottom. Defaults: h = 66 gives (130 - 66) / 128 = 0.5.
  if (fogThickness <= 0) return 1.0f;
  const int64_t top = static_cast<int64_t>(fogBottom) + fogThickness;
  return static_cast<float>(top - (h > fogBottom ? h : fogBottom)) * fogScale;
}

// Density x noise x height factor is clamped to 0 .. 1 and scaled by strength: d = 0.5 with
// strength 0.7 gives 63 - RoundLevel(22.05) = 41.
int CAmbientField::LevelAt(const int32_t* point) const {
  const float a = Sample(point[0], point[2]);
  if (a < 0.01f) return 63;
  const int64_t h = static_cast<int64_t>(point[1]) + noiseOffsetY;
  const bool above = fogThickness > 0 ? h > static_cast<int64_t>(fogBottom) + fogThickness : h > fogBottom;
  if (above) return 63;
  const float nx = static_cast<float>(static_cast<int64_t>(noiseOffsetX) + scrollX + point[0] + scrollY) * (1.0f / 400);
  const float nz = static_cast<float>(static_cast<int64_t>(noiseOffsetZ) - 2 * static_cast<int64_t>(scrollY) + point[2]) *
                   (1.0f / 150);
  float d = FractalNoise(nx, nz, 2) * a * HeightFactor(h);
  // The negated test also turns a NaN product into 0.
  if (!(d > 0.0f)) d = 0.0f;
  if (d > 1.0f) d = 1.0f;
  return 63 - RoundLevel(d * strength * 63);
}

// Scans from the cell under the top-left corner to one past the cell under the bottom-right,
// clamped to the grid; a rectangle wholly outside returns 0 unread.
int CAmbientField::QueryRect(int left, int top, int right, int bottom) const {
  int64_t c0 = (static_cast<int64_t>(left) + cellOffsetX) / 64, c1 = (static_cast<int64_t>(right) + cellOffsetX) / 64 + 1;
  int64_t r0 = (static_cast<int64_t>(top) + cellOffsetY) / 64, r1 = (static_cast<int64_t>(bottom) + cellOffsetY) / 64 + 1;
  if (count == 0 || c0 >= columns || r0 >= rows || c1 < 0 || r1 < 0) return 0;
  if (c0 < 0) c0 = 0;
  if (r0 < 0) r0 = 0;
  if (c1 > columns - 1) c1 = columns - 1;
  if (r1 > rows - 1) r1 = rows - 1;
  for (int64_t r = r0; r <= r1; ++r)
    for (int64_t c = c0; c <= c1; ++c)
      if (Value(static_cast<int>(c), static_cast<int>(r)) != 0.0f) return 1;
  return 0;
}
