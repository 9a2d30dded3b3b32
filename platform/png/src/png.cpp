// PNG writing and reading through libpng's simplified interface, which
// reports errors by result instead of by long jumps.
#include "plat/png.h"

#include <png.h>

#include <cstring>

namespace {

// Channel `mask` of `value` widened to 8 bits by repeating its top bits.
uint8_t Channel8(uint32_t value, uint32_t mask) {
  // A zero mask means the image has no such channel, so it reads as 0. Returning here also keeps
  // the mask away from `__builtin_ctz`, which is undefined for zero.
  if (!mask) return 0;
  // The mask's lowest set bit gives the shift and its count of set bits gives the channel width.
  // For example, 0xF800 gives shift 11 and width 5, and 0x07E0 gives shift 5 and width 6.
  const int shift = __builtin_ctz(mask);
  const int bits = __builtin_popcount(mask);
  const uint32_t c = (value & mask) >> shift;
  // A channel 8 or more bits wide keeps only its top 8 bits. For example, a 10-bit value of 0x3FF
  // shifts right by 2 to 0xFF.
  if (bits >= 8) return static_cast<uint8_t>(c >> (bits - 8));
  uint32_t r = 0;
  int filled = 0;
  // A narrower channel is repeated side by side until at least 8 bits are filled. For a 5-bit
  // value 0x10, r becomes 0x210 with 10 bits filled, and dropping the 2 extra low bits gives 0x84.
  // A 6-bit 0x3F fills 12 bits and ends as 0xFF.
  while (filled < 8) {
    r = (r << bits) | c;
    filled += bits;
  }
  return static_cast<uint8_t>(r >> (filled - 8));
}

// Stores `text` only when the caller passed a place for it, and always returns false so that
// callers can write `return Fail(...)`.
bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

}  // namespace

bool PlatWritePng(const std::string& path, const PlatImage& image, std::string* error) {
  // The byte count is rounded down from `bitsPerPixel`, and anything outside 1..4 bytes is refused
  // by the check below.
  const int bytes = image.bitsPerPixel / 8;
  // These checks keep every `Pixel(x, y)` read inside the buffer: each row must hold `width *
  // bytes` bytes, and the buffer must hold `pitch * height` bytes. The buffer size is computed in
  // `size_t`.
  if (image.width <= 0 || image.height <= 0 || bytes < 1 || bytes > 4 || image.pitch < image.width * bytes ||
      image.pixels.size() < static_cast<size_t>(image.pitch) * static_cast<size_t>(image.height))
    return Fail(error, "PlatWritePng: bad image");
  // Packed RGB with no row padding, three bytes per pixel, which matches the row stride of 0
  // passed to libpng below.
  std::vector<uint8_t> rgb(static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const uint32_t v = image.Pixel(x, y);
      uint8_t* out = rgb.data() + (static_cast<size_t>(y) * static_cast<size_t>(image.width) + x) * 3;
      // One-byte pixels are written as grey: the value goes into all three channels and the masks
      // are not read.
      if (bytes == 1) {
        out[0] = out[1] = out[2] = static_cast<uint8_t>(v);
      } else {
        // Wider pixels take each channel through `Channel8` using the image's own masks. A 24- or
        // 32-bit mask of 0xFF0000 yields that byte directly.
        out[0] = Channel8(v, image.redMask);
        out[1] = Channel8(v, image.greenMask);
        out[2] = Channel8(v, image.blueMask);
      }
    }
  }
  // The simplified interface needs a zeroed `png_image` with its version set before any call.
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  // A row stride of 0 lets libpng work out packed rows from the width and `PNG_FORMAT_RGB`. On
  // failure, `png.message` holds libpng's text.
  if (!png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr))
    return Fail(error, std::string("PlatWritePng: ") + png.message);
  return true;
}

bool PlatReadPng(const std::string& path, PlatRgbImage* out, std::string* error) {
  // A missing output is refused before the file is opened.
  if (!out) return Fail(error, "PlatReadPng: no output");
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  // This call reads only the header: it fills in the width, the height and the file's own format.
  if (!png_image_begin_read_from_file(&png, path.c_str()))
    return Fail(error, std::string("PlatReadPng: ") + png.message);
  // Replacing the format after the header is read asks `finish_read` to convert whatever the file
  // holds into 8-bit RGB.
  png.format = PNG_FORMAT_RGB;
  // The buffer is sized for the requested format, which here is width × height × 3 bytes.
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
  // A null background and a stride of 0 request packed rows.
  if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
    // On this error path the read state is released explicitly before the error is reported.
    png_image_free(&png);
    return Fail(error, std::string("PlatReadPng: ") + png.message);
  }
  // `out` is written only on success, so a failed read leaves the caller's image untouched.
  out->width = static_cast<int>(png.width);
  out->height = static_cast<int>(png.height);
  out->rgb = std::move(rgb);
  return true;
}
