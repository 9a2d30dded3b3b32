#pragma once
// PNG files of inspected images, for tests and the sample host only (static
// library `platform_png`, built on libpng; no deliverable links it).
#include <string>
#include <vector>

#include "plat/image.h"

// Writes an 8-bit RGB PNG of `image`. 16-bit pixels are split by the image's
// masks and each channel widened to 8 bits by repeating its top bits (so
// 0x1F -> 0xFF, 0x10 -> 0x84); 24- and 32-bit pixels take 8-bit channels from
// their masks. 8-bit images are written as grey. False (and a reason in
// `error` when given) when the file can't be written.
bool PlatWritePng(const std::string& path, const PlatImage& image, std::string* error = nullptr);

// 8-bit RGB pixels, three bytes per pixel, rows without padding.
struct PlatRgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

// Reads any PNG libpng can read, converted to 8-bit RGB (alpha dropped).
bool PlatReadPng(const std::string& path, PlatRgbImage* out, std::string* error = nullptr);
