// packtool: prints an entry of a pack, or packs the files a list names.
//
//   packtool                      prints "magic\banish.mgc" from "magic.flt"
//   packtool dump PACK [ENTRY]    prints ENTRY (default "magic\banish.mgc") of PACK
//   packtool compile [-s|--scramble] [-p|--prefix PREFIX] LIST OUT
//   packtool -h|--help
//
// Exit status: 0 done, 1 the routine printed a failure, 2 bad arguments.
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "pack_tool.h"

namespace {

constexpr const char* kUsageLine =
    "usage: packtool [dump PACK [ENTRY] | compile [-s|--scramble] [-p|--prefix PREFIX] LIST OUT | -h|--help]";

int Help() {
  std::printf(
      "usage: packtool                  print \"magic\\banish.mgc\" from \"magic.flt\"\n"
      "       packtool dump PACK [ENTRY]\n"
      "                                 print ENTRY of PACK line by line (default \"magic\\banish.mgc\")\n"
      "       packtool compile [-s|--scramble] [-p|--prefix PREFIX] LIST OUT\n"
      "                                 pack the files LIST names, one path a line, into OUT;\n"
      "                                 -s stores every entry complemented, -p puts PREFIX\n"
      "                                 in front of every stored name\n"
      "       packtool -h|--help        show this help\n");
  return 0;
}

int BadArguments() {
  std::fprintf(stderr, "%s\n", kUsageLine);
  return 2;
}

bool IsHelp(std::string_view a) { return a == "-h" || a == "--help"; }

int Compile(int argc, char** argv) {
  bool scramble = false;
  const char* prefix = nullptr;
  std::vector<const char*> paths;
  bool optionsDone = false;
  for (int i = 0; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (optionsDone || a.size() < 2 || a[0] != '-') {
      paths.push_back(argv[i]);
    } else if (a == "--") {
      optionsDone = true;
    } else if (IsHelp(a)) {
      return Help();
    } else if (a == "-s" || a == "--scramble") {
      scramble = true;
    } else if ((a == "-p" || a == "--prefix") && i + 1 < argc) {
      prefix = argv[++i];
    } else {
      return BadArguments();
    }
  }
  if (paths.size() != 2) return BadArguments();
  return CompilePackList(paths[0], paths[1], scramble, prefix) ? 0 : 1;
}

int Dump(int argc, char** argv) {
  if (argc >= 1 && IsHelp(argv[0])) return Help();
  if (argc < 1 || argc > 2) return BadArguments();
  return DumpPackEntry(argv[0], argc == 2 ? argv[1] : kDefaultPackEntry) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc <= 1) {
    // The tool's default form: always this entry of this pack, always 0.
    DumpPackEntry("magic.flt");
    return 0;
  }
  const std::string_view command = argv[1];
  if (IsHelp(command)) return Help();
  if (command == "dump") return Dump(argc - 2, argv + 2);
  if (command == "compile") return Compile(argc - 2, argv + 2);
  return BadArguments();
}
