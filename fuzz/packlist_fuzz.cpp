// Arbitrary bytes as the list file of `packtool compile`: CompilePackList
// packs the files the list names. When it reports success the pack must open
// and every known source file that it holds must read back as it is on disk.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "pack_file.h"
#include "pack_tool.h"
#include "scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// The folder with the files a list may name, which each input's run takes as
// its working directory; removed at the end.
struct ListFolder {
  ListFolder() {
    fs::create_directories(scratch / "magic");
    std::string binary;
    for (int i = 0; i < 256; ++i) binary.push_back(static_cast<char>(i));
    files = {{"a.txt", "abc"}, {"empty", ""}, {"magic/banish.mgc", "Banish\nCost: 12 mana\n"}, {"bytes.bin", binary}};
    for (const auto& [name, bytes] : files) std::ofstream(scratch / name, std::ios::binary) << bytes;
    // The routine prints every line it packs.
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  }
  ScratchFolder scratch{"packlist_fuzz"};
  std::map<std::string, std::string> files;
};

// The entry's bytes, read through the pack's stream operations.
std::string ReadEntry(CPackFile& pack, const std::string& name) {
  CPackHandle* h = pack.OpenEntry(name.c_str(), "rb");
  if (!h) std::abort();
  std::string bytes;
  char buffer[97];
  for (std::size_t n; (n = pack.Read(buffer, 1, sizeof buffer, h)) > 0;) bytes.append(buffer, n);
  pack.Close(h);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ListFolder folder;
  const EnteredFolder here(folder.scratch.Path());
  {
    std::ofstream list("list.lst", std::ios::binary | std::ios::trunc);
    list.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::remove("out.pak");
  const bool scramble = size & 1;
  if (CompilePackList("list.lst", "out.pak", scramble, (size & 2) ? "data\\" : nullptr)) {
    CPackFile pack;
    if (!pack.Open("out.pak")) std::abort();
    const std::string prefix = (size & 2) ? "data\\" : "";
    for (const auto& [name, bytes] : folder.files) {
      // A list may name a file in a folder with either separator.
      std::string backslashed = name;
      std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
      for (const std::string& stored : {prefix + name, prefix + backslashed}) {
        if (pack.Find(stored.c_str()) && ReadEntry(pack, stored) != bytes) std::abort();
      }
    }
  }
  std::fflush(stdout);
  return 0;
}
