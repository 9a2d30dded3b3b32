#include "RunSprite.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "Processor.h"
#include "standard_error.h"

using namespace runsprite;

void RelocateSprite(void* spriteOrGroup) {
  if (!spriteOrGroup || !IsGroup(spriteOrGroup)) return;
  auto* group = static_cast<RunSpriteGroup*>(spriteOrGroup);
  for (uint32_t i = 0; i < group->count; ++i) RelocateSprite(group->children[i]);
}

uint32_t UnrelocateSprite(void* spriteOrGroup) {
  if (!spriteOrGroup) return 0;
  if (!IsGroup(spriteOrGroup)) return static_cast<RunSprite*>(spriteOrGroup)->totalSize;
  auto* group = static_cast<RunSpriteGroup*>(spriteOrGroup);
  uint32_t size = 8 + static_cast<uint32_t>(sizeof(void*)) * group->count;
  for (uint32_t i = 0; i < group->count; ++i) size += UnrelocateSprite(group->children[i]);
  return size;
}

namespace {

// The conversion's work buffer: starts at width x height bytes (at least
// 64 KiB) and grows by 16 KiB steps whenever the next piece would not fit.
struct WorkBuffer {
  uint8_t* data = nullptr;
  size_t capacity = 0;
  size_t used = 0;

  bool Reserve(size_t more) {
    if (used + more <= capacity) return true;
    size_t grown = capacity;
    while (used + more > grown) grown += 16384;
    auto* p = static_cast<uint8_t*>(std::realloc(data, grown));
    if (!p) return false;
    data = p;
    capacity = grown;
    return true;
  }
};

// The fault of one row entry at `row` (its bytes lie before the pixel data),
// adding its pixel count to `pixels`.
const char* RowFault(const uint8_t* row, int runs, int width, uint64_t& pixels) {
  if (ReadI16(row + 6 + 4 * static_cast<size_t>(runs)) != runs) return "repeated run count differs";
  int end = 0;
  for (int i = 0; i < runs; ++i) {
    const int x = RunX(row, i), n = RunLength(row, i);
    if (n < 1) return "empty run";
    if (x < 0 || x + n > width) return "run outside the width";
    if (x < end) return "runs overlap or descend";
    end = x + n;
    pixels += static_cast<uint64_t>(n);
  }
  return nullptr;
}

// Finds the next run of visible pixels from column x on: true with the run
// in [start, x), false at the row's end.
bool NextRun(const uint16_t* row, int width, int& x, int& start) {
  while (x < width && row[x] == 0) ++x;
  if (x >= width) return false;
  start = x;
  while (x < width && row[x] != 0) ++x;
  return true;
}

}  // namespace

RunSprite* ConvertToRunSprite(const uint16_t* pixels, int width, int height) {
  if (width < 0 || height < 0 || width > 32767 || height > 32767) return nullptr;
  if (!pixels && width > 0 && height > 0) return nullptr;

  WorkBuffer buf;
  buf.capacity = std::max<size_t>(static_cast<size_t>(width) * height, 65536);
  buf.data = static_cast<uint8_t*>(std::malloc(buf.capacity));
  if (!buf.data) return nullptr;
  buf.used = sizeof(RunSprite);
  WriteI16(buf.data + 8, static_cast<int16_t>(width));
  WriteI16(buf.data + 10, static_cast<int16_t>(height));

  auto fail = [&buf]() -> RunSprite* {
    std::free(buf.data);
    return nullptr;
  };

  uint64_t pixelBytes = 0;
  for (int y = 0; y < height; ++y) {
    const uint16_t* row = pixels + static_cast<size_t>(y) * width;
    // First pass: count the runs and their pixels.
    int runs = 0;
    uint64_t rowPixels = 0;
    for (int x = 0, start = 0; NextRun(row, width, x, start);) {
      ++runs;
      rowPixels += static_cast<uint64_t>(x - start) * 2;
    }
    if (pixelBytes > std::numeric_limits<uint32_t>::max()) return fail();
    if (!buf.Reserve(6)) return fail();
    WriteI16(buf.data + buf.used, static_cast<int16_t>(runs));
    WriteU32(buf.data + buf.used + 2, static_cast<uint32_t>(pixelBytes));
    buf.used += 6;
    pixelBytes += rowPixels;

    // Second walk: the runs themselves, then the count again.
    int written = 0;
    for (int x = 0, start = 0; NextRun(row, width, x, start);) {
      if (!buf.Reserve(4)) return fail();
      WriteI16(buf.data + buf.used, static_cast<int16_t>(start));
      WriteI16(buf.data + buf.used + 2, static_cast<int16_t>(x - start));
      buf.used += 4;
      ++written;
    }
    for (; written < runs; ++written) rtio::WriteStandardError("!!WARNING!! Conversion reached impossible state\n");
    if (!buf.Reserve(2)) return fail();
    WriteI16(buf.data + buf.used, static_cast<int16_t>(runs));
    buf.used += 2;
  }

  const uint64_t tableEnd = buf.used;
  const uint64_t total = tableEnd + pixelBytes;
  if (total > std::numeric_limits<uint32_t>::max()) return fail();
  auto* p = static_cast<uint8_t*>(std::realloc(buf.data, static_cast<size_t>(total)));
  if (!p) return fail();
  buf.data = p;
  WriteU32(p, static_cast<uint32_t>(total));
  WriteU32(p + 4, static_cast<uint32_t>(tableEnd));

  // Third pass: the pixels of every run, at the row's offset in the pixel data.
  const uint8_t* entry = p + sizeof(RunSprite);
  for (int y = 0; y < height; ++y) {
    const int runs = RowRunCount(entry);
    uint8_t* out = p + tableEnd + ReadU32(entry + 2);
    const uint16_t* row = pixels + static_cast<size_t>(y) * width;
    for (int i = 0; i < runs; ++i) {
      const size_t n = static_cast<size_t>(RunLength(entry, i)) * 2;
      std::memcpy(out, row + RunX(entry, i), n);
      out += n;
    }
    entry = NextRow(entry);
  }
  return reinterpret_cast<RunSprite*>(p);
}

