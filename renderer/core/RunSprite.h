#pragma once
// Run-length sprites (the layout is described in MorvaneRender.h): reading
// helpers for the walkers, relocation, conversion from plain pixel arrays and
// flattening, and a structural check for sprites read from outside (where
// the host's sprites come in, SpriteCheck.h applies it).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "MorvaneRender.h"

namespace runsprite {

inline int16_t ReadI16(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void WriteI16(uint8_t* p, int16_t v) { std::memcpy(p, &v, 2); }
inline void WriteU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

inline const uint8_t* Bytes(const RunSprite* s) { return reinterpret_cast<const uint8_t*>(s); }
// First row entry; the table ends at the pixel-data offset.
inline const uint8_t* RowTable(const RunSprite* s) { return Bytes(s) + sizeof(RunSprite); }
inline const uint8_t* RowTableEnd(const RunSprite* s) { return Bytes(s) + s->pixelOffset; }
inline const uint8_t* PixelData(const RunSprite* s) { return Bytes(s) + s->pixelOffset; }

inline int RowRunCount(const uint8_t* row) { return ReadI16(row); }
inline size_t RowEntrySize(int runs) { return 8 + 4 * static_cast<size_t>(runs); }
inline const uint8_t* NextRow(const uint8_t* row) { return row + RowEntrySize(ReadI16(row)); }
// Steps back over the row that ends where `rowEnd` begins, reading its
// trailing run count.
inline const uint8_t* PreviousRow(const uint8_t* rowEnd) {
  return rowEnd - RowEntrySize(ReadI16(rowEnd - 2));
}
inline int RunX(const uint8_t* row, int i) { return ReadI16(row + 6 + 4 * i); }
inline int RunLength(const uint8_t* row, int i) { return ReadI16(row + 8 + 4 * i); }

// Address of a row's first pixel. The row field is an offset into the pixel
// data; readers of 4-byte alpha sprites use RowPixelsAlpha.
inline const uint8_t* RowPixels(const RunSprite* s, const uint8_t* row) {
  return PixelData(s) + ReadU32(row + 2);
}
inline const uint8_t* RowPixelsAlpha(const RunSprite* s, const uint8_t* row) {
  return PixelData(s) + 2 * static_cast<size_t>(ReadU32(row + 2));
}

inline bool IsGroup(const void* spriteOrGroup) {
  return ReadU32(static_cast<const uint8_t*>(spriteOrGroup)) == 0;
}

}  // namespace runsprite

// Flat to relocated form. On this platform the two forms are the same bytes,
// so this changes nothing; kept so that callers follow one protocol.
void RelocateSprite(void* spriteOrGroup);

// Relocated to flat form; returns the byte size: a sprite's total size, or for
// a group 8 + 8 x count plus the sizes of its children.
uint32_t UnrelocateSprite(void* spriteOrGroup);

// Builds a sprite from `height` rows of `width` 16-bit pixels (0 is
// transparent). The result is heap memory that the caller frees with free();
// null when the arguments can't form a sprite (negative or over 32767 sizes,
// no pixels, a sprite beyond 4 GiB) or memory runs out.
RunSprite* ConvertToRunSprite(const uint16_t* pixels, int width, int height);

// Copies one sprite (not a group) into `destination`, which holds at least the
// sprite's total size.
void FlattenSprite(void* destination, const RunSprite* sprite);

// Null when `size` bytes at `data` form a sprite every walker can read
// safely, else a short text naming the first fault: header, row table and
// every run's pixels lie inside the sprite's total size, which lies inside
// `size`; the run count is repeated unchanged; runs ascend, don't overlap and
// stay inside the width; every row's pixels are aligned to their size, from
// the sprite's start and in memory (the table keeps the pixel data a
// multiple of 4 bytes from the start, so a sprite whose rows have pixels
// must lie at a multiple of their size). `elementSize` is the pixel size (1,
// 2, or 4 for alpha sprites).
const char* FindSpriteFault(const void* data, size_t size, int elementSize);

// FindSpriteFault's verdict, and how far into `data` it read to reach it:
// the end of the last byte it examined (every byte before it lies between
// two it read). The bytes from there on may lie outside the sprite's block.
struct SpriteExamination {
  const char* fault;
  size_t bytesRead;
};
SpriteExamination ExamineSprite(const void* data, size_t size, int elementSize);

// FindSpriteFault finds nothing.
bool CheckRunSprite(const void* data, size_t size, int elementSize);
