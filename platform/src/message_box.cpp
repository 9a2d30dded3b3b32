#include "plat/message_box.h"

namespace {
std::vector<PlatMessageBoxCall> g_calls;
int g_answer = 0;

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

int Record(HWND owner, std::string text, bool hasCaption, std::string caption, unsigned type) {
  int answer = g_answer ? g_answer : FirstButton(type);
  g_calls.push_back({owner, std::move(text), hasCaption, std::move(caption), type, answer});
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
