#pragma once
// The pack tests' stand-in for the operating-system calls under the pack
// tool's file access (pack_io.h): real files, with failures on demand.
// Linked into the test binary in place of packtool/os/file_os.cpp.

struct PackFileFaults {
  bool failCreate = false;  // opening a file for writing fails
  // Bytes that writes may still put in files; -1 for no limit. A write that
  // would go beyond writes what fits and fails the next time (a full disk).
  long long writeBudget = -1;
  bool failSync = false;    // syncing a pack being written fails
  bool failClose = false;   // closing a pack being written fails (after it closed)
  bool failRename = false;  // renaming the written pack over the old one fails
};

PackFileFaults& ThePackFileFaults();

class ScopedPackFileFaults {
 public:
  explicit ScopedPackFileFaults(const PackFileFaults& faults) { ThePackFileFaults() = faults; }
  ~ScopedPackFileFaults() { ThePackFileFaults() = PackFileFaults{}; }
  ScopedPackFileFaults(const ScopedPackFileFaults&) = delete;
  ScopedPackFileFaults& operator=(const ScopedPackFileFaults&) = delete;
};
