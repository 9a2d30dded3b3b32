// Opening story source.
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "RavSource.h"

std::FILE* RavOpenSource(const char* file, const char* mode) {
  if (!file || !mode || mode[0] != 'r') return nullptr;
  std::FILE* raw = std::fopen(file, "rb");
  if (!raw) return nullptr;
  // A folder opens for reading here but holds no text.
  struct stat info;
  if (fstat(fileno(raw), &info) != 0 || S_ISDIR(info.st_mode)) {
    std::fclose(raw);
    return nullptr;
  }
  if (std::strchr(mode, 'b')) return raw;
  // The text goes through a temporary file, which the parse passes rewind.
  std::FILE* text = std::tmpfile();
  if (!text) {
    std::fclose(raw);
    return nullptr;
  }
  char in[16384];
  std::string out;
  bool pendingCr = false;
  std::size_t n;
  while ((n = std::fread(in, 1, sizeof in, raw)) > 0) {
    out.clear();
    for (std::size_t i = 0; i < n; ++i) {
      char c = in[i];
      if (pendingCr && c != '\n') out.push_back('\r');
      pendingCr = c == '\r';
      if (!pendingCr) out.push_back(c);
    }
    std::fwrite(out.data(), 1, out.size(), text);
  }
  if (pendingCr) std::fputc('\r', text);
  bool ok = !std::ferror(raw) && !std::ferror(text) && std::fflush(text) == 0;
  std::fclose(raw);
  if (!ok) {
    std::fclose(text);
    return nullptr;
  }
  std::rewind(text);
  return text;
}
