// The operating-system calls under the plug-in's file access. Only the
// plug-ins and programs that run them for real link this file; test binaries
// define these functions themselves.
#include "MorvaneFile.h"

std::FILE* MorvaneOsOpen(const char* path, const char* mode) { return std::fopen(path, mode); }

size_t MorvaneOsRead(void* data, size_t n, std::FILE* file) { return std::fread(data, 1, n, file); }

size_t MorvaneOsWrite(const void* data, size_t n, std::FILE* file) { return std::fwrite(data, 1, n, file); }

int MorvaneOsClose(std::FILE* file) { return std::fclose(file); }

int MorvaneOsRename(const char* from, const char* to) { return std::rename(from, to); }

int MorvaneOsRemove(const char* path) { return std::remove(path); }
