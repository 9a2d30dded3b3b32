#pragma once
// What a shared library exports, read from its file as the dynamic loader
// would see it.
#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Names of the symbols a shared library defines and exports (global or weak,
// not undefined), read from its ELF64 dynamic symbol table.
inline std::vector<std::string> ExportedNames(const std::string& path) {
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

// The fourteen exports of every renderer plug-in, sorted.
inline const std::vector<std::string>& PluginExportNames() {
  static const std::vector<std::string> names = {
      "DllMorvaneEndFrame",        "DllMorvaneGetDate",
      "DllMorvaneGetIdentification", "DllMorvaneGetInfo",
      "DllMorvaneGetMajorVersion", "DllMorvaneGetMinorVersion",
      "DllMorvaneGlowDrawLine",    "DllMorvaneGlowDrawQuad",
      "DllMorvaneGlowDrawRect",    "DllMorvaneGlowDrawSquare",
      "DllMorvaneInit",            "DllMorvaneInternalApplyConfiguration",
      "DllMorvaneShutdown",        "DllMorvaneStartFrame"};
  return names;
}
