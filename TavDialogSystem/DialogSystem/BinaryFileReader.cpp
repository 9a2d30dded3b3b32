/*
 * Wraps a file from OpenHostFileForReading and tracks the read position against the size found at
 * open, so each read is bounded before any bytes are read or buffers sized. Every multi-byte read
 * goes through ReadBytes, which sets the sticky failure that makes Good false for all later reads.
 */
#include "BinaryFileReader.h"

namespace tav {

CBinaryFileReader::CBinaryFileReader(const std::string& path) {
  file_ = OpenHostFileForReading(path, size_);
  // The header is consumed here, so the first read a caller makes starts at byte 4.
  if (file_) ReadInt(header_);
}

CBinaryFileReader::~CBinaryFileReader() { Close(); }

void CBinaryFileReader::Close() {
  CloseFile(file_);
  file_ = nullptr;
}

bool CBinaryFileReader::ReadBytes(void* buffer, uint64_t n) {
  if (!Good()) return false;
  if (n > Remaining()) return Fail();
  if (n == 0) return true;
  if (!ReadFileBytes(file_, buffer, n)) return Fail();
  pos_ += n;
  return true;
}

bool CBinaryFileReader::CheckCount(int32_t count, uint64_t recordSize) {
  if (!Good()) return false;
  // Count and size are multiplied in 64 bits; for example, 3 records of 4 bytes need 12 bytes
  // remaining.
  if (count < 0 || static_cast<uint64_t>(count) * recordSize > Remaining()) return Fail();
  return true;
}

bool CBinaryFileReader::ReadInt(int32_t& value) {
  unsigned char b[4];
  if (!ReadBytes(b, 4)) return false;
  value = LoadLE32(b);
  return true;
}

bool CBinaryFileReader::ReadString(std::string& text) {
  int32_t n = 0;
  if (!ReadInt(n)) return false;
  if (!CheckCount(n, 1)) return false;
  std::string raw(static_cast<size_t>(n), '\0');
  if (!ReadBytes(raw.data(), raw.size())) return false;
  text.assign(raw.c_str());
  return true;
}

bool CBinaryFileReader::ReadIntArray(std::vector<int32_t>& values) {
  int32_t n = 0;
  if (!ReadInt(n)) return false;
  if (!CheckCount(n, 4)) return false;
  std::vector<unsigned char> raw(static_cast<size_t>(n) * 4);
  if (!ReadBytes(raw.data(), raw.size())) return false;
  values.resize(static_cast<size_t>(n));
  for (size_t i = 0; i < values.size(); ++i) values[i] = LoadLE32(&raw[i * 4]);
  return true;
}

}  // namespace tav
