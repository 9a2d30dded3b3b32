#pragma once
// The story tests' stand-in for the operating-system calls under the story
// engine's file access (RavFile.h): real files, with failures on demand and
// a clock the test sets. Linked into the test binary in place of
// story/os/file_os.cpp.
#include <cstddef>
#include <ctime>

struct StoryFileFaults {
  // Bytes that writes may still put in files; -1 for no limit. A write that
  // would go beyond writes nothing and fails.
  long long writeBudget = -1;
  bool failClose = false;
  bool failSync = false;  // syncing a replacement's new file
  bool failRename = false;
  // The story file clock; null for the real one.
  std::time_t (*clock)() = nullptr;
};

// The faults in force; every test starts from none (see ScopedStoryFileFaults).
StoryFileFaults& TheStoryFileFaults();

// Sets faults for a scope and clears them at its end.
class ScopedStoryFileFaults {
 public:
  explicit ScopedStoryFileFaults(const StoryFileFaults& faults) { TheStoryFileFaults() = faults; }
  ~ScopedStoryFileFaults() { TheStoryFileFaults() = StoryFileFaults{}; }
  ScopedStoryFileFaults(const ScopedStoryFileFaults&) = delete;
  ScopedStoryFileFaults& operator=(const ScopedStoryFileFaults&) = delete;
};
