#pragma once
// Pack files: many files in one, behind a directory sorted by name.
//
// Layout (all numbers 32-bit little-endian):
//   u32 entry count
//   per entry, in sorted order:
//     u32 name length (bytes, without the NUL)
//     name bytes + NUL (absent when the length is 0)
//     u32 offset (absolute file position of the entry's first byte)
//     u32 size
//     u32 flags (PackFlagScrambled: every data byte stored complemented)
//   the entries' bytes, back to back in directory order.
//
// CPackFileList writes a pack from a list of source paths; CPackFile opens one
// and hands out CPackHandle objects that read an entry like a stdio stream.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pack_io.h"

// Flags bit of an entry whose bytes are stored complemented.
inline constexpr uint32_t PackFlagScrambled = 1;

// Orders and matches pack names: ASCII letters fold to lower case and bytes
// compare unsigned, so '_' and '\' sort before the letters. Locale-free.
// Returns <0, 0 or >0 like strcmp.
int ComparePackNames(const char* a, const char* b);


// One directory record.
struct CPackEntry {
  std::string name;  // empty when the stored name length is 0
  uint32_t offset = 0;
  uint32_t size = 0;
  uint32_t flags = 0;

  // Reads one record. fileSize bounds it: a name or data running past the end
  // of the file is a damaged record and gives 0.
  int Read(FILE* stream, uint64_t fileSize);
  // Writes one record with the name prefix + name; 0 when the write fails.
  int Write(FILE* stream, std::string_view prefix = {}) const;
  // Bytes the record takes in a directory when written with that prefix.
  uint64_t RecordSize(std::string_view prefix = {}) const;
};

// The writer's list of source files.
class CPackFileList {
 public:
  // Appends the regular file at path (its name in the pack is path as given).
  // Returns false when it cannot be opened, is not a regular file, or is too
  // large to be an entry.
  bool AddFile(const char* path);

  // Writes the pack (see pack_file.cpp); prefix may be null. Returns false when
  // nothing or only part of a pack could be written.
  bool WritePack(const char* outPath, bool verbose, const char* prefix, bool scramble);

  size_t EntryCount() const { return m_entries.size(); }
  const CPackEntry& Entry(size_t i) const { return *m_entries[i]; }

 private:
  std::vector<std::unique_ptr<CPackEntry>> m_entries;
};

class CPackFile;

// One open entry of a CPackFile. Opaque: use the CPackFile stream operations.
class CPackHandle {
 private:
  friend class CPackFile;

  // No mode is kept: "rt" reads the same bytes as "rb" on this platform.
  uint64_t m_position = 0;  // 0 .. m_size, inside the entry
  uint32_t m_offset = 0;
  uint32_t m_size = 0;
  CPackFile* m_owner = nullptr;  // null while the slot is free
  size_t m_slot = 0;
  uint32_t m_complemented = 0;
};

// The reader.
class CPackFile {
 public:
  CPackFile() = default;
  ~CPackFile();
  CPackFile(const CPackFile&) = delete;
  CPackFile& operator=(const CPackFile&) = delete;

  // Opens a pack; false when the file cannot be opened or its directory is
  // damaged (the pack is then closed). Closes whatever was open before.
  bool Open(const char* path);
  // Closes the pack and every handle still open.
  void Close();

  // mode "rb" or "rt" (any case); anything else, or an unknown name, gives null.
  CPackHandle* OpenEntry(const char* name, const char* mode);
  // The first entry whose name matches (ComparePackNames), or null.
  const CPackEntry* Find(const char* name) const;

  size_t EntryCount() const { return m_entries.size(); }
  const CPackEntry& Entry(size_t i) const { return *m_entries[i]; }

  // Stream operations, argument orders as in stdio. A null handle, or one that
  // this pack does not have open (closed, or closed with the pack), fails.
  int Close(CPackHandle* handle);  // 0, or 1 for no handle
  size_t Read(void* buffer, size_t size, size_t count, CPackHandle* handle);
  int Seek(CPackHandle* handle, long offset, int whence);  // 0 inside, 1 clamped/bad
  int Eof(const CPackHandle* handle) const;
  long Tell(const CPackHandle* handle) const;
  char* Gets(char* buffer, int length, CPackHandle* handle);

 private:
  void Reset();
  CPackHandle* AllocHandle();
  void FreeHandle(CPackHandle* handle);
  bool Owns(const CPackHandle* handle) const;
  bool SeekTo(uint64_t position);
  // A small read through the stream's buffer, from file position at.
  size_t ReadBuffered(void* buffer, size_t size, size_t items, uint64_t at);

  std::vector<std::unique_ptr<CPackEntry>> m_entries;
  // Reads the directory, Gets and small reads; larger reads go past its
  // buffer, from its descriptor straight into the caller's memory.
  FILE* m_stream = nullptr;

  // Handle slots. A slot keeps its handle object once made, free or not, until
  // the pack itself is destroyed: a handle that was closed (or closed with the
  // pack) then stays safe to pass in and is refused instead of read freed.
  std::vector<std::unique_ptr<CPackHandle>> m_slots;
  size_t m_nextFree = 0;  // no free slot lies below this one

  static constexpr int64_t kUnknown = -1;
  int64_t m_cachedPosition = kUnknown;  // the stream's position as last set here
};
