#pragma once
// The dialog tests' stand-in for the operating-system calls under the dialog
// engine's file access (FileAccess.h): real files, with failures on demand.
// Linked into the test binary in place of TavDialogSystem/os/file_os.cpp.

struct DialogFileFaults {
  // Bytes that writes may still put in files; -1 for no limit. A write that
  // would go beyond writes what fits and fails the next time.
  long long writeBudget = -1;
  bool failSync = false;
  bool failClose = false;
  bool failRename = false;
};

// The faults in force; none unless a test sets some (ScopedDialogFileFaults).
DialogFileFaults& TheDialogFileFaults();

class ScopedDialogFileFaults {
 public:
  explicit ScopedDialogFileFaults(const DialogFileFaults& faults) { TheDialogFileFaults() = faults; }
  ~ScopedDialogFileFaults() { TheDialogFileFaults() = DialogFileFaults{}; }
  ScopedDialogFileFaults(const ScopedDialogFileFaults&) = delete;
  ScopedDialogFileFaults& operator=(const ScopedDialogFileFaults&) = delete;
};
