// Opening story source.
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "RavFile.h"
#include "RavSource.h"

std::FILE* RavOpenSource(const char* file, const char* mode) {
  if (!file || !mode || mode[0] != 'r') return nullptr;
  std::FILE* raw = RavOpenFile(file, "rb");
  if (!raw) return nullptr;
  // A folder opens for reading here but holds no text.
  struct stat info;
  if (fstat(fileno(raw), &info) != 0 || S_ISDIR(info.st_mode)) {
    RavCloseFile(raw);
    return nullptr;
  }
  if (std::strchr(mode, 'b')) return raw;
  // The text goes through a temporary file, which the parse passes rewind.
  std::FILE* text = std::tmpfile();
  if (!text) {
    RavCloseFile(raw);
    return nullptr;
  }
  char in[16384];
  std::string out;
  bool pendingCr = false;
  std::size_t n;
  bool ok = true;
  while ((n = RavReadFile(raw, in, sizeof in)) > 0) {
    out.clear();
    for (std::size_t i = 0; i < n; ++i) {
      char c = in[i];
      if (pendingCr && c != '\n') out.push_back('\r');
      pendingCr = c == '\r';
      if (!pendingCr) out.push_back(c);
    }
    ok = RavWriteFile(text, out.data(), out.size()) && ok;
  }
  if (pendingCr) ok = RavWriteFile(text, "\r", 1) && ok;
  ok = ok && !std::ferror(raw) && std::fflush(text) == 0;
  RavCloseFile(raw);
  if (!ok) {
    std::fclose(text);
    return nullptr;
  }
  std::rewind(text);
  return text;
}
