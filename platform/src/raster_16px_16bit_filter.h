#pragma once
// The linear filter of the 16-pixel body, included by raster_16px_16bit.h in
// the middle (it uses the body's Setup, Cursor, decoder and key test).
//
// Per axis x = u W - 0.5 is the numerator n - half over 2^shift: its floor
// is the first texel, the next one the second (both clamped to the
// texture), and its fraction f gives the weight round(f 256 / 2^shift). The
// index arithmetic runs in 32-bit lanes, in the body's two halves (pixels
// 0-3 and 8-11, 4-7 and 12-15), packed once to 16 bits in pixel order.
//
// The sums stay in 16-bit lanes: a row's c0 (256 - w) + c1 w is at most
// 255 x 256, so computed as c0 256 + (c1 - c0) w modulo 2^16 it is exact.
// The second stage needs 24 bits; it is taken as 256 A + B, A from the row
// sums' high bytes and B from their low bytes, each again such a sum.
//
// A neighbour whose weight is 0 in every lane is not read. Where v stays
// the same along the row (two texture rows a block) and u moves forward by
// at most one texel a pixel, each half block's eight texels of a row lie
// among eight neighbouring ones: one load per half and a shuffle, or at one
// texel a pixel a single load. Other blocks gather.

// One axis's constants for a triangle: numerators over 2^shift.
struct Axis16 {
  V half, low, add;
  // Weight (f << up + add) >> down: (f 256 + half) >> shift without passing
  // 32 bits, as (f + 2^(shift - 9)) >> (shift - 8) from shift 9 on. `sign`
  // moves bit shift - 1 (f >= half: the nearest texel is the second) to the top.
  __m128i shift, up, down, sign;

  static Axis16 Of(int shift) {
    const bool wide = shift >= 9;
    return {Set32(1 << (shift - 1)), Set32(static_cast<int>((1u << shift) - 1)),
            Set32(wide ? 1 << (shift - 9) : 1 << (shift - 1)), _mm_cvtsi32_si128(shift),
            _mm_cvtsi32_si128(wide ? 0 : 8), _mm_cvtsi32_si128(wide ? shift - 8 : shift), _mm_cvtsi32_si128(32 - shift)};
  }
};

// One axis of one half block: both texels clamped, the weight, and all ones
// where the nearest texel is the second.
struct Taps16 {
  V i0, i1, w, far;
};

W16_INLINE V Clamp32(V i, V last) { return _mm256_min_epi32(_mm256_max_epi32(i, Zero()), last); }

W16_INLINE Taps16 TapsOf(const Axis16& a, V n, int size) {
  const V x = _mm256_sub_epi32(n, a.half), i = _mm256_sra_epi32(x, a.shift), last = Set32(size - 1);
  const V w = _mm256_srl_epi32(_mm256_add_epi32(_mm256_sll_epi32(And(x, a.low), a.up), a.add), a.down);
  return {Clamp32(i, last), Clamp32(_mm256_add_epi32(i, Set32(1)), last), w,
          _mm256_srai_epi32(_mm256_sll_epi32(x, a.sign), 31)};
}

// The first texel's column at `lane` of the block, unclamped.
W16_INLINE int64_t ColumnAt(const Setup& s, const Cursor& k, int lane) {
  const auto n = static_cast<int32_t>(k.u + static_cast<uint32_t>(s.uStepX) * static_cast<uint32_t>(lane));
  return (int64_t{n} - (int64_t{1} << (s.uShift - 1))) >> s.uShift;
}

// Sixteen raw texels at byte offsets `low` and `high` (the two halves).
W16_INLINE V GatherAt(const Setup& s, V low, V high) {
  const auto* p = reinterpret_cast<const int*>(s.t.pixels);
  return _mm256_packus_epi32(And(_mm256_i32gather_epi32(p, low, 1), Set32(0xFFFF)),
                             And(_mm256_i32gather_epi32(p, high, 1), Set32(0xFFFF)));
}

