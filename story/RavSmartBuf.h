#pragma once
// CRavSmartBuf: the buffered reader and writer of story files. Values are
// little-endian; strings are their bytes plus a terminating NUL, of any length
// the writer was given (host strings reach saved data uncut). A read that
// finds too few bytes fails and leaves its destination unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class CRavSmartBuf {
 public:
  static constexpr std::uint32_t kBlockSize = 1024;

  CRavSmartBuf() = default;
  ~CRavSmartBuf();
  CRavSmartBuf(const CRavSmartBuf&) = delete;
  CRavSmartBuf& operator=(const CRavSmartBuf&) = delete;

  // Open for writing ("wb") or reading ("rb"). Both clear StoryFileError, or
  // set it when the stream did not open. Writing starts with the format byte
  // 0; reading reads it.
  bool OpenWrite(const char* file);
  bool OpenRead(const char* file);
  // Writing to a stream that stays the caller's (Close flushes it but does
  // not close it).
  bool OpenWrite(std::FILE* stream);
  // Flushes a buffer opened for writing (result: whether every pending byte
  // was written), then closes the stream when it is the buffer's own.
  bool Close();
  bool IsOpen() const { return stream_ != nullptr; }

  bool WriteU8(std::uint8_t v);
  bool WriteU32(std::uint32_t v);
  bool WriteI32(std::int32_t v) { return WriteU32(static_cast<std::uint32_t>(v)); }
  bool WriteFloat(float v);
  bool WriteBytes(const void* data, std::size_t n);
  // The text's bytes and its NUL (null writes the empty text).
  bool WriteString(const char* text);
  bool Flush();

  bool ReadU8(std::uint8_t& v);
  bool ReadU32(std::uint32_t& v);
  bool ReadI32(std::int32_t& v);
  bool ReadFloat(float& v);
  bool ReadBytes(void* data, std::size_t n);
  bool Skip(std::size_t n);
  // Up to and including the NUL, however long the stored text is. Fails when
  // the file ends before the NUL; the text grows only by bytes actually read,
  // so a damaged file cannot ask for more memory than it holds.
  bool ReadString(std::string& text);

 private:
  bool WritePending(bool all);
  bool Fill(std::size_t n);

  std::FILE* stream_ = nullptr;
  bool ownsStream_ = false;
  std::vector<unsigned char> buffer_;
  std::size_t cursor_ = 0;  // next byte to read or write
  std::size_t fill_ = 0;    // valid bytes when reading
  bool writing_ = false;
  std::uint8_t format_ = 0;
};
