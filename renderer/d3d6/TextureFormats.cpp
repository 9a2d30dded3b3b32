/*
 * Chooses three texture pixel formats from those the Direct3D device enumerates: a 16-bit colour
 * format for tiles and sprites, a format with alpha for alpha images, and a format with colour and
 * alpha. Each search fills a TextureFormatRequest and hands it to EnumTextureFormats.
 * TextureFormatCallback then keeps the first format that Accepts allows and stops the enumeration.
 * Searches run from an exact wanted layout to looser minimum-bit requests. For formats that have
 * no fixed upload routine, FitChannel turns each mask into the shift and scale used by
 * ChannelFit::Apply.
 */
#include "TextureFormats.h"

#include <initializer_list>

#include "MorvaneLog.h"

int CountBits(uint32_t mask) { return __builtin_popcount(mask); }

// Example: sourceBits 8 and mask 0x03E0 give shift 5 (five zero bits below the mask) and a run of
// 5, so scale 3; an 8-bit value v is stored as (v >> 3) << 5.
void MaskShiftScale(int sourceBits, uint32_t mask, int32_t* scale, int32_t* shift) {
  int low = 0;
  while (low < 32 && !(mask & (1u << low))) ++low;
  if (low == 32) low = 0;
  // Only the contiguous run starting at the lowest set bit counts; any higher bits of a split mask
  // are ignored.
  int run = 0;
  while (low + run < 32 && (mask & (1u << (low + run)))) ++run;
  *shift = low;
  *scale = sourceBits - run;
}

ChannelFit FitChannel(int sourceBits, uint32_t mask) {
  ChannelFit fit;
  MaskShiftScale(sourceBits, mask, &fit.scale, &fit.shift);
  return fit;
}

void LogPixelFormatMasks(const DDPIXELFORMAT& f) {
  LogMessage("R = %08X, G = %08X, B = %08X, A = %08X", static_cast<unsigned>(f.dwRBitMask),
             static_cast<unsigned>(f.dwGBitMask), static_cast<unsigned>(f.dwBBitMask),
             static_cast<unsigned>(f.dwRGBAlphaBitMask));
}

namespace {

// Bump-map and palette-indexed formats are never accepted, whatever the request asks for.
constexpr DWORD kSkippedFormats = DDPF_BUMPLUMINANCE | DDPF_BUMPDUDV | DDPF_PALETTEINDEXED1 |
                                  DDPF_PALETTEINDEXED2 | DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8 |
                                  DDPF_PALETTEINDEXEDTO8;

bool ChannelFits(DWORD wanted, int minimum, DWORD mask) {
  return wanted ? wanted == mask : CountBits(mask) >= minimum;
}

bool Accepts(const TextureFormatRequest& r, const DDPIXELFORMAT& f) {
  if (f.dwFlags & kSkippedFormats) return false;
  const bool wantsAlpha = r.alphaMask != 0 || r.minAlpha != 0;
  // A request wants alpha when it names an alpha mask or a minimum alpha, and then only formats
  // with DDPF_ALPHAPIXELS match; a request without alpha rejects every alpha format.
  if (wantsAlpha != ((f.dwFlags & DDPF_ALPHAPIXELS) != 0)) return false;
  const int bits = static_cast<int>(f.dwRGBBitCount);
  if (r.bitCount > 0 && r.bitCount != bits) return false;
  if (r.bitCount < 0 && -r.bitCount > bits) return false;
  if (!ChannelFits(r.redMask, r.minRed, f.dwRBitMask)) return false;
  if (!ChannelFits(r.greenMask, r.minGreen, f.dwGBitMask)) return false;
  if (!ChannelFits(r.blueMask, r.minBlue, f.dwBBitMask)) return false;
  return ChannelFits(r.alphaMask, r.minAlpha, f.dwRGBAlphaBitMask);
}

}  // namespace

