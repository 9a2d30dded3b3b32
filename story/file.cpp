// The story engine's file access (see RavFile.h).
#include "RavFile.h"

#include <unistd.h>

std::string RavHostPath(const char* path) { return rtfile::HostPath(path ? path : ""); }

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

namespace {

// The story writes through a stream, never at an offset: no writeAt.
const rtfile::FileOps kReplacementOps{&RavOsCreate, &RavOsChown, &RavOsSetAttribute, &RavOsRemoveAttribute,
                                      nullptr, &RavOsSync, &RavOsCloseFd, &RavOsRename, &RavOsRemove};

// A stream over a duplicate of the new file's descriptor: closing the stream
// (through RavOsClose, checked) leaves the descriptor to sync and close.
std::FILE* StreamOver(int fd) {
  const int copy = dup(fd);
  if (copy < 0) return nullptr;
  std::FILE* file = fdopen(copy, "wb");
  if (!file) close(copy);
  return file;
}

}  // namespace

CRavFileReplacement::CRavFileReplacement() : file_(kReplacementOps) {}

CRavFileReplacement::~CRavFileReplacement() {
  if (stream_) RavOsClose(stream_);
}

bool CRavFileReplacement::Open(const char* target) {
  if (stream_) RavOsClose(stream_);
  stream_ = nullptr;
  if (!target || !*target || !file_.Open(target)) return false;
  stream_ = StreamOver(file_.Descriptor());
  if (!stream_) file_.Abandon();
  return stream_ != nullptr;
}

bool CRavFileReplacement::Commit() {
  if (!stream_) return false;
  const bool closed = RavCloseFile(stream_);
  stream_ = nullptr;
  if (!closed) {
    file_.Abandon();
    return false;
  }
  return file_.Commit();
}

std::time_t RavFileClock() { return RavOsTime(); }
