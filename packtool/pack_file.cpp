#include "pack_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// A pack's offsets are 32-bit: every byte of it must lie below 4 GiB.
constexpr uint64_t kMaxPackBytes = UINT32_MAX;
// Prefix and path are joined in a 4096-byte buffer (with its NUL).
constexpr size_t kMaxStoredName = 4095;

unsigned char FoldCase(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

bool ReadU32(FILE* stream, uint32_t& value) {
  unsigned char b[4];
  if (std::fread(b, 1, 4, stream) != 4) return false;
  value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return true;
}

bool WriteU32(FILE* stream, uint32_t value) {
  const unsigned char b[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                              static_cast<unsigned char>(value >> 16),
                              static_cast<unsigned char>(value >> 24)};
  return std::fwrite(b, 1, 4, stream) == 4;
}

// Length of a regular file open as stream, or -1.
int64_t RegularFileSize(FILE* stream) {
  struct stat st;
  if (fstat(fileno(stream), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

bool SameName(const char* a, const char* b) { return ComparePackNames(a, b) == 0; }

}  // namespace

int ComparePackNames(const char* a, const char* b) {
  const auto* x = reinterpret_cast<const unsigned char*>(a);
  const auto* y = reinterpret_cast<const unsigned char*>(b);
  for (;; ++x, ++y) {
    const int cx = FoldCase(*x);
    const int cy = FoldCase(*y);
    if (cx != cy || cx == 0) return cx - cy;
  }
}

// ---------------------------------------------------------------------------
// CPackEntry

int CPackEntry::Read(FILE* stream, uint64_t fileSize) {
  uint32_t length = 0;
  if (!ReadU32(stream, length)) return 0;
  const off_t here = ftello(stream);
  if (here < 0) return 0;
  // The rest of the record must fit in the file before anything is allocated.
  const uint64_t rest = (length ? uint64_t(length) + 1 : 0) + 12;
  if (uint64_t(here) > fileSize || rest > fileSize - uint64_t(here)) return 0;
  name.clear();
  if (length) {
    name.resize(length + size_t(1));
    if (std::fread(name.data(), 1, name.size(), stream) != name.size()) return 0;
    // The name is exactly length bytes and its NUL.
    if (name.back() != '\0' || std::memchr(name.data(), '\0', length)) return 0;
    name.pop_back();
  }
  if (!ReadU32(stream, offset) || !ReadU32(stream, size) || !ReadU32(stream, flags)) return 0;
  return uint64_t(offset) + size <= fileSize ? 1 : 0;
}

int CPackEntry::Write(FILE* stream, std::string_view prefix) const {
  const uint64_t length = prefix.size() + name.size();
  if (length > kMaxStoredName) return 0;
  if (!WriteU32(stream, static_cast<uint32_t>(length))) return 0;
  if (length) {
    if (std::fwrite(prefix.data(), 1, prefix.size(), stream) != prefix.size()) return 0;
    if (std::fwrite(name.data(), 1, name.size(), stream) != name.size()) return 0;
    if (std::fputc('\0', stream) == EOF) return 0;
  }
  return WriteU32(stream, offset) && WriteU32(stream, size) && WriteU32(stream, flags) ? 1 : 0;
}

uint64_t CPackEntry::RecordSize(std::string_view prefix) const {
  const uint64_t length = prefix.size() + name.size();
  return 16 + (length ? length + 1 : 0);
}

// ---------------------------------------------------------------------------
// CPackFileList

bool CPackFileList::AddFile(const char* path) {
  if (!path) return false;
  FILE* source = OpenPackSourceFile(path);
  if (!source) return false;
  const int64_t length = RegularFileSize(source);
  std::fclose(source);
  if (length < 0 || uint64_t(length) > UINT32_MAX) return false;
  auto entry = std::make_unique<CPackEntry>();
  entry->name = path;
  entry->size = static_cast<uint32_t>(length);
  m_entries.push_back(std::move(entry));
  return true;
}

namespace {

// The pack's bytes on their way to the output file. They are written in whole
// blocks at block-aligned offsets, so every write starts on a page boundary:
// the page cache then keeps the file in large pieces and it reads back at full
// speed (a stream's writes of a 4-byte count, a directory and 64 KiB chunks
// land at odd offsets instead). Source bytes are read straight into the block.
class AlignedOutput {
 public:
  static constexpr size_t kBlock = 256 * 1024;  // a whole number of 4 KiB pages

  explicit AlignedOutput(rtfile::FileReplacement& file) : m_file(file), m_block(kBlock) {}

  // Room at the end of the block (never empty); Commit takes the bytes filled.
  unsigned char* Room(size_t& n) {
    n = kBlock - m_fill;
    return m_block.data() + m_fill;
  }
  bool Commit(size_t n) {
    m_fill += n;
    return m_fill < kBlock || Flush();
  }
  bool Put(const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (n) {
      size_t room = 0;
      unsigned char* to = Room(room);
      const size_t chunk = std::min(room, n);
      std::memcpy(to, p, chunk);
      if (!Commit(chunk)) return false;
      p += chunk;
      n -= chunk;
    }
    return true;
  }
  // Writes what the block holds at its offset (the last, short block too).
  bool Flush() {
    KeepFromBlock();
    if (!m_file.WriteAt(m_block.data(), m_fill, m_written)) return false;
    m_written += m_fill;
    m_fill = 0;
    return true;
  }
  uint64_t Position() const { return m_written + m_fill; }

  // Keeps a copy of the file's bytes from..to as they pass (up to the end).
  void Keep(uint64_t from, uint64_t to) {
    m_keepFrom = from;
    m_kept.assign(size_t(to - from), 0);
  }
  // The kept bytes that were written.
  std::string_view Kept() const {
    const uint64_t end = std::min<uint64_t>(m_written, m_keepFrom + m_kept.size());
    return {reinterpret_cast<const char*>(m_kept.data()), size_t(end > m_keepFrom ? end - m_keepFrom : 0)};
  }

 private:
  rtfile::FileReplacement& m_file;
  std::vector<unsigned char> m_block;
  size_t m_fill = 0;
  uint64_t m_written = 0;  // bytes already in the file: a multiple of kBlock until the end
  uint64_t m_keepFrom = 0;
  std::vector<unsigned char> m_kept;

  void KeepFromBlock() {
    const uint64_t from = std::max(m_keepFrom, m_written);
    const uint64_t to = std::min<uint64_t>(m_keepFrom + m_kept.size(), m_written + m_fill);
    if (from < to) std::memcpy(m_kept.data() + (from - m_keepFrom), m_block.data() + (from - m_written), to - from);
  }
};

// The entry count and every directory record as they stand, as bytes.
bool HeadBytes(const std::vector<std::unique_ptr<CPackEntry>>& entries, std::string_view prefix,
               std::string& head) {
  char* data = nullptr;
  size_t size = 0;
  FILE* mem = open_memstream(&data, &size);
  if (!mem) return false;
  bool ok = WriteU32(mem, static_cast<uint32_t>(entries.size()));
  for (const auto& e : entries) ok = ok && e->Write(mem, prefix);
  ok = std::fclose(mem) == 0 && ok;
  if (ok) head.assign(data, size);
  std::free(data);
  return ok;
}

// Copies size bytes of the source into the output, complemented when asked.
// False when the source comes up short, has grown, or the output fails.
bool CopyEntryData(int source, AlignedOutput& out, uint64_t size, bool complement) {
  while (size) {
    size_t room = 0;
    unsigned char* to = out.Room(room);
    const ssize_t got = ::read(source, to, std::min<uint64_t>(room, size));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    if (complement) {
      for (ssize_t i = 0; i < got; ++i) to[i] = static_cast<unsigned char>(~to[i]);
    }
    if (!out.Commit(size_t(got))) return false;
    size -= uint64_t(got);
  }
  // A source that grew since it was measured would lose its tail.
  unsigned char extra;
  ssize_t r;
  do r = ::read(source, &extra, 1);
  while (r < 0 && errno == EINTR);
  return r == 0;
}

// Rewrites the head of the pack (count and directory, now with the real
// offsets and flags) and the data after it up to the next page boundary, so
// this write too starts on a page boundary.
bool RewriteHead(rtfile::FileReplacement& file, std::string head, std::string_view dataAfter) {
  head.append(dataAfter);
  return file.WriteAt(head.data(), head.size(), 0);
}

}  // namespace

// Sorts the entries, writes the count and a first directory to reserve its
// space, then each entry's bytes (complemented when scrambling), and finally
// the directory again with the real offsets and flags. Stored names are
// prefix + path; the sort uses the bare paths, which keeps the stored names
// sorted too since they all share the prefix.
bool CPackFileList::WritePack(const char* outPath, bool verbose, const char* prefix, bool scramble) {
  const std::string_view pre = prefix ? prefix : "";

  // Refuse what cannot be stored before the output is created.
  uint64_t total = 4;
  for (const auto& e : m_entries) {
    if (pre.size() + e->name.size() > kMaxStoredName) return false;
    total += e->RecordSize(pre) + e->size;
  }
  if (total > kMaxPackBytes) return false;

  // The pack is written beside the output and renamed over it at the end: a
  // failure on the way removes it and leaves the old pack whole.
  rtfile::FileReplacement file(PackReplacementOps());
  if (!file.Open(outPath)) return false;
  AlignedOutput out(file);

  if (verbose) std::printf("Compiling %d files\n", static_cast<int>(m_entries.size()));

  std::stable_sort(m_entries.begin(), m_entries.end(), [](const auto& a, const auto& b) {
    return ComparePackNames(a->name.c_str(), b->name.c_str()) < 0;
  });

  std::string head;
  if (!HeadBytes(m_entries, pre, head)) return false;
  constexpr uint64_t kPage = 4096;
  out.Keep(head.size(), (head.size() + kPage - 1) / kPage * kPage);
  if (!out.Put(head.data(), head.size())) return false;

  for (const auto& e : m_entries) {
    e->offset = static_cast<uint32_t>(out.Position());
    e->flags = 0;
    FILE* source = OpenPackSourceFile(e->name.c_str());
    if (!source) return false;
    bool ok = RegularFileSize(source) == int64_t(e->size);
    if (ok && e->size) {
      if (verbose) std::printf("Compiling %s (Size=%u)\n", e->name.c_str(), unsigned(e->size));
      if (scramble) {
        e->flags = PackFlagScrambled;
        if (verbose) std::printf("Encrypting %s\n", e->name.c_str());
      }
      ok = CopyEntryData(fileno(source), out, e->size, scramble);
    }
    std::fclose(source);
    if (!ok) return false;
  }

  if (!out.Flush() || !HeadBytes(m_entries, pre, head) || !RewriteHead(file, std::move(head), out.Kept())) {
    return false;
  }
  return file.Commit();
}

// ---------------------------------------------------------------------------
// CPackFile

CPackFile::~CPackFile() { Reset(); }

void CPackFile::Close() { Reset(); }

void CPackFile::Reset() {
  m_entries.clear();
  if (m_stream) std::fclose(m_stream);
  m_stream = nullptr;
  for (auto& h : m_slots) {
    if (h) h->m_owner = nullptr;
  }
  m_nextFree = 0;
  m_cachedPosition = kUnknown;
}

bool CPackFile::Open(const char* path) {
  Reset();
  if (!path) return false;
  FILE* stream = OpenPackSourceFile(path);
  if (!stream) return false;
  const int64_t fileSize = RegularFileSize(stream);
  uint32_t count = 0;
  if (fileSize < 0 || !ReadU32(stream, count)) {
    std::fclose(stream);
    return false;
  }
  if (count == 0) {
    std::fclose(stream);
    return true;
  }
  // Every record takes at least 16 bytes: a count the file cannot hold is
  // damage, found before anything is allocated for it.
  if (count > (uint64_t(fileSize) - 4) / 16) {
    std::fclose(stream);
    return false;
  }
  m_entries.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    auto entry = std::make_unique<CPackEntry>();
    if (!entry->Read(stream, uint64_t(fileSize))) {
      m_entries.clear();
      std::fclose(stream);
      return false;
    }
    m_entries.push_back(std::move(entry));
  }
  m_stream = stream;
  m_cachedPosition = kUnknown;
  return true;
}

const CPackEntry* CPackFile::Find(const char* name) const {
  if (!name) return nullptr;
  // Lower bound: among names that compare equal, the first one wins.
  auto it = std::lower_bound(m_entries.begin(), m_entries.end(), name, [](const auto& e, const char* n) {
    return ComparePackNames(e->name.c_str(), n) < 0;
  });
  if (it == m_entries.end() || !SameName((*it)->name.c_str(), name)) return nullptr;
  return it->get();
}

CPackHandle* CPackFile::OpenEntry(const char* name, const char* mode) {
  const CPackEntry* entry = Find(name);
  // No line-end translation exists here: text mode reads the bytes as stored
  // (translating would also corrupt complemented entries).
  if (!entry || !mode || (!SameName(mode, "rb") && !SameName(mode, "rt"))) return nullptr;
  CPackHandle* h = AllocHandle();
  h->m_offset = entry->offset;
  h->m_size = entry->size;
  h->m_complemented = entry->flags;
  return h;
}

CPackHandle* CPackFile::AllocHandle() {
  size_t slot = m_nextFree;
  while (slot < m_slots.size() && m_slots[slot] && m_slots[slot]->m_owner) ++slot;
  if (slot == m_slots.size()) m_slots.resize(m_slots.size() + 16);
  if (!m_slots[slot]) m_slots[slot] = std::make_unique<CPackHandle>();
  CPackHandle* h = m_slots[slot].get();
  *h = CPackHandle{};
  h->m_owner = this;
  h->m_slot = slot;
  m_nextFree = slot + 1;
  return h;
}

void CPackFile::FreeHandle(CPackHandle* handle) {
  handle->m_owner = nullptr;
  m_nextFree = std::min(m_nextFree, handle->m_slot);
}

bool CPackFile::Owns(const CPackHandle* handle) const { return handle && handle->m_owner == this; }

bool CPackFile::SeekTo(uint64_t position) {
  if (int64_t(position) == m_cachedPosition) return true;
  if (!m_stream || fseeko(m_stream, off_t(position), SEEK_SET) != 0) return false;
  m_cachedPosition = int64_t(position);
  return true;
}

int CPackFile::Close(CPackHandle* handle) {
  if (!Owns(handle)) return 1;
  FreeHandle(handle);
  return 0;
}

namespace {

// Reads below this size go through the stream's buffer, so that a loop of
// tiny reads does not cost a system call each; larger ones go from the file
// straight into the caller's memory.
constexpr size_t kDirectReadMin = 512;

// Reads n bytes at offset into buffer; fewer only at the file's end or on an
// error. Leaves the descriptor's position alone.
size_t ReadAt(int fd, void* buffer, size_t n, uint64_t offset) {
  size_t done = 0;
  while (done < n) {
    const ssize_t r = ::pread(fd, static_cast<char*>(buffer) + done, n - done, off_t(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += size_t(r);
  }
  return done;
}

}  // namespace

size_t CPackFile::ReadBuffered(void* buffer, size_t size, size_t items, uint64_t at) {
  if (!SeekTo(at)) return 0;
  const size_t n = std::fread(buffer, size, items, m_stream);
  if (n == items) {
    m_cachedPosition += int64_t(n * size);
  } else {
    m_cachedPosition = kUnknown;  // a partial item may have been consumed
    std::clearerr(m_stream);
  }
  return n;
}

size_t CPackFile::Read(void* buffer, size_t size, size_t count, CPackHandle* handle) {
  if (!Owns(handle) || !buffer || size == 0 || count == 0 || !m_stream) return 0;
  // Whole items only, and never past the entry's end into the next entry.
  const uint64_t remaining = handle->m_size - handle->m_position;
  const size_t items = std::min<uint64_t>(count, remaining / size);
  if (items == 0) return 0;
  const uint64_t at = uint64_t(handle->m_offset) + handle->m_position;
  const size_t n = items * size < kDirectReadMin ? ReadBuffered(buffer, size, items, at)
                                                 : ReadAt(fileno(m_stream), buffer, items * size, at) / size;
  handle->m_position += uint64_t(n) * size;
  if (handle->m_complemented && n > 0) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    for (size_t i = 0, end = n * size; i < end; ++i) bytes[i] = static_cast<unsigned char>(~bytes[i]);
  }
  return n;
}

int CPackFile::Seek(CPackHandle* handle, long offset, int whence) {
  if (!Owns(handle)) return 1;
  // Wide enough that no offset overflows before it is clamped.
  __int128 target = 0;
  switch (whence) {
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = __int128(handle->m_position) + offset; break;
    case SEEK_END: target = __int128(handle->m_size) - offset; break;  // counts back from the end
    default: return 1;
  }
  if (target < 0) {
    handle->m_position = 0;
    return 1;
  }
  if (target > handle->m_size) {
    handle->m_position = handle->m_size;
    return 1;
  }
  handle->m_position = uint64_t(target);
  return 0;
}

int CPackFile::Eof(const CPackHandle* handle) const {
  if (!Owns(handle)) return 0;
  return handle->m_position >= handle->m_size ? 1 : 0;
}

long CPackFile::Tell(const CPackHandle* handle) const {
  if (!Owns(handle)) return 0;
  return long(handle->m_position);
}

// One line: a plain entry's line keeps its line feed (as fgets does); a
// complemented entry's line is read byte by byte, complementing each, and its
// line feed is dropped. Stops at length - 1 bytes and at the entry's end. A
// buffer with no room for a byte gets none, so a read loop always progresses.
char* CPackFile::Gets(char* buffer, int length, CPackHandle* handle) {
  if (!Owns(handle) || !buffer || length < 2) return nullptr;
  const uint64_t remaining = handle->m_size - handle->m_position;
  if (remaining == 0) return nullptr;
  if (!SeekTo(uint64_t(handle->m_offset) + handle->m_position)) return nullptr;
  const size_t room = size_t(length) - 1;
  size_t stored = 0;
  uint64_t consumed = 0;
  bool shortRead = false;
  while (stored < room && consumed < remaining) {
    int c = getc_unlocked(m_stream);
    if (c == EOF) {
      shortRead = true;
      break;
    }
    ++consumed;
    if (handle->m_complemented) {
      c = ~c & 0xFF;
      if (c == '\n') break;
      buffer[stored++] = static_cast<char>(c);
    } else {
      buffer[stored++] = static_cast<char>(c);
      if (c == '\n') break;
    }
  }
  buffer[stored] = '\0';
  handle->m_position += consumed;
  if (shortRead) {
    m_cachedPosition = kUnknown;
    std::clearerr(m_stream);
  } else {
    m_cachedPosition += int64_t(consumed);
  }
  // Nothing left to read is the end; an empty complemented line still counts
  // as a line (its line feed was consumed).
  if (consumed == 0) return nullptr;
  return buffer;
}
