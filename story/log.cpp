// The log writers and compile diagnostics.
#include <cstdio>
#include <cstring>

#include "RavEngine.h"
#include "RavLog.h"

// Flushes after every write, so the text reaches the file even if the process stops before the
// stream is closed. With no log open or null text it does nothing.
void WriteLog(const char* text) {
  if (!LogFile || !text) return;
  std::fputs(text, LogFile);
  std::fflush(LogFile);
}

namespace {
// A diagnostic is counted once per source line, log or not; it is written only
// while a log is open.
void Diagnostic(const char* kind, const char* text, std::int32_t& lastLine, std::int32_t& count) {
  if (LineNumber == lastLine) return;
  lastLine = LineNumber;
  ++count;
  if (!LogFile) return;
  CRavLogLine line;
  line.Format("line %d: %s: %s\n", LineNumber, kind, text ? text : "");
  WriteLog(line.Text());
}
}  // namespace

void CompileWarning(const char* text) { Diagnostic("warning", text, LastWarningLine, WarningCount); }

void CompileError(const char* text) { Diagnostic("error", text, LastErrorLine, ErrorCount); }

const char* SyntaxErrorText(const char* token) {
  char* text = RavState.syntaxErrorText;
  constexpr std::size_t kSize = sizeof RavState.syntaxErrorText;
  if (!token) token = "";
  std::size_t n = std::strlen(token);
  // A token longer than 128 characters is cut to its first 128 with "..." appended. The text lives
  // in RavState, so each call overwrites the previous result.
  if (n > 128) {
    RavFormat(text, kSize, "syntax error: \"%.128s...\" ", token);
  } else {
    RavFormat(text, kSize, "syntax error: \"%s\" ", token);
  }
  return text;
}

std::size_t RavFormatV(char* buffer, std::size_t size, const char* format, va_list args) {
  if (size == 0) return 0;
  int n = std::vsnprintf(buffer, size, format, args);
  if (n < 0) {
    buffer[0] = '\0';
    return 0;
  }
  // vsnprintf returns the length it wanted to write, so the result is clamped to what fit. For
  // example, size 6 with 9 characters wanted gives 5.
  return static_cast<std::size_t>(n) < size ? static_cast<std::size_t>(n) : size - 1;
}

std::size_t RavFormat(char* buffer, std::size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::size_t n = RavFormatV(buffer, size, format, args);
  va_end(args);
  return n;
}

void RavLogFormat(const char* format, ...) {
  if (!LogFile) return;
  CRavLogLine line;
  va_list args;
  va_start(args, format);
  line.FormatV(format, args);
  va_end(args);
  WriteLog(line.Text());
}

CRavTextBuf::CRavTextBuf(char* buffer, std::size_t size) : buffer_(buffer), size_(size) {
  if (size_ > 0) buffer_[0] = '\0';
}

void CRavTextBuf::Add(const char* text) {
  if (size_ == 0 || !text) return;
  std::size_t room = size_ - 1 - length_;
  std::size_t n = std::strlen(text);
  if (n > room) n = room;
  std::memcpy(buffer_ + length_, text, n);
  length_ += n;
  buffer_[length_] = '\0';
}

void CRavTextBuf::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

void CRavTextBuf::FormatV(const char* format, va_list args) {
  if (size_ == 0) return;
  // The clamp in RavFormatV keeps length_ at most size_ - 1. With size_ 10 and length_ 4, eight
  // more characters write five and leave length_ at 9.
  length_ += RavFormatV(buffer_ + length_, size_ - length_, format, args);
}

void CRavTextBuf::Advance(std::size_t n) {
  if (size_ == 0) return;
  length_ += n;
  if (length_ > size_ - 1) length_ = size_ - 1;
  buffer_[length_] = '\0';
}

namespace {
char* TakeLineBuffer() {
  auto& pool = RavState.lines.buffers;
  // Buffers are reused in stack order: inUse counts live lines, and a new buffer is added only
  // when every pooled one is taken. None is freed here, and lines must end in reverse order of
  // creation, as stack objects do.
  if (RavState.lines.inUse == pool.size()) pool.push_back(std::make_unique_for_overwrite<char[]>(kLogLineSize));
  return pool[RavState.lines.inUse++].get();
}
}  // namespace

CRavLogLine::CRavLogLine() : CRavTextBuf(TakeLineBuffer(), kLogLineSize) {}

CRavLogLine::~CRavLogLine() { --RavState.lines.inUse; }
