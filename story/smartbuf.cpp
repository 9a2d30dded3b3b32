// The buffered story-file reader and writer.
#include <cstring>

#include "RavEngine.h"
#include "RavFile.h"
#include "RavSmartBuf.h"

// Close flushes pending output and closes the stream only when this buffer opened it.
CRavSmartBuf::~CRavSmartBuf() { Close(); }

bool CRavSmartBuf::OpenWrite(const char* file) {
  // ownsStream_ is set only after the stream overload runs, because that overload clears it.
  if (!OpenWrite(RavOpenFile(file, "wb"))) return false;
  ownsStream_ = true;
  return true;
}

// The caller keeps the stream. The buffer is two blocks, and the first byte written is a format
// byte of 0, which OpenRead reads back into format_.
bool CRavSmartBuf::OpenWrite(std::FILE* stream) {
  Close();
  buffer_.assign(2 * kBlockSize, 0);
  cursor_ = 0;
  fill_ = 0;
  writing_ = true;
  stream_ = stream;
  ownsStream_ = false;
  // StoryFileError is cleared on a successful open, so an error left over from an earlier file
  // does not block this one.
  StoryFileError = stream_ == nullptr;
  if (!stream_) return false;
  format_ = 0;
  return WriteU8(0);
}

bool CRavSmartBuf::OpenRead(const char* file) {
  Close();
  buffer_.assign(2 * kBlockSize, 0);
  cursor_ = 0;
  fill_ = 0;
  writing_ = false;
  stream_ = RavOpenFile(file, "rb");
  ownsStream_ = true;
  StoryFileError = stream_ == nullptr;
  if (!stream_) return false;
  return ReadU8(format_);
}

// Flushes only in write mode and frees the buffer memory. It returns false when the flush or the
// close of an owned stream fails.
bool CRavSmartBuf::Close() {
  bool ok = true;
  if (stream_) {
    if (writing_) ok = Flush();
    if (ownsStream_ && !RavCloseFile(stream_)) ok = false;
    stream_ = nullptr;
  }
  buffer_.clear();
  buffer_.shrink_to_fit();
  cursor_ = 0;
  fill_ = 0;
  return ok;
}

// Writes whole blocks from the front of the buffer, plus the tail too when all is set, and then
// moves what is left to the front. For example, with cursor_ at 1.5 blocks and all false, one
// block is written and cursor_ drops to 0.5 blocks.
bool CRavSmartBuf::WritePending(bool all) {
  if (!stream_ || !writing_) return false;
  std::size_t done = 0;
  while (cursor_ - done >= kBlockSize) {
    if (!RavWriteFile(stream_, buffer_.data() + done, kBlockSize)) return false;
    done += kBlockSize;
  }
  if (all && cursor_ > done) {
    std::size_t rest = cursor_ - done;
    if (!RavWriteFile(stream_, buffer_.data() + done, rest)) return false;
    done += rest;
  }
  if (done > 0) {
    std::memmove(buffer_.data(), buffer_.data() + done, cursor_ - done);
    cursor_ -= done;
  }
  return true;
}

bool CRavSmartBuf::Flush() {
  if (!stream_ || !writing_) return false;
  if (!WritePending(true)) return false;
  return std::fflush(stream_) == 0;
}

bool CRavSmartBuf::WriteBytes(const void* data, std::size_t n) {
  if (!stream_ || !writing_) return false;
  const unsigned char* p = static_cast<const unsigned char*>(data);
  while (n > 0) {
    // In write mode the buffer is two blocks and cursor_ is below one block after each
    // WritePending, so room is never zero here.
    std::size_t room = buffer_.size() - cursor_;
    std::size_t k = n < room ? n : room;
    std::memcpy(buffer_.data() + cursor_, p, k);
    cursor_ += k;
    p += k;
    n -= k;
    if (cursor_ >= kBlockSize && !WritePending(false)) return false;
  }
  return true;
}

bool CRavSmartBuf::WriteU8(std::uint8_t v) { return WriteBytes(&v, 1); }

bool CRavSmartBuf::WriteU32(std::uint32_t v) {
  // Little-endian order whatever the host's byte order is; ReadU32 reassembles the same order.
  unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                        static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  return WriteBytes(b, 4);
}

bool CRavSmartBuf::WriteFloat(float v) {
  std::uint32_t bits;
  // Stored as its raw bit pattern, so ReadFloat gives back exactly the same value.
  std::memcpy(&bits, &v, 4);
  return WriteU32(bits);
}

bool CRavSmartBuf::WriteString(const char* text) {
  if (!text) text = "";
  // A null text is stored as an empty one. The terminating zero is written because ReadString
  // stops at it.
  return WriteBytes(text, std::strlen(text) + 1);
}

bool CRavSmartBuf::Fill(std::size_t n) {
  if (!stream_ || writing_) return false;
  // Returns true without moving anything when n bytes are already unread. For example, with 10
  // unread and n=4 nothing is read.
  if (fill_ - cursor_ >= n) return true;
  // Move the unread bytes to the front and read blocks behind them.
  std::size_t unread = fill_ - cursor_;
  std::memmove(buffer_.data(), buffer_.data() + cursor_, unread);
  cursor_ = 0;
  fill_ = unread;
  while (fill_ < n) {
    // Grows the buffer so that a full block fits behind fill_; a large n can make it larger than
    // two blocks.
    if (buffer_.size() - fill_ < kBlockSize) buffer_.resize(fill_ + kBlockSize);
    std::size_t got = RavReadFile(stream_, buffer_.data() + fill_, kBlockSize);
    fill_ += got;
    // A short read means the file is at its end or has failed, so it returns false when fewer than
    // n bytes are available.
    if (got < kBlockSize) break;
  }
  return fill_ >= n;
}

bool CRavSmartBuf::ReadBytes(void* data, std::size_t n) {
  if (!Fill(n)) return false;
  std::memcpy(data, buffer_.data() + cursor_, n);
  cursor_ += n;
  return true;
}

bool CRavSmartBuf::Skip(std::size_t n) {
  if (!Fill(n)) return false;
  cursor_ += n;
  return true;
}

bool CRavSmartBuf::ReadU8(std::uint8_t& v) { return ReadBytes(&v, 1); }

bool CRavSmartBuf::ReadU32(std::uint32_t& v) {
  unsigned char b[4];
  if (!ReadBytes(b, 4)) return false;
  v = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
      static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
  return true;
}

bool CRavSmartBuf::ReadI32(std::int32_t& v) {
  std::uint32_t u;
  if (!ReadU32(u)) return false;
  // Takes back the bits WriteU32 wrote for a signed value.
  v = static_cast<std::int32_t>(u);
  return true;
}

bool CRavSmartBuf::ReadFloat(float& v) {
  std::uint32_t bits;
  if (!ReadU32(bits)) return false;
  std::memcpy(&v, &bits, 4);
  return true;
}

bool CRavSmartBuf::ReadString(std::string& text) {
  std::string s;
  for (;;) {
    std::uint8_t c;
    // If the data ends before the zero terminator, the result is false and text is left unchanged.
    if (!ReadU8(c)) return false;
    if (c == 0) break;
    s.push_back(static_cast<char>(c));
  }
  text = std::move(s);
  return true;
}
