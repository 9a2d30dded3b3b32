#include "pack_tool.h"

#include <cstdio>
#include <string>

#include "pack_file.h"

namespace {

// Longest path a list line may hold (it is read into a 4096-byte buffer).
constexpr size_t kMaxListLine = 4095;

// Reads one line without its line feed (and without a CR right before it).
// Of a longer line only the first kMaxListLine + 2 bytes are kept: enough to
// tell that it is too long, CR or not, without holding a whole file that has
// no line feed. False at the end of the file, when no line is left.
bool ReadListLine(FILE* list, std::string& line) {
  line.clear();
  int c;
  while ((c = std::getc(list)) != EOF && c != '\n') {
    if (line.size() < kMaxListLine + 2) line.push_back(static_cast<char>(c));
  }
  if (c == EOF && line.empty()) return false;
  if (c == '\n' && !line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

}  // namespace

bool DumpPackEntry(const char* packPath, const char* entryName) {
  CPackFile pack;
  pack.Open(packPath);  // a pack that cannot be opened simply has no entries
  CPackHandle* handle = pack.OpenEntry(entryName, "rt");
  if (!handle) {
    std::printf("Error opening file\n");
    return false;
  }
  char line[1024];
  while (!pack.Eof(handle)) {
    // Gets fails before the end only on a read error: stop rather than spin.
    if (!pack.Gets(line, sizeof line, handle)) break;
    std::printf("%s\n", line);
  }
  pack.Close(handle);
  pack.Close();
  return true;
}

bool CompilePackList(const char* listPath, const char* outPath, bool scramble, const char* prefix) {
  FILE* list = OpenPackListFile(listPath);
  if (!list) {
    std::printf("Cannot open %s\n", listPath);
    return false;
  }
  CPackFileList files;
  std::string line;
  while (ReadListLine(list, line)) {
    // A line too long to be a path is one that cannot be opened, not two
    // paths; it is reported as far as the 4096-byte line buffer holds it.
    const bool tooLong = line.size() > kMaxListLine;
    if (tooLong) line.resize(kMaxListLine);
    if (tooLong || !files.AddFile(line.c_str())) {
      std::printf("Error opening file %s\n", line.c_str());
      std::fclose(list);
      return false;
    }
    std::printf("%s\n", line.c_str());
  }
  const bool readError = std::ferror(list) != 0;
  std::fclose(list);
  if (readError) {
    std::printf("Cannot open %s\n", listPath);
    return false;
  }

  std::printf("Compiling %s...\n", outPath);
  const bool ok = files.WritePack(outPath, true, prefix, scramble);
  std::printf(ok ? "Compilation succesful.\n" : "Errors compiling\n");
  return ok;
}
