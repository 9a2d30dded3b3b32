#pragma once
// Helpers of the Direct3D plug-in's unit tests: a stand-in machine with a
// DirectDraw object, a render surface and a Direct3D device; a sprite builder
// for every element size written from the byte layout; the log of the
// process (each test binary runs in a working directory of its own).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "MorvaneRender.h"
#include "plat/d3d.h"
#include "plat/testing.h"

std::filesystem::path D3D6TestDir();

inline std::vector<std::string> D3D6LogLines() {
  std::ifstream in(D3D6TestDir() / "debug.lst");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The log lines written after `from` lines.
inline std::vector<std::string> D3D6LogSince(size_t from) {
  std::vector<std::string> lines = D3D6LogLines();
  return from < lines.size() ? std::vector<std::string>(lines.begin() + from, lines.end())
                             : std::vector<std::string>{};
}

inline int CountLines(const std::vector<std::string>& lines, const std::string& text) {
  int n = 0;
  for (const std::string& l : lines) n += l == text;
  return n;
}

// A default stand-in device with as much video memory as wanted and a
// Direct3D device on an off-screen render surface, recording every draw.
inline PlatDeviceConfig MachineWith(DWORD videoMemory, std::vector<DDPIXELFORMAT> formats = {}) {
  PlatDeviceConfig config = PlatDefaultDevice();
  config.videoMemory = videoMemory;
  if (!formats.empty()) config.textureFormats = std::move(formats);
  return config;
}

struct StandIn {
  IDirectDraw4* dd = nullptr;
  IDirect3D3* d3d = nullptr;
  IDirectDrawSurface4* target = nullptr;
  IDirect3DDevice3* device = nullptr;

  explicit StandIn(const PlatDeviceConfig& config = MachineWith(1u << 30), int width = 64, int height = 64) {
    PlatReset({config});
    PlatRecordDrawCalls(true);  // the drawing tests read every call back
    EXPECT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
    EXPECT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    void* face = nullptr;
    EXPECT_EQ(dd->QueryInterface(IID_IDirect3D3, &face), DD_OK);
    d3d = static_cast<IDirect3D3*>(face);
    target = CreatePlain(width, height, 0xF800, 0x07E0, 0x001F, 16, DDSCAPS_3DDEVICE | DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
    // The hardware device when the machine has it, else its first device.
    const GUID* guid = nullptr;
    for (const PlatD3DDeviceConfig& d : config.d3dDevices)
      if (d.hasGuid && (!guid || std::memcmp(&d.guid, &IID_IDirect3DHALDevice, sizeof(GUID)) == 0)) guid = &d.guid;
    if (guid) {
      EXPECT_EQ(d3d->CreateDevice(*guid, target, &device, nullptr), DD_OK);
    }
  }
  ~StandIn() {
    if (device) device->Release();
    if (target) target->Release();
    if (d3d) d3d->Release();
    if (dd) dd->Release();
  }
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  IDirectDrawSurface4* CreatePlain(int w, int h, DWORD r, DWORD g, DWORD b, DWORD bits, DWORD caps) {
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = static_cast<DWORD>(w);
    desc.dwHeight = static_cast<DWORD>(h);
    desc.ddsCaps.dwCaps = caps;
    desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
    desc.ddpfPixelFormat.dwRGBBitCount = bits;
    desc.ddpfPixelFormat.dwRBitMask = r;
    desc.ddpfPixelFormat.dwGBitMask = g;
    desc.ddpfPixelFormat.dwBBitMask = b;
    IDirectDrawSurface4* s = nullptr;
    EXPECT_EQ(dd->CreateSurface(&desc, &s, nullptr), DD_OK);
    return s;
  }
};

// A sprite of w x h elements of `elemSize` bytes (1, 2, or 4 for sprites of
// red, green, blue, alpha bytes, whose row field is half the byte offset).
// `value(x, y)` gives the element, 0 meaning not covered (for 4-byte sprites
// the element is 0xAABBGGRR, bytes in memory order R, G, B, A).
struct TestSprite {
  std::vector<uint32_t> storage;
  const RunSprite* get() const { return reinterpret_cast<const RunSprite*>(storage.data()); }
};

inline TestSprite BuildSprite(int w, int h, int elemSize, const std::function<uint32_t(int, int)>& value) {
  std::vector<uint8_t> table, pixels;
  auto put16 = [](std::vector<uint8_t>& v, int16_t x) { v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)}); };
  auto put32 = [](std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
  };
  for (int y = 0; y < h; ++y) {
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < w; ++x) {
      if (!value(x, y)) continue;
      if (!runs.empty() && runs.back().first + runs.back().second == x)
        ++runs.back().second;
      else
        runs.push_back({x, 1});
    }
    while (pixels.size() % 4) pixels.push_back(0);
    put16(table, int16_t(runs.size()));
    put32(table, uint32_t(elemSize == 4 ? pixels.size() / 2 : pixels.size()));
    for (auto [x, n] : runs) {
      put16(table, int16_t(x));
      put16(table, int16_t(n));
      for (int i = 0; i < n; ++i)
        for (int k = 0; k < elemSize; ++k) pixels.push_back(uint8_t(value(x + i, y) >> (8 * k)));
    }
    put16(table, int16_t(runs.size()));
  }
  while (table.size() % 4) table.push_back(0);
  std::vector<uint8_t> bytes(12);
  const uint32_t pixelOffset = uint32_t(12 + table.size());
  bytes.insert(bytes.end(), table.begin(), table.end());
  bytes.insert(bytes.end(), pixels.begin(), pixels.end());
  while (bytes.size() % 4) bytes.push_back(0);
  const uint32_t total = uint32_t(bytes.size());
  std::memcpy(bytes.data(), &total, 4);
  std::memcpy(bytes.data() + 4, &pixelOffset, 4);
  const int16_t sw = int16_t(w), sh = int16_t(h);
  std::memcpy(bytes.data() + 8, &sw, 2);
  std::memcpy(bytes.data() + 10, &sh, 2);
  TestSprite s;
  s.storage.resize(bytes.size() / 4);
  std::memcpy(s.storage.data(), bytes.data(), bytes.size());
  return s;
}

// A surface's pixels, read without locking.
inline PlatImage SurfaceImage(IDirectDrawSurface* surface) {
  PlatImage image;
  EXPECT_TRUE(PlatGetSurfaceImage(surface, &image));
  return image;
}