void FlattenSprite(void* destination, const RunSprite* sprite) {
  if (!destination || !sprite) return;
  CopyRow(destination, sprite, sprite->totalSize);
}

SpriteExamination ExamineSprite(const void* data, size_t size, int elementSize) {
  if (!data) return {"no sprite", 0};
  if (elementSize != 1 && elementSize != 2 && elementSize != 4) return {"unknown pixel size", 0};
  if (size < sizeof(RunSprite)) return {"total size below the header", 0};
  const uint8_t* base = static_cast<const uint8_t*>(data);
  const uint64_t total = ReadU32(base);
  const uint64_t pixelOffset = ReadU32(base + 4);
  const int width = ReadI16(base + 8);
  const int height = ReadI16(base + 10);
  // `at` is also how far the check has read: the header, then whole row
  // entries (RowFault reads an entry's last bytes, the repeated count, first).
  uint64_t at = sizeof(RunSprite);
  const auto found = [&at](const char* fault) { return SpriteExamination{fault, static_cast<size_t>(at)}; };
  if (total < sizeof(RunSprite) || total > size) return found("total size below the header");
  if (pixelOffset < sizeof(RunSprite) || pixelOffset > total) return found("pixel data outside the total size");
  if (width < 0 || height < 0) return found("negative width or height");
  const uint64_t pixelBytes = total - pixelOffset;
  // A row's pixels are aligned to their size both from the sprite's start
  // (for a copy of the sprite at an aligned place, as the entity cache and
  // the texture uploads make) and in memory. A sound sprite's pixel data
  // lies a multiple of 4 bytes from its start (the table's end), so in
  // memory they are when the sprite's address is too.
  const uint64_t start = reinterpret_cast<uintptr_t>(base) % 4;
  for (int y = 0; y < height; ++y) {
    if (at + 8 > pixelOffset) return found("row table past the pixel data");
    const uint8_t* row = base + at;
    const int runs = RowRunCount(row);
    if (runs < 0 || at + RowEntrySize(runs) > pixelOffset) {
      at += 2;  // the run count alone
      return found("row table past the pixel data");
    }
    uint64_t count = 0;
    const char* fault = RowFault(row, runs, width, count);
    at += RowEntrySize(runs);
    if (fault) return found(fault);
    if (runs > 0) {
      const uint64_t field = ReadU32(row + 2);
      const uint64_t first = elementSize == 4 ? 2 * field : field;
      if ((start | first) % static_cast<uint64_t>(elementSize) != 0) return found("row pixels misaligned");
      if (first + count * static_cast<uint64_t>(elementSize) > pixelBytes) return found("pixels past the total size");
    }
  }
  return found(at == pixelOffset ? nullptr : "row table ends before the pixel data");
}

const char* FindSpriteFault(const void* data, size_t size, int elementSize) {
  return ExamineSprite(data, size, elementSize).fault;
}

bool CheckRunSprite(const void* data, size_t size, int elementSize) {
  return FindSpriteFault(data, size, elementSize) == nullptr;
}
