#pragma once
// Little-endian reader over a file opened for binary reading. Every read is
// checked against the bytes that remain before anything is read or allocated;
// the first read that comes short fails, and so does every read after it.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FileAccess.h"

namespace tav {

class CBinaryFileReader {
 public:
  // Opens the file and reads its first int32 (the header).
  explicit CBinaryFileReader(const std::string& path);
  ~CBinaryFileReader();
  CBinaryFileReader(const CBinaryFileReader&) = delete;
  CBinaryFileReader& operator=(const CBinaryFileReader&) = delete;

  bool IsOpen() const { return file_ != nullptr; }
  // False once a read came short (or the file could not be opened).
  bool Good() const { return file_ != nullptr && !failed_; }
  int32_t Header() const { return header_; }
  uint64_t Remaining() const { return size_ - pos_; }

  bool ReadInt(int32_t& value);
  bool ReadBytes(void* buffer, uint64_t n);
  // An int32 length n, then n bytes; the string ends at the first zero byte.
  bool ReadString(std::string& text);
  // An int32 count n, then n int32 values.
  bool ReadIntArray(std::vector<int32_t>& values);
  // Whether `count` records of `recordSize` bytes can still be read; a
  // negative count or one beyond the file fails the reader.
  bool CheckCount(int32_t count, uint64_t recordSize);
  void Close();

 private:
  bool Fail() {
    failed_ = true;
    return false;
  }

  std::FILE* file_ = nullptr;
  uint64_t size_ = 0;
  uint64_t pos_ = 0;
  int32_t header_ = 0;
  bool failed_ = false;
};

inline int32_t LoadLE32(const unsigned char* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace tav
