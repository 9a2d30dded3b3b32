#pragma once
// The log writers and compile diagnostics. Every writer does nothing without
// an open log; the compile counters count at most one error and one warning
// per source line, whether or not a log is open. The four writers keep the
// names the whole engine knows them by; the formatting helpers carry the
// engine's prefix, Rav.
#include <cstdarg>
#include <cstddef>

// Writes `text` as it is (not a format) and flushes.
void WriteLog(const char* text);
// "line %d: warning: %s\n" / "line %d: error: %s\n" for the current LineNumber.
void CompileWarning(const char* text);
void CompileError(const char* text);
// "syntax error: \"TOKEN\" " in its own 256-character buffer; a token longer
// than 128 characters is cut to 128 followed by "...".
const char* SyntaxErrorText(const char* token);

// printf-style formatting into a bounded buffer: the text is cut, never
// overrun, and always terminated. Returns the number of characters stored.
std::size_t RavFormat(char* buffer, std::size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
std::size_t RavFormatV(char* buffer, std::size_t size, const char* format, va_list args);

// Formats one log line and writes it with one WriteLog.
void RavLogFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Appends text to a bounded buffer, cutting at its end. Printed forms of
// values and lists are built with it.
class CRavTextBuf {
 public:
  CRavTextBuf(char* buffer, std::size_t size);
  void Add(const char* text);
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void FormatV(const char* format, va_list args);
  const char* Text() const { return buffer_; }
  std::size_t Length() const { return length_; }
  char* End() { return buffer_ + length_; }
  std::size_t Room() const { return size_ == 0 ? 0 : size_ - length_; }
  // Takes note of `n` characters that a callee wrote at End().
  void Advance(std::size_t n);
  // Appends the printed form of anything with Print(char*, size_t).
  template <class Printable>
  void AddPrinted(const Printable& x) {
    Advance(x.Print(End(), Room()));
  }

 private:
  char* buffer_;
  std::size_t size_;
  std::size_t length_ = 0;
};

// One log or host message being built, cut at kLogLineSize characters like
// every log line. Its buffer comes from the engine state's pool, one per line
// under construction at once, so a line begun before a nested rule firing
// keeps its text through it, and deep nesting costs no stack. Buffers are
// made on first use and kept: building a line allocates nothing once warm.
class CRavLogLine : public CRavTextBuf {
 public:
  CRavLogLine();
  ~CRavLogLine();
  CRavLogLine(const CRavLogLine&) = delete;
  CRavLogLine& operator=(const CRavLogLine&) = delete;
};
