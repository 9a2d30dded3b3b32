// The story engine's file access (see RavFile.h).
#include <algorithm>

#include "RavFile.h"

std::string RavHostPath(const char* path) {
  std::string mapped = path ? path : "";
  std::replace(mapped.begin(), mapped.end(), '\\', '/');
  return mapped;
}

std::FILE* RavOpenFile(const char* path, const char* mode) {
  if (!path || !mode) return nullptr;
  return RavOsOpen(RavHostPath(path).c_str(), mode);
}

bool RavWriteFile(std::FILE* file, const void* data, std::size_t n) {
  return file && (n == 0 || RavOsWrite(data, n, file) == n);
}

std::size_t RavReadFile(std::FILE* file, void* data, std::size_t n) {
  return file && n ? RavOsRead(data, n, file) : 0;
}

bool RavCloseFile(std::FILE* file) { return file && RavOsClose(file) == 0; }

CRavFileReplacement::~CRavFileReplacement() { Abandon(); }

bool CRavFileReplacement::Open(const char* target) {
  Abandon();
  if (!target || !*target) return false;
  target_ = RavHostPath(target);
  std::string pattern = target_ + ".XXXXXX";
  stream_ = RavOsCreateTemporary(pattern);
  if (!stream_) return false;
  temporary_ = pattern;
  return true;
}

bool CRavFileReplacement::Commit() {
  if (!stream_) return false;
  const bool closed = RavCloseFile(stream_);
  stream_ = nullptr;
  if (!closed || RavOsRename(temporary_.c_str(), target_.c_str()) != 0) {
    Abandon();
    return false;
  }
  temporary_.clear();
  return true;
}

void CRavFileReplacement::Abandon() {
  if (stream_) RavOsClose(stream_);
  stream_ = nullptr;
  if (!temporary_.empty()) RavOsRemove(temporary_.c_str());
  temporary_.clear();
}

std::time_t RavFileClock() { return RavOsTime(); }
