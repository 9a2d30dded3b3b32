#pragma once
// Helpers shared by the pack tests: a fresh temporary folder per test, whole
// file reads and writes, and a pack encoder written from the file layout.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "scratch_folder.h"

namespace packtest {

namespace fs = std::filesystem;

using Bytes = std::vector<unsigned char>;

inline Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline void WriteFile(const fs::path& p, const std::string& data) {
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(data.data(), std::streamsize(data.size()));
  ASSERT_TRUE(f.good()) << p;
}

inline void WriteFile(const fs::path& p, const Bytes& data) {
  WriteFile(p, std::string(data.begin(), data.end()));
}

inline std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

inline void PutU32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// One entry as the format stores it.
struct RawEntry {
  std::string name;
  std::string data;
  uint32_t flags = 0;
};

// The pack bytes for entries already in directory order, offsets computed from
// the layout: count, records, then the data back to back.
inline Bytes EncodePack(const std::vector<RawEntry>& entries) {
  uint32_t offset = 4;
  for (const auto& e : entries) offset += 16 + (e.name.empty() ? 0 : uint32_t(e.name.size()) + 1);
  Bytes b;
  PutU32(b, uint32_t(entries.size()));
  for (const auto& e : entries) {
    PutU32(b, uint32_t(e.name.size()));
    if (!e.name.empty()) {
      b.insert(b.end(), e.name.begin(), e.name.end());
      b.push_back(0);
    }
    PutU32(b, offset);
    PutU32(b, uint32_t(e.data.size()));
    PutU32(b, e.flags);
    offset += uint32_t(e.data.size());
  }
  for (const auto& e : entries) {
    for (unsigned char c : e.data) b.push_back(e.flags ? static_cast<unsigned char>(~c) : c);
  }
  return b;
}

// A fresh temporary folder, made the working directory for the test's length
// (pack names are the paths as given, so tests work with relative paths).
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace("packtest", ScratchFolder::kEnter);
    dir_ = scratch_->Path();
  }
  void TearDown() override { scratch_.reset(); }
  std::optional<ScratchFolder> scratch_;
  fs::path dir_;
};

}  // namespace packtest
