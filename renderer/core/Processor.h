#pragma once
// Processor features of the renderer and the row copy every full-row transfer
// uses (render-target rectangles, opaque sprite runs, sprite flattening).
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

// 1 when the processor has MMX: CPUID function 1, EDX bit 23.
int HasMMX();

// The process-wide MMX flag: set once from HasMMX when the plug-in starts;
// every routine with an MMX form chooses it by this flag.
extern int g_MMXFlag;

// The plug-in's renderer kind as DllMorvaneInit was given it (0 in the
// processor-drawing plug-ins, 1 in the Direct3D one), kept only for
// DllMorvaneGetInfo to report: what the plug-ins do differently is their
// units' rules.
extern int32_t g_RendererKind;

// Row and run copies. Short lengths (most sprite runs are 48 to 128 bytes)
// are copied by size class with unaligned loads and stores that may overlap:
// every byte is loaded before any is stored, nothing loops per byte and no
// branch depends on the address. Long rows align the destination and move
// 16-byte blocks with the MMX flag, 8-byte words without it.
namespace rowcopy {

using V = __m128i;
inline V Load16(const uint8_t* s) { return _mm_loadu_si128(reinterpret_cast<const V*>(s)); }
inline void Store16(uint8_t* d, V v) { _mm_storeu_si128(reinterpret_cast<V*>(d), v); }

template <typename Word>
inline Word LoadWord(const uint8_t* s) {
  Word w;
  std::memcpy(&w, s, sizeof w);
  return w;
}
template <typename Word>
inline void StoreWord(uint8_t* d, Word w) {
  std::memcpy(d, &w, sizeof w);
}

// 2*sizeof(Word) >= n >= sizeof(Word): the first and the last word.
template <typename Word>
inline void CopyTwoWords(uint8_t* d, const uint8_t* s, size_t n) {
  const Word a = LoadWord<Word>(s), b = LoadWord<Word>(s + n - sizeof(Word));
  StoreWord(d, a);
  StoreWord(d + n - sizeof(Word), b);
}

// n < 16.
inline void CopyUnder16(uint8_t* d, const uint8_t* s, size_t n) {
  if (n >= 8) return CopyTwoWords<uint64_t>(d, s, n);
  if (n >= 4) return CopyTwoWords<uint32_t>(d, s, n);
  if (n >= 2) return CopyTwoWords<uint16_t>(d, s, n);
  if (n) *d = *s;
}

// 16 <= n <= 32.
inline void Copy16To32(uint8_t* d, const uint8_t* s, size_t n) {
  const V a = Load16(s), b = Load16(s + n - 16);
  Store16(d, a);
  Store16(d + n - 16, b);
}

// 32 <= n <= 64: the first and the last 32 bytes.
inline void Copy32To64(uint8_t* d, const uint8_t* s, size_t n) {
  const V a0 = Load16(s), a1 = Load16(s + 16), b0 = Load16(s + n - 32), b1 = Load16(s + n - 16);
  Store16(d, a0);
  Store16(d + 16, a1);
  Store16(d + n - 32, b0);
  Store16(d + n - 16, b1);
}

// 64 <= n <= 96: the first and the last 48 bytes.
inline void Copy64To96(uint8_t* d, const uint8_t* s, size_t n) {
  const V a0 = Load16(s), a1 = Load16(s + 16), a2 = Load16(s + 32);
  const V b0 = Load16(s + n - 48), b1 = Load16(s + n - 32), b2 = Load16(s + n - 16);
  Store16(d, a0);
  Store16(d + 16, a1);
  Store16(d + 32, a2);
  Store16(d + n - 48, b0);
  Store16(d + n - 32, b1);
  Store16(d + n - 16, b2);
}

// 96 <= n <= 128: the first and the last 64 bytes.
inline void Copy96To128(uint8_t* d, const uint8_t* s, size_t n) {
  const V a0 = Load16(s), a1 = Load16(s + 16), a2 = Load16(s + 32), a3 = Load16(s + 48);
  const V b0 = Load16(s + n - 64), b1 = Load16(s + n - 48), b2 = Load16(s + n - 32), b3 = Load16(s + n - 16);
  Store16(d, a0);
  Store16(d + 16, a1);
  Store16(d + 32, a2);
  Store16(d + 48, a3);
  Store16(d + n - 64, b0);
  Store16(d + n - 48, b1);
  Store16(d + n - 32, b2);
  Store16(d + n - 16, b3);
}

// n > 128, with MMX: the first 32 bytes unaligned, then 64-byte blocks to a
// 32-byte aligned destination, then the last 64 bytes unaligned (they may
// overlap bytes already written with the same values).
inline void CopyLongWide(uint8_t* d, const uint8_t* s, size_t n) {
  const V t0 = Load16(s + n - 64), t1 = Load16(s + n - 48), t2 = Load16(s + n - 32), t3 = Load16(s + n - 16);
  uint8_t* const end = d + n;
  Store16(d, Load16(s));
  Store16(d + 16, Load16(s + 16));
  const size_t head = 32 - (reinterpret_cast<uintptr_t>(d) & 31u);
  d += head;
  s += head;
  for (n -= head; n > 64; n -= 64, d += 64, s += 64) {
    const V a = Load16(s), b = Load16(s + 16), c = Load16(s + 32), e = Load16(s + 48);
    _mm_store_si128(reinterpret_cast<V*>(d), a);
    _mm_store_si128(reinterpret_cast<V*>(d + 16), b);
    _mm_store_si128(reinterpret_cast<V*>(d + 32), c);
    _mm_store_si128(reinterpret_cast<V*>(d + 48), e);
  }
  Store16(end - 64, t0);
  Store16(end - 48, t1);
  Store16(end - 32, t2);
  Store16(end - 16, t3);
}

// n > 128, without MMX: the first word unaligned, then 8-byte words to an
// 8-byte aligned destination, then the last word unaligned.
inline void CopyLongWords(uint8_t* d, const uint8_t* s, size_t n) {
  const uint64_t last = LoadWord<uint64_t>(s + n - 8);
  uint8_t* const end = d + n;
  StoreWord(d, LoadWord<uint64_t>(s));
  const size_t head = 8 - (reinterpret_cast<uintptr_t>(d) & 7u);
  d += head;
  s += head;
  for (n -= head; n > 8; n -= 8, d += 8, s += 8) StoreWord(d, LoadWord<uint64_t>(s));
  StoreWord(end - 8, last);
}

}  // namespace rowcopy

