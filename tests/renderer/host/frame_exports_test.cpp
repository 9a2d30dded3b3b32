// The plug-in library as a host sees it: its dynamic symbol table and the
// constant answers of its identification exports.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Morvane.h"

namespace {

// Names of the symbols a shared library defines and exports (global or weak,
// not undefined), read from its ELF64 dynamic symbol table.
std::vector<std::string> ExportedNames(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> names;
  if (file.size() < sizeof(Elf64_Ehdr)) return names;
  Elf64_Ehdr eh;
  std::memcpy(&eh, file.data(), sizeof eh);
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64) return names;
  auto section = [&](size_t i) {
    Elf64_Shdr sh;
    std::memcpy(&sh, file.data() + eh.e_shoff + i * eh.e_shentsize, sizeof sh);
    return sh;
  };
  for (size_t i = 0; i < eh.e_shnum; ++i) {
    Elf64_Shdr sh = section(i);
    if (sh.sh_type != SHT_DYNSYM) continue;
    Elf64_Shdr strings = section(sh.sh_link);
    for (size_t k = 0; k < sh.sh_size / sizeof(Elf64_Sym); ++k) {
      Elf64_Sym sym;
      std::memcpy(&sym, file.data() + sh.sh_offset + k * sizeof sym, sizeof sym);
      int bind = ELF64_ST_BIND(sym.st_info);
      if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
      names.emplace_back(file.data() + strings.sh_offset + sym.st_name);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(FrameExports, LibraryExportsExactlyTheFourteenNames) {
  const std::vector<std::string> expected = {
      "DllMorvaneEndFrame",        "DllMorvaneGetDate",
      "DllMorvaneGetIdentification", "DllMorvaneGetInfo",
      "DllMorvaneGetMajorVersion", "DllMorvaneGetMinorVersion",
      "DllMorvaneGlowDrawLine",    "DllMorvaneGlowDrawQuad",
      "DllMorvaneGlowDrawRect",    "DllMorvaneGlowDrawSquare",
      "DllMorvaneInit",            "DllMorvaneInternalApplyConfiguration",
      "DllMorvaneShutdown",        "DllMorvaneStartFrame"};
  EXPECT_EQ(ExportedNames(MORVA3_LIBRARY), expected);
}

TEST(FrameExports, IdentificationDateAndVersions) {
  void* lib = dlopen(MORVA3_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto identification = reinterpret_cast<PFN_DllMorvaneGetIdentification>(dlsym(lib, "DllMorvaneGetIdentification"));
  auto date = reinterpret_cast<PFN_DllMorvaneGetDate>(dlsym(lib, "DllMorvaneGetDate"));
  auto major = reinterpret_cast<PFN_DllMorvaneGetMajorVersion>(dlsym(lib, "DllMorvaneGetMajorVersion"));
  auto minor = reinterpret_cast<PFN_DllMorvaneGetMinorVersion>(dlsym(lib, "DllMorvaneGetMinorVersion"));
  ASSERT_TRUE(identification && date && major && minor);
  EXPECT_STREQ(identification(), "DirectX R");
  EXPECT_STREQ(date(), "Feb 18 2002");
  EXPECT_EQ(major(), 0);
  EXPECT_EQ(minor(), 3);
  dlclose(lib);
}