// The raw texels of one tap in the texture row at byte `row`: columns
// `low` and `high` (the halves, clamped), `next` 1 for the second texel.
// Only lanes `from` to `to` - 1 need be right.
W16_INLINE V RowTexels(const Setup& s, const Cursor& k, int64_t row, const Taps16& low, const Taps16& high, int next,
                       int from, int to) {
  const V cl = next ? low.i1 : low.i0, ch = next ? high.i1 : high.i0;
  const int step = s.uStepX, one = 1 << s.uShift, width = s.t.width;
  if (step == one) {  // one texel a pixel: lane L reads the column of lane `from` plus L - from
    const int64_t first = ColumnAt(s, k, from) + next, at = row + 2 * (first - from);
    if (first >= 0 && first + (to - 1 - from) < width && at >= 0 && at + 32 <= s.textureBytes)
      return _mm256_loadu_si256(reinterpret_cast<const V*>(s.t.pixels + at));
  }
  if (step >= 0 && step <= one && width <= 32768) {
    // Within a half the clamped columns climb from its first drawn lane's by at most 7.
    const int a = from, b = to <= 8 ? from : from > 8 ? from : 8;
    const auto clamp = [width](int64_t v) { return v < 0 ? int64_t{0} : v >= width ? int64_t{width} - 1 : v; };
    const int64_t c0 = clamp(ColumnAt(s, k, a) + next), c1 = clamp(ColumnAt(s, k, b) + next);
    if (row + 2 * c0 + 16 <= s.textureBytes && row + 2 * c1 + 16 <= s.textureBytes) {
      const V texels = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(s.t.pixels + row + 2 * c1),
                                           reinterpret_cast<const __m128i*>(s.t.pixels + row + 2 * c0));
      const V base = _mm256_set_m128i(_mm_set1_epi16(static_cast<int16_t>(c1)), _mm_set1_epi16(static_cast<int16_t>(c0)));
      const V d = _mm256_sub_epi16(_mm256_packus_epi32(cl, ch), base);  // 0 to 7 in the drawn lanes
      return _mm256_shuffle_epi8(texels, Add(_mm256_mullo_epi16(d, Set(0x202)), Set(0x100)));
    }
  }
  const V r = Set32(static_cast<int>(row));
  return GatherAt(s, _mm256_add_epi32(r, _mm256_slli_epi32(cl, 1)), _mm256_add_epi32(r, _mm256_slli_epi32(ch, 1)));
}

// c0 (256 - w) + c1 w for c0, c1 in [0, 255] and w in [0, 256].
W16_INLINE V Mix(V c0, V c1, V w) {
  return Add(_mm256_slli_epi16(c0, 8), _mm256_mullo_epi16(_mm256_sub_epi16(c1, c0), w));
}

// One axis weighted (the other's weight 0): (Mix 256 + 32768) >> 16.
W16_INLINE V Lerp(V c0, V c1, V w) { return _mm256_srli_epi16(Add(Mix(c0, c1, w), Set(128)), 8); }

// Both: (h0 (256 - wy) + h1 wy + 32768) >> 16 of the row sums h0 and h1,
// that sum being 256 A + B with A of their high bytes and B of their low
// ones; A + (B >> 8) is at most 255 x 256, so (A + (B >> 8) + 128) >> 8 fits.
W16_INLINE V Bilerp(V c00, V c10, V c01, V c11, V wx, V wy) {
  const V h0 = Mix(c00, c10, wx), h1 = Mix(c01, c11, wx), byte = Set(255);
  const V a = Mix(_mm256_srli_epi16(h0, 8), _mm256_srli_epi16(h1, 8), wy), b = Mix(And(h0, byte), And(h1, byte), wy);
  return _mm256_srli_epi16(Add(Add(a, _mm256_srli_epi16(b, 8)), Set(128)), 8);
}

// The raw texels of the four taps; the ones not read repeat their neighbours.
struct Quad16 {
  V c00, c10, c01, c11;
};