// Copies n bytes (the ranges must not overlap). The MMX flag only chooses how
// rows longer than 128 bytes move: aligned 16-byte blocks, or 8-byte words.
// The result is a plain byte copy either way.
// Sprite runs are mostly 40 to 128 bytes: those classes are reached after
// two or three tests.
inline void CopyRow(void* dst, const void* src, size_t n) {
  auto* d = static_cast<uint8_t*>(dst);
  auto* s = static_cast<const uint8_t*>(src);
  if (n > 64) {
    if (n > 128) {
      if (g_MMXFlag) return rowcopy::CopyLongWide(d, s, n);
      return rowcopy::CopyLongWords(d, s, n);
    }
    if (n > 96) return rowcopy::Copy96To128(d, s, n);
    return rowcopy::Copy64To96(d, s, n);
  }
  if (n >= 32) return rowcopy::Copy32To64(d, s, n);
  if (n >= 16) return rowcopy::Copy16To32(d, s, n);
  rowcopy::CopyUnder16(d, s, n);
}

// Zeroes n bytes the way the silhouette writes them: words and bytes, or with
// MMX for 48 bytes and more, a 32-byte aligned run of 16-byte stores.
inline void ZeroRow(void* dst, size_t n, bool wide) {
  auto* d = static_cast<uint8_t*>(dst);
  if (wide && n >= 48) {
    size_t head = (0u - reinterpret_cast<uintptr_t>(d)) & 31u;
    for (size_t i = 0; i < head; ++i) d[i] = 0;
    d += head;
    n -= head;
    const __m128i z = _mm_setzero_si128();
    while (n >= 16) {
      _mm_store_si128(reinterpret_cast<__m128i*>(d), z);
      d += 16;
      n -= 16;
    }
  }
  while (n >= 4) {
    const uint32_t z = 0;
    std::memcpy(d, &z, 4);
    d += 4;
    n -= 4;
  }
  while (n--) *d++ = 0;
}
