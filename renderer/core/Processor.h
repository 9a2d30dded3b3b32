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
extern int MMXFlag;

// The plug-in's renderer kind: 0 in the processor-drawing plug-ins, 1 in the
// Direct3D one.
extern int32_t g_RendererKind;

namespace rowcopy {

inline void CopyWordsAndBytes(uint8_t* d, const uint8_t* s, size_t n) {
  while (n >= 4) {
    uint32_t w;
    std::memcpy(&w, s, 4);
    std::memcpy(d, &w, 4);
    d += 4;
    s += 4;
    n -= 4;
  }
  while (n--) *d++ = *s++;
}

// The wide path: bytes up to a 32-byte aligned destination, then 16-byte
// blocks (what two 8-byte MMX moves carry), then words and bytes.
inline void CopyWide(uint8_t* d, const uint8_t* s, size_t n) {
  size_t head = (0u - reinterpret_cast<uintptr_t>(d)) & 31u;
  for (size_t i = 0; i < head; ++i) d[i] = s[i];
  d += head;
  s += head;
  n -= head;
  while (n >= 64) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
    __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 48));
    _mm_store_si128(reinterpret_cast<__m128i*>(d), a);
    _mm_store_si128(reinterpret_cast<__m128i*>(d + 16), b);
    _mm_store_si128(reinterpret_cast<__m128i*>(d + 32), c);
    _mm_store_si128(reinterpret_cast<__m128i*>(d + 48), e);
    d += 64;
    s += 64;
    n -= 64;
  }
  while (n >= 16) {
    _mm_store_si128(reinterpret_cast<__m128i*>(d), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
    d += 16;
    s += 16;
    n -= 16;
  }
  CopyWordsAndBytes(d, s, n);
}

inline void CopyAligned8(uint8_t* d, const uint8_t* s, size_t n) {
  size_t head = (0u - reinterpret_cast<uintptr_t>(d)) & 7u;
  for (size_t i = 0; i < head; ++i) d[i] = s[i];
  CopyWordsAndBytes(d + head, s + head, n - head);
}

}  // namespace rowcopy

// Copies n bytes (the ranges must not overlap). With MMX, rows of 48 bytes
// or more align the destination to 32 bytes and move 16-byte blocks; without
// it, rows of 8 bytes or more align it to 8 and move words. The result is a
// plain byte copy either way.
inline void CopyRow(void* dst, const void* src, size_t n) {
  auto* d = static_cast<uint8_t*>(dst);
  auto* s = static_cast<const uint8_t*>(src);
  if (MMXFlag) {
    if (n >= 48) return rowcopy::CopyWide(d, s, n);
  } else if (n >= 8) {
    return rowcopy::CopyAligned8(d, s, n);
  }
  rowcopy::CopyWordsAndBytes(d, s, n);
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