HRESULT TextureFormatCallback(DDPIXELFORMAT* format, void* request) {
  // Null arguments skip this format but let the enumeration go on.
  if (!format || !request) return D3DENUMRET_OK;
  LogMessage("Detected :");
  LogPixelFormatMasks(*format);
  auto* r = static_cast<TextureFormatRequest*>(request);
  if (!Accepts(*r, *format)) return D3DENUMRET_OK;
  r->format = *format;
  r->found = 1;
  // Cancelling stops the enumeration, so the first accepted format wins and later ones never
  // overwrite it.
  return D3DENUMRET_CANCEL;
}

namespace {

// Exact 16-bit request: every non-zero mask must match, and an alpha mask of 0 also excludes
// formats with alpha pixels.
TextureFormatRequest Request(DWORD r, DWORD g, DWORD b, DWORD a) {
  TextureFormatRequest q{};
  q.bitCount = 16;
  q.redMask = r;
  q.greenMask = g;
  q.blueMask = b;
  q.alphaMask = a;
  return q;
}

// Loose 16-bit request: each channel needs only a minimum number of bits.
TextureFormatRequest Minimum(int colour, int alpha) {
  TextureFormatRequest q{};
  q.bitCount = 16;
  q.minRed = q.minGreen = q.minBlue = colour;
  q.minAlpha = alpha;
  return q;
}

bool Search(IDirect3DDevice3* device, TextureFormatRequest* q) {
  // The enumeration's return value is not checked; found, zero-initialised by Request and Minimum,
  // tells whether anything matched.
  device->EnumTextureFormats(TextureFormatCallback, q);
  return q->found != 0;
}

void LogFit(const char* name, const ChannelFit& fit) {
  LogMessage("%sShift = %d, %sScale = %d", name, fit.shift, name, fit.scale);
}

void Find16(IDirect3DDevice3* device, bool useAlphaBit, TextureFormatSet* set) {
  LogMessage("\nSearching for a 16 bit texture...");
  // With the alpha bit, the first choice is 1-5-5-5, otherwise 5-6-5; either way, 5-5-5 without
  // alpha is the second choice.
  TextureFormatRequest q = useAlphaBit ? Request(0x7C00, 0x03E0, 0x001F, 0x8000) : Request(0xF800, 0x07E0, 0x001F, 0);
  if (Search(device, &q)) {
    set->code16 = useAlphaBit ? kTex1555 : kTex565;
    LogMessage(useAlphaBit ? "16bpp texture format is 1-5-5-5 :" : "16bpp texture format is 5-6-5 :");
  } else if (q = Request(0x7C00, 0x03E0, 0x001F, 0); Search(device, &q)) {
    set->code16 = kTex555;
    LogMessage("16bpp texture format is 5-5-5 :");
  } else {
    // Falls back to any 16-bit format without alpha that has at least 5, then 4, then 1 bits in
    // each colour channel.
    for (int bits : {5, 4, 1}) {
      q = Minimum(bits, 0);
      if (Search(device, &q)) break;
    }
    if (!q.found) FatalMessage("Could not create a 16bpp texture format");
    set->code16 = kTexGeneric;
    LogMessage("16bpp texture format is Generic Unknown :");
  }
  LogPixelFormatMasks(q.format);
  set->format16 = q.format;
  // Named formats have their own upload routines, so their shifts, scales and bits16 keep their
  // defaults.
  if (set->code16 != kTexGeneric) {
    LogMessage("Using custom upload routine for speed\n");
    return;
  }
  // Green is fitted from 6 source bits because generic sources are 5-6-5. Example: a red mask of
  // 0x0F00 gives shift 8 and scale 1.
  set->red16 = FitChannel(5, q.format.dwRBitMask);
  set->green16 = FitChannel(6, q.format.dwGBitMask);
  set->blue16 = FitChannel(5, q.format.dwBBitMask);
  LogFit("Red", set->red16);
  LogFit("Green", set->green16);
  LogFit("Blue", set->blue16);
  set->bits16 = static_cast<int32_t>(q.format.dwRGBBitCount);
  LogMessage("Bits per pixel = %d", set->bits16);
}

void FindAlpha(IDirect3DDevice3* device, TextureFormatSet* set) {
  LogMessage("\nSearching for an alpha texture...");
  static const char* const kLines[] = {"8bpp texture format is 16 bit Generic Unknown 8??? : ",
                                       "8bpp texture format is 16 bit Generic Unknown 4??? : ",
                                       "8bpp texture format is 16 bit Generic Unknown : "};
  // Alpha searches, strictest first: 16 bits with at least 8 alpha bits, then at least 4, both
  // with no colour minimum, then at least 1 bit in every channel.
  const TextureFormatRequest tries[] = {Minimum(0, 8), Minimum(0, 4), Minimum(1, 1)};
  TextureFormatRequest q{};
  int i = 0;
  for (; i < 3; ++i) {
    q = tries[i];
    if (Search(device, &q)) break;
  }
  if (i == 3) FatalMessage("No suitable 8bpp texture format with alpha is found");
  LogMessage("%s", kLines[i]);
  LogPixelFormatMasks(q.format);
  set->formatAlpha = q.format;
  set->alpha8 = FitChannel(8, q.format.dwRGBAlphaBitMask);
  LogMessage("AlphaShift = %d, AlphaScale = %d", set->alpha8.shift, set->alpha8.scale);
  set->bitsAlpha = static_cast<int32_t>(q.format.dwRGBBitCount);
  LogMessage("Bits per pixel = %d", set->bitsAlpha);
  set->codeAlpha = set->code16;
}

void FindArgb(IDirect3DDevice3* device, TextureFormatSet* set) {
  LogMessage("\nSearching for a 32 bit texture...");
  // The first choice is 4-4-4-4 with alpha in the top nibble; after that, any 16-bit format with
  // at least 4 bits, then at least 1 bit, in every channel.
  TextureFormatRequest q = Request(0x0F00, 0x00F0, 0x000F, 0xF000);
  if (Search(device, &q)) {
    set->codeArgb = kTex4444;
    LogMessage("32bpp texture format is 16 bit ARGB 4-4-4-4");
  } else if (q = Minimum(4, 4); Search(device, &q)) {
    set->codeArgb = kTexGeneric;
    LogMessage("32bpp texture format is 16 bit Generic Unknown 4444 : ");
  } else if (q = Minimum(1, 1); Search(device, &q)) {
    set->codeArgb = kTexGeneric;
    LogMessage("32bpp texture format is 16 bit Generic Unknown : ");
  } else {
    FatalMessage("No suitable 6bpp texture format with alpha is found");
  }
  LogPixelFormatMasks(q.format);
  set->formatArgb = q.format;
  // Sources are bytes, so every channel is fitted from 8 bits; for 4-4-4-4, red 0x0F00 gives shift
  // 8 and scale 4.
  set->argbRed = FitChannel(8, q.format.dwRBitMask);
  set->argbGreen = FitChannel(8, q.format.dwGBitMask);
  set->argbBlue = FitChannel(8, q.format.dwBBitMask);
  set->argbAlpha = FitChannel(8, q.format.dwRGBAlphaBitMask);
  LogFit("Red", set->argbRed);
  LogFit("Green", set->argbGreen);
  LogFit("Blue", set->argbBlue);
  LogFit("Alpha", set->argbAlpha);
  set->bitsArgb = static_cast<int32_t>(q.format.dwRGBBitCount);
  LogMessage("Bits per pixel = %d", set->bitsArgb);
}

}  // namespace

// The order matters: FindAlpha copies code16, so Find16 must run before it.
TextureFormatSet FindTextureFormats(IDirect3DDevice3* device, bool useAlphaBit) {
  TextureFormatSet set;
  LogMessage("\nTexture formats : ");
  Find16(device, useAlphaBit, &set);
  FindAlpha(device, &set);
  FindArgb(device, &set);
  return set;
}
