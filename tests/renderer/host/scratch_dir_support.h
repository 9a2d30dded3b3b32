#pragma once
// A fresh working directory for one test, where the plug-in writes its
// configuration file and "debug.lst": entered when made, left and removed
// when destroyed.
#include <unistd.h>

#include <filesystem>
#include <string>

class ScratchDirectory {
 public:
  explicit ScratchDirectory(const std::string& name)
      : home_(std::filesystem::current_path()),
        dir_(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(getpid()))) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }
  ~ScratchDirectory() {
    std::error_code ec;
    std::filesystem::current_path(home_, ec);
    std::filesystem::remove_all(dir_, ec);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& Path() const { return dir_; }

 private:
  std::filesystem::path home_, dir_;
};
