#pragma once
// The pack tests' stand-in for the operating-system calls under the pack
// tool's file access (pack_io.h): real files, with failures on demand.
// Linked into the test binary in place of packtool/os/file_os.cpp.

struct PackFileFaults {
  bool failCreate = false;  // opening a file for writing fails
  bool failClose = false;   // closing a pack being written fails (after it closed)
};

PackFileFaults& ThePackFileFaults();

class ScopedPackFileFaults {
 public:
  explicit ScopedPackFileFaults(const PackFileFaults& faults) { ThePackFileFaults() = faults; }
  ~ScopedPackFileFaults() { ThePackFileFaults() = PackFileFaults{}; }
  ScopedPackFileFaults(const ScopedPackFileFaults&) = delete;
  ScopedPackFileFaults& operator=(const ScopedPackFileFaults&) = delete;
};
