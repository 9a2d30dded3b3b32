#include "plat/message_box.h"

#include "standard_error.h"

namespace {
std::vector<PlatMessageBoxCall> g_calls;
int g_answer = 0;
PlatMessageBoxSink g_sink = nullptr;
void* g_sinkContext = nullptr;

// What the system shows on a box given no caption.
constexpr char kDefaultCaption[] = "Error";

int FirstButton(unsigned type) {
  switch (type & MB_TYPEMASK) {
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO: return IDYES;
    case MB_RETRYCANCEL: return IDRETRY;
    default: return IDOK;
  }
}

void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Utf16ToUtf8(const uint16_t* s) {
  std::string out;
  for (; s && *s; ++s) AppendUtf8(out, *s);
  return out;
}

std::string AnswerName(int answer) {
  static const char* const kNames[] = {"OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No"};
  if (answer >= IDOK && answer <= IDNO) return kNames[answer - IDOK];
  return std::to_string(answer);
}

// Nothing is displayed, so the box is told on standard error; the text is
// indented line by line so that where it ends stays plain.
std::string Report(const std::string& text, bool hasCaption, const std::string& caption, int answer) {
  std::string report = "message box \"";
  report += hasCaption ? caption : kDefaultCaption;
  report += "\" answered " + AnswerName(answer) + ":\n";
  for (size_t start = 0;;) {
    const size_t end = text.find('\n', start);
    report += "  ";
    report.append(text, start, end == std::string::npos ? std::string::npos : end - start);
    report += '\n';
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return report;
}

int Record(HWND owner, std::string text, bool hasCaption, std::string caption, unsigned type) {
  int answer = g_answer ? g_answer : FirstButton(type);
  const std::string report = Report(text, hasCaption, caption, answer);
  g_calls.push_back({owner, std::move(text), hasCaption, std::move(caption), type, answer});
  if (g_sink) {
    g_sink(report.c_str(), g_sinkContext);
  } else {
    // Whole, so that other output cannot split it, and out before a caller
    // that exits at once (a fatal message) is gone.
    rtio::WriteStandardError(report);
  }
  return answer;
}
}  // namespace

int MessageBoxA(HWND owner, const char* text, const char* caption, unsigned type) {
  return Record(owner, text ? text : "", caption != nullptr, caption ? caption : "", type);
}

int MessageBoxW(HWND owner, const uint16_t* text, const uint16_t* caption, unsigned type) {
  return Record(owner, Utf16ToUtf8(text), caption != nullptr, Utf16ToUtf8(caption), type);
}

const std::vector<PlatMessageBoxCall>& PlatMessageBoxCalls() { return g_calls; }
void PlatClearMessageBoxCalls() { g_calls.clear(); }
void PlatSetMessageBoxAnswer(int answer) { g_answer = answer; }
void PlatSetMessageBoxSink(PlatMessageBoxSink sink, void* context) {
  g_sink = sink;
  g_sinkContext = context;
}