// A block that moves one texel a pixel along one pair of texture rows (`y`)
// has the same weights in every lane, and each tap is one load where its
// drawn lanes read inside the texture; false where one does not.
W16_INLINE bool RowwiseLoads(const Setup& s, const Cursor& k, const Tap1& y, int from, int to, Quad16* q, V* wx, V* farX,
                             bool* across) {
  const int64_t n = static_cast<int32_t>(k.u + static_cast<uint32_t>(s.uStepX) * static_cast<uint32_t>(from));
  const int64_t half = int64_t{1} << (s.uShift - 1), x = n - half, first = x >> s.uShift;
  const int64_t f = x & ((int64_t{1} << s.uShift) - 1), w = (f * 256 + half) >> s.uShift;
  *across = w != 0;
  const bool down = y.w != 0;
  const int64_t r0 = int64_t{y.i0} * s.t.pitch + 2 * (first - from), r1 = int64_t{y.i1} * s.t.pitch + 2 * (first - from);
  const int64_t end = 32 + (*across ? 2 : 0);
  if (first < 0 || first + (to - 1 - from) + (*across ? 1 : 0) >= s.t.width || r0 < 0 || r0 + end > s.textureBytes ||
      (down && (r1 < 0 || r1 + end > s.textureBytes)))
    return false;
  const auto load = [&s](int64_t at) __attribute__((always_inline)) {
    return _mm256_loadu_si256(reinterpret_cast<const V*>(s.t.pixels + at));
  };
  q->c00 = load(r0);
  q->c10 = *across ? load(r0 + 2) : q->c00;
  q->c01 = down ? load(r1) : q->c00;
  q->c11 = down ? (*across ? load(r1 + 2) : q->c01) : q->c10;
  *wx = Set(static_cast<int>(w));
  *farX = Set(f >= half ? -1 : 0);
  return true;
}


// The texels of a block on one pair of texture rows (`y`), the columns
// (`xl`, `xh`) in lanes.
W16_INLINE void RowsTexels(const Setup& s, const Cursor& k, const Tap1& y, const Taps16& xl, const Taps16& xh, bool across,
                           int from, int to, Quad16* q) {
  const int64_t r0 = int64_t{y.i0} * s.t.pitch, r1 = int64_t{y.i1} * s.t.pitch;
  const bool down = y.w != 0;
  q->c00 = RowTexels(s, k, r0, xl, xh, 0, from, to);
  q->c10 = across ? RowTexels(s, k, r0, xl, xh, 1, from, to) : q->c00;
  q->c01 = down ? RowTexels(s, k, r1, xl, xh, 0, from, to) : q->c00;
  q->c11 = down ? (across ? RowTexels(s, k, r1, xl, xh, 1, from, to) : q->c01) : q->c10;
}

// The texels of a block whose rows differ from lane to lane, with their weights.
W16_INLINE void GatherTexels(const Setup& s, const Cursor& k, const Taps16& xl, const Taps16& xh, bool across, Quad16* q,
                             V* wy, V* farY, bool* down) {
  const Axis16 av = Axis16::Of(s.vShift);
  const V nv = _mm256_permutevar8x32_epi32(k.at, Set32(5));
  const Taps16 yl = TapsOf(av, _mm256_add_epi32(nv, s.rampLow[5]), s.t.height);
  const Taps16 yh = TapsOf(av, _mm256_add_epi32(nv, s.rampHigh[5]), s.t.height);
  *wy = _mm256_packus_epi32(yl.w, yh.w);
  *farY = _mm256_packs_epi32(yl.far, yh.far);
  *down = !_mm256_testz_si256(*wy, *wy);
  const V pitch = Set32(s.t.pitch);
  const V r0l = _mm256_mullo_epi32(yl.i0, pitch), r0h = _mm256_mullo_epi32(yh.i0, pitch);
  const V x0l = _mm256_slli_epi32(xl.i0, 1), x0h = _mm256_slli_epi32(xh.i0, 1);
  const V x1l = _mm256_slli_epi32(xl.i1, 1), x1h = _mm256_slli_epi32(xh.i1, 1);
  q->c00 = GatherAt(s, _mm256_add_epi32(r0l, x0l), _mm256_add_epi32(r0h, x0h));
  q->c10 = across ? GatherAt(s, _mm256_add_epi32(r0l, x1l), _mm256_add_epi32(r0h, x1h)) : q->c00;
  if (*down) {
    const V r1l = _mm256_mullo_epi32(yl.i1, pitch), r1h = _mm256_mullo_epi32(yh.i1, pitch);
    q->c01 = GatherAt(s, _mm256_add_epi32(r1l, x0l), _mm256_add_epi32(r1h, x0h));
    q->c11 = across ? GatherAt(s, _mm256_add_epi32(r1l, x1l), _mm256_add_epi32(r1h, x1h)) : q->c01;
  } else {
    q->c01 = q->c00;
    q->c11 = q->c10;
  }
}

