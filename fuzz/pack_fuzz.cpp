// Opens the input as a pack file, then reads every entry through handles:
// whole reads, line reads, seeks, and two handles in turns.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pack_file.h"

namespace {

// The reader opens packs by path: the input goes to an in-memory file, opened
// through its /proc path, so nothing is left on disk.
struct Scratch {
  int fd = memfd_create("fuzz_pack", 0);
  std::string path = "/proc/self/fd/" + std::to_string(fd);
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Scratch scratch;
  if (scratch.fd < 0 || ftruncate(scratch.fd, 0) != 0) std::abort();
  if (size && pwrite(scratch.fd, data, size, 0) != ssize_t(size)) std::abort();
  const char* path = scratch.path.c_str();

  CPackFile pack;
  if (!pack.Open(path)) {
    if (pack.EntryCount() != 0) std::abort();
    return 0;
  }
  char buffer[257];
  CPackHandle* previous = nullptr;
  for (size_t i = 0; i < pack.EntryCount(); ++i) {
    const CPackEntry& entry = pack.Entry(i);
    if (uint64_t(entry.offset) + entry.size > size) std::abort();  // Open let damage through

    CPackHandle* h = pack.OpenEntry(entry.name.c_str(), (i & 1) ? "rt" : "rb");
    if (!h) continue;  // an unsorted directory may hide an entry from the search
    uint64_t total = 0;
    size_t n;
    while ((n = pack.Read(buffer, 1 + i % 3, 7, h)) > 0) total += n * (1 + i % 3);
    if (total > pack.Find(entry.name.c_str())->size) std::abort();

    pack.Seek(h, long(i) - 3, int(i % 4));
    pack.Tell(h);
    while (pack.Gets(buffer, int(1 + i % sizeof buffer), h)) {
      if (pack.Eof(h) && pack.Gets(buffer, sizeof buffer, h)) std::abort();  // nothing past the end
    }
    pack.Seek(h, 0, SEEK_SET);
    if (previous) {
      pack.Read(buffer, 1, 5, previous);
      pack.Gets(buffer, sizeof buffer, h);
      pack.Close(previous);
    }
    previous = h;
  }
  // Whatever is still open closes with the pack; using it after is refused.
  pack.Close();
  if (previous && pack.Read(buffer, 1, 1, previous) != 0) std::abort();
  return 0;
}
