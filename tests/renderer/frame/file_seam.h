#pragma once
// The frame tests' stand-in for the operating-system calls under the
// plug-in's file access (MorvaneFile.h): real files, with failures on
// demand. Linked into the test binary in place of renderer/os/file_os.cpp.

struct MorvaneFileFaults {
  // Bytes that writes may still put in files; -1 for no limit. A write that
  // would go beyond writes nothing and fails.
  long long writeBudget = -1;
  bool failClose = false;  // closing a replacement's new file
  bool failSync = false;   // syncing it
  bool failRename = false;
};

MorvaneFileFaults& TheMorvaneFileFaults();

class ScopedMorvaneFileFaults {
 public:
  explicit ScopedMorvaneFileFaults(const MorvaneFileFaults& faults) { TheMorvaneFileFaults() = faults; }
  ~ScopedMorvaneFileFaults() { TheMorvaneFileFaults() = MorvaneFileFaults{}; }
  ScopedMorvaneFileFaults(const ScopedMorvaneFileFaults&) = delete;
  ScopedMorvaneFileFaults& operator=(const ScopedMorvaneFileFaults&) = delete;
};
