#pragma once
// The story engine's one door to files. Every story source, log, story file,
// patch file and merge file is opened, read, written, replaced and dated
// through here. A host may separate folders with '\' or '/': both reach the
// same file.
//
// The operating-system calls themselves (RavOs*) live in os/file_os.cpp,
// which the shipped library links; test binaries link their own definitions
// in its place, which can fail on demand or fix the clock.
#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <ctime>
#include <string>

#include "file_replace.h"

// A path as the host gave it, with '\' turned into '/'.
std::string RavHostPath(const char* path);

// Opens a host path with a stdio mode; null for a null path or mode, or when
// the file cannot be opened.
std::FILE* RavOpenFile(const char* path, const char* mode);
// Whether all n bytes were written.
bool RavWriteFile(std::FILE* file, const void* data, std::size_t n);
// The bytes read (fewer at the end of the file or on an error).
std::size_t RavReadFile(std::FILE* file, void* data, std::size_t n);
// Closes the stream; false when its buffered bytes could not be written.
bool RavCloseFile(std::FILE* file);

// A file written whole or not at all, the way every library replaces a file
// (file_replace.h): the bytes go through a stream to a new file beside the
// target, which replaces the target by a rename only when every write, the
// close and the sync succeeded. Abandoned (the new file removed) unless
// Commit succeeds.
class CRavFileReplacement {
 public:
  CRavFileReplacement();
  ~CRavFileReplacement();
  CRavFileReplacement(const CRavFileReplacement&) = delete;
  CRavFileReplacement& operator=(const CRavFileReplacement&) = delete;

  // Creates the new file beside the host path; false when it cannot.
  bool Open(const char* target);
  std::FILE* Stream() const { return stream_; }
  // Closes the stream (checked), then syncs and renames the new file over
  // the target.
  bool Commit();

 private:
  rtfile::FileReplacement file_;
  std::FILE* stream_ = nullptr;
};

// The moment a story file's header shows.
std::time_t RavFileClock();

// Operating-system calls (os/file_os.cpp, or a test binary's own).
std::FILE* RavOsOpen(const char* path, const char* mode);
std::size_t RavOsRead(void* data, std::size_t n, std::FILE* file);
std::size_t RavOsWrite(const void* data, std::size_t n, std::FILE* file);
int RavOsClose(std::FILE* file);
// open, fchown, fsetxattr, fremovexattr, fsync and close of a descriptor
// (the new file of a replacement).
int RavOsCreate(const char* path, int flags, mode_t mode);
int RavOsChown(int fd, uid_t owner, gid_t group);
int RavOsSetAttribute(int fd, const char* name, const void* value, size_t size);
int RavOsRemoveAttribute(int fd, const char* name);
int RavOsSync(int fd);
int RavOsCloseFd(int fd);
int RavOsRename(const char* from, const char* to);
int RavOsRemove(const char* path);
std::time_t RavOsTime();
