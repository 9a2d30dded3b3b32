#pragma once
// Untextured effects drawn straight into 16-bit render targets: the thick
// additive glow line (the rectangle export draws four of them), and the quad that multiplies a
// rectangle by a colour (mode -1) or adds one colour to the whole target
// (mode 2).
#include <cstddef>
#include <cstdint>

class CVideoMem;

// Cohen-Sutherland clip of a line against x in 0 .. w - 1, y in 0 .. h - 1.
// 1: visible, end points moved inside; 0: nothing left (also for an empty
// area).
int ClipGlowLine(int* x0, int* y0, int* x1, int* y1, int w, int h);

// Rasterises the line with its triangular cross profile, adding the colour
// in the format of the colour-depth pair. Widths below 2 draw the centre
// pixel only, with the whole colour.
void DrawGlowLine(int x0, int y0, int x1, int y1, uint16_t colour, int width, CVideoMem* target);

// The line as the host draws it: pulled in by a margin of width / 2 + 2 so
// that every span stays inside the target, clipped, then rasterised.
void GlowLine(int x0, int y0, int x1, int y1, uint16_t colour, int width, CVideoMem* target);

// The quad on `target` in the given pixel format.
void GlowQuad(CVideoMem* target, int is565, int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2,
              int y2, uint16_t c2, int x3, int y3, uint16_t c3, int mode);

// The two quad modes on a pixel buffer (exposed for tests and benchmarks).
void GlowMultiplyPixels(uint16_t* pixels, size_t count, uint16_t colour, int is565);
void GlowAddPixels(uint16_t* pixels, size_t count, uint16_t colour, int is565);