// The key test on the nearest of the four texels and the weighted sum of their channels.
W16_INLINE Rgba FilterOf(const Setup& s, const Quad16& q, V wx, V wy, V farX, V farY, bool across, bool down, V* kill) {
  if (s.keyed) {
    const V top = _mm256_blendv_epi8(q.c00, q.c10, farX), bottom = _mm256_blendv_epi8(q.c01, q.c11, farX);
    *kill = Or(*kill, KeyedMask(s, _mm256_blendv_epi8(top, bottom, farY)));
  }
  const Rgba c00 = s.dec.Decode(q.c00, s.texAlpha);
  // (c 65536 + 32768) >> 16 = c. Member by member: a copy of the record goes through memory.
  if (!across && !down) return {c00.r, c00.g, c00.b, c00.a};
  if (!down) {
    const Rgba c10 = s.dec.Decode(q.c10, s.texAlpha);
    return {Lerp(c00.r, c10.r, wx), Lerp(c00.g, c10.g, wx), Lerp(c00.b, c10.b, wx),
            s.texAlpha ? Lerp(c00.a, c10.a, wx) : c00.a};
  }
  const Rgba c01 = s.dec.Decode(q.c01, s.texAlpha);
  if (!across) {
    return {Lerp(c00.r, c01.r, wy), Lerp(c00.g, c01.g, wy), Lerp(c00.b, c01.b, wy),
            s.texAlpha ? Lerp(c00.a, c01.a, wy) : c00.a};
  }
  const Rgba c10 = s.dec.Decode(q.c10, s.texAlpha), c11 = s.dec.Decode(q.c11, s.texAlpha);
  return {Bilerp(c00.r, c10.r, c01.r, c11.r, wx, wy), Bilerp(c00.g, c10.g, c01.g, c11.g, wx, wy),
          Bilerp(c00.b, c10.b, c01.b, c11.b, wx, wy),
          s.texAlpha ? Bilerp(c00.a, c10.a, c01.a, c11.a, wx, wy) : c00.a};
}

// The filtered texel of each pixel; `kill` gains those whose nearest texel is keyed.
W16_INLINE Rgba Filtered(const Setup& s, const Cursor& k, int from, int to, V* kill) {
  Quad16 q;
  V wx, wy = Zero(), farX, farY = Zero();
  bool across, down = false;
  const bool rows = s.vStepX == 0;  // one pair of texture rows for the whole block
  const Tap1 y = rows ? k.y : Tap1{};
  if (!rows || s.uStepX != 1 << s.uShift || !RowwiseLoads(s, k, y, from, to, &q, &wx, &farX, &across)) {
    const Axis16 au = Axis16::Of(s.uShift);
    const V nu = _mm256_permutevar8x32_epi32(k.at, Set32(4));
    const Taps16 xl = TapsOf(au, _mm256_add_epi32(nu, s.rampLow[4]), s.t.width);
    const Taps16 xh = TapsOf(au, _mm256_add_epi32(nu, s.rampHigh[4]), s.t.width);
    wx = _mm256_packus_epi32(xl.w, xh.w);
    farX = _mm256_packs_epi32(xl.far, xh.far);
    across = !_mm256_testz_si256(wx, wx);
    if (rows)
      RowsTexels(s, k, y, xl, xh, across, from, to, &q);
    else
      GatherTexels(s, k, xl, xh, across, &q, &wy, &farY, &down);
  }
  if (rows) {
    wy = Set(y.w);
    farY = Set(y.far ? -1 : 0);
    down = y.w != 0;
  }
  return FilterOf(s, q, wx, wy, farX, farY, across, down, kill);
}
